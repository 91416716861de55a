// platform/db: the database engines: connections, statements, cursors, SQLite recovery.
#pragma once

#include <QString>
#include <QVariant>

#include <memory>

namespace fin {

// The rows of a statement Database::query ran, read one after another from
// before the first. next() returns false only at the result's true end: a
// fetch that fails part-way (the link to the server broke while the rows came,
// the engine met an error among them) throws DbError, with the lost-link
// message when the connection went, and never ends the list short as if it
// were whole. The rows are read forward only; the cursor moves, never copies.
class RowCursor
{
public:
    // Where a cursor's rows come from: the result of a statement on the
    // connection, or a test's stand-in. next() holds the rule above.
    class Source
    {
    public:
        virtual ~Source() = default;
        virtual bool next() = 0;
        virtual QVariant value(int column) const = 0;
        virtual QVariant value(const QString &column) const = 0;
    };

    explicit RowCursor(std::unique_ptr<Source> source);
    RowCursor(RowCursor &&) noexcept;
    RowCursor &operator=(RowCursor &&) noexcept;
    ~RowCursor();

    // Moves to the next row: true on a row, false at the result's end; throws
    // DbError when the rows could not be read to their end.
    bool next() { return m_source->next(); }
    // A column of the row the cursor stands on, counted from 0, or named.
    QVariant value(int column) const { return m_source->value(column); }
    QVariant value(const QString &column) const { return m_source->value(column); }
    bool isNull(int column) const { return value(column).isNull(); }

private:
    std::unique_ptr<Source> m_source;
};

} // namespace fin
