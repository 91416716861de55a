#include "platform/db/DbFailure.h"

#include <QRegularExpression>

#include <algorithm>
#include <initializer_list>

namespace fin::detail {

bool isSqliteBusy(const QString &nativeCode)
{
    bool number = false;
    const int code = nativeCode.toInt(&number);
    return number && (code & 0xff) == 5;
}

bool isConnectionLoss(const QSqlError &e, Backend backend, bool connectionOpen)
{
    if (backend == Backend::SQLite) {
        return false;
    }
    if (e.type() == QSqlError::ConnectionError || !connectionOpen) {
        return true;
    }
    if (backend == Backend::PostgreSQL) {
        const QString code = e.nativeErrorCode();
        // The server's last word before it hangs up (it shuts down, ends the
        // session, or is not yet taking connections) may come before libpq
        // has seen the connection close.
        return code.startsWith(QLatin1String("08")) || code.startsWith(QLatin1String("57P"));
    }
    if (backend != Backend::SqlServer) {
        return false;
    }
    // FreeTDS's own numbers for a link that broke: 20003 the server did not
    // answer in time, 20004 and 20006 a read or write on the socket failed,
    // 20009 the server is unavailable, 20017 the server hung up (an
    // unexpected end of its stream). Qt's driver gives the number alone, as
    // the error's code, without a SQLSTATE.
    static const QRegularExpression linkCodes(
        QStringLiteral("(?:^|\\D)(?:20003|20004|20006|20009|20017)(?:\\D|$)"));
    if (linkCodes.match(e.nativeErrorCode()).hasMatch()) {
        return true;
    }
    // A message of the server itself (its error number as the code) says
    // nothing of the link, whatever its text holds: it may quote a value the
    // clerk typed ("Conversion failed when converting the nvarchar value
    // '…'").
    bool number = false;
    if (e.nativeErrorCode().toInt(&number) > 0 && number) {
        return false;
    }
    // Once FreeTDS has found the link dead, every statement on it fails with
    // this text (SQLSTATE 08S01, native code 0); the same texts stand for the
    // numbers above where a driver gives another code or none.
    for (const char *text : {"Communication link failure", "Unexpected EOF from the server",
                             "Read from the server failed", "Write to the server failed"}) {
        if (e.databaseText().contains(QLatin1String(text), Qt::CaseInsensitive)) {
            return true;
        }
    }
    // ODBC's SQLSTATE class 08 is a connection exception; newer Qt drivers
    // list the states after the message.
    static const QRegularExpression state08(QStringLiteral("(?:^|[\\s,;])08[0-9A-Z]{3}(?:;|$)"));
    return state08.match(e.databaseText()).hasMatch() ||
           state08.match(e.nativeErrorCode()).hasMatch();
}

DbError connectError(const QSqlError &e, const ConnectionSpec &spec, qint64 elapsedMs,
                     const std::function<ServerReach()> &probe)
{
    const int timeoutSeconds = spec.connectTimeoutSeconds;
    const QString driverText = e.text().trimmed();
    const auto says = [&](std::initializer_list<const char *> phrases) {
        for (const char *phrase : phrases) {
            if (driverText.contains(QLatin1String(phrase), Qt::CaseInsensitive)) {
                return true;
            }
        }
        return false;
    };
    const bool unknownHost = says({"could not translate host name", "Name or service not known",
                                   "Temporary failure in name resolution", "Unknown host",
                                   "nodename nor servname", "No address associated with hostname"});
    const bool refused = says({"Connection refused"});
    const bool timedOut =
        says({"timeout expired", "timed out"}) || elapsedMs >= qint64(timeoutSeconds) * 1000 - 500;
    // FreeTDS says no more than that the server "is unavailable or does not
    // exist": then a connection of our own finds out.
    const ServerReach reach =
        unknownHost || refused || timedOut || !probe ? ServerReach::Unknown : probe();
    const QString server = spec.serverName();
    // The time the clerk waited, which may exceed the time-out (a look-up
    // before the connection has a wait of its own).
    const qint64 waitedSeconds = std::max<qint64>(timeoutSeconds, elapsedMs / 1000);
    QString first;
    if (unknownHost || reach == ServerReach::UnknownHost) {
        first = QStringLiteral("找不到数据库服务器 %1：这个服务器名查不到地址。").arg(server);
    } else if (refused || reach == ServerReach::Refused) {
        first =
            QStringLiteral("数据库服务器 %1 拒绝连接：那里没有数据库服务在等待连接。").arg(server);
    } else if (timedOut && spec.backend == Backend::SqlServer && spec.port <= 0 &&
               spec.host.contains(QLatin1Char('\\'))) {
        // A named instance without a port: its port is asked of the browser
        // service first, and the wait is for its answer.
        const QString host = spec.host.section(QLatin1Char('\\'), 0, 0);
        const QString instance = spec.host.section(QLatin1Char('\\'), 1);
        first = QStringLiteral("找不到数据库服务器 %1 上的实例 %2：%1 的 SQL Server Browser 服务"
                               "（UDP 1434 端口）在 %3 秒内没有说出这个实例的端口。请确认该服务"
                               "已启动、防火墙放行 UDP 1434，或在服务器名后写上实例的端口"
                               "（%1\\%2,端口）。")
                    .arg(host, instance)
                    .arg(waitedSeconds);
    } else if (timedOut) {
        first =
            QStringLiteral("数据库服务器 %1 在 %2 秒内没有应答。").arg(server).arg(waitedSeconds);
    } else {
        first = QStringLiteral("无法连接数据库服务器 %1。").arg(server);
    }
    return DbError(driverText.isEmpty() ? first : first + QLatin1Char('\n') + driverText,
                   e.nativeErrorCode());
}

DbError statementError(const QSqlError &e, Backend backend)
{
    static const QString busy = QStringLiteral("另一位用户正在保存数据，数据库暂时无法写入。"
                                               "本次操作没有保存任何内容，请稍后再试。");
    const QString code = e.nativeErrorCode();
    QString text = e.text();
    if (text.trimmed().isEmpty()) {
        text = QStringLiteral("数据库没有完成这项操作，也没有说明原因。");
    }
    bool unique = false;
    bool deadlock = false;
    switch (backend) {
    case Backend::PostgreSQL:
        unique = code == QLatin1String("23505");
        deadlock = code == QLatin1String("40P01");
        break;
    case Backend::SQLite:
        unique = code == QLatin1String("2067") || code == QLatin1String("1555") ||
                 text.contains(QLatin1String("UNIQUE constraint failed"));
        if (bool number = false; (code.toInt(&number) & 0xff) == 26 && number) {
            // SQLITE_NOTADB: the file is there but holds no database.
            text = QStringLiteral("数据库文件不是 SQLite 数据库（也可能已经损坏），无法读取。"
                                  "请确认连接中的数据文件（Data Source）是本程序的数据库。\n") +
                   text;
        }
        if (bool number = false; (code.toInt(&number) & 0xff) == 13 && number) {
            // SQLITE_FULL: no room on the disk for what the statement writes.
            text = QStringLiteral("数据库文件所在的磁盘已满（或临时文件夹所在的磁盘已满），本次操作"
                                  "没有保存。请腾出磁盘空间后再试。\n") +
                   text;
        }
        if (isSqliteBusy(code)) {
            text = busy;
        }
        break;
    case Backend::SqlServer: {
        // The driver may list several codes; each stands between non-digits.
        const auto hasCode = [&code](const char *number) {
            return QRegularExpression(
                       QStringLiteral("(?:^|\\D)%1(?:\\D|$)").arg(QLatin1String(number)))
                .match(code)
                .hasMatch();
        };
        unique = hasCode("2627") || hasCode("2601");
        // 1222: a lock not granted within the connection's LOCK_TIMEOUT;
        // 1205: the server undid the transaction as a deadlock's victim.
        deadlock = hasCode("1205");
        if (deadlock || hasCode("1222")) {
            text = busy;
        }
        break;
    }
    }
    return DbError(text, code, unique, deadlock);
}

} // namespace fin::detail

namespace fin {

bool isMissingTableError(const DbError &e)
{
    // PostgreSQL's undefined_table, SQL Server's "Invalid object name" (208,
    // SQLSTATE 42S02), SQLite's "no such table".
    static const QRegularExpression sqlServer(QStringLiteral("(?:^|\\D)(?:208|42S02)(?:\\D|$)"));
    const QString code = e.nativeCode();
    return code == QLatin1String("42P01") || sqlServer.match(code).hasMatch() ||
           e.text().contains(QLatin1String("no such table"));
}

} // namespace fin
