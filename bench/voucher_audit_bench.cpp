// Income voucher audit: 100,000 vouchers in 40 departments (5,000 pending),
// 700,000 voucher lines, 300,000 attachment rows and 1,000,000 billing lines.
// Times the audit window itself: the pending tree it rebuilds at every
// activation, a query tree of about 20,000 nodes, the panel and receipt list of
// a voucher with 200 receipts of 3 billing lines, and single decisions.
// Targets: 0.2 s, 1 s, 0.1 s and 0.01 s. Then the same at ten times the
// vouchers, where the trees keep their targets and a click (panel ≤ 0.1 s) and
// a decision (≤ 0.02 s) should cost what they cost at the first size. Every
// figure with a target prints its verdict (met or MISSED) and the load; a tree
// is judged by the median of five fills.
//
//   voucher_audit_bench [VOUCHERS] [POSTGRES-CONNECTION]
// PostgreSQL runs when a connection string is given or FINANCE_TEST_PG is set.

#include "Interleave.h"
#include "PostgresSchema.h"
#include "app/Session.h"
#include "db/Schema.h"
#include "platform/base/Clock.h"
#include "platform/base/LargePages.h"
#include "platform/base/Prompter.h"
#include "platform/base/Shell.h"
#include "platform/files/SettingsStore.h"
#include "platform/paint/FlexGrid.h"
#include "vouchers/audit/AuditWindow.h"
#include "vouchers/audit/ReceiptAttachments.h"

#include <QApplication>
#include <QDateEdit>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTreeWidget>

#include <algorithm>
#include <cstdio>
#include <string>

using namespace fin;

