#include "platform/db/OdbcLink.h"

#include <QSqlDriver>
#include <QSqlResult>
#include <QVariant>

#include <algorithm>

#include <sql.h>
#include <sqlext.h>

namespace fin::detail {

bool odbcLinkDead(const QSqlDatabase &db)
{
    if (!db.isOpen() || !db.driver() || db.driverName() != QLatin1String("QODBC")) {
        return false;
    }
    // Qt's ODBC driver hands out its connection handle (SQLHDBC).
    const QVariant h = db.driver()->handle();
    if (!h.isValid() || !h.constData()) {
        return false;
    }
    SQLHDBC connection = *static_cast<const SQLHDBC *>(h.constData());
    if (!connection) {
        return false;
    }
    SQLUINTEGER dead = SQL_CD_FALSE;
    const SQLRETURN r = SQLGetConnectAttr(connection, SQL_ATTR_CONNECTION_DEAD, &dead, 0, nullptr);
    return SQL_SUCCEEDED(r) && dead == SQL_CD_TRUE;
}

std::optional<QString> odbcCallFault(const QSqlQuery &q)
{
    if (!q.driver() || !q.driver()->inherits("QODBCDriver") || !q.result()) {
        return std::nullopt;
    }
    // Qt's ODBC driver hands out its statement handle (SQLHSTMT).
    const QVariant h = q.result()->handle();
    if (!h.isValid() || !h.constData()) {
        return std::nullopt;
    }
    SQLHSTMT statement = *static_cast<const SQLHSTMT *>(h.constData());
    if (!statement) {
        return std::nullopt;
    }
    // Every call but these clears the records of the one before; a failed
    // call leaves at least one record of another class than 01 (warnings).
    for (SQLSMALLINT record = 1;; ++record) {
        SQLWCHAR state[SQL_SQLSTATE_SIZE + 1] = {};
        SQLINTEGER native = 0;
        SQLWCHAR text[SQL_MAX_MESSAGE_LENGTH] = {};
        SQLSMALLINT length = 0;
        const SQLRETURN r = SQLGetDiagRecW(SQL_HANDLE_STMT, statement, record, state, &native, text,
                                           SQL_MAX_MESSAGE_LENGTH, &length);
        if (!SQL_SUCCEEDED(r)) {
            return std::nullopt;
        }
        const QString sqlState =
            QString::fromUtf16(reinterpret_cast<const char16_t *>(state), SQL_SQLSTATE_SIZE);
        if (sqlState.startsWith(QLatin1String("01"))) {
            continue;
        }
        const qsizetype chars = std::clamp<qsizetype>(length, 0, SQL_MAX_MESSAGE_LENGTH - 1);
        return QString::fromUtf16(reinterpret_cast<const char16_t *>(text), chars).trimmed() +
               QStringLiteral("（%1）").arg(sqlState);
    }
}

} // namespace fin::detail
