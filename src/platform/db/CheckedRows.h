// platform/db: the database engines: connections, statements, cursors, SQLite recovery.
#pragma once

#include "platform/db/Database.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

#include <functional>
#include <memory>

namespace fin::detail {

// The connection a cursor's rows came on, while it is open: what judges rows
// that stopped (the connection's cursorStopped; empty once it is gone).
struct LinkCheck
{
    LinkCheck(std::function<void(const QSqlError &)> cursorStopped, Backend backend)
        : cursorStopped(std::move(cursorStopped))
        , backend(backend)
    {}
    std::function<void(const QSqlError &)> cursorStopped;
    Backend backend;
};

// The rows of a statement run through Qt's driver, read as RowCursor reads
// them: a fetch that stops is judged by the connection they came on. On SQL
// Server each value is read with the driver's word on it: one the driver
// could not fetch (Qt's driver hands on NULL for it, with no error) fails the
// read as a row that could not be fetched does. (SQLite's and PostgreSQL's
// drivers hold a row's values once it is fetched.)
class CheckedRows final : public RowCursor::Source, public ResultRow
{
public:
    CheckedRows(QSqlQuery q, std::shared_ptr<LinkCheck> check);
    // The cursor's next row; rows that stopped are judged (see rowsStopped)
    // and a lost connection fails the read for good: rows were handed on.
    bool next() override;
    // Moves to the next row; false when the rows stopped, stopError() saying
    // why when a fetch failed.
    bool fetch();
    QSqlError stopError() const { return m_q.lastError(); }
    QVariant value(int column) const override;
    QVariant value(const QString &column) const override;

private:
    // Reads the row's values up to column in order, each checked as it comes
    // (a value read out of order would be taken from Qt's cache of the row,
    // after the driver's word on it was gone).
    void readUpTo(int column) const;

    QSqlQuery m_q;
    std::shared_ptr<LinkCheck> m_check;
    // SQL Server: the result's columns, read before the first row (asked on
    // a row, Qt's driver reads every value of it); the row's number and how
    // many of its values were read.
    QSqlRecord m_columns;
    qint64 m_row = 0;
    mutable int m_read = 0;
};

} // namespace fin::detail
