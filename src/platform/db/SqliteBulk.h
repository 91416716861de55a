// platform/db: the database engines: connections, statements, cursors, SQLite recovery.
#pragma once

#include "platform/db/Database.h"

#include <QHash>
#include <QSqlError>

#include <memory>
#include <optional>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;
struct sqlite3_value;

namespace fin::detail {

// Runs sql, an "INSERT INTO table (columns) VALUES (?, ...)" of one row, for each
// of rowCount rows on the SQLite connection db, binding each value by index as
// Qt's SQLite driver binds it (so both ways store the same bytes and types).
// Several rows go in one statement, each statement prepared once per batch.
// Returns the error of the statement SQLite refused, in the form Qt's driver
// gives it; the rows before it stay for the caller's transaction to undo.
std::optional<QSqlError> sqliteInsertEach(sqlite3 *db, const QString &sql, qsizetype width,
                                          qsizetype rowCount, const Database::RowSource &rows);
// The same for rows of BatchValues that fill writes.
std::optional<QSqlError> sqliteInsertEach(sqlite3 *db, const QString &sql, qsizetype width,
                                          qsizetype rowCount, const Database::BatchRowFiller &fill);

// A value of SQLite as Qt's SQLite driver makes it (the value's class decides),
// a text read as the UTF-8 SQLite stores. The value must be protected (read
// while the connection's mutex is held, or handed to a function).
QVariant sqliteValueAsVariant(sqlite3_value *v);

// Runs sql (values bound as sqliteInsertEach binds them) on the SQLite
// connection db and hands each row to eachRow, its values read in place.
// Returns the error of a statement SQLite refused, in the form Qt's driver
// gives it.
std::optional<QSqlError> sqliteReadRows(sqlite3 *db, const QString &sql, const QVariantList &params,
                                        const Database::RowVisitor &eachRow);

// The statements executePrepared runs on one SQLite connection, each prepared
// once and kept, then only bound, stepped and reset: the values bound by index
// through SQLite's own interface as sqliteInsertEach binds them. Cleared (every
// statement finalized) before the connection closes, or it would not close.
class SqliteKeptStatements
{
public:
    SqliteKeptStatements();
    ~SqliteKeptStatements();
    SqliteKeptStatements(const SqliteKeptStatements &) = delete;
    SqliteKeptStatements &operator=(const SqliteKeptStatements &) = delete;

    // Runs sql with values on db and sets changed to the rows it changed.
    // Returns the error, in the form Qt's driver gives it.
    std::optional<QSqlError> execute(sqlite3 *db, const QString &sql, const QVariantList &values,
                                     int &changed);
    std::optional<QSqlError> execute(sqlite3 *db, const QString &sql,
                                     const std::vector<BatchValue> &values, int &changed);
    void clear();

private:
    template<typename Value>
    std::optional<QSqlError> executeOf(sqlite3 *db, const QString &sql, const Value *values,
                                       qsizetype count, int &changed);
    struct Texts;
    QHash<QString, sqlite3_stmt *> m_statements;
    std::unique_ptr<Texts> m_texts;
};

} // namespace fin::detail
