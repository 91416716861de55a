// platform/db: the database engines: connections, statements, cursors, SQLite recovery.
#pragma once

#include "Database.h"

namespace fin {

// MAX(column) + 1 of a table, taken inside the caller's transaction and held
// so that a second desk cannot take the same number before this one commits:
// SQLite transactions start IMMEDIATE (one writer at a time), PostgreSQL takes a
// transaction-scoped advisory lock on the table and column, SQL Server reads with
// UPDLOCK, HOLDLOCK. A unique index on the number remains the last guard.
//
// table and column are names from our code, never user input; where and params
// narrow the rows (e.g. "年份 = ?").
qint64 nextSerial(Database &db, const QString &table, const QString &column,
                  const QString &where = {}, const QVariantList &params = {});

// prefix + year text + serial zero-filled to width digits; a wider serial keeps
// all its digits ("PL-" , "", 123456789, 8 -> "PL-123456789").
QString formatRecordNumber(const QString &prefix, const QString &yearText, qint64 serial,
                           int width);

} // namespace fin
