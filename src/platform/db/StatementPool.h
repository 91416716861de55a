// platform/db: the database engines: connections, statements, cursors, SQLite recovery.
#pragma once

#include <QHash>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>

#include <memory>
#include <vector>

namespace fin::detail {

// The prepared statements of one connection, kept by their SQL text so that a
// statement run again is only executed: on PostgreSQL one round trip instead of
// Qt's PREPARE, EXECUTE and DEALLOCATE. A statement is lent out with its result
// and comes back to the pool when the last copy of the query handed out is gone,
// so a caller still reading a result never shares its statement with another.
class StatementPool : public std::enable_shared_from_this<StatementPool>
{
public:
    // A prepared statement for sql on db: one the pool holds, or a new one.
    // Returns false with the driver's error when the statement cannot be prepared.
    bool take(const QSqlDatabase &db, const QString &sql, QSqlQuery &out, QSqlError &error);
    // Hands out a statement from take() that has run: the query the caller
    // reads. The statement returns to the pool when that query and its copies
    // are gone.
    QSqlQuery lend(const QString &sql, QSqlQuery &&ran);
    // Drops every statement held (a reconnect, or the connection closing); a
    // statement lent out before is not taken back, as it belongs to the old
    // connection.
    void clear();

private:
    friend class LentResult;
    void giveBack(const QString &sql, QSqlQuery &&q, quint64 generation);

    QHash<QString, std::vector<QSqlQuery>> m_free;
    qsizetype m_count = 0;
    // Counts the clear()s: a statement comes back only to the generation that
    // lent it.
    quint64 m_generation = 0;
};

} // namespace fin::detail
