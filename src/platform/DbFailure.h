#pragma once

#include "platform/Database.h"

#include <QSqlError>
#include <QString>

// What a driver's error means for the desk: a statement refused (and whether
// for a unique index), another desk's lock, or the connection gone.
namespace fin::detail {

// What the clerk is told when the link to the database server breaks.
inline constexpr char16_t kLostInPosting[] =
    u"与数据库的连接已断开，本次操作的内容都没有保存，请重新操作。";
inline constexpr char16_t kLostAtCommit[] =
    u"提交时与数据库的连接断开了，无法确认本次操作是否已保存，请查看后再操作。";
inline constexpr char16_t kLostAgain[] = u"与数据库的连接已断开，请稍后再试。";
inline constexpr char16_t kReconnectFailed[] = u"与数据库的连接已断开，重新连接没有成功：";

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
// lose. (On PostgreSQL the caller also asks libpq about the connection.)
bool isConnectionLoss(const QSqlError &e, Backend backend, bool connectionOpen);

// The DbError for a statement the server refused: the driver's text as it
// stands (the connection's text, password included, is never part of it, so
// nothing is masked), or a plain one when it gave none or another desk holds a
// SQLite file's lock; its code, and whether a unique index refused it.
DbError statementError(const QSqlError &e, Backend backend);

} // namespace fin::detail
