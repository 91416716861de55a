// Inserts rows through Database and prints rows per second of each way: one
// transaction with a reused prepared statement, one autocommitted statement per
// row (what the legacy program did), multi-row statements, and on PostgreSQL
// COPY on the same connection (insertRows).
//
//   db_bench [ROWS] [POSTGRES-CONNECTION]
// PostgreSQL runs when a connection string is given or FINANCE_TEST_PG is set.

#include "platform/Database.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <cstdio>

using namespace fin;

namespace {

bool g_failed = false;

void makeTable(Database &db)
{
    db.execute(QStringLiteral("DROP TABLE IF EXISTS 压测票据"));
    db.execute(QStringLiteral("CREATE TABLE 压测票据 (入库单编号 VARCHAR(30), 票据号 VARCHAR(20), "
                              "状态 VARCHAR(10), 金额 NUMERIC(19,4))"));
}

void insertRow(Database &db, int i)
{
    db.execute(
        QStringLiteral("INSERT INTO 压测票据 (入库单编号, 票据号, 状态, 金额) VALUES (?, ?, ?, ?)"),
        {QStringLiteral("2026-00000001"), QStringLiteral("%1").arg(i, 8, 10, QLatin1Char('0')),
         QStringLiteral("在库"), QStringLiteral("0.0000")});
}

enum class Way { OneTransaction, MultiRow, Copy, Autocommit };

double rowsPerSecond(Database &db, int rows, Way way)
{
    makeTable(db);
    QElapsedTimer timer;
    timer.start();
    if (way == Way::MultiRow || way == Way::Copy) {
        std::vector<QVariantList> values;
        values.reserve(rows);
        for (int i = 0; i < rows; ++i) {
            values.push_back({QStringLiteral("2026-00000001"),
                              QStringLiteral("%1").arg(i, 8, 10, QLatin1Char('0')),
                              QStringLiteral("在库"), QStringLiteral("0.0000")});
        }
        const QStringList columns = {QStringLiteral("入库单编号"), QStringLiteral("票据号"),
                                     QStringLiteral("状态"), QStringLiteral("金额")};
        Transaction tx(db);
        if (way == Way::Copy) {
            db.insertRows(QStringLiteral("压测票据"), columns, values);
        } else {
            db.insertRowsByStatements(QStringLiteral("压测票据"), columns, values);
        }
        tx.commit();
    } else if (way == Way::OneTransaction) {
        Transaction tx(db);
        for (int i = 0; i < rows; ++i) {
            insertRow(db, i);
        }
        tx.commit();
    } else {
        for (int i = 0; i < rows; ++i) {
            insertRow(db, i);
        }
    }
    const double seconds = timer.nsecsElapsed() / 1e9;
    const int stored = db.scalar(QStringLiteral("SELECT COUNT(*) FROM 压测票据")).toInt();
    if (stored != rows) {
        std::fprintf(stderr, "expected %d rows, found %d\n", rows, stored);
        g_failed = true;
    }
    db.execute(QStringLiteral("DROP TABLE 压测票据"));
    return rows / seconds;
}

void run(const char *name, const QString &connection, int rows)
{
    auto db = Database::create(connection);
    const double batched = rowsPerSecond(*db, rows, Way::OneTransaction);
    const double multi = rowsPerSecond(*db, rows, Way::MultiRow);
    const bool copy = db->backend() == Backend::PostgreSQL;
    const double copied = copy ? rowsPerSecond(*db, rows, Way::Copy) : 0;
    const double single = rowsPerSecond(*db, rows, Way::Autocommit);
    std::printf(
        "%-10s %7d rows  one transaction, prepared: %8.0f rows/s  autocommit per row: %8.0f "
        "rows/s  ratio: %5.1fx  (multi-row statements: %8.0f rows/s)\n",
        name, rows, batched, single, batched / single, multi);
    if (copy) {
        std::printf("%-10s %7d rows  COPY (insertRows): %8.0f rows/s  %6.1fx autocommit per row  "
                    "%4.1fx multi-row statements\n",
                    name, rows, copied, copied / single, copied / multi);
    }
    std::fflush(stdout);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int rows = argc > 1 ? std::atoi(argv[1]) : 100000;
    QString pg =
        argc > 2 ? QString::fromLocal8Bit(argv[2]) : qEnvironmentVariable("FINANCE_TEST_PG");

    QTemporaryDir dir;
    run("SQLite",
        QStringLiteral("Provider=SQLite;Data Source=") + dir.filePath(QStringLiteral("bench.db")),
        rows);
    if (!pg.isEmpty()) {
        run("PostgreSQL", pg, rows);
    } else {
        std::printf("PostgreSQL: skipped (no connection string; set FINANCE_TEST_PG)\n");
    }
    return g_failed ? 1 : 0;
}
