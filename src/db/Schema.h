#pragma once

#include "platform/Database.h"

#include <QStringList>

namespace fin {

// The suite's tables for running the desk without the suite's own database.
// Each subsystem writes its tables once, for every back end, in
// src/db/schema/NN_<subsystem>.sql with the type words of
// SqlDialect::schemaScript, and its demo rows in src/db/demo/NN_<subsystem>.sql;
// the files run in name order.
void createSchema(Database &db);

// True when the organisation tables exist.
bool schemaExists(Database &db);

// Fills the demo organisation: departments, posts, staff, rights and what each
// subsystem adds. Runs in one transaction.
void loadDemoData(Database &db);

// The statements of a script, split at ';' ending a line; "--" comment lines dropped.
QStringList splitSqlScript(const QString &script);

// Creates the SQLite demo database at path when it does not exist yet; returns
// its connection string.
QString ensureDemoDatabase(const QString &path);

} // namespace fin
