// Reimbursement payment: 100,000 forms of 5 lines each. Fills the cash pending
// list (query and grid) with every form pending and with 2,000 pending, and
// posts 1,000 ticked forms under one slip, against the same statements run the
// legacy way (one autocommitted statement at a time).
//
//   reimbursement_bench [FORMS] [POSTGRES-CONNECTION]
// PostgreSQL runs when a connection string is given or FINANCE_TEST_PG is set.

#include "PostgresSchema.h"
#include "db/Schema.h"
#include "platform/FlexGrid.h"
#include "reimbursement/PaymentDesk.h"
#include "reimbursement/PendingRows.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <malloc.h>

using namespace fin;

namespace {

const QDate kToday(2024, 6, 15);

// A figure of /proc/self/status in MB: "VmHWM:" the peak RSS, "VmRSS:" the current.
long statusMb(const char *key)
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly)) {
        return -1;
    }
    for (const QByteArray &line : f.readAll().split('\n')) {
        if (line.startsWith(key)) {
            return line.mid(6).trimmed().split(' ').first().toLong() / 1024;
        }
    }
    return -1;
}

// Hands the seeding's freed memory back and starts the peak afresh, so the
// figure printed is the fill's own.
void resetPeakRss()
{
    malloc_trim(0);
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    if (f.open(QIODevice::WriteOnly)) {
        f.write("5");
    }
}

// After a mass write, leaves PostgreSQL's tables as its autovacuum would: dead
// rows cleared and the visibility map set, so the planner can choose index-only
// scans of the lines, and the statistics fresh.
void settle(Database &db)
{
    if (db.backend() == Backend::PostgreSQL) {
        db.execute(QStringLiteral("VACUUM ANALYZE"));
    }
}

void seed(Database &db, int forms)
{
    createSchema(db);
    db.execute(QStringLiteral("INSERT INTO 职能部门new (职能部门编号, 职能部门名称, 显示协调位置) "
                              "VALUES ('11', '翠湖花园管理处', 1)"));
    db.execute(
        QStringLiteral("INSERT INTO 财务科目 (科目代号, 科目名称) VALUES ('6602.01', '办公费')"));
    Transaction tx(db);
    std::vector<QVariantList> rows;
    for (int i = 1; i <= forms; ++i) {
        const QDateTime day(kToday.addDays(-(i % 300)), QTime(10, 0));
        rows.push_back({i, QStringLiteral("BX-%1").arg(i), QStringLiteral("日常报销"),
                        QStringLiteral("11"), QStringLiteral("现金"), day, day, 1,
                        QStringLiteral("赵磊"), QStringLiteral("工商银行"),
                        QStringLiteral("6222021001112233445"),
                        QStringLiteral("o202406%1").arg(i, 6, 10, QLatin1Char('0')), i, 0});
    }
    db.insertRows(QStringLiteral("报销单表"),
                  {"报销单ID", "报销单编号", "报销单类型", "部门代号", "付款方式", "报销日期",
                   "审批日期", "审批通过", "报销人", "发卡银行", "银行卡号", "凭证编号",
                   "凭证流水号", "出纳退回"},
                  rows);
    rows.clear();
    for (int i = 1; i <= forms; ++i) {
        for (int k = 0; k < 5; ++k) {
            rows.push_back({i, QStringLiteral("6602.01"), QStringLiteral("办公用品 %1").arg(k),
                            QStringLiteral("123.45"), QStringLiteral("7.41")});
        }
    }
    db.insertRows(QStringLiteral("报销单明细"), {"报销单ID", "科目代号", "摘要", "金额", "税额"},
                  rows);
    tx.commit();
    settle(db);
}

double fillSeconds(Database &db, qint64 &rows)
{
    QElapsedTimer t;
    t.start();
    const auto forms = loadPendingForms(db, PayMethod::Cash, {}, kToday);
    const double query = t.elapsed() / 1000.0;
    FlexGrid grid;
    grid.setCols(19);
    std::vector<QStringList> cells;
    cells.reserve(forms.size());
    int n = 0;
    for (const PendingForm &f : forms) {
        cells.push_back(pendingRowCells(PayMethod::Cash, ++n, f));
    }
    grid.setDataRows(std::move(cells));
    rows = static_cast<qint64>(forms.size());
    std::printf("  (query and reading %.3f s, grid %.3f s)\n", query, t.elapsed() / 1000.0 - query);
    return t.elapsed() / 1000.0;
}

