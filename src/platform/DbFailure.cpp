#include "platform/DbFailure.h"

#include <QRegularExpression>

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
    // ODBC's SQLSTATE class 08 is a connection exception; Qt's driver lists
    // the states after the message.
    static const QRegularExpression state08(QStringLiteral("(?:^|[\\s,;])08[0-9A-Z]{3}(?:;|$)"));
    return backend == Backend::SqlServer && state08.match(e.databaseText()).hasMatch();
}

DbError statementError(const QSqlError &e, Backend backend)
{
    const QString code = e.nativeErrorCode();
    QString text = e.text();
    if (text.trimmed().isEmpty()) {
        text = QStringLiteral("数据库没有完成这项操作，也没有说明原因。");
    }
    bool unique = false;
    switch (backend) {
    case Backend::PostgreSQL:
        unique = code == QLatin1String("23505");
        break;
    case Backend::SQLite:
        unique = code == QLatin1String("2067") || code == QLatin1String("1555") ||
                 text.contains(QLatin1String("UNIQUE constraint failed"));
        if (isSqliteBusy(code)) {
            text = QStringLiteral("另一位用户正在保存数据，数据库暂时无法写入。"
                                  "本次操作没有保存任何内容，请稍后再试。");
        }
        break;
    case Backend::SqlServer:
        unique = code.contains(QLatin1String("2627")) || code.contains(QLatin1String("2601"));
        break;
    }
    return DbError(text, code, unique);
}

} // namespace fin::detail
