// Payment vouchers: 1,000 reimbursement forms of five lines and three approval
// steps, each filled on the demo layout and printed to a PDF of its own.
//
//   voucher_bench [FORMS] [POSTGRES-CONNECTION]
// PostgreSQL runs when a connection string is given or FINANCE_TEST_PG is set.
// Targets: a fill under 3 ms on SQLite and 2 ms on PostgreSQL (each statement
// one round trip; the median of FINANCE_BENCH_RUNS runs); at least 50 printed
// pages a second. On PostgreSQL the fill is also printed against its four
// statements run through libpq, prepared, interleaved with it.

#include "Interleave.h"
#include "PostgresSchema.h"
#include "RawEngines.h"
#include "db/Schema.h"
#include "platform/base/LargePages.h"
#include "platform/paint/Fonts.h"
#include "platform/paint/PageSurface.h"
#include "support/PaymentFixture.h"
#include "vouchers/payment/PaymentVoucher.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPrinter>
#include <QTemporaryDir>

#include <cstdio>
#include <string>

using namespace fin;

namespace {

void seed(Database &db, int forms)
{
    createSchema(db);
    loadDemoData(db);
    test::ensureReimbursementTables(db);
    // The account row and all three bulk inserts share one transaction, and it is committed only
    // after every table has been filled.
    Transaction tx(db);
    // Every line row uses account 660201, so the lines statement's LEFT JOIN to 财务科目 finds a name
    // for each line.
    db.execute(QStringLiteral(
        "INSERT INTO 财务科目 (科目代号, 科目名称) VALUES ('660201', '管理费用-差旅费')"));
    std::vector<QVariantList> formRows, lineRows, stepRows;
    // Form IDs start at 900000. run and rawFills count from the same base, so form i is always
    // 900000 + i.
    const qint64 base = 900000;
    for (int i = 0; i < forms; ++i) {
        const qint64 id = base + i;
        // The payment method alternates: odd i gets 现金 and even i gets 网上银行. The voucher number
        // also carries i, so each form differs.
        formRows.push_back(
            {id, QStringLiteral("BENCH%1").arg(i), QStringLiteral("03"), QDate(2026, 5, 1),
             i % 2 ? QStringLiteral("现金") : QStringLiteral("网上银行"), QStringLiteral("张三"),
             QStringLiteral("6222001"), QStringLiteral("恒达公司"), QStringLiteral("95588"),
             QStringLiteral("工商银行"), QStringLiteral("李丽"), QStringLiteral("付-%1").arg(i)});
        for (int l = 0; l < 5; ++l) {
            lineRows.push_back({id * 10 + l, id, QStringLiteral("660201"),
                                QStringLiteral("出差北京往返交通费"), QStringLiteral("123.45"),
                                QStringLiteral("7.41")});
        }
        const char *posts[3] = {"GC01", "CW03", "CW01"};
        // Steps are numbered 1 to 3 and dated April 20, 21 and 22. The first step is in department
        // 03, the others in 02, with posts GC01, CW03 and CW01.
        for (int s = 0; s < 3; ++s) {
            stepRows.push_back({id, s + 1, QDate(2026, 4, 20 + s),
                                s == 0 ? QStringLiteral("03") : QStringLiteral("02"),
                                QString::fromLatin1(posts[s])});
        }
    }
    // The column names must appear in the same order as the values in each formRows entry.
    db.insertRows(
        QStringLiteral("报销单表"),
        {QStringLiteral("报销单ID"), QStringLiteral("报销单编号"), QStringLiteral("部门代号"),
         QStringLiteral("报销日期"), QStringLiteral("付款方式"), QStringLiteral("报销人"),
         QStringLiteral("银行卡号"), QStringLiteral("对方单位名称"), QStringLiteral("对方帐号"),
         QStringLiteral("对方银行"), QStringLiteral("制单人"), QStringLiteral("凭证编号")},
        formRows);
    db.insertRows(QStringLiteral("报销单明细"),
                  {QStringLiteral("ID"), QStringLiteral("报销单ID"), QStringLiteral("科目代号"),
                   QStringLiteral("摘要"), QStringLiteral("金额"), QStringLiteral("税额")},
                  lineRows);
    db.insertRows(QStringLiteral("报销单审批"),
                  {QStringLiteral("报销单ID"), QStringLiteral("审批环节序号"),
                   QStringLiteral("审批日期"), QStringLiteral("部门代号"),
                   QStringLiteral("岗位代号")},
                  stepRows);
    tx.commit();
}

// The fill's four statements (the form with its department, the attachment
// sheets, the lines with their accounts, the approval steps) through libpq,
// prepared once, every value of every row read: the reference for the fill on
// PostgreSQL.
const char *const kRawStatements[][2] = {
    {"form", "SELECT f.报销日期, f.凭证编号, f.付款方式, f.报销人, f.银行卡号, f.对方单位名称, "
             "f.对方帐号, f.对方银行, f.制单人, d.职能部门名称 FROM 报销单表 f "
             "LEFT JOIN 职能部门new d ON f.部门代号 = d.职能部门编号 WHERE f.报销单ID = $1"},
    {"sheets", "SELECT SUM(a.附件数量), MIN(CASE WHEN a.附件数量 <> 0 THEN m.ID END) FROM 报销附件 "
               "a INNER JOIN 报销单明细 m ON a.报销单明细ID = m.ID WHERE m.报销单ID = $1"},
    {"lines",
     "SELECT m.科目代号, m.摘要, m.金额, k.科目名称, m.税额 FROM 报销单明细 m "
     "LEFT JOIN 财务科目 k ON m.科目代号 = k.科目代号 WHERE m.报销单ID = $1 ORDER BY m.ID"},
    {"steps", "SELECT 审批日期, 部门代号, 岗位代号 FROM 报销单审批 WHERE 报销单ID = $1 AND "
              "审批日期 IS NOT NULL ORDER BY 审批环节序号 DESC, ID"}};

// For each form, rawFills runs the four prepared statements with the form ID as a text parameter.
// It adds up the length of every field of every row, so each value is actually read, as the fill
// reads it.
void rawFills(bench::RawPostgres &raw, int forms)
{
    std::size_t bytes = 0;
    for (int i = 0; i < forms; ++i) {
        const std::string id = std::to_string(900000 + i);
        for (const auto &statement : kRawStatements) {
            PGresult *r = raw.runPrepared(statement[0], {id.c_str()});
            for (int row = 0; row < PQntuples(r); ++row) {
                for (int c = 0; c < PQnfields(r); ++c) {
                    bytes += std::size_t(PQgetlength(r, row, c));
                }
            }
            // Each result is cleared as soon as it has been read, so at most one result is held at
            // a time.
            PQclear(r);
        }
    }
    // A byte total of zero means no statement returned a row, for example when the forms were
    // seeded under other IDs. The total is reported so that the reads have a use.
    if (bytes == 0) {
        std::fprintf(stderr, "raw fill: nothing read\n");
    }
}

// run loads the payment layout once and reuses one page for every fill. It times fills for all
// forms and reports milliseconds per form against the backend's target. When print is set, it then
// prints each form to its own PDF.
void run(const char *name, Database &db, int forms, const QString &folder, bool print,
         const QString &pg = {})
{
    const auto layout =
        std::make_shared<VoucherLayout>(loadVoucherLayout(db, VoucherKind::Payment));
    VoucherPage page(layout, VoucherKind::Payment);
    // This first fill runs outside the timing. Form 900000 is filled again inside the timed loop.
    fillPaymentPage(db, page, 900000); // warm the statement caches
    // Only the middle callable, the one that fills every form, is given; the other two are left
    // empty.
    const bench::Side desk{{},
                           [&] {
                               for (int i = 0; i < forms; ++i) {
                                   fillPaymentPage(db, page, 900000 + i);
                               }
                           },
                           {}};
    const double target = db.backend() == Backend::PostgreSQL ? 2.0 : 3.0;
    double fillMs = 0;
    if (db.backend() == Backend::PostgreSQL) {
        // Each statement is prepared once with a single parameter, before the interleaved runs.
        bench::RawPostgres raw(pg, db);
        for (const auto &statement : kRawStatements) {
            raw.prepare(statement[0], statement[1], 1);
        }
        const bench::Comparison c =
            bench::interleave(desk, {{}, [&] { rawFills(raw, forms); }, {}}, 3 * bench::runsEach());
        bench::printAgainst((std::string(name) + ": fill of " + std::to_string(forms) +
                             " forms against its four statements by libpq, prepared")
                                .c_str(),
                            c);
        // The median is in seconds for all the forms. For example, 1.5 s over 1000 forms gives 1.5
        // ms per form.
        fillMs = c.desk.median() * 1000 / forms;
    } else {
        fillMs = bench::repeat(desk).median() * 1000 / forms;
    }
    std::printf("%-10s fill: %.2f ms per form (median, %d forms)   target <= %.1f ms: %s | %s\n",
                name, fillMs, forms, target, fillMs <= target ? "met" : "MISSED",
                bench::loadAverage().c_str());
    if (print) {
        qint64 printNs = 0;
        for (int i = 0; i < forms; ++i) {
            // The page is filled before the timer starts, so the print time leaves out the fill.
            fillPaymentPage(db, page, 900000 + i);
            QElapsedTimer t;
            t.start();
            QPrinter printer(QPrinter::HighResolution);
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setFullPage(true);
            printer.setOutputFileName(folder + QStringLiteral("/voucher%1.pdf").arg(i));
            PrinterPageSurface surface(printer);
            printVoucherPage(page, surface);
            printNs += t.nsecsElapsed();
        }
        // With 1000 pages taking 10 s in all, this prints 10.00 ms per page and 100 pages per
        // second.
        std::printf("%-10s print: %.2f ms per page, %.0f pages per second (one PDF each)\n", name,
                    printNs / 1e6 / forms, forms / (printNs / 1e9));
    }
}

} // namespace

