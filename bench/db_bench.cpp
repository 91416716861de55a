// Inserts rows through Database and prints each way: one transaction with a
// reused prepared statement, one autocommitted statement per row (what the
// legacy program did), multi-row statements, and insertRows (SQLite's own
// binding on SQLite, COPY on PostgreSQL) with the rows handed over as lists or
// written by a row filler. insertRows is measured against the raw engine in the
// same run: the same rows into the same table with SQLite's C interface (the
// desk's pragmas) and with libpq's COPY.
//
//   db_bench [ROWS] [POSTGRES-CONNECTION]
// PostgreSQL runs when a connection string is given or FINANCE_TEST_PG is set.
// The per-row ways run on at most 100,000 rows (autocommit on 2,000): their
// figure is a rate.

#include "PostgresSchema.h"
#include "RawEngines.h"
#include "platform/Database.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <cstdio>

using namespace fin;

namespace {

bool g_failed = false;

const QString kTable = QStringLiteral("压测票据");
const QStringList kColumns = {QStringLiteral("入库单编号"), QStringLiteral("票据号"),
                              QStringLiteral("状态"), QStringLiteral("金额")};
const char *const kCreate = "CREATE TABLE 压测票据 (入库单编号 VARCHAR(30), 票据号 VARCHAR(20), "
                            "状态 VARCHAR(10), 金额 NUMERIC(19,4))";

void makeTable(Database &db)
{
    db.execute(QStringLiteral("DROP TABLE IF EXISTS 压测票据"));
    db.execute(QString::fromUtf8(kCreate));
}

// The receipt number of row i, eight digits (written digit by digit, as the raw
// reference's snprintf does: QString::arg would cost more than the insert).
QString receiptNumber(qsizetype i)
{
    QString s(8, QLatin1Char('0'));
    QChar *d = s.data() + 8;
    for (qsizetype n = i; n > 0 && d > s.data(); n /= 10) {
        *--d = QLatin1Char(char('0' + n % 10));
    }
    return s;
}

void insertRow(Database &db, int i)
{
    db.execute(
        QStringLiteral("INSERT INTO 压测票据 (入库单编号, 票据号, 状态, 金额) VALUES (?, ?, ?, ?)"),
        {QStringLiteral("2026-00000001"), receiptNumber(i), QStringLiteral("在库"),
         QStringLiteral("0.0000")});
}

enum class Way { OneTransaction, MultiRow, Lists, Filler, Autocommit };

// Seconds for rows rows the given way, the rows counted afterwards.
double seconds(Database &db, int rows, Way way)
{
    makeTable(db);
    QElapsedTimer timer;
    timer.start();
    switch (way) {
    case Way::MultiRow:
    case Way::Lists: {
        std::vector<QVariantList> values;
        values.reserve(rows);
        for (int i = 0; i < rows; ++i) {
            values.push_back({QStringLiteral("2026-00000001"), receiptNumber(i),
                              QStringLiteral("在库"), QStringLiteral("0.0000")});
        }
        Transaction tx(db);
        if (way == Way::Lists) {
            db.insertRows(kTable, kColumns, values);
        } else {
            db.insertRowsByStatements(kTable, kColumns, values);
        }
        tx.commit();
        break;
    }
    case Way::Filler: {
        const QVariant book = QStringLiteral("2026-00000001");
        const QVariant state = QStringLiteral("在库");
        const QVariant amount = QStringLiteral("0.0000");
        Transaction tx(db);
        db.insertRows(kTable, kColumns, rows, [&](qsizetype i, QVariant *v) {
            v[0] = book;
            v[1] = receiptNumber(i);
            v[2] = state;
            v[3] = amount;
        });
        tx.commit();
        break;
    }
    case Way::OneTransaction: {
        Transaction tx(db);
        for (int i = 0; i < rows; ++i) {
            insertRow(db, i);
        }
        tx.commit();
        break;
    }
    case Way::Autocommit:
        for (int i = 0; i < rows; ++i) {
            insertRow(db, i);
        }
        break;
    }
    const double s = timer.nsecsElapsed() / 1e9;
    const int stored = db.scalar(QStringLiteral("SELECT COUNT(*) FROM 压测票据")).toInt();
    if (stored != rows) {
        std::fprintf(stderr, "expected %d rows, found %d\n", rows, stored);
        g_failed = true;
    }
    db.execute(QStringLiteral("DROP TABLE 压测票据"));
    return s;
}

// The same rows with SQLite's C interface: one transaction, one prepared
// statement, the texts formatted in a buffer.
double rawSqlite(const QString &file, int rows)
{
    bench::RawSqlite raw(file);
    raw.exec("DROP TABLE IF EXISTS 压测票据");
    raw.exec(kCreate);
    QElapsedTimer timer;
    timer.start();
    raw.exec("BEGIN IMMEDIATE");
    raw.prepare("INSERT INTO 压测票据 (入库单编号, 票据号, 状态, 金额) VALUES (?, ?, ?, ?)");
    char number[16];
    for (int i = 0; i < rows; ++i) {
        const int n = std::snprintf(number, sizeof number, "%08d", i);
        raw.bind(1, "2026-00000001");
        raw.bind(2, number, n);
        raw.bind(3, "在库");
        raw.bind(4, "0.0000");
        raw.step();
    }
    raw.exec("COMMIT");
    const double s = timer.nsecsElapsed() / 1e9;
    raw.prepare("SELECT 1"); // releases the insert before the table goes
    raw.exec("DROP TABLE 压测票据");
    return s;
}

// The same rows with libpq's COPY in one transaction, 64 KB at a time.
double rawCopy(bench::RawPostgres &raw, int rows)
{
    raw.exec("DROP TABLE IF EXISTS 压测票据");
    raw.exec(kCreate);
    QElapsedTimer timer;
    timer.start();
    raw.exec("BEGIN");
    int next = 0;
    raw.copy("COPY 压测票据 (入库单编号, 票据号, 状态, 金额) FROM STDIN", [&](std::string &piece) {
        char line[96];
        while (next < rows && piece.size() < 64 * 1024) {
            const int n =
                std::snprintf(line, sizeof line, "2026-00000001\t%08d\t在库\t0.0000\n", next++);
            piece.append(line, n);
        }
    });
    raw.exec("COMMIT");
    const double s = timer.nsecsElapsed() / 1e9;
    raw.exec("DROP TABLE 压测票据");
    return s;
}

void run(const char *name, Database &db, int rows, double raw, double target)
{
    const int perRow = std::min(rows, 100000);
    const int autocommitRows = std::min(rows, 2000);
    const double batched = perRow / seconds(db, perRow, Way::OneTransaction);
    const double single = autocommitRows / seconds(db, autocommitRows, Way::Autocommit);
    const double multi = seconds(db, rows, Way::MultiRow);
    const double lists = seconds(db, rows, Way::Lists);
    const double filler = seconds(db, rows, Way::Filler);
    std::printf("%-10s %7d rows\n", name, rows);
    std::printf("           one transaction, prepared: %9.0f rows/s   autocommit per row: %8.0f "
                "rows/s   ratio %6.1fx\n",
                batched, single, batched / single);
    std::printf("           multi-row statements:      %9.0f rows/s\n", rows / multi);
    const char *how = db.backend() == Backend::PostgreSQL ? "COPY" : "bound by index";
    std::printf("           insertRows (%s), rows as lists: %.3f s, row filler: %.3f s\n", how,
                lists, filler);
    bench::printRatio("insertRows, row filler", filler, raw, target);
    bench::printRatio("insertRows, rows as lists", lists, raw, target);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int rows = argc > 1 ? std::atoi(argv[1]) : 1000000;
    const QString pg =
        argc > 2 ? QString::fromLocal8Bit(argv[2]) : qEnvironmentVariable("FINANCE_TEST_PG");
    try {
        QTemporaryDir dir;
        const double raw = rawSqlite(dir.filePath(QStringLiteral("raw.db")), rows);
        auto db = Database::open(QStringLiteral("Provider=SQLite;Data Source=") +
                                 dir.filePath(QStringLiteral("bench.db")));
        run("SQLite", *db, rows, raw, 1.5);
    } catch (const std::exception &e) {
        std::fprintf(stderr, "SQLite: %s\n", e.what());
        return 1;
    }
    if (!bench::runInOwnSchema(pg, [&](std::unique_ptr<Database> db) {
            bench::RawPostgres raw(pg, *db);
            const double copy = rawCopy(raw, rows);
            run("PostgreSQL", *db, rows, copy, 1.3);
        })) {
        g_failed = true;
    }
    return g_failed ? 1 : 0;
}
