// platform/db: the database engines: connections, statements, cursors, SQLite recovery.
#pragma once

struct sqlite3;

namespace fin {

// The name of the SQL function SqlDialect::wholeCents calls on SQLite.
inline constexpr const char *SqliteWholeCentsFunction = "finance_whole_cents";

namespace detail {

// Makes the desk's own rules callable from SQL on the SQLite connection db:
// SqliteWholeCentsFunction(x), the stored value x in whole cents as an integer
// (Money::fromVariantInCents of x as the desk reads it: NULL is 0), or NULL
// when the desk cannot read x. Throws DbError when SQLite refuses.
void registerSqliteFunctions(sqlite3 *db);

} // namespace detail

} // namespace fin
