#include "platform/db/OdbcLink.h"

#include <QSqlDriver>
#include <QVariant>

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

} // namespace fin::detail
