#pragma once

#include "platform/db/Database.h"

#include <QCoreApplication>
#include <QDateTime>
#include <cstdio>
#include <exception>
#include <memory>

namespace fin::bench {

// Runs a benchmark's PostgreSQL part on a connection to a schema of its own,
// dropped afterwards, so runs never meet. Without a connection string it says
// the part was skipped. Returns false when the part failed (and prints why).
template<typename Run> bool runInOwnSchema(const QString &pg, Run &&run)
{
    if (pg.isEmpty()) {
        std::printf("PostgreSQL: skipped (no connection string; set FINANCE_TEST_PG)\n");
        return true;
    }
    const QString schema = QStringLiteral("bench_%1_%2")
                               .arg(QCoreApplication::applicationPid())
                               .arg(QDateTime::currentMSecsSinceEpoch());
    auto admin = Database::open(pg);
    admin->execute(QStringLiteral("CREATE SCHEMA ") + schema);
    bool ok = true;
    try {
        run(Database::open(pg + QStringLiteral(";Schema=") + schema));
    } catch (const std::exception &e) {
        std::fprintf(stderr, "PostgreSQL: %s\n", e.what());
        ok = false;
    }
    admin->execute(QStringLiteral("SET client_min_messages TO warning"));
    admin->execute(QStringLiteral("DROP SCHEMA ") + schema + QStringLiteral(" CASCADE"));
    return ok;
}

} // namespace fin::bench
