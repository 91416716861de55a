// platform/db: the database engines: connections, statements, cursors, SQLite recovery.
#pragma once

#include "platform/db/Database.h"

#include <QSqlError>
#include <QString>

#include <functional>

// What a driver's error means for the desk: a statement refused (and whether
// for a unique index), another desk's lock, or the connection gone.
namespace fin::detail {

// What the clerk is told when the link to the database server breaks.
inline constexpr char16_t kLostInPosting[] =
    u"与数据库的连接已断开，本次操作的内容都没有保存，请重新操作。";
inline constexpr char16_t kLostAtCommit[] =
    u"提交时与数据库的连接断开了，无法确认本次操作是否已保存，请查看后再操作。";
inline constexpr char16_t kNotSavedAtCommit[] =
    u"提交时与数据库的连接断开了；重新连接后查看，本次操作没有保存，请重新操作。";
inline constexpr char16_t kLostAgain[] = u"与数据库的连接已断开，请稍后再试。";
inline constexpr char16_t kReconnectFailed[] = u"与数据库的连接已断开，重新连接没有成功：";
// What the clerk is told when the SQLite file the desk opened is no longer the
// file its path names,
// and how a file is put back.
inline constexpr char16_t kFileNotInPlace[] =
    u"数据库文件已被移动、删除或替换，本次操作没有保存。请关闭本程序，并请管理员检查数据库文件。"
    u"恢复或替换数据库文件时，要先关闭所有财务程序，把数据库文件旁的 -wal 和 -shm 文件移到别处"
    u"留存（不要删除），再把文件放到原处。";

// A statement failed because the connection to the server is gone (the server
// restarted, ended the session or the network broke). Caught where statements
// run; should one escape, it still reads plainly.
class ConnectionLost : public DbError
{
public:
    ConnectionLost()
        : DbError(QString::fromUtf16(kLostAgain))
    {}
};

// SQLITE_BUSY and its extended codes: another connection holds the lock.
bool isSqliteBusy(const QString &nativeCode);

// True when e, or a connection no longer open, says the connection itself is
// gone rather than the statement refused. A SQLite file has no connection to
// lose. (The caller also asks the connection itself: libpq on PostgreSQL, the
// ODBC driver on SQL Server, where a reset link leaves a text that says
// nothing.)
bool isConnectionLoss(const QSqlError &e, Backend backend, bool connectionOpen);

// What a plain TCP connection to a server's port met.
enum class ServerReach { Unknown, Refused, UnknownHost };

// The DbError for a connection to spec's server that could not be made
// (elapsedMs spent trying): a first line naming the server and what happened
// (refused, no answer within spec's time-out, unknown host), then the driver's
// text as it stands. probe is asked when the driver's text does not
// say what happened.
DbError connectError(const QSqlError &e, const ConnectionSpec &spec, qint64 elapsedMs,
                     const std::function<ServerReach()> &probe);

// The DbError for a statement the server refused: the driver's text as it
// stands (the connection's text, password included, is never part of it, so
// nothing is masked), or a plain one when it gave none or another desk holds a
// SQLite file's lock; its code, and whether a unique index refused it.
DbError statementError(const QSqlError &e, Backend backend);

} // namespace fin::detail