namespace {

const QDate kToday(2026, 6, 30);
constexpr int kDepartments = 40;
constexpr int kDays = 500;        // submissions spread over this many days
constexpr int kPendingEvery = 20; // one voucher in 20 waits for audit
constexpr int kTarget = 20;       // the pending voucher with 200 receipts
constexpr int kTargetReceipts = 200;
constexpr int kBookSize = 50;
constexpr int kRangeSize = 13;

QString voucherNumber(int i)
{
    return QStringLiteral("SK-%1").arg(i, 6, 10, QLatin1Char('0'));
}

QString receiptNumber(qint64 serial)
{
    return QStringLiteral("%1").arg(serial, 8, 10, QLatin1Char('0'));
}

// Inserts in pieces so that a million rows never sit in memory at once.
class Inserter
{
public:
    Inserter(Database &db, QString table, QStringList columns)
        : m_db(db)
        , m_table(std::move(table))
        , m_columns(std::move(columns))
    {}
    ~Inserter() { flush(); }
    void add(QVariantList row)
    {
        m_rows.push_back(std::move(row));
        if (m_rows.size() >= 50000) {
            flush();
        }
    }
    void flush()
    {
        if (!m_rows.empty()) {
            m_db.insertRows(m_table, m_columns, m_rows);
            m_rows.clear();
        }
    }

private:
    Database &m_db;
    QString m_table;
    QStringList m_columns;
    std::vector<QVariantList> m_rows;
};

void seed(Database &db, int vouchers)
{
    createSchema(db);
    Transaction tx(db);
    db.execute(QStringLiteral("INSERT INTO 票据管理人组 (名称) VALUES ('审核组')"));
    const qint64 group =
        db.scalar(QStringLiteral("SELECT MAX(管理人ID) FROM 票据管理人组")).toLongLong();
    db.execute(QStringLiteral("INSERT INTO 票据管理人员 (管理人ID, 部门, 岗位, 姓名, 凭证审核)"
                              " VALUES (?, '02 财务部', 'CW03', '张敏', 1)"),
               {group});
    for (int d = 1; d <= kDepartments; ++d) {
        const QString code = QStringLiteral("D%1").arg(d, 2, 10, QLatin1Char('0'));
        db.execute(
            QStringLiteral("INSERT INTO 职能部门new (职能部门编号, 职能部门名称, 显示协调位置)"
                           " VALUES (?, ?, ?)"),
            {code, QStringLiteral("第%1管理处").arg(d), d});
        db.execute(QStringLiteral("INSERT INTO 票据管理人管理部门 (管理人ID, 部门) VALUES (?, ?)"),
                   {group, code});
    }
    {
        Inserter v(db, QStringLiteral("收入凭证"),
                   {"ID", "凭证编号", "收款部门编号", "凭证日期", "收款方式", "制单人", "金额",
                    "转帐", "预算转账", "交审日期", "审批日期", "审批同意"});
        Inserter lines(db, QStringLiteral("收入凭证明细"),
                       {"凭证ID", "摘要", "科目代号", "科目名称", "借方金额", "贷方金额"});
        for (int i = 1; i <= vouchers; ++i) {
            const QDateTime submitted(kToday.addDays(-(i % kDays)), QTime(16, i % 60));
            const bool pending = i % kPendingEvery == 0;
            v.add({i, voucherNumber(i),
                   QStringLiteral("D%1").arg(i % kDepartments + 1, 2, 10, QLatin1Char('0')),
                   submitted.date(), QStringLiteral("现金"), QStringLiteral("赵磊"),
                   QStringLiteral("1560.00"), 0, 0, submitted,
                   pending ? QVariant() : QVariant(submitted.addDays(1)),
                   pending ? QVariant() : QVariant(i % 7 == 0 ? 0 : 1)});
            lines.add({i, QStringLiteral("收现金"), QStringLiteral("1001"),
                       QStringLiteral("库存现金"), QStringLiteral("1560.00"), QVariant()});
            for (int k = 0; k < 6; ++k) {
                lines.add({i, QStringLiteral("%1栋物业服务费").arg(k + 1), QStringLiteral("6001"),
                           QStringLiteral("主营业务收入"), QVariant(), QStringLiteral("260.00")});
            }
        }
    }
    // 290,000 single receipts of 3 billing lines in books of 50, then 10,000
    // ranges of 13 receipts of one line each: 300,000 attachments, 1,000,000
    // billing lines. The target voucher takes the first 200 receipts, the other
    // attachments go round the other vouchers.
    const qint64 singles = qint64(vouchers) * 29 / 10;
    const qint64 ranges = qint64(vouchers) / 10;
    Inserter attachments(db, QStringLiteral("收入凭证附件清单"),
                         {"凭证ID", "票据本编号", "票据编号", "付款人", "开票日期", "开票人",
                          "收款人", "收款日期", "金额", "税额"});
    Inserter billing(db, QStringLiteral("票据开票数据"),
                     {"入库单编号", "票据编号", "项目", "摘要", "单位", "数量", "单价", "金额",
                      "税额", "科目代号"});
    Inserter receipts(db, QStringLiteral("票据"),
                      {"入库单编号", "票据编号", "金额", "收款凭证编号"});
    int next = 0;
    const auto owner = [&](qint64 n) {
        if (n < kTargetReceipts) {
            return kTarget;
        }
        next = next % vouchers + 1;
        return next == kTarget ? (next = next % vouchers + 1) : next;
    };
    const char *items[3] = {"物业服务费", "水费", "电费"};
    const char *amounts[3] = {"100.00", "20.00", "10.00"};
    const char *taxes[3] = {"6.00", "1.20", "0.60"};
    for (qint64 s = 0; s < singles; ++s) {
        const QString book = QStringLiteral("B%1").arg(s / kBookSize, 6, 10, QLatin1Char('0'));
        const QString number = receiptNumber(s + 1);
        const int voucher = owner(s);
        const QDate issued = kToday.addDays(-int(s % 400));
        attachments.add({voucher, book, number, QStringLiteral("业主%1").arg(s % 997), issued,
                         QStringLiteral("赵磊"), QStringLiteral("赵磊"), issued,
                         QStringLiteral("130.00"), QStringLiteral("7.80")});
        for (int k = 0; k < 3; ++k) {
            billing.add({book, number, QString::fromUtf8(items[k]),
                         QStringLiteral("202501,202502,202503"), QStringLiteral("月"), 1,
                         QString::fromLatin1(amounts[k]), QString::fromLatin1(amounts[k]),
                         QString::fromLatin1(taxes[k]), QStringLiteral("6001")});
        }
        receipts.add({book, number, QStringLiteral("130.00"), voucherNumber(voucher)});
    }
    for (qint64 r = 0; r < ranges; ++r) {
        const QString book = QStringLiteral("R%1").arg(r / 4, 6, 10, QLatin1Char('0'));
        const qint64 first = 50000001 + r * kRangeSize;
        const QDate issued = kToday.addDays(-int(r % 400));
        attachments.add(
            {owner(kTargetReceipts + r), book,
             receiptNumber(first) + QLatin1Char('-') + receiptNumber(first + kRangeSize - 1),
             QString(), issued, QStringLiteral("赵磊"), QStringLiteral("赵磊"), issued,
             QStringLiteral("130.00"), QStringLiteral("0.00")});
        for (int k = 0; k < kRangeSize; ++k) {
            billing.add({book, receiptNumber(first + k), QStringLiteral("停车费"), QString(),
                         QStringLiteral("次"), 1, QStringLiteral("10.00"), QStringLiteral("10.00"),
                         QStringLiteral("0.00"), QStringLiteral("6001")});
        }
    }
    attachments.flush();
    billing.flush();
    receipts.flush();
    tx.commit();
    // The tables as they stand in daily use: autovacuum has been over them,
    // so the statistics are there and an index can be read without the table.
    if (db.backend() == Backend::PostgreSQL) {
        db.execute(QStringLiteral("VACUUM ANALYZE"));
    }
}

// Runs step n times; the best and the worst time in seconds.
template<typename F> std::pair<double, double> timed(int n, F step)
{
    double best = 1e9;
    double worst = 0;
    for (int i = 0; i < n; ++i) {
        QElapsedTimer t;
        t.start();
        step(i);
        const double s = double(t.nsecsElapsed()) / 1e9;
        best = std::min(best, s);
        worst = std::max(worst, s);
    }
    return {best, worst};
}

// Runs step n times; the seconds of each run.
template<typename F> bench::Times runs(int n, F step)
{
    bench::Times t;
    for (int i = 0; i < n; ++i) {
        QElapsedTimer clock;
        clock.start();
        step();
        t.seconds.push_back(double(clock.nsecsElapsed()) / 1e9);
    }
    return t;
}

// The verdict on a figure against its target in seconds, with the load:
// " | target <= 0.200 s: met | load 1.02 0.80 0.60".
std::string verdict(double seconds, double target)
{
    char text[160];
    std::snprintf(text, sizeof text, " | target <= %.3f s: %s | %s", target,
                  seconds <= target ? "met" : "MISSED", bench::loadAverage().c_str());
    return text;
}

int countVoucherNodes(QTreeWidget *tree)
{
    int n = 0;
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
        n += tree->topLevelItem(i)->childCount();
    }
    return n;
}

