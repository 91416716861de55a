// Payment vouchers: 1,000 reimbursement forms of five lines and three approval
// steps, each filled on the demo layout and printed to a PDF of its own.
//
//   voucher_bench [FORMS] [POSTGRES-CONNECTION]
// PostgreSQL runs when a connection string is given or FINANCE_TEST_PG is set.
// Targets: a fill under 3 ms on SQLite and 2 ms on PostgreSQL (each statement
// one round trip); at least 50 printed pages a second.

#include "../tests/vouchers/payment/PaymentFixture.h"
#include "PostgresSchema.h"
#include "db/Schema.h"
#include "platform/Fonts.h"
#include "platform/PageSurface.h"
#include "vouchers/payment/PaymentVoucher.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPrinter>
#include <QTemporaryDir>

#include <cstdio>

using namespace fin;

namespace {

void seed(Database &db, int forms)
{
    createSchema(db);
    loadDemoData(db);
    test::ensureReimbursementTables(db);
    Transaction tx(db);
    db.execute(QStringLiteral(
        "INSERT INTO 财务科目 (科目代号, 科目名称) VALUES ('660201', '管理费用-差旅费')"));
    std::vector<QVariantList> formRows, lineRows, stepRows;
    const qint64 base = 900000;
    for (int i = 0; i < forms; ++i) {
        const qint64 id = base + i;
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
        for (int s = 0; s < 3; ++s) {
            stepRows.push_back({id, s + 1, QDate(2026, 4, 20 + s),
                                s == 0 ? QStringLiteral("03") : QStringLiteral("02"),
                                QString::fromLatin1(posts[s])});
        }
    }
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

void run(const char *name, Database &db, int forms, const QString &folder, bool print)
{
    const auto layout =
        std::make_shared<VoucherLayout>(loadVoucherLayout(db, VoucherKind::Payment));
    VoucherPage page(layout, VoucherKind::Payment);
    fillPaymentPage(db, page, 900000); // warm the statement caches
    QElapsedTimer fill;
    qint64 fillNs = 0;
    qint64 printNs = 0;
    for (int i = 0; i < forms; ++i) {
        fill.start();
        fillPaymentPage(db, page, 900000 + i);
        fillNs += fill.nsecsElapsed();
        if (print) {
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
    }
    const double fillMs = fillNs / 1e6 / forms;
    const double target = db.backend() == Backend::PostgreSQL ? 2.0 : 3.0;
    std::printf("%-10s fill: %.2f ms per form (%d forms)   target <= %.1f ms: %s\n", name, fillMs,
                forms, target, fillMs <= target ? "met" : "MISSED");
    if (print) {
        std::printf("%-10s print: %.2f ms per page, %.0f pages per second (one PDF each)\n", name,
                    printNs / 1e6 / forms, forms / (printNs / 1e9));
    }
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    installFontSubstitutions();
    const int forms = argc > 1 ? std::atoi(argv[1]) : 1000;
    QString pg =
        argc > 2 ? QString::fromLocal8Bit(argv[2]) : qEnvironmentVariable("FINANCE_TEST_PG");
    QTemporaryDir dir;
    try {
        auto db = Database::create(QStringLiteral("Provider=SQLite;Data Source=") +
                                   dir.filePath(QStringLiteral("bench.db")));
        seed(*db, forms);
        run("SQLite", *db, forms, dir.path(), true);
    } catch (const std::exception &e) {
        std::fprintf(stderr, "SQLite: %s\n", e.what());
        return 1;
    }
    const bool ok = bench::runInOwnSchema(pg, [&](std::unique_ptr<Database> p) {
        seed(*p, forms);
        run("PostgreSQL", *p, forms, dir.path(), false);
    });
    return ok ? 0 : 1;
}
