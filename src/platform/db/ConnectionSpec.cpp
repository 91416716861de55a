#include "platform/db/ConnectionSpec.h"

#include "platform/db/Database.h"
#include "platform/rules/TextRules.h"

#include <QHash>
#include <QRegularExpression>
#include <QStringList>

#include <algorithm>
#include <initializer_list>
#include <iterator>
#include <span>

namespace fin {

namespace {

// The keywords of the connection texts, lower case.
const char *const kKeywords[] = {
    "provider", "data source", "server",    "address",         "addr",   "network address",
    "user id",  "uid",         "user",      "password",        "pwd",    "passwd",
    "database", "host",        "port",      "initial catalog", "schema", "odbc driver",
    "svr",      "dbname",      "connection"};

// The settings file's own keys, the names a password goes by, and the
// launcher's name of the server (a value run into it lost its line break).
const char *const kSettingsKeys[] = {"svr",      "uid",    "pwd",        "dbname",
                                     "password", "passwd", "data source"};

// The keys the desk reads in the settings file's [DBConfig] section.
const char *const kDbConfigKeys[] = {"svr", "uid", "pwd", "dbname", "connection"};

bool isPasswordKeyword(QStringView keyword)
{
    return keyword.compare(QLatin1String("password"), Qt::CaseInsensitive) == 0 ||
           keyword.compare(QLatin1String("pwd"), Qt::CaseInsensitive) == 0 ||
           keyword.compare(QLatin1String("passwd"), Qt::CaseInsensitive) == 0;
}

// A text as it reads: the characters that show nothing (a zero-width blank or
// byte order mark, a soft hyphen, a combining grapheme joiner, a variation
// selector) taken out, and the full-width letters and signs a Chinese input
// method types ("ＰＷＤ＝", "；") as the ASCII ones.
QString asItReads(const QString &text)
{
    return withoutInvisible(text).normalized(QString::NormalizationForm_KC);
}

bool isSeparator(QChar c)
{
    return c.isSpace() || c == QLatin1Char(';') || c == QLatin1Char(',');
}

// A value holding "Password=…" lacks the separator (a ';', or a line break in
// the settings file) before that key: the next value would go to the server as
// part of this one, and a password into a message that names this value. The
// value is refused, naming the key it holds and never the text after it
// (which a support log would also cut at "Password=", losing the reason).
//
// A password's name counts wherever it stands, run into the value's last
// letter too ("1433PWD=", "sapasswd=" once a line break is deleted). Another
// key's name counts where it begins the value, follows a blank, ';' or ',', or
// begins a new word ("saDBname=", "db1Provider="), and anywhere in a value
// that never holds "=" (a server's name, a provider): "report=2024" is a
// database's name, "/tmp/report=2024.db" a file. The settings file's values
// are looked into for its own keys only: "user=1" is a login name there.
void refuseRunTogether(const QString &valueName, const QString &written, bool inSettingsFile,
                       bool mayHoldEquals)
{
    const QString value = asItReads(written);
    for (qsizetype sign = 0; sign < value.size(); ++sign) {
        if (value[sign] != QLatin1Char('=')) {
            continue;
        }
        qsizetype end = sign;
        while (end > 0 && value[end - 1].isSpace()) {
            --end;
        }
        const auto counts = [&](qsizetype from, QStringView keyword) {
            if (isPasswordKeyword(keyword) || !mayHoldEquals) {
                return true;
            }
            if (from == 0 || isSeparator(value[from - 1])) {
                return true;
            }
            return value[from].isUpper() && !value[from - 1].isUpper();
        };
        // The longest keyword that counts the text before the sign ends with.
        qsizetype longest = 0;
        const auto consider = [&](const char *keyword) {
            const qsizetype length = qsizetype(qstrlen(keyword));
            if (length <= longest || end < length) {
                return;
            }
            const QStringView candidate = QStringView(value).sliced(end - length, length);
            if (candidate.compare(QLatin1String(keyword), Qt::CaseInsensitive) == 0 &&
                counts(end - length, candidate)) {
                longest = length;
            }
        };
        if (inSettingsFile) {
            std::for_each(std::begin(kSettingsKeys), std::end(kSettingsKeys), consider);
        } else {
            std::for_each(std::begin(kKeywords), std::end(kKeywords), consider);
        }
        if (longest == 0) {
            continue;
        }
        const QString key = value.mid(end - longest, longest);
        throw DbError(inSettingsFile
                          ? QStringLiteral("%1的值里有“%2”和等号：它前面少了换行，没有连接。"
                                           "请把 %2 写在单独的一行后再试。")
                                .arg(valueName, key)
                          : QStringLiteral("%1的值里有“%2”和等号：它前面少了分号，没有连接。"
                                           "请在 %2 前补上分号后再试。")
                                .arg(valueName, key));
    }
}

bool isPasswordKey(const QString &key)
{
    return key == QLatin1String("password") || key == QLatin1String("pwd");
}

// A piece of a connection text that is no "key=value": refused, naming the key
// before a full-width "＝" and nothing else of the piece (it may be a
// password).
[[noreturn]] void refuseWithoutEquals(const QString &piece, const QString &origin)
{
    const QString read = asItReads(piece);
    const QString key = read.left(read.indexOf(QLatin1Char('='))).trimmed();
    if (read.contains(QLatin1Char('=')) && !key.isEmpty()) {
        throw DbError(QStringLiteral("%1中“%2”后面的等号是全角的“＝”，没有连接。"
                                     "请改成半角的等号 = 后再试。")
                          .arg(origin, key));
    }
    throw DbError(QStringLiteral("%1中有一段文字不是“名称=值”的形式，没有连接。"
                                 "请检查其中的分号和等号后再试。")
                      .arg(origin));
}

// A key that reads as one of the texts' keys but is not written as it: in
// full-width letters ("ＰＷＤ"), with a full-width blank ("User　ID") or a
// character that shows nothing. Taken as an unknown key it would be left out,
// and the desk log in without the password the clerk sees; it is refused,
// naming the key it reads as.
void refuseDisguisedKey(const QString &keyText, const QString &origin,
                        std::span<const char *const> keywords = kKeywords)
{
    const QString read = asItReads(keyText).trimmed();
    if (read == keyText) {
        return;
    }
    const QString key = read.toLower();
    if (std::none_of(keywords.begin(), keywords.end(),
                     [&](const char *keyword) { return key == QLatin1String(keyword); })) {
        return;
    }
    throw DbError(QStringLiteral("%1中的名称“%2”是用全角字母或看不见的字符写的，没有连接。"
                                 "请用半角字母重新输入“%2”后再试。")
                      .arg(origin, read));
}

// Splits "k=v;k='v;w';..." into lower-cased keys and values. As OLE DB reads
// it, blanks around a key and around an unquoted value do not count; a value in
// single or double quotes is the text between them, a doubled quote standing
// for one. A quote left open is refused: the rest of the text would otherwise
// become that value. So is a piece without its "=" ("Password＝…" typed with a
// full-width sign, or a password whose key was lost): it would swallow the
// next key, or be dropped with the password it holds. Empty pieces (";;", a
// ';' at the end) are passed over.
QHash<QString, QString> splitPairs(const QString &text, const QString &origin)
{
    struct Pair
    {
        QString keyText, key, value;
    };
    QList<Pair> pairs;
    int i = 0;
    const int n = static_cast<int>(text.size());
    while (i < n) {
        while (i < n && (text[i] == QLatin1Char(';') || text[i].isSpace())) {
            ++i;
        }
        if (i >= n) {
            break;
        }
        const int eq = static_cast<int>(text.indexOf(QLatin1Char('='), i));
        const int semi = static_cast<int>(text.indexOf(QLatin1Char(';'), i));
        if (eq < 0 || (semi >= 0 && semi < eq)) {
            const int end = semi < 0 ? n : semi;
            const QString piece = text.mid(i, end - i);
            // Characters that show nothing are an empty piece, as blanks are.
            if (asItReads(piece).trimmed().isEmpty()) {
                i = end;
                continue;
            }
            refuseWithoutEquals(piece, origin);
        }
        const QString keyText = text.mid(i, eq - i).trimmed();
        if (asItReads(keyText).contains(QLatin1Char('='))) {
            refuseWithoutEquals(keyText, origin);
        }
        const QString key = keyText.toLower();
        refuseDisguisedKey(keyText, origin);
        i = eq + 1;
        while (i < n && text[i].isSpace() && text[i] != QLatin1Char(';')) {
            ++i;
        }
        QString value;
        if (i < n && (text[i] == QLatin1Char('\'') || text[i] == QLatin1Char('"'))) {
            const QChar quote = text[i++];
            bool closed = false;
            while (i < n) {
                if (text[i] == quote) {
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
                throw DbError(QStringLiteral("%1中“%2”的值的引号没有结束，没有连接。"
                                             "请在值的末尾补上同样的引号后再试。")
                                  .arg(origin, keyText));
            }
            while (i < n && text[i] != QLatin1Char(';')) {
                if (!text[i].isSpace()) {
                    throw DbError(QStringLiteral("%1中“%2”的值在引号结束后还有文字，没有连接。"
                                                 "请把整个值放在引号中后再试。")
                                      .arg(origin, keyText));
                }
                ++i;
            }
        } else {
            const int semi = static_cast<int>(text.indexOf(QLatin1Char(';'), i));
            const int end = semi < 0 ? n : semi;
            value = text.mid(i, end - i).trimmed();
            // "{a;b}" quotes a value in ODBC's texts, not in this one: the
            // value would end at the ';' and the rest become a key of its own.
            if (value.startsWith(QLatin1Char('{')) && !value.endsWith(QLatin1Char('}')) &&
                text.indexOf(QLatin1Char('}'), end) >= 0) {
                throw DbError(QStringLiteral("%1中“%2”的值以 { 开头，分号在 } 之前：这里花括号"
                                             "不能括住带分号的值，没有连接。请把值放在单引号中"
                                             "（%2='a;b'，值中的单引号写两遍）后再试。")
                                  .arg(origin, keyText));
            }
            i = end;
        }
        pairs.append({keyText, key, value});
    }
    QHash<QString, QString> out;
    for (const Pair &pair : pairs) {
        out.insert(pair.key, pair.value);
    }
    // A password may hold anything and is not looked into. A file's name
    // (SQLite's Data Source), a login or a database's name may hold "=";
    // a server's name, a port or a provider never does.
    const bool sqlite =
        out.value(QStringLiteral("provider")).trimmed().toLower() == QLatin1String("sqlite");
    static const QStringList neverEquals = {
        QStringLiteral("provider"),   QStringLiteral("data source"),
        QStringLiteral("server"),     QStringLiteral("address"),
        QStringLiteral("addr"),       QStringLiteral("network address"),
        QStringLiteral("host"),       QStringLiteral("port"),
        QStringLiteral("odbc driver")};
    for (const Pair &pair : pairs) {
        if (isPasswordKey(pair.key)) {
            continue;
        }
        const bool mayHoldEquals =
            !neverEquals.contains(pair.key) || (sqlite && pair.key == QLatin1String("data source"));
        refuseRunTogether(QStringLiteral("%1中“%2”").arg(origin, pair.keyText), pair.value, false,
                          mayHoldEquals);
    }
    return out;
}

// The value of the first of these keywords (lower case) that the text holds.
QString firstOf(const QHash<QString, QString> &pairs, std::initializer_list<const char *> keys)
{
    for (const char *key : keys) {
        const auto it = pairs.find(QString::fromLatin1(key));
        if (it != pairs.end()) {
            return it.value();
        }
    }
    return {};
}

// A port written as digits alone, from 1 to 65535; 0 for any other text.
int portNumber(const QString &text)
{
    const bool digitsOnly = !text.isEmpty() && std::all_of(text.begin(), text.end(), [](QChar c) {
        return c >= QLatin1Char('0') && c <= QLatin1Char('9');
    });
    bool number = false;
    const int port = text.toInt(&number);
    return digitsOnly && number && port >= 1 && port <= 65535 ? port : 0;
}

// The SQL Server providers by their names, with a version after a dot
// ("SQLOLEDB.1"): a name that merely begins like one ("SQLOLEDB1x") is none.
bool isSqlServerProvider(const QString &provider)
{
    static const QRegularExpression names(
        QStringLiteral("^(?:sqloledb|msoledbsql(?:19)?|sqlncli(?:10|11)?)(?:\\.\\d+)?$"));
    return names.match(provider).hasMatch();
}

// "[::1]" names the address ::1, as in a URL.
QString withoutBrackets(const QString &host)
{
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
    if (provider == QLatin1String("sqlite")) {
        spec.backend = Backend::SQLite;
        spec.database = pairs.value(QStringLiteral("data source"));
        if (spec.database.isEmpty()) {
            throw DbError(
                QStringLiteral("%1中没有数据文件（Data Source），没有连接。").arg(origin));
        }
        return spec;
    }
    if (provider == QLatin1String("postgresql") || provider == QLatin1String("postgres")) {
        spec.backend = Backend::PostgreSQL;
        spec.host = withoutBrackets(pairs.value(QStringLiteral("host")));
        if (pairs.contains(QStringLiteral("port"))) {
            // A port that is no port is refused: read as none, it would connect
            // to whatever server PGPORT or the default port names.
            const QString text = pairs.value(QStringLiteral("port"));
            spec.port = portNumber(text);
            if (spec.port == 0) {
                throw DbError(QStringLiteral("%1中的端口（Port）“%2”应是 1 到 65535 之间的数字，"
                                             "没有连接。请修改%1后再试。")
                                  .arg(origin, text));
            }
        }
        // The SQL Server strings' words too: left unread, the log-in would go
        // as the system's user or to another database.
        spec.database = firstOf(pairs, {"database", "initial catalog"});
        spec.user = firstOf(pairs, {"user id", "uid", "user"});
        spec.password = firstOf(pairs, {"password", "pwd"});
        spec.schema = pairs.value(QStringLiteral("schema"));
        return spec;
    }
    if (isSqlServerProvider(provider)) {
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
        if (pairs.contains(QStringLiteral("odbc driver"))) {
            spec.odbcDriver = pairs.value(QStringLiteral("odbc driver"));
        }
        return spec;
    }
    const QString known =
        QStringLiteral("可用的有 SQLOLEDB.1、SQLNCLI11、MSOLEDBSQL（SQL Server），"
                       "PostgreSQL 和 SQLite");
    if (provider.isEmpty()) {
        throw DbError(QStringLiteral("%1中没有数据库提供程序（Provider），没有连接。%2。")
                          .arg(origin, known));
    }
    throw DbError(
        QStringLiteral("%1中的数据库提供程序（Provider）“%2”是本程序不认识的，没有连接。%3。")
            .arg(origin, pairs.value(QStringLiteral("provider")).trimmed(), known));
}

ConnectionSpec ConnectionSpec::sqlServer(const QString &server, const QString &user,
                                         const QString &password, const QString &catalogue,
                                         const QString &origin)
{
    ConnectionSpec spec;
    spec.backend = Backend::SqlServer;
    spec.origin = origin;
    // Before anything else reads them: a message about the server would show
    // a password the server's value swallowed.
    const std::pair<Value, const QString &> checked[] = {
        {Value::Server, server}, {Value::User, user}, {Value::Database, catalogue}};
    for (const auto &[which, value] : checked) {
        refuseRunTogether(spec.valueName(which), value, origin.isEmpty(), which != Value::Server);
    }
    spec.host = withoutBrackets(server);
    const qsizetype comma = server.indexOf(QLatin1Char(','));
    const QString name = spec.valueName(Value::Server);
    if (comma >= 0) {
        const int port = portNumber(server.mid(comma + 1).trimmed());
        if (port == 0) {
            throw DbError(QStringLiteral("%1“%2”中逗号后的端口应是 1 到 65535 之间的数字，"
                                         "没有连接。请修改%1后再试。")
                              .arg(name, server));
        }
        spec.port = port;
        spec.host = withoutBrackets(server.left(comma).trimmed());
        if (spec.host.isEmpty()) {
            throw DbError(QStringLiteral("%1“%2”中逗号前没有服务器名，没有连接。"
                                         "请写成“服务器名,端口”后再试。")
                              .arg(name, server));
        }
    } else if (const qsizetype colon = server.lastIndexOf(QLatin1Char(':'));
               colon > 0 && server.count(QLatin1Char(':')) == 1 &&
               portNumber(server.mid(colon + 1).trimmed()) != 0) {
        // "host:1433" is no server name SQL Server's tools know.
        throw DbError(
            QStringLiteral("%1“%2”：SQL Server 的端口写在逗号后面，没有连接。"
                           "请写成“%3,%4”后再试。")
                .arg(name, server, server.left(colon).trimmed(), server.mid(colon + 1).trimmed()));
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

void ConnectionSpec::refuseDisguisedSettingsKeys(const QStringList &keys, const QString &origin)
{
    const bool pwd = std::any_of(keys.begin(), keys.end(), [](const QString &key) {
        return key.compare(QLatin1String("pwd"), Qt::CaseInsensitive) == 0;
    });
    for (const QString &key : keys) {
        refuseDisguisedKey(key, origin, kDbConfigKeys);
        // Without a PWD line, a password under the name a connection text
        // gives it ("Password=") is the only one the clerk wrote: left unread,
        // the desk would log in without it.
        const QString read = asItReads(key).trimmed();
        if (!pwd && isPasswordKeyword(read) &&
            read.compare(QLatin1String("pwd"), Qt::CaseInsensitive) != 0) {
            throw DbError(QStringLiteral("%1中的名称“%2”不是本程序读取的名称，其中的密码不会"
                                         "用来登录，没有连接。数据库密码请写成“PWD=密码”"
                                         "（或写在 Connection= 连接字符串里）后再试。")
                              .arg(origin, read));
        }
    }
}

int ConnectionSpec::longestWaitSeconds() const
{
    const bool askedOfBrowser =
        backend == Backend::SqlServer && port <= 0 && host.contains(QLatin1Char('\\'));
    return connectTimeoutSeconds + (askedOfBrowser ? 16 : 0);
}

QString ConnectionSpec::valueName(Value value) const
{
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
        return QStringLiteral("PostgreSQL %1@%2:%3/%4").arg(user, host).arg(port).arg(database);
    case Backend::SqlServer:
        return QStringLiteral("SQL Server %1@%2/%3").arg(user, host, database);
    }
    return {};
}

} // namespace fin