QTreeWidgetItem *nodeOf(QTreeWidget *tree, const QString &number)
{
    const auto found =
        tree->findItems(number + QLatin1Char(' '), Qt::MatchStartsWith | Qt::MatchRecursive);
    return found.isEmpty() ? nullptr : found.first();
}

// The click and decision figures of one size.
struct ClickFigures
{
    double panel = 0;    // best of 5
    double decision = 0; // median of 20
};

ClickFigures run(const char *name, std::unique_ptr<Database> db, int vouchers)
{
    ClickFigures figures;
    QElapsedTimer seeding;
    seeding.start();
    seed(*db, vouchers);
    std::printf("%s: seeded %d vouchers in %.1f s\n", name, vouchers,
                double(seeding.elapsed()) / 1000.0);

    ScriptedPrompter prompter;
    FixedClock clock(QDateTime(kToday, QTime(17, 0)));
    MemorySettingsStore settings;
    RecordingShell shell;
    Session session(prompter, clock, settings, shell);
    session.setDatabase(std::move(db), QString());
    LoginContext &login = session.login();
    login.UserCode = QStringLiteral("1003");
    login.UserName = QStringLiteral("张敏");
    login.PostCode = QStringLiteral("CW03");
    {
        AuditWindow w(session);
        w.resize(1400, 900);
        w.show();
        auto *tree = w.findChild<QTreeWidget *>(QStringLiteral("TreeView1"));

        // The trees: the median of the runs is judged.
        const bench::Times pending = runs(5, [&] { w.showPendingVouchers(); });
        std::printf("%s: pending tree, %d vouchers: median %.3f s of 5 (best %.3f s)%s\n", name,
                    countVoucherNodes(tree), pending.median(), pending.min(),
                    verdict(pending.median(), 0.2).c_str());
        VoucherAudit audit(session.db());
        std::printf("  (query and reading %.3f s, the rest the tree)\n",
                    timed(5, [&](int) { audit.pendingTree(login.PostCode); }).first);

        w.findChild<QDateEdit *>(QStringLiteral("DTPicker1"))->setDate(kToday.addDays(-99));
        w.findChild<QDateEdit *>(QStringLiteral("DTPicker2"))->setDate(kToday);
        const bench::Times queried = runs(5, [&] { w.showQueriedVouchers(); });
        std::printf("%s: query tree, %d vouchers: median %.3f s of 5 (best %.3f s)%s\n", name,
                    countVoucherNodes(tree), queried.median(), queried.min(),
                    verdict(queried.median(), 1.0).c_str());
        std::printf("  (query and reading %.3f s, the rest the tree)\n",
                    timed(3, [&](int) {
                        audit.queriedTree(login.PostCode, kToday.addDays(-99), kToday);
                    }).first);

        w.showPendingVouchers();
        QTreeWidgetItem *target = nodeOf(tree, voucherNumber(kTarget));
        auto *grid = w.findChild<FlexGrid *>(QStringLiteral("MSFlexGrid1"));
        auto [best, worst] = timed(5, [&](int) {
            tree->setCurrentItem(target);
            w.showVoucherOfNode(target);
        });
        figures.panel = best;
        std::printf("%s: panel and receipt list, %d receipts in %d rows: %.3f s"
                    " (best of 5; worst %.3f s)%s\n",
                    name, kTargetReceipts, grid->rows() - 2, best, worst,
                    verdict(best, 0.1).c_str());
        const double panel = timed(5, [&](int) { loadVoucherPanel(session.db(), kTarget); }).first;
        const double list =
            timed(5, [&](int) { loadVoucherAttachments(session.db(), kTarget); }).first;
        std::printf("  (panel query %.3f s, receipt list query %.3f s, the rest showing them)\n",
                    panel, list);

        // Decisions on other pending vouchers, approvals and rejections in turn;
        // the click that shows each voucher is not timed.
        std::vector<double> times;
        constexpr int decisions = 20;
        for (int i = 0; i < decisions; ++i) {
            const int id = (i + 2) * kPendingEvery;
            QTreeWidgetItem *node = nodeOf(tree, voucherNumber(id));
            tree->setCurrentItem(node);
            w.showVoucherOfNode(node);
            prompter.answer({true});
            QElapsedTimer t;
            t.start();
            if (i % 2 == 0) {
                w.approve();
            } else {
                w.reject();
            }
            times.push_back(double(t.nsecsElapsed()) / 1e9);
            if (nodeOf(tree, voucherNumber(id))) {
                std::printf("%s: decision on %s did not take\n", name,
                            qPrintable(voucherNumber(id)));
            }
        }
        std::sort(times.begin(), times.end());
        figures.decision = times[decisions / 2];
        double total = 0;
        for (double s : times) {
            total += s;
        }
        std::printf("%s: decision (approve or reject, %d in turn): median %.4f s, mean %.4f s,"
                    " worst %.4f s%s\n",
                    name, decisions, times[decisions / 2], total / decisions, times.back(),
                    verdict(times[decisions / 2], 0.01).c_str());
    }
    session.setDatabase(nullptr, {});
    return figures;
}

