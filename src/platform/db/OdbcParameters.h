// platform/db: the database engines: connections, statements, cursors, SQLite recovery.
#pragma once

#include <QByteArray>
#include <QSqlQuery>
#include <QVariantList>

#include <vector>

namespace fin::detail {

// The values of one statement on SQL Server, bound on the ODBC statement of q
// (prepared, and given no values through Qt) by the desk itself: every text
// as UTF-16 and declared NVARCHAR, so Chinese text reaches the server whole
// whatever its code page. Qt's ODBC driver would send a text as VARCHAR in
// UTF-8 through FreeTDS, which the server reads in its own code page. The
// other values are bound as Qt binds them. Keep the object until q has run:
// the driver reads the values from it then. Throws DbError when a value cannot
// be bound.
class OdbcParameters
{
public:
    OdbcParameters(QSqlQuery &q, const QVariantList &values);
    OdbcParameters(const OdbcParameters &) = delete;
    OdbcParameters &operator=(const OdbcParameters &) = delete;

private:
    std::vector<QByteArray> m_values;
    std::vector<long> m_lengths;
};

} // namespace fin::detail
