#pragma once

#include "platform/db/Database.h"
#include "support/FailingDatabase.h"
#include "support/SqlServerRecorder.h"
#include "support/TestDb.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace fin::test {

// A payout's check of its sheets' lines holds them until its COMMIT.
//
// On SQLite (whose write transaction keeps every other writer out), what the
// SQL Server stand-in records: the check, the statement holding checkMark,
// reads with hint (its shared locks held to the end). On PostgreSQL: a second
// session with a lock time-out set changes a checked line (change) while the
// payout's transaction is open, just before its COMMIT, and fails on the
// lock; once pay has returned the same change goes through.
inline void expectLinesHeldUntilCommit(Kind kind, Database &db, const ScratchDatabase &scratch,
                                       const QString &checkMark, const QString &hint,
                                       const QString &change,
                                       const std::function<void(Database &desk)> &pay)
{
    FailingDatabase desk(db, 0);
    if (kind == Kind::SQLite) {
        QString check;
        desk.beforeStatement = [&](const QString &sql) {
            if (sql.contains(checkMark)) {
                check = sql;
            }
        };
        pay(desk);
        const QString sqlServer = sqlServerFormOf(check);
        EXPECT_TRUE(sqlServer.contains(hint)) << sqlServer.toStdString();
        return;
    }
    const std::unique_ptr<Database> sibling = scratch.connect();
    sibling->execute(QStringLiteral("SET lock_timeout = '20ms'"));
    QString whileOpen;
    desk.beforeCommit = [&] {
        try {
            whileOpen = QString::number(sibling->execute(change));
        } catch (const DbError &e) {
            whileOpen = e.text();
        }
    };
    pay(desk);
    EXPECT_TRUE(whileOpen.contains(QStringLiteral("lock timeout"))) << whileOpen.toStdString();
    EXPECT_EQ(sibling->execute(change), 1);
}

} // namespace fin::test
