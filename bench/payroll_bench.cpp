// Salary and bonus payment with 10,000 staff.
//
// Salary: three approved sheets of 10,000 lines each; the card and cash lists
// built and put into grids, the payment posted, the card list exported to a
// workbook. Bonus: three approved sheets over 10,000 employees, 8,000 of them
// with a stored card; the payment list with the cards, the payout storing the
// 2,000 cards typed in, the "清单" workbook and the payout's 30,000-line roster
// read and written as "详细清单". Each step's seconds and each flow's total.
// The payout stores a card for every employee: new for those without one,
// corrected for those with one (run with 20000 staff for 20,000 cards). The
// payout is then run again, interleaved with the same statements sent through
// the engine's own interface, each prepared once and then only executed with
// its values (libpq: the grouped check of the sheets' lines, the card UPDATEs
// and INSERTs, the payout row, the sheets, the lines by COPY; sqlite3: the
// same with the sheets and lines as multi-row INSERTs), each run from the
// cards and sheets as the list found them, in 15 rounds. Both sides check
// what they pay against the server's count and sum in cents per employee and
// name, in one grouped statement read to its end: the raw side with the
// desk's statement on PostgreSQL, and on SQLite with the engine's own ROUND
// where the desk calls its registered rule; each compares every group with
// the figures it holds. The raw side's statements and values (texts as the engine takes
// them) are made before its clock starts: it times only the engine's calls.
// Target on both back ends: at most 1.2 times the raw statements (median
// against median), the desk's absolute seconds printed beside.
//
//   payroll_bench [STAFF] [POSTGRES-CONNECTION]
// PostgreSQL runs when a connection string is given or FINANCE_TEST_PG is set.

#include "Interleave.h"
#include "PostgresSchema.h"
#include "RawEngines.h"
#include "db/Schema.h"
#include "payroll/BonusHistory.h"
#include "payroll/BonusPayment.h"
#include "payroll/BonusPrint.h"
#include "payroll/SalaryPayment.h"
#include "platform/base/Clock.h"
#include "platform/base/LargePages.h"
#include "platform/base/Prompter.h"
#include "platform/base/Shell.h"
#include "platform/paint/FlexGrid.h"
#include "report/GridExport.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

using namespace fin;