int main(int argc, char **argv)
{
    // The desk's process, as it starts.
    fin::keepFreedMemoryForReuse();
    // The offscreen platform is set before QApplication is built, so no display is needed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    installFontSubstitutions();
    // The form count defaults to 1000. The connection string comes from the second argument, or
    // else from FINANCE_TEST_PG.
    const int forms = argc > 1 ? std::atoi(argv[1]) : 1000;
    QString pg =
        argc > 2 ? QString::fromLocal8Bit(argv[2]) : qEnvironmentVariable("FINANCE_TEST_PG");
    // The temporary folder holds the SQLite file and the PDFs, and is removed when main returns.
    QTemporaryDir dir;
    std::printf("%s\n", bench::loadAverage().c_str());
    try {
        auto db = Database::create(QStringLiteral("Provider=SQLite;Data Source=") +
                                   dir.filePath(QStringLiteral("bench.db")));
        seed(*db, forms);
        // Only the SQLite run prints PDFs. A SQLite failure exits with 1 before PostgreSQL is
        // tried.
        run("SQLite", *db, forms, dir.path(), true);
    } catch (const std::exception &e) {
        std::fprintf(stderr, "SQLite: %s\n", e.what());
        return 1;
    }
    // The PostgreSQL database is seeded with the same number of forms and is not printed. The
    // result of runInOwnSchema decides the exit code.
    const bool ok = bench::runInOwnSchema(pg, [&](std::unique_ptr<Database> p) {
        seed(*p, forms);
        run("PostgreSQL", *p, forms, dir.path(), false, pg);
    });
    return ok ? 0 : 1;
}
