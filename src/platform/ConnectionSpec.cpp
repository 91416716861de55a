/*
 * Turns a connection string into a ConnectionSpec for SQLite, PostgreSQL or SQL Server. parse
 * splits the text into lower-case key/value pairs with splitPairs, picks the backend from the
 * provider value and reads that backend's keys. SQL Server goes through sqlServer, which also
 * reads a port written after a comma. valueName names a value for error messages, by the
 * connection string's origin when there is one. serverName and describe render the spec for
 * display, leaving out the password.
 */
#include "platform/ConnectionSpec.h"

#include "platform/Database.h"

#include <QHash>

#include <algorithm>
#include <initializer_list>

namespace fin {

namespace {

// Splits "k=v;k='v;w';..." into lower-cased keys and values. As OLE DB reads
// it, blanks around a key and around an unquoted value do not count; a value in
// single or double quotes is the text between them, a doubled quote standing
// for one. A quote left open is refused: the rest of the text would otherwise
// become that value.
QHash<QString, QString> splitPairs(const QString &text, const QString &origin)
{
    QHash<QString, QString> out;
    int i = 0;
    const int n = static_cast<int>(text.size());
    while (i < n) {
        // Separators and blanks before a key are skipped, so empty pairs such as ";;" cost
        // nothing.
        while (i < n && (text[i] == QLatin1Char(';') || text[i].isSpace())) {
            ++i;
        }
        const int eq = static_cast<int>(text.indexOf(QLatin1Char('='), i));
        // When no "=" is left, the trailing text is not a pair and is dropped.
        if (eq < 0) {
            break;
        }
        const QString keyText = text.mid(i, eq - i).trimmed();
        const QString key = keyText.toLower();
        i = eq + 1;
        // Blanks between "=" and the value are skipped, so a quote that follows them still opens a
        // quoted value.
        while (i < n && text[i].isSpace() && text[i] != QLatin1Char(';')) {
            ++i;
        }
        QString value;
        if (i < n && (text[i] == QLatin1Char('\'') || text[i] == QLatin1Char('"'))) {
            const QChar quote = text[i++];
            bool closed = false;
            while (i < n) {
                if (text[i] == quote) {
                    // A doubled quote adds one quote and moves past both: 'it''s' gives it's.
                    if (i + 1 < n && text[i + 1] == quote) {
                        value += quote;
                        i += 2;
                        continue;
                    }
                    ++i;
                    closed = true;
                    break;
                }
                value += text[i++];
            }
            if (!closed) {
                throw DbError(QStringLiteral("%1中“%2=”后的引号没有结束，没有连接。"
                                             "请在值的末尾补上同样的引号后再试。")
                                  .arg(origin, keyText));
            }
            // Anything after the closing quote, up to the next ";", is dropped: 'a b' x gives a b.
            while (i < n && text[i] != QLatin1Char(';')) {
                ++i;
            }
        } else {
            // An unquoted value runs to the next ";" or to the end of the text, and is trimmed.
            const int semi = static_cast<int>(text.indexOf(QLatin1Char(';'), i));
            const int end = semi < 0 ? n : semi;
            value = text.mid(i, end - i).trimmed();
            i = end;
        }
        // A key seen twice keeps its last value, since insert replaces the earlier one.
        out.insert(key, value);
    }
    return out;
}

// The value of the first of these keywords (lower case) that the text holds.
QString firstOf(const QHash<QString, QString> &pairs, std::initializer_list<const char *> keys)
{
    // Keys are tried in the order given, so "data source" wins over "server" when both are
    // present.
    for (const char *key : keys) {
        const auto it = pairs.find(QString::fromLatin1(key));
        if (it != pairs.end()) {
            return it.value();
        }
    }
    return {};
}

// "[::1]" names the address ::1, as in a URL.
QString withoutBrackets(const QString &host)
{
    // More than the two brackets is required, so "[]" stays as it is.
    if (host.size() > 2 && host.startsWith(QLatin1Char('[')) && host.endsWith(QLatin1Char(']'))) {
        return host.mid(1, host.size() - 2);
    }
    return host;
}

} // namespace

ConnectionSpec ConnectionSpec::parse(const QString &connectionString, const QString &origin)
{
    const auto pairs = splitPairs(connectionString, origin);
    const QString provider = pairs.value(QStringLiteral("provider")).trimmed().toLower();
    ConnectionSpec spec;
    spec.origin = origin;
    // SQLite needs only the file, and its other keys are ignored.
    if (provider == QLatin1String("sqlite")) {
        spec.backend = Backend::SQLite;
        spec.database = pairs.value(QStringLiteral("data source"));
        if (spec.database.isEmpty()) {
            throw DbError(QStringLiteral("连接字符串缺少数据文件"));
        }
        return spec;
    }
    if (provider == QLatin1String("postgresql") || provider == QLatin1String("postgres")) {
        spec.backend = Backend::PostgreSQL;
        spec.host = withoutBrackets(pairs.value(QStringLiteral("host")));
        // A missing or non-numeric port reads as 0, which serverName treats as no port.
        spec.port = pairs.value(QStringLiteral("port")).toInt();
        spec.database = pairs.value(QStringLiteral("database"));
        spec.user = pairs.value(QStringLiteral("user id"));
        spec.password = pairs.value(QStringLiteral("password"));
        spec.schema = pairs.value(QStringLiteral("schema"));
        return spec;
    }
    // startsWith admits versioned names such as SQLOLEDB.1.
    if (provider.startsWith(QLatin1String("sqloledb")) ||
        provider.startsWith(QLatin1String("msoledbsql")) ||
        provider.startsWith(QLatin1String("sqlncli"))) {
        // The keywords of the OLE DB providers and of SQL Native Client, with
        // their usual synonyms.
        const QString server =
            firstOf(pairs, {"data source", "server", "address", "addr", "network address"});
        if (server.trimmed().isEmpty()) {
            throw DbError(
                QStringLiteral("%1中没有数据库服务器（Data Source 或 Server），没有连接。")
                    .arg(origin));
        }
        spec = sqlServer(server, firstOf(pairs, {"user id", "uid", "user"}),
                         firstOf(pairs, {"password", "pwd"}),
                         firstOf(pairs, {"initial catalog", "database"}), origin);
        // The ODBC driver replaces the default only when the key is present, even if its value is
        // empty.
        if (pairs.contains(QStringLiteral("odbc driver"))) {
            spec.odbcDriver = pairs.value(QStringLiteral("odbc driver"));
        }
        return spec;
    }
    throw DbError(QStringLiteral("未知的数据库提供程序"));
}

ConnectionSpec ConnectionSpec::sqlServer(const QString &server, const QString &user,
                                         const QString &password, const QString &catalogue,
                                         const QString &origin)
{
    ConnectionSpec spec;
    spec.backend = Backend::SqlServer;
    spec.origin = origin;
    spec.host = withoutBrackets(server);
    // A port after a comma: "db1,1433" gives host db1 and port 1433.
    const qsizetype comma = server.indexOf(QLatin1Char(','));
    if (comma >= 0) {
        const QString portText = server.mid(comma + 1).trimmed();
        bool number = false;
        const int port = portText.toInt(&number);
        // toInt also accepts a sign, so the digit check is what refuses "db1,+1433". An empty
        // port, as in "db1,", fails toInt.
        const bool digitsOnly = std::all_of(portText.begin(), portText.end(), [](QChar c) {
            return c >= QLatin1Char('0') && c <= QLatin1Char('9');
        });
        if (!number || !digitsOnly || port < 1 || port > 65535) {
            const QString name = spec.valueName(Value::Server);
            throw DbError(QStringLiteral("%1“%2”中逗号后的端口应是 1 到 65535 之间的数字，"
                                         "没有连接。请修改%1后再试。")
                              .arg(name, server));
        }
        spec.port = port;
        spec.host = withoutBrackets(server.left(comma).trimmed());
    } else if (!spec.host.contains(QLatin1Char('\\'))) {
        // No port and no instance: SQL Server's own port. (A named instance
        // is looked up through the browser service.)
        spec.port = DefaultSqlServerPort;
    }
    spec.database = catalogue;
    spec.user = user;
    spec.password = password;
    return spec;
}

QString ConnectionSpec::valueName(Value value) const
{
    // Without an origin, the values are named as the four separate settings (Svr, UID, PWD,
    // DBname); with one, by their keywords in that connection string.
    if (origin.isEmpty()) {
        switch (value) {
        case Value::Server:
            return QStringLiteral("数据库服务器（Svr）");
        case Value::User:
            return QStringLiteral("数据库登录名（UID）");
        case Value::Password:
            return QStringLiteral("数据库密码（PWD）");
        case Value::Database:
            return QStringLiteral("数据库名（DBname）");
        }
    }
    switch (value) {
    case Value::Server:
        return origin + QStringLiteral("中的服务器（Data Source）");
    case Value::User:
        return origin + QStringLiteral("中的登录名（User ID）");
    case Value::Password:
        return origin + QStringLiteral("中的密码（Password）");
    case Value::Database:
        return origin + QStringLiteral("中的数据库名（Initial Catalog）");
    }
    return {};
}

QString ConnectionSpec::serverName() const
{
    switch (backend) {
    case Backend::SQLite:
        return database;
    case Backend::PostgreSQL: {
        // For PostgreSQL, an empty host shows as localhost: port 5432 gives "localhost:5432", and
        // port 0 gives only the host. SQL Server uses a comma instead, as in its own server text.
        const QString shown = host.isEmpty() ? QStringLiteral("localhost") : host;
        return port > 0 ? shown + QLatin1Char(':') + QString::number(port) : shown;
    }
    case Backend::SqlServer:
        return port > 0 ? host + QLatin1Char(',') + QString::number(port) : host;
    }
    return {};
}

QString ConnectionSpec::describe() const
{
    switch (backend) {
    case Backend::SQLite:
        return QStringLiteral("SQLite %1").arg(database);
    case Backend::PostgreSQL:
        // With user fin, host h, port 5432 and database d, this gives "PostgreSQL fin@h:5432/d".
        return QStringLiteral("PostgreSQL %1@%2:%3/%4").arg(user, host).arg(port).arg(database);
    case Backend::SqlServer:
        return QStringLiteral("SQL Server %1@%2/%3").arg(user, host, database);
    }
    return {};
}

} // namespace fin
