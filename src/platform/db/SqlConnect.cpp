#include "platform/db/SqlConnect.h"

#include "platform/base/DbError.h"
#include "platform/db/ConnectionSpec.h"
#include "platform/db/DbFailure.h"
#include "platform/db/LinkWatch.h"
#include "platform/db/OdbcLogin.h"
#include "platform/db/SqliteFunctions.h"
#include "platform/db/sqlite/SqliteFileWatch.h"
#include "platform/db/sqlite/SqliteFiles.h"
#include "platform/db/sqlite/SqliteLog.h"
#include "platform/db/sqlite/SqliteLogLock.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QTcpSocket>

#include <optional>

namespace fin::detail {

namespace {

// What a plain TCP connection to the server's port meets, for a driver that
// does not say why it could not connect.
ServerReach probeServer(const ConnectionSpec &spec)
{
    // "host\INSTANCE,port": the instance is no part of the host's name.
    const QString host = spec.host.section(QLatin1Char('\\'), 0, 0);
    if (spec.port <= 0 || spec.port > 65535 || host.isEmpty()) {
        return ServerReach::Unknown;
    }
    QTcpSocket socket;
    socket.connectToHost(host, static_cast<quint16>(spec.port));
    if (socket.waitForConnected(3000)) {
        socket.abort();
        return ServerReach::Unknown;
    }
    switch (socket.error()) {
    case QAbstractSocket::ConnectionRefusedError:
        return ServerReach::Refused;
    case QAbstractSocket::HostNotFoundError:
        return ServerReach::UnknownHost;
    default:
        return ServerReach::Unknown;
    }
}

// The connection of that name, made with the back end's driver when there is none.
QSqlDatabase namedConnection(const ConnectionSpec &spec, const QString &name)
{
    QSqlDatabase db =
        QSqlDatabase::contains(name) ? QSqlDatabase::database(name, false) : QSqlDatabase();
    if (!db.isValid()) {
        const char *driver = "QSQLITE";
        if (spec.backend == Backend::PostgreSQL) {
            driver = "QPSQL";
        } else if (spec.backend == Backend::SqlServer) {
            driver = "QODBC";
        }
        db = QSqlDatabase::addDatabase(QString::fromLatin1(driver), name);
        if (!db.isValid()) {
            throw DbError(QStringLiteral("数据库驱动 %1 不可用").arg(QString::fromLatin1(driver)));
        }
    }
    return db;
}

// A connection that did not open: the SQLite file named, or the server's
// failure told with what a probe of the server found.
[[noreturn]] void throwOpenError(const QSqlError &e, const ConnectionSpec &spec,
                                 const QElapsedTimer &trying)
{
    if (spec.backend == Backend::SQLite) {
        if (!spec.createFile && !QFileInfo::exists(spec.database)) {
            throw DbError(QStringLiteral("数据库文件 %1 不存在")
                              .arg(QDir::toNativeSeparators(spec.database)));
        }
        // The driver's words name no file: the desk's name it first.
        throw DbError(QStringLiteral("无法打开数据库文件 %1。\n")
                              .arg(QDir::toNativeSeparators(spec.database)) +
                          e.text(),
                      e.nativeErrorCode());
    }
    throw connectError(e, spec, trying.elapsed(), [&] { return probeServer(spec); });
}

} // namespace

QSqlDatabase openQtConnection(const ConnectionSpec &spec, const QString &name, int *serverSocket)
{
    QSqlDatabase db = namedConnection(spec, name);
    openQtConnection(spec, db, serverSocket);
    return db;
}

void openQtConnection(const ConnectionSpec &spec, QSqlDatabase &db, int *serverSocket)
{
    const LinkTimes times(spec.deadLinkSeconds);
    // SQL Server: the sockets held before the driver opens its own.
    std::vector<OpenSocket> socketsBefore;
    // Held until SQLite has the file and its log open.
    std::optional<LogCheckLock> checking;
    // What the check did to the files, told once the lock is let go: a
    // message waits for the clerk, and other desks must not wait for it.
    QString notice;
    switch (spec.backend) {
    case Backend::SQLite: {
        // SQLite keeps the log beside the file at the end of the path's links.
        const QString file = sqliteFileName(spec.database);
        if (const QString refusal = moreNamesRefusal(file); !refusal.isEmpty()) {
            throw DbError(refusal);
        }
        if (const QString refusal = keptLogElsewhereRefusal(file); !refusal.isEmpty()) {
            throw DbError(refusal);
        }
        checking.emplace(file);
        if (const QString refusal = checking->refusal(); !refusal.isEmpty()) {
            throw DbError(refusal);
        }
        const LeftLogCheck check = checkLeftLog(file, spec.createFile);
        if (!check.refusal.isEmpty()) {
            throw DbError(check.refusal);
        }
        notice = check.notice;
        db.setDatabaseName(sqliteUri(spec));
        db.setConnectOptions(
            QStringLiteral("QSQLITE_OPEN_URI;QSQLITE_BUSY_TIMEOUT=%1").arg(spec.lockWaitMs));
        break;
    }
    case Backend::PostgreSQL:
        db.setHostName(spec.host);
        if (spec.port > 0) {
            db.setPort(spec.port);
        }
        db.setDatabaseName(spec.database);
        db.setUserName(spec.user);
        db.setPassword(spec.password);
        // A link that stops answering is told within the dead-link time,
        // never a statement the server still works on.
        db.setConnectOptions(QStringLiteral("connect_timeout=%1;").arg(spec.connectTimeoutSeconds) +
                             postgresLinkOptions(times));
        break;
    case Backend::SqlServer: {
        const OdbcLogin login = odbcLogin(spec);
        db.setDatabaseName(login.text);
        db.setUserName(login.user);
        db.setPassword(login.password);
        db.setConnectOptions(
            QStringLiteral("SQL_ATTR_LOGIN_TIMEOUT=%1").arg(spec.connectTimeoutSeconds));
        socketsBefore = openTcpSockets();
        break;
    }
    }
    QElapsedTimer trying;
    trying.start();
    if (!db.open()) {
        const QSqlError e = db.lastError();
        checking.reset();
        if (!notice.isEmpty()) {
            tellFileNotice(notice);
        }
        throwOpenError(e, spec, trying);
    }
    if (spec.backend == Backend::SQLite) {
        const QVariant h = db.driver()->handle();
        if (!h.isValid() || qstrcmp(h.typeName(), "sqlite3*") != 0) {
            throw DbError(QStringLiteral("no SQLite connection to work on"));
        }
        registerSqliteFunctions(*static_cast<sqlite3 *const *>(h.constData()));
    }
    if (spec.backend == Backend::SqlServer) {
        // The ODBC driver takes no keepalive options: they are set on the
        // socket it opened (none found: the link is left as the driver made it).
        const int socket = socketOpenedSince(socketsBefore);
        keepLinkWatched(socket, times);
        if (serverSocket) {
            *serverSocket = socket;
        }
    }
    if (checking) {
        // SQLite opens a file, and the log beside it, at the first statement.
        QSqlQuery(db).exec(QStringLiteral("PRAGMA schema_version"));
        checking.reset();
    }
    if (!notice.isEmpty()) {
        tellFileNotice(notice);
    }
}

} // namespace fin::detail