// The posting's statements for the same forms, each autocommitted.
double legacySeconds(Database &db, const QList<qint64> &ids)
{
    QElapsedTimer t;
    t.start();
    const QString slip = QStringLiteral("现金-2024-90000");
    db.execute(
        QStringLiteral(
            "INSERT INTO 报销支付确认单 (报销支付单编号, 流水号, 支付日期, 确认人, 支付方式, 金额)"
            " VALUES (?, 90000, ?, '李丽', '现金', 0)"),
        {slip, QDateTime(kToday, QTime(9, 0))});
    for (qint64 id : ids) {
        QSqlQuery f = db.query(
            QStringLiteral(
                "SELECT 凭证编号, 报销人, 发卡银行, 银行卡号 FROM 报销单表 WHERE 报销单ID = ?"),
            {id});
        f.next();
        db.execute(
            QStringLiteral(
                "INSERT INTO 报销支付确认清单 (报销支付单编号, 凭证编号, 银行, 卡号, 姓名, 金额)"
                " VALUES (?, ?, ?, ?, ?, ?)"),
            {slip, f.value(0), f.value(2), f.value(3), f.value(1), QStringLiteral("654.30")});
        db.execute(
            QStringLiteral(
                "UPDATE 报销单表 SET 报销支付单编号 = ?, 财务支付确认日期 = ? WHERE 报销单ID = ?"),
            {slip, QDateTime(kToday, QTime(0, 0)), id});
        db.exists(QStringLiteral("SELECT 1 FROM 分摊单表 WHERE 报销单ID = ?"), {id});
    }
    return t.elapsed() / 1000.0;
}

void run(const char *name, Database &db, int forms)
{
    seed(db, forms);
    resetPeakRss();
    std::printf("%s: RSS before the fill %ld MB\n", name, statusMb("VmRSS:"));
    qint64 rows = 0;
    const double all = fillSeconds(db, rows);
    std::printf("%s: cash list, %lld pending of %d forms x 5 lines: %.3f s (peak RSS %ld MB)\n",
                name, rows, forms, all, statusMb("VmHWM:"));
    // Pay all but 2,000 forms outside the timing, then fill again.
    db.execute(QStringLiteral("UPDATE 报销单表 SET 财务支付确认日期 = ?, 报销支付单编号 = 'old' "
                              "WHERE 报销单ID > 2000"),
               {QDateTime(kToday, QTime(0, 0))});
    settle(db);
    const double few = fillSeconds(db, rows);
    std::printf("%s: cash list, %lld pending of %d forms: %.3f s\n", name, rows, forms, few);

    QList<qint64> ids, legacyIds;
    for (qint64 i = 1; i <= 1000; ++i) {
        ids << i;
        legacyIds << i + 1000;
    }
    QElapsedTimer t;
    t.start();
    const PostedSlip slip = postPayment(db, {QStringLiteral("李丽"), {}, true}, PayMethod::Cash,
                                        ids, QDateTime(kToday, QTime(9, 0)), kToday);
    const double posting = t.elapsed() / 1000.0;
    const double legacy = legacySeconds(db, legacyIds);
    std::printf("%s: posting 1,000 forms under %s: %.3f s; legacy autocommit per statement: %.3f s"
                " (%.1fx)\n",
                name, qPrintable(slip.number), posting, legacy, legacy / posting);
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int forms = argc > 1 ? std::atoi(argv[1]) : 100000;
    QString pg =
        argc > 2 ? QString::fromLocal8Bit(argv[2]) : qEnvironmentVariable("FINANCE_TEST_PG");
    try {
        QTemporaryDir dir;
        auto db = Database::create(QStringLiteral("Provider=SQLite;Data Source=") +
                                   dir.filePath(QStringLiteral("bench.db")));
        run("SQLite", *db, forms);
    } catch (const DbError &e) {
        std::fprintf(stderr, "SQLite: %s\n", qPrintable(e.text()));
        return 1;
    }
    bench::runInOwnSchema(pg, [&](std::unique_ptr<Database> db) { run("PostgreSQL", *db, forms); });
    return 0;
}
