// Inserts rows through Database and prints each way: one transaction with a
// reused prepared statement, one autocommitted statement per row (what the
// legacy program did), multi-row statements, and insertRows (SQLite's own
// binding on SQLite, COPY on PostgreSQL) with the rows handed over as lists or
// written by a row filler. insertRows is set against the raw engine, both sides
// interleaved on a fresh file (SQLite) or a fresh table (PostgreSQL): the same
// rows with SQLite's C interface the way the desk writes them (64 rows a
// statement, UTF-8 binds, one transaction, the desk's pragmas) and with libpq's
// COPY in one transaction.
//
//   db_bench [ROWS] [POSTGRES-CONNECTION]
// PostgreSQL runs when a connection string is given or FINANCE_TEST_PG is set.
// The per-row ways run on at most 100,000 rows (autocommit on 2,000): their
// figure is a rate.

#include "Interleave.h"
#include "PostgresSchema.h"
#include "RawEngines.h"
#include "platform/base/LargePages.h"
#include "platform/db/Database.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <functional>
#include <memory>
#include <string>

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

// Writes rows rows the given way into the table just made.
void write(Database &db, int rows, Way way)
{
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
}

void expectRows(Database &db, int rows)
{
    const int stored = db.scalar(QStringLiteral("SELECT COUNT(*) FROM 压测票据")).toInt();
    if (stored != rows) {
        std::fprintf(stderr, "expected %d rows, found %d\n", rows, stored);
        g_failed = true;
    }
}

// Seconds for rows rows the given way into a table just made.
double seconds(Database &db, int rows, Way way)
{
    makeTable(db);
    QElapsedTimer timer;
    timer.start();
    write(db, rows, way);
    const double s = timer.nsecsElapsed() / 1e9;
    expectRows(db, rows);
    db.execute(QStringLiteral("DROP TABLE 压测票据"));
    return s;
}

// The same rows with SQLite's C interface on a table just made: one
// transaction, 64 rows a statement, the texts as UTF-8.
void rawSqlite(bench::RawSqlite &raw, int rows)
{
    raw.exec("BEGIN IMMEDIATE");
    char numbers[64][16];
    raw.insertMany("INSERT INTO 压测票据 (入库单编号, 票据号, 状态, 金额)", 4, rows,
                   [&](long long row, int first, int slot) {
                       const int n =
                           std::snprintf(numbers[slot], sizeof numbers[slot], "%08lld", row);
                       raw.bind(first, "2026-00000001");
                       raw.bind(first + 1, numbers[slot], n);
                       raw.bind(first + 2, "在库");
                       raw.bind(first + 3, "0.0000");
                   });
    raw.exec("COMMIT");
}

// The same rows with libpq's COPY in one transaction, 64 KB at a time.
void rawCopy(bench::RawPostgres &raw, int rows)
{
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
}

// The rates of the per-row ways and of multi-row statements.
void printRates(const char *name, Database &db, int rows)
{
    const int perRow = std::min(rows, 100000);
    const int autocommitRows = std::min(rows, 2000);
    const double batched = perRow / seconds(db, perRow, Way::OneTransaction);
    const double single = autocommitRows / seconds(db, autocommitRows, Way::Autocommit);
    const double multi = seconds(db, rows, Way::MultiRow);
    std::printf("%-10s %7d rows\n", name, rows);
    std::printf("  one transaction, prepared: %9.0f rows/s   autocommit per row: %8.0f "
                "rows/s   ratio %6.1fx\n",
                batched, single, batched / single);
    std::printf("  multi-row statements:      %9.0f rows/s\n", rows / multi);
    std::fflush(stdout);
}

// insertRows with a row filler and with lists, each interleaved with the raw
// reference; deskSetup and rawSetup make the table afresh (and whatever holds
// it), raw writes the rows.
void compare(const char *name, const std::function<Database &()> &deskSetup,
             const std::function<void()> &rawSetup, const std::function<void()> &raw, int rows,
             double fillerTarget, double listsTarget)
{
    Database *db = nullptr;
    const auto side = [&](Way way) {
        return bench::Side{[&] { db = &deskSetup(); }, [&, way] { write(*db, rows, way); },
                           [&] { expectRows(*db, rows); }};
    };
    const bench::Side reference{rawSetup, raw, {}};
    const std::string filler = std::string(name) + ": insertRows, row filler, against raw";
    bench::printComparison(filler.c_str(), bench::interleave(side(Way::Filler), reference),
                           fillerTarget);
    const std::string lists = std::string(name) + ": insertRows, rows as lists, against raw";
    bench::printComparison(lists.c_str(), bench::interleave(side(Way::Lists), reference),
                           listsTarget);
}

} // namespace

int main(int argc, char **argv)
{
    // The desk's process, as it starts.
    fin::keepFreedMemoryForReuse();
    QCoreApplication app(argc, argv);
    const int rows = argc > 1 ? std::atoi(argv[1]) : 1000000;
    const QString pg =
        argc > 2 ? QString::fromLocal8Bit(argv[2]) : qEnvironmentVariable("FINANCE_TEST_PG");
    if (rows < 1) {
        std::fprintf(stderr, "usage: db_bench [ROWS] [POSTGRES-CONNECTION]\n");
        return 2;
    }
    std::printf("%s\n", bench::loadAverage().c_str());
    try {
        QTemporaryDir dir;
        {
            auto db = Database::create(QStringLiteral("Provider=SQLite;Data Source=") +
                                       dir.filePath(QStringLiteral("rates.db")));
            printRates("SQLite", *db, rows);
        }
        // Every run on a new file of the same name, the last one's gone.
        const QString file = dir.filePath(QStringLiteral("run.db"));
        std::unique_ptr<Database> desk;
        std::unique_ptr<bench::RawSqlite> raw;
        const auto fresh = [&] {
            desk.reset();
            raw.reset();
            for (const char *tail : {"", "-wal", "-shm"}) {
                QFile::remove(file + QLatin1String(tail));
            }
        };
        compare(
            "SQLite",
            [&]() -> Database & {
                fresh();
                desk = Database::create(QStringLiteral("Provider=SQLite;Data Source=") + file);
                makeTable(*desk);
                return *desk;
            },
            [&] {
                fresh();
                raw = std::make_unique<bench::RawSqlite>(file);
                raw->exec(kCreate);
            },
            [&] { rawSqlite(*raw, rows); }, rows, 1.2, 1.5);
        fresh();
    } catch (const std::exception &e) {
        std::fprintf(stderr, "SQLite: %s\n", e.what());
        return 1;
    }
    if (!bench::runInOwnSchema(pg, [&](std::unique_ptr<Database> db) {
            db->execute(QStringLiteral("SET client_min_messages TO warning"));
            printRates("PostgreSQL", *db, rows);
            bench::RawPostgres raw(pg, *db);
            compare(
                "PostgreSQL",
                [&]() -> Database & {
                    makeTable(*db);
                    return *db;
                },
                [&] {
                    raw.exec("DROP TABLE IF EXISTS 压测票据");
                    raw.exec(kCreate);
                },
                [&] { rawCopy(raw, rows); }, rows, 1.2, 1.5);
            db->execute(QStringLiteral("DROP TABLE IF EXISTS 压测票据"));
        })) {
        g_failed = true;
    }
    return g_failed ? 1 : 0;
}
