// Batch stock-in: 1,000 books of 100 receipts each written by the batch
// posting (one transaction, its checks, the rows by insertRows), against the
// same rows written raw into the same schema (SQLite's C interface with the
// desk's pragmas, 64 rows a statement with UTF-8 binds; libpq's COPY), both
// interleaved, each run on a fresh file (SQLite) or freshly emptied tables
// (PostgreSQL); and against the legacy way, one autocommitted statement per
// row. The legacy way is slow, so it runs on a part of the books and is scaled
// up (the output says so; a hundredth of the books unless LEGACY-BOOKS is
// given); its ratio depends on how fast the disk syncs, the raw ratio is the
// target.
//
//   stockin_bench [BOOKS] [RECEIPTS-PER-BOOK] [LEGACY-BOOKS] [POSTGRES-CONNECTION]
// PostgreSQL runs when a connection string is given or FINANCE_TEST_PG is set;
// for figures, start a durable server: scripts/pg-server start DIR durable.

#include "Interleave.h"
#include "PostgresSchema.h"
#include "RawEngines.h"
#include "db/Schema.h"
#include "platform/base/LargePages.h"
#include "receipts/stockin/BatchStockIn.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

using namespace fin;

namespace {

bool g_failed = false;

void seed(Database &db)
{
    createSchema(db);
    db.execute(
        QStringLiteral("INSERT INTO 票据类型 (票据类型代号, 票据类型, 税控, 定额, 面值, 份数)"
                       " VALUES ('04', '收款收据', 0, 0, 0, 100)"));
    db.execute(QStringLiteral("INSERT INTO 票据管理人组 (名称) VALUES ('财务部票据组')"));
    db.execute(
        QStringLiteral("INSERT INTO 票据管理人员 (管理人ID, 岗位, 入库) VALUES (1, 'CW04', 1)"));
    db.execute(QStringLiteral("INSERT INTO 票据管理人票据类型 (管理人ID, 票据类型代号)"
                              " VALUES (1, '04')"));
}

BatchNumbers numbers(const QString &prefix, qint64 books, qint64 copies)
{
    BatchNumbers n;
    n.rule = BatchNumberRule::FirstReceipt;
    n.prefix = prefix;
    n.copies = copies;
    n.firstReceipt = 1;
    n.width = 8;
    n.books = books;
    return n;
}

qint64 count(Database &db, const QString &table, const QString &prefix)
{
    return db
        .scalar(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE 入库单编号 LIKE ?").arg(table),
                {prefix + QLatin1Char('%')})
        .toLongLong();
}

void expectRows(Database &db, const QString &prefix, qint64 books, qint64 copies)
{
    const qint64 stored = count(db, QStringLiteral("票据入库单"), prefix);
    const qint64 receipts = count(db, QStringLiteral("票据"), prefix);
    if (stored != books || receipts != books * copies) {
        std::fprintf(stderr, "%s: expected %lld books and %lld receipts, found %lld and %lld\n",
                     qPrintable(prefix), static_cast<long long>(books),
                     static_cast<long long>(books * copies), static_cast<long long>(stored),
                     static_cast<long long>(receipts));
        g_failed = true;
    }
}

// The rows of the batch, book by book, as the raw engines write them: the book
// number, first and last receipt as eight digits, the day as stored text.
struct RawBook
{
    char number[48];
    char first[24];
    char last[24];
};

RawBook rawBook(const char *prefix, qint64 i, qint64 copies)
{
    RawBook b;
    const long long first = 1 + (i - 1) * copies;
    std::snprintf(b.first, sizeof b.first, "%08lld", first);
    std::snprintf(b.last, sizeof b.last, "%08lld", first + copies - 1);
    std::snprintf(b.number, sizeof b.number, "%s%s", prefix, b.first);
    return b;
}

// The same rows with SQLite's C interface: one transaction, 64 rows a
// statement, the texts as UTF-8.
void rawSqlite(bench::RawSqlite &raw, qint64 books, qint64 copies, const QDate &date)
{
    const QByteArray day = date.toString(Qt::ISODate).toLatin1();
    std::vector<RawBook> all;
    all.reserve(std::size_t(books));
    for (qint64 i = 1; i <= books; ++i) {
        all.push_back(rawBook("R", i, copies));
    }
    raw.exec("BEGIN IMMEDIATE");
    raw.insertMany("INSERT INTO 票据入库单 (管理人ID, 入库单编号, 票据类型编号, 份数, 起始编号, "
                   "终止编号, 入库时间, 状态, 税控机编号, 税控)",
                   10, books, [&](long long row, int first, int) {
                       const RawBook &b = all[std::size_t(row)];
                       raw.bind(first, 1LL);
                       raw.bind(first + 1, b.number);
                       raw.bind(first + 2, "04");
                       raw.bind(first + 3, static_cast<long long>(copies));
                       raw.bind(first + 4, b.first);
                       raw.bind(first + 5, b.last);
                       raw.bind(first + 6, day.constData(), int(day.size()));
                       raw.bind(first + 7, "在库");
                       raw.bindNull(first + 8);
                       raw.bind(first + 9, 0LL);
                   });
    char receipts[64][24];
    raw.insertMany("INSERT INTO 票据 (入库单编号, 票据编号, 金额)", 3, books * copies,
                   [&](long long row, int first, int slot) {
                       const int n =
                           std::snprintf(receipts[slot], sizeof receipts[slot], "%08lld", row + 1);
                       raw.bind(first, all[std::size_t(row / copies)].number);
                       raw.bind(first + 1, receipts[slot], n);
                       raw.bind(first + 2, "0.0000");
                   });
    raw.exec("COMMIT");
}

// The same rows with libpq's COPY, one transaction, 64 KB at a time.
void rawCopy(bench::RawPostgres &raw, qint64 books, qint64 copies, const QDate &date)
{
    const std::string day = date.toString(Qt::ISODate).toStdString();
    raw.exec("BEGIN");
    qint64 next = 1;
    char line[160];
    raw.copy("COPY 票据入库单 (管理人ID, 入库单编号, 票据类型编号, 份数, 起始编号, 终止编号, "
             "入库时间, 状态, 税控机编号, 税控) FROM STDIN",
             [&](std::string &piece) {
                 while (next <= books && piece.size() < 64 * 1024) {
                     const RawBook b = rawBook("R", next++, copies);
                     const int n = std::snprintf(
                         line, sizeof line, "1\t%s\t04\t%lld\t%s\t%s\t%s\t在库\t\\N\t0\n", b.number,
                         static_cast<long long>(copies), b.first, b.last, day.c_str());
                     piece.append(line, n);
                 }
             });
    qint64 book = 1;
    long long k = 1;
    RawBook b = rawBook("R", 1, copies);
    raw.copy("COPY 票据 (入库单编号, 票据编号, 金额) FROM STDIN", [&](std::string &piece) {
        while (book <= books && piece.size() < 64 * 1024) {
            const int n = std::snprintf(line, sizeof line, "%s\t%08lld\t0.0000\n", b.number, k++);
            piece.append(line, n);
            if (k > book * copies && ++book <= books) {
                b = rawBook("R", book, copies);
            }
        }
    });
    raw.exec("COMMIT");
}

BatchStockIn batchOf(qint64 books, qint64 copies)
{
    BatchStockIn batch;
    batch.groupId = 1;
    batch.postCode = QStringLiteral("CW04");
    batch.typeCode = QStringLiteral("04");
    batch.date = QDate::currentDate();
    batch.numbers = numbers(QStringLiteral("B"), books, copies);
    return batch;
}

// The batch posting as the dialog runs it, on the database setup has just
// made; raw writes the same rows into the same schema just made by rawSetup.
// rawResult is the database the raw rows are counted in.
void compare(const char *name, const std::function<Database &()> &setup,
             const std::function<void()> &rawSetup, const std::function<void()> &raw,
             const std::function<Database &()> &rawResult, qint64 books, qint64 copies,
             double target)
{
    const BatchStockIn batch = batchOf(books, copies);
    Database *db = nullptr;
    const bench::Side desk{[&] { db = &setup(); },
                           [&] {
                               if (BatchStockInBooks(*db).post(batch).outcome !=
                                   BatchOutcome::Saved) {
                                   std::fprintf(stderr, "the batch was not saved\n");
                                   g_failed = true;
                               }
                           },
                           [&] { expectRows(*db, QStringLiteral("B"), books, copies); }};
    const bench::Side reference{
        rawSetup, raw, [&] { expectRows(rawResult(), QStringLiteral("R"), books, copies); }};
    std::printf("%s: %lld books x %lld receipts (%lld rows)\n", name, static_cast<long long>(books),
                static_cast<long long>(copies), static_cast<long long>(books * (copies + 1)));
    bench::printComparison("batch posting against raw", bench::interleave(desk, reference), target);
}

// The legacy way: every row its own autocommitted statement, on legacyBooks
// books, scaled up to books.
void legacy(Database &db, qint64 books, qint64 copies, qint64 legacyBooks, double batchSeconds)
{
    const BatchStockIn batch = batchOf(books, copies);
    const BatchNumbers numbers = ::numbers(QStringLiteral("L"), legacyBooks, copies);
    const QString addBook = QStringLiteral(
        "INSERT INTO 票据入库单 (管理人ID, 入库单编号, 票据类型编号, 份数, 起始编号, 终止编号,"
        " 入库时间, 状态, 税控机编号, 税控) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    const QString addReceipt =
        QStringLiteral("INSERT INTO 票据 (入库单编号, 票据编号, 金额) VALUES (?, ?, ?)");
    const QVariant noMachine(QMetaType::fromType<QString>());
    const QVariant amount = Money().toVariant();
    QElapsedTimer timer;
    timer.start();
    for (qint64 i = 1; i <= legacyBooks; ++i) {
        const BatchBook b = batchBook(numbers, i);
        db.execute(addBook, {1, b.number, QStringLiteral("04"), copies, b.first, b.last, batch.date,
                             QStringLiteral("在库"), noMachine, 0});
        for (qint64 k = b.firstValue; k <= b.lastValue; ++k) {
            db.execute(addReceipt,
                       {b.number, QStringLiteral("%1").arg(k, 8, 10, QLatin1Char('0')), amount});
        }
    }
    const double seconds = timer.nsecsElapsed() / 1e9 * static_cast<double>(books) / legacyBooks;
    expectRows(db, QStringLiteral("L"), legacyBooks, copies);
    std::printf("  legacy, autocommit per row: %8.3f s", seconds);
    if (legacyBooks < books) {
        std::printf("   (measured on %lld of %lld books, scaled up)",
                    static_cast<long long>(legacyBooks), static_cast<long long>(books));
    }
    const double ratio = seconds / batchSeconds;
    std::printf("\n  ratio legacy / batch posting: %8.1fx  (>= 100x: %s; depends on the disk's "
                "sync)\n",
                ratio, ratio >= 100 ? "yes" : "no");
    std::fflush(stdout);
}

// One batch posting on db, its seconds (for the legacy ratio).
double batchSeconds(Database &db, qint64 books, qint64 copies)
{
    QElapsedTimer timer;
    timer.start();
    BatchStockInBooks(db).post(batchOf(books, copies));
    return timer.nsecsElapsed() / 1e9;
}

} // namespace

int main(int argc, char **argv)
{
    // The desk's process, as it starts.
    fin::keepFreedMemoryForReuse();
    QCoreApplication app(argc, argv);
    const qint64 books = argc > 1 ? std::atoll(argv[1]) : 1000;
    const qint64 copies = argc > 2 ? std::atoll(argv[2]) : 100;
    const qint64 legacyBooks =
        std::min(books, argc > 3 ? std::atoll(argv[3]) : std::max<qint64>(1, books / 100));
    const QString pg =
        argc > 4 ? QString::fromLocal8Bit(argv[4]) : qEnvironmentVariable("FINANCE_TEST_PG");
    if (books < 1 || copies < 1 || legacyBooks < 1) {
        std::fprintf(stderr, "usage: stockin_bench [BOOKS] [RECEIPTS-PER-BOOK] [LEGACY-BOOKS] "
                             "[POSTGRES-CONNECTION]\n");
        return 2;
    }
    std::printf("%s\n", bench::loadAverage().c_str());
    const QDate today = QDate::currentDate();
    {
        QTemporaryDir dir;
        // Every run on a new file of the same name, made with the schema.
        const QString file = dir.filePath(QStringLiteral("stockin.db"));
        std::unique_ptr<Database> db;
        std::unique_ptr<bench::RawSqlite> raw;
        const auto fresh = [&]() -> Database & {
            db.reset();
            raw.reset();
            for (const char *tail : {"", "-wal", "-shm"}) {
                QFile::remove(file + QLatin1String(tail));
            }
            db = Database::create(QStringLiteral("Provider=SQLite;Data Source=") + file);
            seed(*db);
            return *db;
        };
        compare(
            "SQLite", fresh,
            [&] {
                fresh();
                db.reset();
                raw = std::make_unique<bench::RawSqlite>(file);
            },
            [&] { rawSqlite(*raw, books, copies, today); },
            [&]() -> Database & {
                raw.reset();
                db = Database::open(QStringLiteral("Provider=SQLite;Data Source=") + file);
                return *db;
            },
            books, copies, 1.2);
        const double batch = batchSeconds(fresh(), books, copies);
        legacy(fresh(), books, copies, legacyBooks, batch);
        db.reset();
    }
    if (!bench::runInOwnSchema(pg, [&](std::unique_ptr<Database> db) {
            seed(*db);
            bench::RawPostgres rawPg(pg, *db);
            // Both tables emptied: the same indexes, no rows.
            const auto empty = [&]() -> Database & {
                db->execute(QStringLiteral("TRUNCATE 票据, 票据入库单"));
                return *db;
            };
            compare(
                "PostgreSQL", empty, [&] { empty(); },
                [&] { rawCopy(rawPg, books, copies, today); }, [&]() -> Database & { return *db; },
                books, copies, 1.2);
            const double batch = batchSeconds(empty(), books, copies);
            legacy(empty(), books, copies, legacyBooks, batch);
        })) {
        g_failed = true;
    }
    return g_failed ? 1 : 0;
}
