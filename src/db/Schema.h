#pragma once

#include "platform/db/Database.h"

#include <QDate>
#include <QStringList>

#include <functional>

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
// subsystem adds. Runs in one transaction. Demo rows are dated relative to
// today (see demoDates), so the records windows open on recent work.
void loadDemoData(Database &db, const QDate &today = QDate::currentDate());

// Demo rows that are made in code (attachment pictures and documents): run by
// loadDemoData inside its transaction, after the scripts. Set once at start-up.
void setDemoDataExtension(std::function<void(Database &)> extension);

// A demo script with its date words written out for today: @DAY(n) is the day
// n days from today as 'yyyy-MM-dd', @DAY(n HH:mm) or @DAY(n HH:mm:ss) that day
// at that time, @YEAR(n) the year n years from today (@YEAR(0) this year).
QString demoDates(const QString &script, const QDate &today);

// The statements of a script, split at ';' ending a line; "--" comment lines dropped.
QStringList splitSqlScript(const QString &script);

// Creates the SQLite demo database at path when it does not exist yet; returns
// its connection string.
QString ensureDemoDatabase(const QString &path);

} // namespace fin
