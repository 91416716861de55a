// Times the refreshes of the receipt statistics on a full year's stock and
// prints them next to the one-statement-per-row shape (one SUM(CASE) statement
// per state, one per ticked department), interleaved, checking both give the
// same tables.
//
//   receipt_stats_bench [POSTGRES-CONNECTION]
// 1,000,000 receipts in 10,000 books of 50 types, 300 departments and 30,000
// requisition lines (returns and re-issues included). PostgreSQL runs when a
// connection string is given or FINANCE_TEST_PG is set (tables go into a
// schema of their own, dropped at the end).

#include "Interleave.h"
#include "db/Schema.h"
#include "platform/base/LargePages.h"
#include "platform/db/Database.h"
#include "platform/rules/TextRules.h"
#include "receipts/queries/ReceiptQueries.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <cstdio>
#include <functional>
#include <string>

using namespace fin;

namespace {

// One year's stock: Books × ReceiptsPerBook gives 1,000,000 receipts, and DrawnBooks ×
// LinesPerDrawnBook gives the 30,000 requisition lines.
constexpr int Types = 50;
constexpr int Departments = 300;
constexpr int Books = 10000;
constexpr int ReceiptsPerBook = 100;
constexpr int LinesPerDrawnBook = 5;
constexpr int DrawnBooks = 6000; // books 3000..8999; 30,000 lines

// Set when the two table shapes disagree or the receipt look-up misses; main then exits with 1.
bool g_failed = false;

QString typeCode(int t)
{
    // Type codes run "1" to "50", so they have one or two characters.
    return QString::number(t + 1);
}

QString departmentCode(int d)
{
    // Zero-padded to three digits, e.g. d = 7 gives "D007", for D000 to D299.
    return QStringLiteral("D%1").arg(d, 3, 10, QLatin1Char('0'));
}

QString bookNumber(int b)
{
    // Book index 0 becomes "2026-00000001", padded to eight digits.
    return QStringLiteral("2026-%1").arg(b + 1, 8, 10, QLatin1Char('0'));
}

void fill(Database &db)
{
    // Every insert runs inside one transaction, committed before ANALYZE so the planner statistics
    // see the whole stock.
    Transaction tx(db);
    std::vector<QVariantList> rows;
    for (int t = 0; t < Types; ++t) {
        // The 税控 column is 1 for every fifth type (t = 0, 5, …, 45), which is 10 of the 50 types.
        rows.push_back({typeCode(t), QStringLiteral("票据类型%1").arg(t + 1), t % 5 == 0 ? 1 : 0});
    }
    db.insertRows(
        QStringLiteral("票据类型"),
        {QStringLiteral("票据类型代号"), QStringLiteral("票据类型"), QStringLiteral("税控")}, rows);
    rows.clear();
    for (int d = 0; d < Departments; ++d) {
        rows.push_back({departmentCode(d), QStringLiteral("管理处%1").arg(d + 1), d + 1, 1});
    }
    db.insertRows(QStringLiteral("职能部门new"),
                  {QStringLiteral("职能部门编号"), QStringLiteral("职能部门名称"),
                   QStringLiteral("显示协调位置"), QStringLiteral("发票领用")},
                  rows);
    // Books 0..2999 in stock, never drawn; 3000..6999 held (four returned lines,
    // then an open one); 7000..7999 written off; 8000..8999 written off and
    // deregistered; 9000..9999 in stock after four returns and a fifth.
    const QDateTime day(QDate(2026, 1, 5), QTime(9, 0));
    rows.clear();
    // The state follows the comment above: books 3000..6999 are 领用, 7000..8999 are 核销, and the
    // rest stay 在库.
    for (int b = 0; b < Books; ++b) {
        QString state = QStringLiteral("在库");
        if (b >= 3000 && b < 7000) {
            state = QStringLiteral("领用");
        } else if (b >= 7000 && b < 9000) {
            state = QStringLiteral("核销");
        }
        // Receipt numbers are consecutive and unique across books. For example, b = 3 covers
        // 301..400.
        const int first = b * ReceiptsPerBook + 1;
        // Entry times step one minute per book. Only books 8000..8999 get a 税务注销日期; every other
        // book gets a null QDateTime.
        rows.push_back({bookNumber(b), typeCode(b % Types), ReceiptsPerBook, QString::number(first),
                        QString::number(first + ReceiptsPerBook - 1), day.addSecs(b * 60), state,
                        b >= 8000 && b < 9000 ? QVariant(day.addDays(300))
                                              : QVariant(QMetaType(QMetaType::QDateTime))});
    }
    db.insertRows(QStringLiteral("票据入库单"),
                  {QStringLiteral("入库单编号"), QStringLiteral("票据类型编号"),
                   QStringLiteral("份数"), QStringLiteral("起始编号"), QStringLiteral("终止编号"),
                   QStringLiteral("入库时间"), QStringLiteral("状态"),
                   QStringLiteral("税务注销日期")},
                  rows);
    // The recursive CTE yields k = 0..99 and is crossed with every book, giving 100 receipts
    // numbered start + k. The 99 has to stay equal to ReceiptsPerBook − 1, and the statement must
    // run after the books are inserted.
    db.execute(QStringLiteral(
        "WITH RECURSIVE n(k) AS (SELECT 0 UNION ALL SELECT k + 1 FROM n WHERE k < 99)"
        " INSERT INTO 票据 (入库单编号, 票据编号)"
        " SELECT K.入库单编号, CAST(CAST(K.起始编号 AS INTEGER) + n.k AS TEXT)"
        " FROM 票据入库单 K CROSS JOIN n"));
    // One requisition record per ten lines; line j of a book goes to a
    // department of its own, the earlier ones returned.
    std::vector<QVariantList> records;
    std::vector<QVariantList> lines;
    int lineNo = 0;
    const QVariant none(QMetaType(QMetaType::QDateTime));
    // The outer loop is over the line index j, so lineNo = j × 6000 + (b − 3000) and every run of
    // ten consecutive lines shares one record. That gives 3,000 records.
    for (int j = 0; j < LinesPerDrawnBook; ++j) {
        for (int b = 3000; b < 3000 + DrawnBooks; ++b) {
            const int record = lineNo / 10;
            // A record is created on the first of its ten lines, so records.back() is always the
            // current line's record.
            if (lineNo % 10 == 0) {
                // The record is dated j × 50 + 1 days after the start. Its department is (record ×
                // 7 + j × 13) % 300; for example, record 600 with j = 1 gives 4213 % 300 = 13,
                // which is D013.
                records.push_back({QStringLiteral("PL-%1").arg(record + 1, 8, 10, QLatin1Char('0')),
                                   day.addDays(j * 50 + 1),
                                   departmentCode((record * 7 + j * 13) % Departments)});
            }
            const bool last = j == LinesPerDrawnBook - 1;
            QVariant writtenOff = none;
            // Earlier lines are returned on day j × 50 + 40, before the next issue on day (j + 1)
            // × 50 + 1. Only the fifth line of a book can stay open.
            QVariant returned = last ? none : QVariant(day.addDays(j * 50 + 40));
            // For books 7000..8999 the last line is written off on day 290. For books 3000..6999
            // it keeps both dates null, so those 4,000 books count as held.
            if (last && b >= 7000) {
                writtenOff = day.addDays(290); // written off (and maybe deregistered)
            }
            // This overrides the write-off. Books 9000..9999 come back on day 295, which matches
            // their 在库 state.
            if (last && b >= 9000) {
                writtenOff = none;
                returned = day.addDays(295);
            }
            lines.push_back({records.back()[0], bookNumber(b), writtenOff, returned});
            ++lineNo;
        }
    }
    db.insertRows(QStringLiteral("票据领用记录"),
                  {QStringLiteral("票据领用记录编号"), QStringLiteral("领用日期"),
                   QStringLiteral("领用部门代号")},
                  records);
    db.insertRows(QStringLiteral("票据领用清单"),
                  {QStringLiteral("领用记录编号"), QStringLiteral("入库单编号"),
                   QStringLiteral("核销日期"), QStringLiteral("归还日期")},
                  lines);
    tx.commit();
    // Runs after the commit so both backends plan the timed queries with fresh statistics.
    db.execute(QStringLiteral("ANALYZE"));
}

// The stock table in one SUM(CASE) statement per state, type codes bound.
std::vector<QStringList> stockPerStatement(Database &db, const QStringList &codes)
{
    // One SUM(CASE) column per type code, in the order of codes. Each column binds its own code
    // parameter.
    QStringList sums;
    for (int i = 0; i < codes.size(); ++i) {
        sums << QStringLiteral("SUM(CASE WHEN 票据类型编号 = ? THEN 1 ELSE 0 END)");
    }
    std::vector<QStringList> rows;
    std::vector<qint64> totals(codes.size(), 0);
    // One statement per state, so the table needs as many round trips as ReceiptQueries::states()
    // has entries.
    const QStringList &states = ReceiptQueries::states();
    for (int s = 0; s < states.size(); ++s) {
        // The placeholders in the SELECT list come before the one in WHERE, so the codes are bound
        // first and the state last.
        QVariantList params;
        for (const QString &c : codes) {
            params << c;
        }
        params << states[s];
        // Deregistered books (non-null 税务注销日期), which here are books 8000..8999, are left out of
        // every state.
        RowCursor q =
            db.query(QStringLiteral("SELECT ") + sums.join(QLatin1Char(',')) +
                         QStringLiteral(" FROM 票据入库单 INNER JOIN 票据类型"
                                        " ON 票据入库单.票据类型编号 = 票据类型.票据类型代号"
                                        " WHERE 票据入库单.状态 = ?"
                                        " AND 票据入库单.税务注销日期 IS NULL"),
                     params);
        QStringList row{QString::number(s + 1), states[s]};
        q.next();
        for (int i = 0; i < codes.size(); ++i) {
            // SUM over no rows is NULL, and this shape shows that as 0 and adds it to the totals.
            const qint64 n = q.value(i).isNull() ? 0 : q.value(i).toLongLong();
            totals[i] += n;
            row << QString::number(n);
        }
        rows.push_back(row);
    }
    // The total row has an empty index cell and the label 合计. A row must match the other shape
    // exactly, including labels.
    QStringList total{QString(), QStringLiteral("合计")};
    for (qint64 n : totals) {
        total << QString::number(n);
    }
    rows.push_back(total);
    return rows;
}

// The held-books table in one SUM(CASE) statement per department.
std::vector<QStringList> heldPerStatement(Database &db, const std::vector<DepartmentPick> &picks,
                                          const QStringList &codes)
{
    QStringList sums;
    for (int i = 0; i < codes.size(); ++i) {
        sums << QStringLiteral("SUM(CASE WHEN 票据入库单.票据类型编号 = ? THEN 1 ELSE 0 END)");
    }
    // A line counts as held only when both its write-off and return dates are null and the book is
    // 领用. Parameter order is the codes, then the state, then the department code.
    const QString sql =
        QStringLiteral("SELECT ") + sums.join(QLatin1Char(',')) +
        QStringLiteral(
            " FROM 票据入库单 INNER JOIN 票据领用清单"
            " ON 票据入库单.入库单编号 = 票据领用清单.入库单编号"
            " INNER JOIN 票据领用记录 ON 票据领用清单.领用记录编号 = 票据领用记录.票据领用记录编号"
            " WHERE 票据领用清单.核销日期 IS NULL AND 票据领用清单.归还日期 IS NULL"
            " AND 票据入库单.状态 = ? AND 票据领用记录.领用部门代号 = ?");
    std::vector<QStringList> rows;
    std::vector<qint64> totals(codes.size(), 0);
    for (const DepartmentPick &d : picks) {
        QVariantList params;
        for (const QString &c : codes) {
            params << c;
        }
        params << QStringLiteral("领用") << d.code;
        RowCursor q = db.query(sql, params);
        q.next();
        // Row numbers come from rows.size() + 1 before the push, so they run 1..picks.size() in
        // pick order.
        QStringList row{QString::number(rows.size() + 1), d.name};
        for (int i = 0; i < codes.size(); ++i) {
            // Unlike the stock table, a NULL sum is shown as "-" and left out of the totals. That
            // is the case when a department holds nothing.
            if (q.value(i).isNull()) {
                row << QStringLiteral("-");
            } else {
                totals[i] += q.value(i).toLongLong();
                row << QString::number(q.value(i).toLongLong());
            }
        }
        rows.push_back(row);
    }
    // The label here carries a full-width colon, 合计：, which the compared table must reproduce.
    QStringList total{QString(), QStringLiteral("合计：")};
    for (qint64 n : totals) {
        total << QString::number(n);
    }
    rows.push_back(total);
    return rows;
}

// Ours against the per-statement shape, interleaved; both must give the same
// table.
void compare(const char *what, const std::function<std::vector<QStringList>()> &ours,
             const std::function<std::vector<QStringList>()> &perStatement)
{
    std::vector<QStringList> a, b;
    // The two shapes run interleaved. a and b hold the tables from the last run of each.
    const bench::Comparison c =
        bench::interleave({{}, [&] { a = ours(); }, {}}, {{}, [&] { b = perStatement(); }, {}});
    bench::printAgainst((std::string(what) + " (\"raw\": one statement per state or "
                                             "department)")
                            .c_str(),
                        c);
    // QStringList vectors compare cell by cell, so row order, labels and number text must all
    // agree.
    if (a != b) {
        std::printf("    TABLES DIFFER\n");
        g_failed = true;
    }
}

// The median of the runs, in milliseconds.
double medianMs(const std::function<void()> &work)
{
    // The median is scaled by 1000, which turns seconds into milliseconds.
    return bench::repeat({{}, work, {}}).median() * 1000;
}

void run(const char *backend, Database &db)
{
    // The schema is created before the fill on the fresh database each backend gets.
    createSchema(db);
    QElapsedTimer fillTimer;
    fillTimer.start();
    fill(db);
    std::printf("%s: filled in %.1f s\n", backend, fillTimer.nsecsElapsed() / 1e9);

    ReceiptQueries q(db);
    // The stock table is compared with type columns ordered by code length, and the held table
    // with columns ordered by code.
    QStringList byLength;
    for (const ReceiptTypeColumn &t : q.typesByCodeLength()) {
        byLength << t.code;
    }
    compare(
        "票据库存情况统计 统计", [&] { return q.stockByState(byLength); },
        [&] { return stockPerStatement(db, byLength); });

    QStringList byCode;
    for (const ReceiptTypeColumn &t : q.typesByCode()) {
        byCode << t.code;
    }
    std::vector<DepartmentPick> picks;
    // Every one of the 300 departments is picked, the "all ticked" case, named as in fill.
    for (int d = 0; d < Departments; ++d) {
        picks.push_back({departmentCode(d), QStringLiteral("管理处%1").arg(d + 1)});
    }
    compare(
        "部门票据领用汇总 统计 (all ticked)", [&] { return q.heldByDepartment(picks, byCode); },
        [&] { return heldPerStatement(db, picks, byCode); });

    // The largest holder's list and one look-up.
    RowCursor top = db.query(db.dialect().limit(
        QStringLiteral("SELECT R.领用部门代号, COUNT(*) FROM 票据领用清单 L"
                       " INNER JOIN 票据领用记录 R ON L.领用记录编号 = R.票据领用记录编号"
                       " WHERE L.核销日期 IS NULL AND L.归还日期 IS NULL"
                       " GROUP BY R.领用部门代号 ORDER BY COUNT(*) DESC, R.领用部门代号"),
        1));
    top.next();
    const QString largest = variantToText(top.value(0));
    std::size_t listed = 0;
    const double listMs = medianMs([&] { listed = q.heldBooks(largest).size(); });
    std::printf("  %-34s %9.1f ms median   (%s, %zu rows)\n", "管理处现有票据查询", listMs,
                qPrintable(largest), listed);
    ReceiptLookup found;
    const double lookMs = medianMs([&] {
        // Receipt 500050 falls inside book 5000's range 500001..500100, so the look-up should
        // return Found.
        found = q.lookUpReceipt(bookNumber(5000), QString::number(5000 * ReceiptsPerBook + 50));
    });
    std::printf("  %-34s %9.1f ms median   (%s)\n", "票据使用情况 查询", lookMs,
                found.outcome == ReceiptLookup::Found ? "found" : "NOT FOUND");
    if (found.outcome != ReceiptLookup::Found) {
        g_failed = true;
    }
}

} // namespace

