#pragma once

#include "platform/Database.h"

#include <QSqlError>

#include <optional>

struct sqlite3;

namespace fin::detail {

// Runs sql, an "INSERT INTO table (columns) VALUES (?, ...)" of one row, for each
// of rowCount rows on the SQLite connection db, binding each value by index as
// Qt's SQLite driver binds it (so both ways store the same bytes and types).
// Several rows go in one statement, each statement prepared once per batch.
// Returns the error of the statement SQLite refused, in the form Qt's driver
// gives it; the rows before it stay for the caller's transaction to undo.
std::optional<QSqlError> sqliteInsertEach(sqlite3 *db, const QString &sql, qsizetype width,
                                          qsizetype rowCount, const Database::RowSource &rows);

// Runs sql (values bound as sqliteInsertEach binds them) on the SQLite
// connection db and hands each row to eachRow, its values read in place.
// Returns the error of a statement SQLite refused, in the form Qt's driver
// gives it.
std::optional<QSqlError> sqliteReadRows(sqlite3 *db, const QString &sql, const QVariantList &params,
                                        const Database::RowVisitor &eachRow);

} // namespace fin::detail