namespace {

QString g_pg;   // the PostgreSQL connection string
QString g_file; // the SQLite file

const QDate kToday(2024, 6, 15);
const QStringList kSheets = {QStringLiteral("S1"), QStringLiteral("S2"), QStringLiteral("S3")};

QString staff(int i)
{
    return QStringLiteral("E%1").arg(i, 6, 10, QLatin1Char('0'));
}

void seed(Database &db, int people)
{
    createSchema(db);
    Transaction tx(db);
    db.execute(QStringLiteral(
        "INSERT INTO 专项审核权限表 (类型, 部门代号, 岗位代号) VALUES ('工资支付', '02', 'CW02')"));
    db.execute(QStringLiteral("INSERT INTO 工资单类型 (类型编号, 类型名称) VALUES ('01', '月薪')"));
    std::vector<QVariantList> rows;
    for (int i = 1; i <= people; ++i) {
        rows.push_back({staff(i), QStringLiteral("员工%1").arg(i),
                        i % 2 ? QStringLiteral("正式") : QStringLiteral("合同"),
                        QStringLiteral("1101051980%1").arg(i, 8, 10, QLatin1Char('0'))});
    }
    db.insertRows(QStringLiteral("员工档案"), {"工号", "姓名", "员工类别", "身份证号码"}, rows);
    for (const QString &s : kSheets) {
        db.execute(QStringLiteral("INSERT INTO 工资单 (工资单编号, 工资单类别编号, 年月, 发放日期,"
                                  " 审批通过, 审批日期, 财务处理) VALUES (?, '01', '202406', '15',"
                                  " 1, ?, 0)"),
                   {s, QDateTime(kToday.addDays(-3), QTime(9, 0))});
        db.execute(QStringLiteral("INSERT INTO 奖金单 (编号, 标题, 制单部门, 日期, 审批日期, 同意,"
                                  " 退回) VALUES (?, '季度奖', '02', ?, ?, 1, 0)"),
                   {s, QDateTime(kToday.addDays(-5), QTime()),
                    QDateTime(kToday.addDays(-3), QTime(9, 0))});
    }
    // Salary lines: whole net pay to the card, part to the card, all in cash.
    rows.clear();
    for (const QString &s : kSheets) {
        for (int i = 1; i <= people; ++i) {
            const int kind = i % 3;
            rows.push_back({s, staff(i), QStringLiteral("5200.00"), QStringLiteral("4321.50"),
                            kind == 1 ? QVariant(QStringLiteral("3000.00")) : QVariant(),
                            kind == 0 ? 1 : 0,
                            QStringLiteral("6222020000%1").arg(i, 9, 10, QLatin1Char('0'))});
        }
    }
    db.insertRows(
        QStringLiteral("工资单明细"),
        {"工资单编号", "员工编号", "应发金额", "实发金额", "入卡金额", "全部入卡", "卡号"}, rows);
    rows.clear();
    for (const QString &s : kSheets) {
        for (int i = 1; i <= people; ++i) {
            rows.push_back({s, staff(i), QStringLiteral("员工%1").arg(i),
                            QStringLiteral("P%1").arg(i % 40), QStringLiteral("岗位%1").arg(i % 40),
                            QStringLiteral("D%1").arg(i % 12), QStringLiteral("部门%1").arg(i % 12),
                            QStringLiteral("800.50")});
        }
    }
    db.insertRows(
        QStringLiteral("奖金单详细"),
        {"奖金单编号", "员工编号", "姓名", "岗位编号", "岗位名称", "部门编号", "部门名称", "金额"},
        rows);
    // Stored cards for all but every fifth employee.
    rows.clear();
    for (int i = 1; i <= people; ++i) {
        if (i % 5) {
            rows.push_back({staff(i), QStringLiteral("工商银行"),
                            QStringLiteral("6222021000%1").arg(i, 9, 10, QLatin1Char('0'))});
        }
    }
    db.insertRows(QStringLiteral("银行卡设置"), {"员工编号", "银行", "卡号"}, rows);
    tx.commit();
    if (db.backend() == Backend::PostgreSQL) {
        db.execute(QStringLiteral("ANALYZE"));
    }
}

class Steps
{
public:
    explicit Steps(const char *name)
        : m_name(name)
    {
        m_total.start();
        m_step.start();
    }
    void done(const QString &what)
    {
        std::printf("  %7.3f s  %s\n", m_step.elapsed() / 1000.0, qPrintable(what));
        m_step.restart();
    }
    void total(const QString &flow)
    {
        std::printf("%s: %s: %.3f s\n", m_name, qPrintable(flow), m_total.elapsed() / 1000.0);
    }

private:
    const char *m_name;
    QElapsedTimer m_total;
    QElapsedTimer m_step;
};

void salary(const char *name, Database &db, int people, const QString &folder)
{
    Steps t(name);
    SalaryPayments payments(db);
    SalaryLists lists = payments.buildLists(kSheets);
    FlexGrid card;
    card.setCols(6);
    card.setHeadings({QStringLiteral("序"), QStringLiteral("员工编号"), QStringLiteral("姓名"),
                      QStringLiteral("卡号"), QStringLiteral("金额"), QString()});
    std::vector<QStringList> cells;
    cells.reserve(lists.card.size() + 1);
    for (const CardRow &r : lists.card) {
        cells.push_back({QString::number(cells.size() + 1), r.employee, r.name, r.card,
                         r.amountText, QString()});
    }
    cells.push_back({QString(), QString(), QString(), QStringLiteral("合计"),
                     lists.cardTotal().text(), QString()});
    card.setDataRows(std::move(cells));
    FlexGrid cash;
    cash.setCols(5);
    cells.clear();
    for (const CashRow &r : lists.cash) {
        cells.push_back(
            {QString::number(cells.size() + 1), r.employee, r.name, r.amountText, QString()});
    }
    cash.setDataRows(std::move(cells));
    t.done(QStringLiteral("lists built: %1 card rows, %2 cash rows")
               .arg(lists.card.size())
               .arg(lists.cash.size()));

    const PostedSalaryPayment posted =
        payments.post(lists, kSheets, QStringLiteral("李丽"), QStringLiteral("02"),
                      QStringLiteral("CW02"), kToday);
    t.done(QStringLiteral("posted as %1").arg(posted.number));

    GridExportLayout layout;
    layout.columns = {0, 1, 2, 3, 4};
    layout.title = posted.number;
    layout.today = kToday;
    exportGridToWorkbook(card, layout, folder + QStringLiteral("/salary.xlsx"),
                         QStringLiteral("入卡清单"));
    t.done(QStringLiteral("card list exported to .xlsx"));
    t.total(QStringLiteral("salary, 3 sheets of %1 staff").arg(people));
}

// A value of a payout statement as the engines' own interfaces take it.
struct RawValue
{
    enum Kind { Null, Integer, Text } kind = Null;
    std::string text; // the value as text, as libpq sends it
    long long integer = 0;
};

// A statement of the payout: with "?" marks for SQLite, numbered for libpq,
// its values, and the values as libpq takes them (nullptr for NULL).
struct RawStatement
{
    std::string marks;
    std::string numbered;
    std::vector<RawValue> values;
    std::vector<const char *> texts;

