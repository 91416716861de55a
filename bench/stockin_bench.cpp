// Batch stock-in: 1,000 books of 100 receipts each written by the batch
// posting (one transaction, multi-row statements), against the same rows
// written the legacy way, one autocommitted statement per row. The legacy way
// is slow, so it runs on a part of the books and is scaled up (the output says
// so).
//
//   stockin_bench [BOOKS] [RECEIPTS-PER-BOOK] [LEGACY-BOOKS] [POSTGRES-CONNECTION]
// PostgreSQL runs when a connection string is given or FINANCE_TEST_PG is set;
// for figures, start a durable server: scripts/pg-server start DIR durable.

#include "PostgresSchema.h"
#include "db/Schema.h"
#include "receipts/stockin/BatchStockIn.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <cstdio>

using namespace fin;

namespace {

bool g_failed = false;

struct Figures
{
    double batchSeconds = 0;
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

Figures measure(Database &db, qint64 books, qint64 copies, qint64 legacyBooks)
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

void report(const char *name, const Figures &f, qint64 books, qint64 copies, double target)
{
    const double ratio = f.legacySeconds / f.batchSeconds;
    std::printf("%-10s %lld books x %lld receipts (%lld rows)\n", name,
                static_cast<long long>(books), static_cast<long long>(copies),
                static_cast<long long>(books * (copies + 1)));
    std::printf("           batch posting (one transaction):  %8.3f s   target < %.1f s: %s\n",
                f.batchSeconds, target, f.batchSeconds < target ? "met" : "MISSED");
    std::printf("           legacy, autocommit per row:       %8.3f s", f.legacySeconds);
    if (f.legacyBooks < books) {
        std::printf("   (measured on %lld of %lld books, scaled up)",
                    static_cast<long long>(f.legacyBooks), static_cast<long long>(books));
    }
    std::printf("\n           ratio legacy / batch:             %8.1fx  target >= 100x: %s\n",
                ratio, ratio >= 100 ? "met" : "MISSED");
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
        report("SQLite", measure(*db, books, copies, legacyBooks), books, copies, 0.5);
    }
    if (!bench::runInOwnSchema(pg, [&](std::unique_ptr<Database> db) {
            seed(*db);
            report("PostgreSQL", measure(*db, books, copies, legacyBooks), books, copies, 2.0);
        })) {
        g_failed = true;
    }
    return g_failed ? 1 : 0;
}