int main(int argc, char **argv)
{
    // The desk's process, as it starts.
    fin::keepFreedMemoryForReuse();
    QCoreApplication app(argc, argv);
    std::printf("%s\n", bench::loadAverage().c_str());
    // Holds the SQLite file. The SQLite database's scope ends before any PostgreSQL work starts.
    QTemporaryDir dir;
    {
        auto db = Database::create(QStringLiteral("Provider=SQLite;Data Source=") +
                                   dir.filePath(QStringLiteral("stats.db")));
        run("SQLite", *db);
    }
    QString pg =
        argc > 1 ? QString::fromLocal8Bit(argv[1]) : qEnvironmentVariable("FINANCE_TEST_PG");
    if (!pg.isEmpty()) {
        // A millisecond timestamp in the name keeps each run's schema apart from any earlier one.
        const QString schema =
            QStringLiteral("bench_stats_%1").arg(QDateTime::currentMSecsSinceEpoch());
        {
            auto admin = Database::open(pg);
            admin->execute(QStringLiteral("CREATE SCHEMA ") + schema);
        }
        {
            // The bench connection is opened on the new schema. It closes before the schema is
            // dropped by a separate admin connection.
            auto db = Database::open(pg + QStringLiteral(";Schema=") + schema);
            run("PostgreSQL", *db);
        }
        auto admin = Database::open(pg);
        // Raising the message level to warning silences the notices that DROP … CASCADE prints for
        // each dependent object.
        admin->execute(QStringLiteral("SET client_min_messages TO warning"));
        admin->execute(QStringLiteral("DROP SCHEMA ") + schema + QStringLiteral(" CASCADE"));
    }
    // The exit code is 1 if any table comparison or the look-up failed.
    return g_failed ? 1 : 0;
}