    RawStatement(const std::string &sql, std::vector<RawValue> v)
        : marks(sql)
        , numbered(bench::numberedMarks(QString::fromStdString(sql)))
        , values(std::move(v))
    {
        for (const RawValue &value : values) {
            texts.push_back(value.kind == RawValue::Null ? nullptr : value.text.c_str());
        }
    }
    RawStatement(const RawStatement &) = delete;
    RawStatement &operator=(const RawStatement &) = delete;
};

std::unique_ptr<RawStatement> rawStatement(const QString &sql, const QVariantList &params)
{
    std::vector<RawValue> values;
    for (const QVariant &v : params) {
        RawValue value;
        if (v.isNull()) {
            value.kind = RawValue::Null;
        } else if (v.typeId() == QMetaType::LongLong || v.typeId() == QMetaType::Int) {
            value.kind = RawValue::Integer;
            value.integer = v.toLongLong();
        } else {
            value.kind = RawValue::Text;
        }
        value.text = v.toString().toStdString();
        values.push_back(std::move(value));
    }
    return std::make_unique<RawStatement>(sql.toStdString(), std::move(values));
}

RawValue rawText(const std::string &text)
{
    return {RawValue::Text, text, 0};
}

const char *const kSheetPaid = "UPDATE 奖金单 SET 财务发放日期 = ? WHERE 编号 = ? AND 财务发放日期 "
                               "IS NULL AND 同意 = 1 AND 退回 = 0";
const char *const kPayoutRow = "INSERT INTO 奖金出纳记录 (发放编号, 发放日期, 经办人, 支付方式, "
                               "流水号) VALUES (?, ?, ?, ?, ?)";
const char *const kPayoutTaken = "SELECT 1 FROM 奖金出纳记录 WHERE 发放编号 = ?";
const char *const kLastSerial = "SELECT MAX(流水号) FROM 奖金出纳记录";
const char *const kSerialLock = "SELECT pg_advisory_xact_lock(hashtext(?))";

// Everything the payout writes, made before the raw side's clock starts, as a
// program written against the engine alone would hold it: the card statements
// the desk sends (their SQL in each engine's form and their values as text),
// the fixed statements' SQL, the sheets, and each line's values as text and
// as its COPY row without the payout number. Inside the clock the raw side
// only binds, steps and resets (or executes its prepared statements and
// copies).
struct RawPayout
{
    std::vector<std::unique_ptr<RawStatement>> cards;
    struct Line
    {
        std::string employee, name, amount, bank, card;
    };
    std::vector<Line> lines;
    std::vector<std::string> copyRows; // "\t员工编号\t姓名\t金额\t银行\t卡号\n" of each line
    std::vector<std::string> sheets;
    // The grouped check: its SQL with "?" marks and numbered, and the figures
    // of each group it must read, in its order.
    std::string checkMarks;
    std::string checkNumbered;
    struct Group
    {
        std::string employee, name;
        long long lines = 0;
        long long cents = 0;
    };
    std::vector<Group> groups;
    long long groupedLines = 0; // the lines of every group
    std::string sheetPaid = bench::numberedMarks(QString::fromUtf8(kSheetPaid));
    std::string payoutRow = bench::numberedMarks(QString::fromUtf8(kPayoutRow));
    std::string payoutTaken = bench::numberedMarks(QString::fromUtf8(kPayoutTaken));
    std::string serialLock = bench::numberedMarks(QString::fromUtf8(kSerialLock));
};

// The payout's check as one grouped statement: the lines and their sum in
// cents per employee and name, in the list's order (cents as the engine takes
// them).
QString groupedCheck(const Database &db, const QString &cents)
{
    const SqlDialect &d = db.dialect();
    return QStringLiteral("SELECT 员工编号, 姓名, COUNT(*), COUNT(*) - COUNT(c),"
                          " CAST(SUM(COUNT(*)) OVER () AS BIGINT), COUNT(*),"
                          " CAST(SUM(c) AS BIGINT)"
                          " FROM (SELECT 员工编号, 姓名, %1 AS c FROM 奖金单详细"
                          " WHERE 奖金单编号 IN (?, ?, ?)) d"
                          " GROUP BY 员工编号, 姓名 ORDER BY %2, %3")
        .arg(cents, d.orderKey(QStringLiteral("员工编号")), d.orderKey(QStringLiteral("姓名")));
}

RawPayout rawPayoutOf(const Database &db, const std::vector<BonusRow> &rows)
{
    RawPayout p;
    const QString check =
        groupedCheck(db, db.backend() == Backend::PostgreSQL
                             ? db.dialect().wholeCents(QStringLiteral("金额"))
                             : QStringLiteral("CAST(ROUND(金额 * 100) AS INTEGER)"));
    p.checkMarks = check.toStdString();
    p.checkNumbered = bench::numberedMarks(check);
    for (const BonusRow &r : rows) {
        p.groups.push_back({r.employee.toStdString(), r.name.toStdString(), r.amount.count(),
                            r.amount.value().units() / 100});
        p.groupedLines += r.amount.count();
    }
    for (const BoundStatement &s : cardSaveStatements(withCheckedCards(rows))) {
        p.cards.push_back(rawStatement(s.sql, s.params));
    }
    for (const BonusRow &r : rows) {
        // The amount as the desk's line sends it (four decimals), not as a list
        // shows it: the same text parsed by the engine on both sides.
        RawPayout::Line l{r.employee.toStdString(), r.name.toStdString(),
                          r.amount.value().roundedToCents().toVariant().toString().toStdString(),
                          r.bank.toStdString(), r.card.toStdString()};
        std::string copy;
        for (const std::string *v : {&l.employee, &l.name, &l.amount, &l.bank, &l.card}) {
            copy += '\t';
            copy += v->empty() && v != &l.name ? std::string("\\N") : *v;
        }
        copy += '\n';
        p.copyRows.push_back(std::move(copy));
        p.lines.push_back(std::move(l));
    }
    for (const QString &sheet : kSheets) {
        p.sheets.push_back(sheet.toStdString());
    }
    return p;
}

// The payout's number for serial, as a C program writes it.
std::string rawPayoutNumber(long long serial)
{
    char text[32];
    std::snprintf(text, sizeof text, "JF-%d-%08lld", kToday.year(), serial);
    return text;
}

// The payout's statements through libpq, each prepared on the connection once
// and then only executed with its values as parameters: the card UPDATEs and
// INSERTs, the serial, the payout row, the sheets marked, the sheets and the
// lines by COPY; one transaction.
// Stops the raw payout when a group is not the one expected.
void checkGroup(const RawPayout &p, std::size_t i, const char *employee, const char *name,
                long long lines, long long cents, long long unreadable)
{
    if (i >= p.groups.size() || p.groups[i].employee != employee || p.groups[i].name != name ||
        p.groups[i].lines != lines || p.groups[i].cents != cents || unreadable != 0) {
        throw std::runtime_error("raw payout: the sheets are not the list");
    }
}

void rawPayout(bench::RawPostgres &raw, const RawPayout &p)
{
    raw.exec("BEGIN");
    std::vector<const char *> sheetValues;
    for (const std::string &sheet : p.sheets) {
        sheetValues.push_back(sheet.c_str());
    }
    PGresult *groups = raw.runKept(p.checkNumbered, sheetValues);
    const int n = PQntuples(groups);
    for (int i = 0; i < n; ++i) {
        checkGroup(p, std::size_t(i), PQgetvalue(groups, i, 0), PQgetvalue(groups, i, 1),
                   std::atoll(PQgetvalue(groups, i, 5)), std::atoll(PQgetvalue(groups, i, 6)),
                   std::atoll(PQgetvalue(groups, i, 3)));
    }
    if (std::size_t(n) != p.groups.size() ||
        (n > 0 && std::atoll(PQgetvalue(groups, 0, 4)) != p.groupedLines)) {
        PQclear(groups);
        throw std::runtime_error("raw payout: the sheets are not the list");
    }
    PQclear(groups);
    for (const std::unique_ptr<RawStatement> &s : p.cards) {
        PQclear(raw.runKept(s->numbered, s->texts));
    }
    PQclear(raw.runKept(p.serialLock, {"奖金出纳记录.流水号"}));
    PGresult *max = raw.runKept(kLastSerial, {});
    const long long serial = PQgetisnull(max, 0, 0) ? 1 : std::atoll(PQgetvalue(max, 0, 0)) + 1;
    PQclear(max);
    const std::string payout = rawPayoutNumber(serial);
    PQclear(raw.runKept(p.payoutTaken, {payout.c_str()}));
    const std::string serialText = std::to_string(serial);
    PQclear(raw.runKept(p.payoutRow,
                        {payout.c_str(), "2024-06-15", "李丽", "银行卡", serialText.c_str()}));
    std::string sheets;
    for (const std::string &name : p.sheets) {
        PGresult *r = raw.runKept(p.sheetPaid, {"2024-06-15", name.c_str()});
        if (std::atoi(PQcmdTuples(r)) != 1) {
            std::fprintf(stderr, "raw payout: sheet %s not payable\n", name.c_str());
        }
        PQclear(r);
        sheets += payout + '\t' + name + '\n';
    }
    bool sent = false;
    raw.copy("COPY 奖金出纳记录详细 (发放编号, 奖金单编号) FROM STDIN", [&](std::string &piece) {
        if (!sent) {
            piece = sheets;
            sent = true;
        }
    });
    std::size_t next = 0;
    raw.copy("COPY 奖金出纳记录清单 (发放编号, 员工编号, 姓名, 金额, 银行, 卡号) FROM STDIN",
             [&](std::string &piece) {
                 while (next < p.copyRows.size() && piece.size() < 64 * 1024) {
                     piece += payout;
                     piece += p.copyRows[next++];
                 }
             });
    raw.exec("COMMIT");
}

// Binds values to stmt: texts as UTF-8 (they live until the step), whole
// numbers as integers.
void bindRaw(sqlite3_stmt *stmt, const std::vector<RawValue> &values)
{
    for (std::size_t i = 0; i < values.size(); ++i) {
        const RawValue &v = values[i];
        const int index = int(i) + 1;
        if (v.kind == RawValue::Null) {
            sqlite3_bind_null(stmt, index);
        } else if (v.kind == RawValue::Integer) {
            sqlite3_bind_int64(stmt, index, v.integer);
        } else {
            sqlite3_bind_text(stmt, index, v.text.data(), int(v.text.size()), SQLITE_STATIC);
        }
    }
}

// Runs the kept statement for sql with values to its end; gives the first
// column of its first row (0 when it has none or it is NULL) and the rows it
// changed.
std::pair<long long, int> runRaw(bench::RawSqlite &raw, const std::string &sql,
                                 const std::vector<RawValue> &values)
{
    sqlite3_stmt *stmt = raw.kept(sql);
    bindRaw(stmt, values);
    long long first = 0;
    int code = sqlite3_step(stmt);
    if (code == SQLITE_ROW) {
        first = sqlite3_column_int64(stmt, 0);
        while ((code = sqlite3_step(stmt)) == SQLITE_ROW) {
        }
    }
    sqlite3_reset(stmt);
    if (code != SQLITE_DONE) {
        throw std::runtime_error(std::string("raw SQLite: ") + sqlite3_errmsg(raw.handle()));
    }
    return {first, sqlite3_changes(raw.handle())};
}

// The same statements through SQLite's own interface, each prepared once and
// then bound, stepped and reset; the sheets and lines as multi-row INSERTs with
// UTF-8 binds. One transaction.
void rawPayout(bench::RawSqlite &raw, const RawPayout &p)
{
    raw.exec("BEGIN IMMEDIATE");
    sqlite3_stmt *check = raw.kept(p.checkMarks);
    for (std::size_t i = 0; i < p.sheets.size(); ++i) {
        sqlite3_bind_text(check, int(i) + 1, p.sheets[i].data(), int(p.sheets[i].size()),
                          SQLITE_STATIC);
    }
    std::size_t read = 0;
    long long counted = 0;
    int code = SQLITE_OK;
    while ((code = sqlite3_step(check)) == SQLITE_ROW) {
        const auto text = [&](int column) {
            const unsigned char *t = sqlite3_column_text(check, column);
            return t ? reinterpret_cast<const char *>(t) : "";
        };
        checkGroup(p, read++, text(0), text(1), sqlite3_column_int64(check, 5),
                   sqlite3_column_int64(check, 6), sqlite3_column_int64(check, 3));
        counted = sqlite3_column_int64(check, 4);
    }
    sqlite3_reset(check);
    if (code != SQLITE_DONE || read != p.groups.size() || counted != p.groupedLines) {
        throw std::runtime_error("raw payout: the sheets are not the list");
    }
    for (const std::unique_ptr<RawStatement> &s : p.cards) {
        runRaw(raw, s->marks, s->values);
    }
    const long long serial = runRaw(raw, kLastSerial, {}).first + 1;
    const std::string payout = rawPayoutNumber(serial);
    runRaw(raw, kPayoutTaken, {rawText(payout)});
    runRaw(raw, kPayoutRow,
           {rawText(payout),
            rawText("2024-06-15"),
            rawText("李丽"),
            rawText("银行卡"),
            {RawValue::Integer, {}, serial}});
    for (const std::string &sheet : p.sheets) {
        if (runRaw(raw, kSheetPaid, {rawText("2024-06-15"), rawText(sheet)}).second != 1) {
            std::fprintf(stderr, "raw payout: sheet %s not payable\n", sheet.c_str());
        }
    }
    raw.insertMany("INSERT INTO 奖金出纳记录详细 (发放编号, 奖金单编号)", 2,
                   (long long)p.sheets.size(), [&](long long row, int first, int) {
                       const std::string &sheet = p.sheets[std::size_t(row)];
                       raw.bind(first, payout.data(), int(payout.size()));
                       raw.bind(first + 1, sheet.data(), int(sheet.size()));
                   });
    raw.insertMany(
        "INSERT INTO 奖金出纳记录清单 (发放编号, 员工编号, 姓名, 金额, 银行, 卡号)", 6,
        (long long)p.lines.size(), [&](long long row, int first, int) {
            const RawPayout::Line &l = p.lines[std::size_t(row)];
            raw.bind(first, payout.data(), int(payout.size()));
            int index = first + 1;
            for (const std::string *v : {&l.employee, &l.name, &l.amount, &l.bank, &l.card}) {
                if (v->empty() && v != &l.name) {
                    raw.bindNull(index++);
                } else {
                    raw.bind(index++, v->data(), int(v->size()));
                }
            }
        });
    raw.exec("COMMIT");
}

// The payout storing every card, interleaved with the same statements raw;
// before each run the cards, the sheets and the payout records are put back as
// the first payout found them (and the tables vacuumed, or the log folded into
// the SQLite file) by a third connection.
void payoutFigures(const char *name, Database &db, const std::vector<BonusRow> &rows, int cards)
{
    const bool postgres = db.backend() == Backend::PostgreSQL;
    // Put back through a connection of its own: on SQLite the connection that
    // wrote keeps the pages in its cache, where the other one reads them anew.
    const std::unique_ptr<Database> restorer =
        postgres ? Database::open(g_pg + QStringLiteral(";Schema=") +
                                  db.scalar(QStringLiteral("SELECT current_schema()")).toString())
                 : Database::open(QStringLiteral("Provider=SQLite;Data Source=") + g_file);
    const auto restore = [&] {
        Database &r = *restorer;
        r.execute(QStringLiteral("DELETE FROM 银行卡设置 WHERE ID > (SELECT MAX(ID) FROM "
                                 "压测银行卡)"));
        r.execute(QStringLiteral("UPDATE 银行卡设置 SET 银行 = c.银行, 卡号 = c.卡号 FROM "
                                 "压测银行卡 c WHERE c.ID = 银行卡设置.ID"));
        r.execute(QStringLiteral("UPDATE 奖金单 SET 财务发放日期 = NULL"));
        r.execute(QStringLiteral("DELETE FROM 奖金出纳记录清单"));
        r.execute(QStringLiteral("DELETE FROM 奖金出纳记录详细"));
        r.execute(QStringLiteral("DELETE FROM 奖金出纳记录"));
        r.execute(postgres ? QStringLiteral("VACUUM ANALYZE")
                           : QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
    };
    const auto expectLines = [&] {
        const qsizetype stored =
            db.scalar(QStringLiteral("SELECT COUNT(*) FROM 奖金出纳记录清单")).toLongLong();
        if (stored != qsizetype(rows.size())) {
            std::fprintf(stderr, "payout: %lld lines stored of %zu\n", (long long)stored,
                         rows.size());
        }
        // Every employee's card the one typed in: each side stored them all.
        const qsizetype cardsStored =
            db.scalar(QStringLiteral("SELECT COUNT(*) FROM 银行卡设置 WHERE 银行 = ?"),
                      {QStringLiteral("建设银行")})
                .toLongLong();
        if (cardsStored != qsizetype(rows.size())) {
            std::fprintf(stderr, "payout: %lld cards stored of %zu\n", (long long)cardsStored,
                         rows.size());
        }
    };
    BonusPayments payments(db);
    const bench::Side desk{restore,
                           [&] {
                               payments.post(rows, kSheets, StoreCards::Yes, kToday,
                                             QStringLiteral("李丽"), QStringLiteral("银行卡"),
                                             kToday);
                           },
                           expectLines};
    std::unique_ptr<bench::RawPostgres> pg;
    std::unique_ptr<bench::RawSqlite> lite;
    if (postgres) {
        pg = std::make_unique<bench::RawPostgres>(g_pg, db);
    } else {
        lite = std::make_unique<bench::RawSqlite>(g_file);
    }
    // The raw side's statements and values, made once before its clock: it
    // times only the engine's own calls.
    const RawPayout statements = rawPayoutOf(db, rows);
    const bench::Side reference{restore,
                                [&] {
                                    if (pg) {
                                        rawPayout(*pg, statements);
                                    } else {
                                        rawPayout(*lite, statements);
                                    }
                                },
                                expectLines};
    // Milliseconds of work: the rounds of a short comparison.
    const bench::Comparison c = bench::interleave(desk, reference, bench::shortWorkRuns());
    // The ratio is the target; the desk's own seconds are printed beside it.
    char absolute[64];
    std::snprintf(absolute, sizeof absolute, "%.3f s", c.desk.median());
    const std::string what = std::string(name) + ": payout storing " + std::to_string(cards) +
                             " cards, against the same statements prepared once " +
                             (postgres ? "by libpq" : "by sqlite3") + " (absolute: desk " +
                             absolute + ")";
    bench::printComparison(what.c_str(), c, 1.2);
}

void bonus(const char *name, Database &db, const QString &folder)
{
    ScriptedPrompter prompter;
    FixedClock clock(QDateTime(kToday, QTime(10, 0)));
    RecordingShell shell;
    const ReportContext report{QStringLiteral("宏远物业管理有限公司"), prompter, clock, shell};

    Steps t(name);
    BonusPayments payments(db);
    std::vector<BonusRow> rows = payments.paymentList(kSheets);
    t.done(QStringLiteral("payment list with stored cards: %1 employees").arg(rows.size()));

    // Every card stored with the payout: a new one typed in for those without,
    // a corrected one for those with a stored card.
    int typed = 0;
    int corrected = 0;
    for (BonusRow &r : rows) {
        r.bank = QStringLiteral("建设银行");
        r.card = QStringLiteral("6227%1").arg(r.employee.mid(1), 15, QLatin1Char('0'));
        ++(r.cardId == 0 ? typed : corrected);
        r.saved = false;
    }
    // The cards as the list found them, to put back before each measured payout.
    db.execute(QStringLiteral("CREATE TABLE 压测银行卡 AS SELECT * FROM 银行卡设置"));
    const QString payout = payments.post(rows, kSheets, StoreCards::Yes, kToday,
                                         QStringLiteral("李丽"), QStringLiteral("银行卡"), kToday);
    t.done(QStringLiteral("payout %1 storing %2 cards (%3 new, %4 corrected)")
               .arg(payout)
               .arg(typed + corrected)
               .arg(typed)
               .arg(corrected));
    exportBonusList(report, folder + QStringLiteral("/bonus.xlsx"), rows);
    t.done(QStringLiteral("\"清单\" written"));

    const std::vector<BonusSheetLineRow> lines = BonusHistory(db).roster(kSheets);
    exportBonusRoster(report, folder + QStringLiteral("/bonus.xlsx"), lines);
    t.done(QStringLiteral("roster read and \"详细清单\" of %1 rows written").arg(lines.size()));
    if (!prompter.texts().isEmpty()) {
        std::printf("  message: %s\n", qPrintable(prompter.lastText()));
    }
    t.total(QStringLiteral("bonus, %1 employees over 3 sheets").arg(rows.size()));
    payoutFigures(name, db, rows, typed + corrected);
}

void run(const char *name, Database &db, int people, const QString &folder)
{
    seed(db, people);
    salary(name, db, people, folder);
    bonus(name, db, folder);
}

} // namespace

int main(int argc, char **argv)
{
    // The desk's process, as it starts.
    fin::keepFreedMemoryForReuse();
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int people = argc > 1 ? std::atoi(argv[1]) : 10000;
    QString pg =
        argc > 2 ? QString::fromLocal8Bit(argv[2]) : qEnvironmentVariable("FINANCE_TEST_PG");
    QTemporaryDir dir;
    g_pg = pg;
    g_file = dir.filePath(QStringLiteral("bench.db"));
    std::printf("%s\n", bench::loadAverage().c_str());
    try {
        auto db = Database::create(QStringLiteral("Provider=SQLite;Data Source=") + g_file);
        run("SQLite", *db, people, dir.path());
    } catch (const std::exception &e) {
        std::fprintf(stderr, "SQLite: %s\n", e.what());
        return 1;
    }
    const bool ok = bench::runInOwnSchema(pg, [&](std::unique_ptr<Database> db) {
        QTemporaryDir pgDir;
        run("PostgreSQL", *db, people, pgDir.path());
    });
    return ok ? 0 : 1;
}
