#include "platform/db/OdbcLogin.h"

#include "platform/db/Database.h"

namespace fin::detail {

namespace {

// The ODBC text for SQL Server. Two parsers read it: unixODBC ends a braced
// value at the first single '}' and reads "}}" as one, FreeTDS ends it at the
// first "};" and keeps "}}" as it is. A value goes in braced when it holds no
// '}', bare when it holds a '}' but no ';' and does not open with '{': both then
// read it alike, byte for byte. Any other value cannot be carried and is refused
// before connecting, naming its setting.
QString odbcValue(const QString &v, const QString &setting)
{
    if (!v.contains(QLatin1Char('}'))) {
        return QLatin1Char('{') + v + QLatin1Char('}');
    }
    if (!v.contains(QLatin1Char(';')) && !v.startsWith(QLatin1Char('{'))) {
        return v;
    }
    throw DbError(QStringLiteral("%1含有“}”，同时又含有“;”或以“{”开头：这样的值无法经 ODBC "
                                 "原样送到 SQL Server，没有连接。请修改%1后再试。")
                      .arg(setting));
}

// The log-in packet carries at most 128 characters of the user, the password
// and the database, and FreeTDS cuts a longer value short without a word; SQL
// Server itself takes none longer. Such a value is refused, naming its setting.
QString loginValue(const QString &v, const QString &setting)
{
    constexpr int longest = 128;
    if (v.size() > longest) {
        throw DbError(QStringLiteral("%1超过 %2 个字符，SQL Server 的登录收不下这样长的值，"
                                     "没有连接。请修改%1后再试。")
                          .arg(setting)
                          .arg(longest));
    }
    return odbcValue(v, setting);
}

} // namespace

// Qt's ODBC driver reads a connection text that holds ".dsn" anywhere as the
// name of a file DSN; it looks only at that text and then appends UID and PWD as
// they are given. So the text keeps the driver and the fixed options, and the
// values from the settings or the launcher follow in the UID and PWD parts. The
// closing ';' stops FreeTDS from reading past the last value.
OdbcLogin odbcLogin(const ConnectionSpec &spec)
{
    using Value = ConnectionSpec::Value;
    const QString driverName = QStringLiteral("ODBC 驱动名");
    if (spec.odbcDriver.contains(QLatin1String(".dsn"), Qt::CaseInsensitive)) {
        throw DbError(driverName + QStringLiteral("含有“.dsn”，会被当作文件数据源，没有连接。"));
    }
    OdbcLogin login;
    login.text = QStringLiteral("DRIVER=") + odbcValue(spec.odbcDriver, driverName) +
                 QStringLiteral(";TDS_Version=7.4;ClientCharset=UTF-8");
    login.user = loginValue(spec.user, spec.valueName(Value::User)) + QStringLiteral(";SERVER=") +
                 odbcValue(spec.host, spec.valueName(Value::Server));
    if (spec.port > 0) {
        login.user += QStringLiteral(";PORT=") + QString::number(spec.port);
    }
    login.user +=
        QStringLiteral(";DATABASE=") + loginValue(spec.database, spec.valueName(Value::Database));
    login.password = loginValue(spec.password, spec.valueName(Value::Password)) + QLatin1Char(';');
    return login;
}

} // namespace fin::detail
