#include "platform/ConnectionSpec.h"

#include "platform/Database.h"

#include <QHash>

namespace fin {

namespace {

// Splits "k=v;k='v;w';..." into lower-cased keys and unquoted values.
QHash<QString, QString> splitPairs(const QString &text)
{
    QHash<QString, QString> out;
    int i = 0;
    const int n = text.size();
    while (i < n) {
        while (i < n && (text[i] == QLatin1Char(';') || text[i].isSpace())) {
            ++i;
        }
        const int eq = text.indexOf(QLatin1Char('='), i);
        if (eq < 0) {
            break;
        }
        const QString key = text.mid(i, eq - i).trimmed().toLower();
        i = eq + 1;
        QString value;
        if (i < n && (text[i] == QLatin1Char('\'') || text[i] == QLatin1Char('"'))) {
            const QChar quote = text[i++];
            while (i < n) {
                if (text[i] == quote) {
                    if (i + 1 < n && text[i + 1] == quote) {
                        value += quote;
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                value += text[i++];
            }
            while (i < n && text[i] != QLatin1Char(';')) {
                ++i;
            }
        } else {
            const int semi = text.indexOf(QLatin1Char(';'), i);
            const int end = semi < 0 ? n : semi;
            value = text.mid(i, end - i);
            i = end;
        }
        out.insert(key, value);
    }
    return out;
}

} // namespace

ConnectionSpec ConnectionSpec::parse(const QString &connectionString)
{
    const auto pairs = splitPairs(connectionString);
    const QString provider = pairs.value(QStringLiteral("provider")).trimmed().toLower();
    ConnectionSpec spec;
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
        spec.host = pairs.value(QStringLiteral("host"));
        spec.port = pairs.value(QStringLiteral("port")).toInt();
        spec.database = pairs.value(QStringLiteral("database"));
        spec.user = pairs.value(QStringLiteral("user id"));
        spec.password = pairs.value(QStringLiteral("password"));
        spec.schema = pairs.value(QStringLiteral("schema"));
        return spec;
    }
    if (provider.startsWith(QLatin1String("sqloledb")) ||
        provider.startsWith(QLatin1String("msoledbsql")) ||
        provider.startsWith(QLatin1String("sqlncli"))) {
        spec = sqlServer(pairs.value(QStringLiteral("data source")),
                         pairs.value(QStringLiteral("user id")),
                         pairs.value(QStringLiteral("password")),
                         pairs.value(QStringLiteral("initial catalog")));
        if (pairs.contains(QStringLiteral("odbc driver"))) {
            spec.odbcDriver = pairs.value(QStringLiteral("odbc driver"));
        }
        return spec;
    }
    throw DbError(QStringLiteral("未知的数据库提供程序"));
}

ConnectionSpec ConnectionSpec::sqlServer(const QString &server, const QString &user,
                                         const QString &password, const QString &catalogue)
{
    ConnectionSpec spec;
    spec.backend = Backend::SqlServer;
    spec.host = server;
    const int comma = server.indexOf(QLatin1Char(','));
    if (comma >= 0) {
        spec.port = server.mid(comma + 1).trimmed().toInt();
        spec.host = server.left(comma);
    }
    spec.database = catalogue;
    spec.user = user;
    spec.password = password;
    return spec;
}

QString ConnectionSpec::describe() const
{
    switch (backend) {
    case Backend::SQLite:
        return QStringLiteral("SQLite %1").arg(database);
    case Backend::PostgreSQL:
        return QStringLiteral("PostgreSQL %1@%2:%3/%4").arg(user, host).arg(port).arg(database);
    case Backend::SqlServer:
        return QStringLiteral("SQL Server %1@%2/%3").arg(user, host, database);
    }
    return {};
}

} // namespace fin
