// Batch stock-in: 1,000 books of 100 receipts each written by the batch
// posting (one transaction, its checks, the rows by insertRows), against the
// same rows written raw into the same schema in the same run (SQLite's C
// interface with the desk's pragmas, libpq's COPY), and against the legacy way,
// one autocommitted statement per row. The legacy way is slow, so it runs on a
// part of the books and is scaled up (the output says so); its ratio depends on
// how fast the disk syncs, the raw ratio is the target.
//
//   stockin_bench [BOOKS] [RECEIPTS-PER-BOOK] [LEGACY-BOOKS] [POSTGRES-CONNECTION]
// PostgreSQL runs when a connection string is given or FINANCE_TEST_PG is set;
// for figures, start a durable server: scripts/pg-server start DIR durable.

#include "PostgresSchema.h"
#include "RawEngines.h"
#include "db/Schema.h"
#include "receipts/stockin/BatchStockIn.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <cstdio>
#include <functional>

using namespace fin;

namespace {

bool g_failed = false;

struct Figures
{
    double batchSeconds = 0;
    double rawSeconds = 0;
    double legacySeconds = 0; // scaled up to all books
    qint64 legacyBooks = 0;
};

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

// The same rows with SQLite's C interface on the same file: one transaction,
// one prepared statement per table.
double rawSqlite(const QString &file, qint64 books, qint64 copies, const QDate &date)
{
    bench::RawSqlite raw(file);
    const QByteArray day = date.toString(Qt::ISODate).toLatin1();
    QElapsedTimer timer;
    timer.start();
    raw.exec("BEGIN IMMEDIATE");
    raw.prepare(
        "INSERT INTO 票据入库单 (管理人ID, 入库单编号, 票据类型编号, 份数, 起始编号, "
        "终止编号, 入库时间, 状态, 税控机编号, 税控) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    for (qint64 i = 1; i <= books; ++i) {
        const RawBook b = rawBook("R", i, copies);
        raw.bind(1, 1LL);
        raw.bind(2, b.number);
        raw.bind(3, "04");
        raw.bind(4, static_cast<long long>(copies));
        raw.bind(5, b.first);
        raw.bind(6, b.last);
        raw.bind(7, day.constData());
        raw.bind(8, "在库");
        raw.bindNull(9);
        raw.bind(10, 0LL);
        raw.step();
    }
    raw.prepare("INSERT INTO 票据 (入库单编号, 票据编号, 金额) VALUES (?, ?, ?)");
    char receipt[24];
    for (qint64 i = 1; i <= books; ++i) {
        const RawBook b = rawBook("R", i, copies);
        for (long long k = 1 + (i - 1) * copies; k <= i * copies; ++k) {
            const int n = std::snprintf(receipt, sizeof receipt, "%08lld", k);
            raw.bind(1, b.number);
            raw.bind(2, receipt, n);
            raw.bind(3, "0.0000");
            raw.step();
        }
    }
    raw.exec("COMMIT");
    return timer.nsecsElapsed() / 1e9;
}

// The same rows with libpq's COPY, one transaction, 64 KB at a time.
double rawCopy(bench::RawPostgres &raw, qint64 books, qint64 copies, const QDate &date)
{
    const std::string day = date.toString(Qt::ISODate).toStdString();
    QElapsedTimer timer;
    timer.start();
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
    return timer.nsecsElapsed() / 1e9;
}

Figures measure(Database &db, qint64 books, qint64 copies, qint64 legacyBooks,
                const std::function<double(const QDate &)> &raw)
{
    Figures f;
    // The batch posting, as the dialog runs it.
    BatchStockIn batch;
    batch.groupId = 1;
    batch.postCode = QStringLiteral("CW04");
    batch.typeCode = QStringLiteral("04");
    batch.date = QDate::currentDate();
    batch.numbers = numbers(QStringLiteral("B"), books, copies);
    QElapsedTimer timer;
    timer.start();
    const BatchResult r = BatchStockInBooks(db).post(batch);
    f.batchSeconds = timer.nsecsElapsed() / 1e9;
    if (r.outcome != BatchOutcome::Saved) {
        std::fprintf(stderr, "the batch was not saved\n");
        g_failed = true;
    }
    expectRows(db, QStringLiteral("B"), books, copies);

    f.rawSeconds = raw(batch.date);
    expectRows(db, QStringLiteral("R"), books, copies);

    // The legacy way: every row its own autocommitted statement.
    const BatchNumbers legacy = numbers(QStringLiteral("L"), legacyBooks, copies);
    const QString addBook = QStringLiteral(
        "INSERT INTO 票据入库单 (管理人ID, 入库单编号, 票据类型编号, 份数, 起始编号, 终止编号,"
        " 入库时间, 状态, 税控机编号, 税控) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    const QString addReceipt =
        QStringLiteral("INSERT INTO 票据 (入库单编号, 票据编号, 金额) VALUES (?, ?, ?)");
    const QVariant noMachine(QMetaType::fromType<QString>());
    const QVariant amount = Money().toVariant();
    timer.restart();
    for (qint64 i = 1; i <= legacyBooks; ++i) {
        const BatchBook b = batchBook(legacy, i);
        db.execute(addBook, {1, b.number, QStringLiteral("04"), copies, b.first, b.last, batch.date,
                             QStringLiteral("在库"), noMachine, 0});
        for (qint64 k = b.firstValue; k <= b.lastValue; ++k) {
            db.execute(addReceipt,
                       {b.number, QStringLiteral("%1").arg(k, 8, 10, QLatin1Char('0')), amount});
        }
    }
    f.legacySeconds = timer.nsecsElapsed() / 1e9 * static_cast<double>(books) / legacyBooks;
    f.legacyBooks = legacyBooks;
    expectRows(db, QStringLiteral("L"), legacyBooks, copies);
    return f;
}

void report(const char *name, const Figures &f, qint64 books, qint64 copies, double target,
            double rawTarget)
{
    const double ratio = f.legacySeconds / f.batchSeconds;
    std::printf("%-10s %lld books x %lld receipts (%lld rows)\n", name,
                static_cast<long long>(books), static_cast<long long>(copies),
                static_cast<long long>(books * (copies + 1)));
    std::printf("           batch posting (one transaction):  %8.3f s   target <= %.2f s: %s\n",
                f.batchSeconds, target, f.batchSeconds <= target ? "met" : "MISSED");
    bench::printRatio("batch posting against raw", f.batchSeconds, f.rawSeconds, rawTarget);
    std::printf("           legacy, autocommit per row:       %8.3f s", f.legacySeconds);
    if (f.legacyBooks < books) {
        std::printf("   (measured on %lld of %lld books, scaled up)",
                    static_cast<long long>(f.legacyBooks), static_cast<long long>(books));
    }
    std::printf("\n           ratio legacy / batch:             %8.1fx  (>= 100x: %s; depends on "
                "the disk's sync)\n",
                ratio, ratio >= 100 ? "yes" : "no");
    std::fflush(stdout);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const qint64 books = argc > 1 ? std::atoll(argv[1]) : 1000;
    const qint64 copies = argc > 2 ? std::atoll(argv[2]) : 100;
    const qint64 legacyBooks = std::min(books, argc > 3 ? std::atoll(argv[3]) : books / 10);
    const QString pg =
        argc > 4 ? QString::fromLocal8Bit(argv[4]) : qEnvironmentVariable("FINANCE_TEST_PG");
    if (books < 1 || copies < 1 || legacyBooks < 1) {
        std::fprintf(stderr, "usage: stockin_bench [BOOKS] [RECEIPTS-PER-BOOK] [LEGACY-BOOKS] "
                             "[POSTGRES-CONNECTION]\n");
        return 2;
    }

    {
        QTemporaryDir dir;
        auto db = Database::create(QStringLiteral("Provider=SQLite;Data Source=") +
                                   dir.filePath(QStringLiteral("stockin.db")));
        seed(*db);
        const QString file = dir.filePath(QStringLiteral("stockin.db"));
        const auto raw = [&](const QDate &date) { return rawSqlite(file, books, copies, date); };
        report("SQLite", measure(*db, books, copies, legacyBooks, raw), books, copies, 0.35, 1.5);
    }
    if (!bench::runInOwnSchema(pg, [&](std::unique_ptr<Database> db) {
            seed(*db);
            bench::RawPostgres rawPg(pg, *db);
            const auto raw = [&](const QDate &date) { return rawCopy(rawPg, books, copies, date); };
            report("PostgreSQL", measure(*db, books, copies, legacyBooks, raw), books, copies, 2.0,
                   1.3);
        })) {
        g_failed = true;
    }
    return g_failed ? 1 : 0;
}
