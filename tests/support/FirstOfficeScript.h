#pragma once

#include "db/Schema.h"
#include "platform/db/Database.h"

#include <QFile>

namespace fin::test {

// Runs scripts/first-office.sql of the source tree statement by statement, as
// psql and sqlite3 run it; returns how many statements ran. Throws DbError when
// the file cannot be read or at the first statement that fails.
inline int runFirstOfficeScript(Database &db, const QString &sourceDir)
{
    QFile file(sourceDir + QStringLiteral("/scripts/first-office.sql"));
    if (!file.open(QIODevice::ReadOnly)) {
        throw DbError(QStringLiteral("cannot read ") + file.fileName());
    }
    const QStringList statements = splitSqlScript(QString::fromUtf8(file.readAll()));
    for (const QString &statement : statements) {
        db.execute(statement);
    }
    return static_cast<int>(statements.size());
}

} // namespace fin::test