void compare(const char *name, int vouchers, const ClickFigures &small, const ClickFigures &large)
{
    std::printf("%s: at %d vouchers against %d: panel %.3f s (%.2fx)%s\n", name, vouchers * 10,
                vouchers, large.panel, large.panel / small.panel,
                verdict(large.panel, 0.1).c_str());
    std::printf("%s: at %d vouchers against %d: decision %.4f s (%.2fx)%s\n", name, vouchers * 10,
                vouchers, large.decision, large.decision / small.decision,
                verdict(large.decision, 0.02).c_str());
}

} // namespace

int main(int argc, char **argv)
{
    // The desk's process, as it starts.
    fin::keepFreedMemoryForReuse();
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    std::printf("%s\n", bench::loadAverage().c_str());
    const int vouchers = argc > 1 ? std::max(1000, std::atoi(argv[1])) : 100000;
    QString pg =
        argc > 2 ? QString::fromLocal8Bit(argv[2]) : qEnvironmentVariable("FINANCE_TEST_PG");
    try {
        ClickFigures sizes[2];
        for (int i = 0; i < 2; ++i) {
            QTemporaryDir dir;
            sizes[i] = run("SQLite",
                           Database::create(QStringLiteral("Provider=SQLite;Data Source=") +
                                            dir.filePath(QStringLiteral("bench.db"))),
                           i == 0 ? vouchers : vouchers * 10);
        }
        compare("SQLite", vouchers, sizes[0], sizes[1]);
    } catch (const DbError &e) {
        std::fprintf(stderr, "SQLite: %s\n", qPrintable(e.text()));
        return 1;
    }
    ClickFigures sizes[2];
    for (int i = 0; i < 2; ++i) {
        bench::runInOwnSchema(pg, [&](std::unique_ptr<Database> db) {
            sizes[i] = run("PostgreSQL", std::move(db), i == 0 ? vouchers : vouchers * 10);
        });
    }
    if (!pg.isEmpty()) {
        compare("PostgreSQL", vouchers, sizes[0], sizes[1]);
    }
    return 0;
}
