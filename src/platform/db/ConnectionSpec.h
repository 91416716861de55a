// platform/db: the database engines: connections, statements, cursors, SQLite recovery.
#pragma once

#include "platform/db/SqlDialect.h"

#include <QString>
#include <QStringList>

namespace fin {

// What a connection string says, parsed. Three forms are understood:
//   the suite's OLE DB text "Provider=SQLOLEDB.1;Password=...;User ID=...;
//     Initial Catalog='...';Data Source='...'" (SQL Server through ODBC/FreeTDS;
//     also the SQL Native Client keywords Server, Uid, Pwd and Database, and
//     Address, Addr, Network Address and User),
//   "Provider=SQLite;Data Source=FILE",
//   "Provider=PostgreSQL;Host=...;Port=...;Database=...;User ID=...;Password=..."
//     (an optional "Schema=..." sets the search path).
struct ConnectionSpec
{
    // SQL Server's port when a server names neither a port nor an instance.
    static constexpr int DefaultSqlServerPort = 1433;

    Backend backend = Backend::SQLite;
    QString host;
    int port = 0;
    QString database; // catalogue name, or the file for SQLite
    QString user;
    QString password;
    QString schema;
    QString odbcDriver = QStringLiteral("FreeTDS");
    // SQLite: make an empty file when there is none. Off for every connection
    // string: a mistyped path is refused instead of becoming an empty database.
    bool createFile = false;
    // SQLite: how long a statement waits for another connection's lock (another
    // desk saving into the same file) before it gives up.
    int lockWaitMs = 10000;
    // PostgreSQL and SQL Server: how long opening a connection waits for the
    // server to answer before it gives up.
    int connectTimeoutSeconds = 10;
    // PostgreSQL and SQL Server: how long, about, a link that stops answering
    // (a pulled cable) keeps a statement waiting before it is given up as lost.
    // A statement the server still works on is never cut.
    int deadLinkSeconds = 30;
    // How long the clerk may wait, about, for a connection to open: its
    // time-out, and before it, for a named SQL Server instance without a port,
    // the browser service's answer (FreeTDS asks it 16 times, a second each).
    int longestWaitSeconds() const;
    // Where the values came from, for a message that names one: empty for the
    // settings file's Svr, UID, PWD and DBname, otherwise the connection text
    // they were read from ("启动程序传来的连接字符串").
    QString origin;

    // Throws DbError when the text names no known provider, leaves a quote
    // open, holds a piece without its "=" (a full-width "＝"), or names a
    // server whose port is not a port, or a value (but a password) holds
    // another key followed by "=" (a missing ';'); origin names the text in
    // that message and in later ones about its values. Blanks around the keys
    // and unquoted values do not count.
    static ConnectionSpec parse(const QString &connectionString,
                                const QString &origin = QStringLiteral("连接字符串"));
    // SQL Server from its four values, taken as they are. A server "host,port"
    // names the port (blanks around it and "[...]" around an address do not
    // count), "host\INSTANCE" an instance; one naming neither gets port 1433.
    // Throws DbError, naming the server, for a port that is not a number from 1
    // to 65535, and, naming the value, for a server, user or catalogue that
    // holds another key followed by "=" (a missing line break or ';').
    static ConnectionSpec sqlServer(const QString &server, const QString &user,
                                    const QString &password, const QString &catalogue,
                                    const QString &origin = {});

    // Throws DbError when one of the settings file's [DBConfig] keys (as
    // written there) reads as Svr, UID, PWD, DBname or Connection but is not
    // written as it: in full-width letters or with a character that shows
    // nothing. Left unread, its value would be missing from the log-in (the
    // desk would log in without the password the clerk sees). The message
    // names the key it reads as, in origin (the file and its section). So is,
    // without a PWD line, a password under another name ("Password",
    // "passwd"): the section reads PWD only.
    static void refuseDisguisedSettingsKeys(const QStringList &keys, const QString &origin);

    enum class Value { Server, User, Password, Database };
    // A value as a message names it: "数据库密码（PWD）", or
    // "启动程序传来的连接字符串中的密码（Password）" for one from a connection text.
    QString valueName(Value value) const;
    // The server as the clerk names it: "host,port" or "host\INSTANCE" (SQL
    // Server), "host:port" (PostgreSQL), the file (SQLite).
    QString serverName() const;
    // For messages and logs: everything but the password.
    QString describe() const;
};

} // namespace fin
