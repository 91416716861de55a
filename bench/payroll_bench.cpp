// Salary and bonus payment with 10,000 staff.
//
// Salary: three approved sheets of 10,000 lines each; the card and cash lists
// built and put into grids, the payment posted, the card list exported to a
// workbook. Bonus: three approved sheets over 10,000 employees, 8,000 of them
// with a stored card; the payment list with the cards, the payout storing the
// 2,000 cards typed in, the "清单" workbook and the payout's 30,000-line roster
// read and written as "详细清单". Each step's seconds and each flow's total.
// The bonus payout stores a card for every employee: new for those without
// one, corrected for those with one (run with 20000 staff for 20,000 cards).
//
// Each payout is then run again, interleaved in 15 rounds with an independent
// payout written against the engine's own interface (sqlite3, libpq) that
// sends the same statements, each prepared once and then only executed with
// its values: first in its transaction the same grouped check of the sheets'
// lines (count and sum in cents per employee and name for the bonus, per
// employee and card to the card and in cash for the salary, the lines held
// until COMMIT), read to its end and held group by group to what it pays;
// then the same writes into every table the desk writes (salary: the payment,
// its card and cash lines with their IDs read back, the sheets marked; bonus:
// the card UPDATEs and INSERTs, the payout row, the sheets, the lines; on
// PostgreSQL the lines by COPY, on SQLite as multi-row INSERTs). On SQLite the
// raw side's cents come from a function of its own registered through
// sqlite3_create_function (whole yuan, reals and decimal texts to cents),
// where the desk calls its registered rule. The raw side's statements and
// values (texts as the engine takes them) are made before its clock starts:
// it times only the engine's calls. After every run the rows the run stored
// (every column but the keys the database gave) are read back and digested:
// desk and raw must store the same rows in every round.
// Target on both back ends: at most 1.2 times the raw payout (median against
// median), the desk's absolute seconds printed beside.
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
#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <cmath>
#include <cstdio>
#include <map>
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

SalaryLists salary(const char *name, Database &db, int people, const QString &folder)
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
    return lists;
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
// them), the lines read held until COMMIT: the desk's statement.
QString groupedCheck(const Database &db, const QString &cents)
{
    const SqlDialect &d = db.dialect();
    return QStringLiteral("SELECT 员工编号, 姓名, COUNT(*), COUNT(*) - COUNT(c),"
                          " CAST(SUM(COUNT(*)) OVER () AS BIGINT), COUNT(*),"
                          " CAST(SUM(c) AS BIGINT) FROM (%1) d"
                          " GROUP BY 员工编号, 姓名 ORDER BY %2, %3")
        .arg(d.heldRead(QStringLiteral("SELECT 员工编号, 姓名, %1 AS c FROM 奖金单详细"
                                       " WHERE 奖金单编号 IN (?, ?, ?)")
                            .arg(cents),
                        QStringLiteral("奖金单详细")),
             d.orderKey(QStringLiteral("员工编号")), d.orderKey(QStringLiteral("姓名")));
}

// The raw side's own function for an amount in whole cents on SQLite, written
// against the engine alone: NULL is 0, a whole number is yuan, a real or a
// text of digits with up to four decimals is rounded to cents half away from
// zero; anything else is NULL (the desk's rule for the amounts it can read).
const char *const kRawCents = "raw_whole_cents";

bool centsOfText(const unsigned char *t, int n, long long &cents)
{
    int i = 0;
    bool negative = false;
    if (i < n && (t[i] == '-' || t[i] == '+')) {
        negative = t[i++] == '-';
    }
    long long units = 0; // ten-thousandths
    int digits = 0;
    for (; i < n && t[i] >= '0' && t[i] <= '9'; ++i, ++digits) {
        if (digits > 14) {
            return false;
        }
        units = units * 10 + (t[i] - '0');
    }
    int decimals = 0;
    if (i < n && t[i] == '.') {
        for (++i; i < n && t[i] >= '0' && t[i] <= '9'; ++i) {
            if (decimals < 4) {
                units = units * 10 + (t[i] - '0');
            } else if (t[i] != '0') {
                return false;
            }
            ++decimals;
        }
    }
    if (i != n || (digits == 0 && decimals == 0)) {
        return false;
    }
    for (; decimals < 4; ++decimals) {
        units *= 10;
    }
    cents = (units + 50) / 100;
    cents = negative ? -cents : cents;
    return true;
}

void rawCents(sqlite3_context *context, int, sqlite3_value **args)
{
    sqlite3_value *v = args[0];
    switch (sqlite3_value_type(v)) {
    case SQLITE_NULL:
        sqlite3_result_int64(context, 0);
        return;
    case SQLITE_INTEGER:
        sqlite3_result_int64(context, sqlite3_value_int64(v) * 100);
        return;
    case SQLITE_FLOAT: {
        const double units = std::round(sqlite3_value_double(v) * 10000);
        const long long u = (long long)units;
        sqlite3_result_int64(context, u < 0 ? -((-u + 50) / 100) : (u + 50) / 100);
        return;
    }
    default: {
        long long cents = 0;
        if (centsOfText(sqlite3_value_text(v), sqlite3_value_bytes(v), cents)) {
            sqlite3_result_int64(context, cents);
        } else {
            sqlite3_result_null(context);
        }
    }
    }
}

void registerRawCents(bench::RawSqlite &raw)
{
    if (sqlite3_create_function_v2(raw.handle(), kRawCents, 1,
                                   SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS, nullptr,
                                   rawCents, nullptr, nullptr, nullptr) != SQLITE_OK) {
        throw std::runtime_error("raw SQLite: cannot register the cents function");
    }
}

// The cents of column as the raw side's check takes them.
QString rawCentsOf(const Database &db, const QString &column)
{
    return db.backend() == Backend::PostgreSQL
               ? db.dialect().wholeCents(column)
               : QStringLiteral("%1(%2)").arg(QLatin1String(kRawCents), column);
}

// A digest of what selects read (every value as text, NULL apart from ''):
// the rows a payout stored, without the keys the database gave them.
struct Select
{
    QString sql;
    int columns;
};

QByteArray digestOf(Database &db, const std::vector<Select> &selects)
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    qint64 rows = 0;
    for (const auto &[sql, columns] : selects) {
        RowCursor q = db.query(sql, {});
        while (q.next()) {
            ++rows;
            for (int c = 0; c < columns; ++c) {
                const QVariant v = q.value(c);
                hash.addData(v.isNull() ? QByteArrayView("\\N") : QByteArrayView(""));
                hash.addData(variantToText(v).toUtf8());
                hash.addData(QByteArrayView("\t"));
            }
            hash.addData(QByteArrayView("\n"));
        }
        hash.addData(QByteArrayView("\f"));
    }
    return hash.result().toHex().left(16) + ' ' + QByteArray::number(rows);
}

// Holds the digest of the stored rows of every round, desk and raw alike:
// the first one stored, and the rounds whose rows differ from it.
struct DigestCheck
{
    QByteArray first;
    int rounds = 0;
    int differing = 0;

    void check(Database &db, const std::vector<Select> &selects, const char *side)
    {
        const QByteArray d = digestOf(db, selects);
        ++rounds;
        if (first.isEmpty()) {
            first = d;
        } else if (d != first) {
            ++differing;
            std::fprintf(stderr, "stored rows of the %s differ: %s against %s\n", side,
                         d.constData(), first.constData());
        }
    }
    void print() const
    {
        std::printf("  stored rows (digest %s): %s in %d of %d runs\n", first.constData(),
                    differing == 0 ? "desk and raw alike" : "DIFFERENT", rounds - differing,
                    rounds);
    }
};

// The desk's payout interleaved with the raw one, 15 rounds: the ratio (the
// target) and the desk's own seconds printed, and whether both stored the
// same rows in every round.
void compareAndPrint(const std::string &payout, const Database &db, const bench::Side &desk,
                     const bench::Side &raw, const DigestCheck &digests)
{
    const bench::Comparison c = bench::interleave(desk, raw, bench::shortWorkRuns());
    char absolute[64];
    std::snprintf(absolute, sizeof absolute, "%.3f s", c.desk.median());
    const std::string what = payout + ", against the same statements prepared once " +
                             (db.backend() == Backend::PostgreSQL ? "by libpq" : "by sqlite3") +
                             " (absolute: desk " + absolute + ")";
    bench::printComparison(what.c_str(), c, 1.2);
    digests.print();
}

// One more connection to the benchmark's database (the schema db uses).
std::unique_ptr<Database> connectionBeside(Database &db)
{
    return db.backend() == Backend::PostgreSQL
               ? Database::open(g_pg + QStringLiteral(";Schema=") +
                                db.scalar(QStringLiteral("SELECT current_schema()")).toString())
               : Database::open(QStringLiteral("Provider=SQLite;Data Source=") + g_file);
}

RawPayout rawPayoutOf(const Database &db, const std::vector<BonusRow> &rows)
{
    RawPayout p;
    const QString check = groupedCheck(db, rawCentsOf(db, QStringLiteral("金额")));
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
    const std::unique_ptr<Database> restorer = connectionBeside(db);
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
    const std::vector<Select> stored = {
        {QStringLiteral(
             "SELECT 员工编号, 银行, 卡号 FROM 银行卡设置 ORDER BY 员工编号, 银行, 卡号"),
         3},
        {QStringLiteral("SELECT 编号, 财务发放日期 FROM 奖金单 ORDER BY 编号"), 2},
        {QStringLiteral("SELECT 发放编号, 发放日期, 经办人, 支付方式, 流水号 FROM 奖金出纳记录"
                        " ORDER BY 发放编号"),
         5},
        {QStringLiteral("SELECT 发放编号, 奖金单编号 FROM 奖金出纳记录详细"
                        " ORDER BY 发放编号, 奖金单编号"),
         2},
        {QStringLiteral("SELECT 发放编号, 员工编号, 姓名, 金额, 银行, 卡号 FROM 奖金出纳记录清单"
                        " ORDER BY 员工编号, 姓名"),
         6},
    };
    DigestCheck digests;
    BonusPayments payments(db);
    const bench::Side desk{restore,
                           [&] {
                               payments.post(rows, kSheets, StoreCards::Yes, kToday,
                                             QStringLiteral("李丽"), QStringLiteral("银行卡"),
                                             kToday);
                           },
                           [&] {
                               expectLines();
                               digests.check(db, stored, "desk");
                           }};
    std::unique_ptr<bench::RawPostgres> pg;
    std::unique_ptr<bench::RawSqlite> lite;
    if (postgres) {
        pg = std::make_unique<bench::RawPostgres>(g_pg, db);
    } else {
        lite = std::make_unique<bench::RawSqlite>(g_file);
        registerRawCents(*lite);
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
                                [&] {
                                    expectLines();
                                    digests.check(db, stored, "raw payout");
                                }};
    compareAndPrint(std::string(name) + ": payout storing " + std::to_string(cards) + " cards", db,
                    desk, reference, digests);
}

// The salary payout's statements as the desk sends them: the right, the lines
// without staff, the grouped check of the lines per employee and card (held
// until COMMIT), the serial, the payment row, the card and cash lines with
// their IDs read back, the sheets marked paid.
const char *const kSalaryRight = "SELECT 1 FROM 专项审核权限表 WHERE 类型 = ? AND 部门代号 = ?"
                                 " AND 岗位代号 = ?";
const char *const kSalaryLastSerial = "SELECT MAX(流水号) FROM 工资支付表";
const char *const kSalaryTaken = "SELECT 1 FROM 工资支付表 WHERE 编号 = ?"
                                 " UNION ALL SELECT 1 FROM 工资支付入卡表 WHERE 支付表编号 = ?"
                                 " UNION ALL SELECT 1 FROM 工资支付现金表 WHERE 支付表编号 = ?";
const char *const kSalaryRow = "INSERT INTO 工资支付表 (编号, 生成日期, 支付日期, 总金额, 支付人,"
                               " 流水号) VALUES (?, ?, ?, ?, ?, ?)";
const char *const kSalaryCardIds = "SELECT ID FROM 工资支付入卡表 WHERE 支付表编号 = ? ORDER BY ID";
const char *const kSalaryCashIds = "SELECT ID FROM 工资支付现金表 WHERE 支付表编号 = ? ORDER BY ID";
const char *const kSalarySheetPaid = "UPDATE 工资单 SET 财务处理 = 1, 财务处理日期 = ?,"
                                     " 支付表编号 = ? WHERE 工资单编号 = ? AND 财务处理 = 0"
                                     " AND 审批通过 = 1";

QString salaryWithoutStaff(const Database &db)
{
    return QStringLiteral("SELECT m.工资单编号, m.员工编号 FROM 工资单明细 m"
                          " LEFT JOIN 员工档案 e ON m.员工编号 = e.工号"
                          " WHERE m.工资单编号 IN (?, ?, ?) AND e.工号 IS NULL"
                          " ORDER BY m.工资单编号, %1")
        .arg(db.dialect().orderKey(QStringLiteral("m.员工编号")));
}

QString salaryCheck(const Database &db)
{
    const SqlDialect &d = db.dialect();
    const QString lines =
        d.heldRead(QStringLiteral("SELECT m.员工编号, m.卡号, %1 AS n, %2 AS c,"
                                  " CASE WHEN m.全部入卡 <> 0 THEN 1 ELSE 0 END AS w"
                                  " FROM 工资单明细 m INNER JOIN 员工档案 e ON m.员工编号 = e.工号"
                                  " WHERE m.工资单编号 IN (?, ?, ?)")
                       .arg(rawCentsOf(db, QStringLiteral("m.实发金额")),
                            rawCentsOf(db, QStringLiteral("m.入卡金额"))),
                   QStringLiteral("工资单明细 m"));
    return QStringLiteral("SELECT 员工编号, 卡号, COUNT(*),"
                          " SUM(CASE WHEN n IS NULL OR (w = 0 AND c IS NULL) THEN 1 ELSE 0 END),"
                          " CAST(SUM(COUNT(*)) OVER () AS BIGINT),"
                          " SUM(CASE WHEN (w = 1 AND n <> 0) OR (w = 0 AND c <> 0) THEN 1"
                          " ELSE 0 END),"
                          " CAST(SUM(CASE WHEN w = 1 THEN n ELSE c END) AS BIGINT),"
                          " SUM(CASE WHEN w = 1 THEN 0 WHEN n - c <> 0 THEN 1 ELSE 0 END),"
                          " CAST(SUM(CASE WHEN w = 1 THEN 0 ELSE n - c END) AS BIGINT)"
                          " FROM (%1) d GROUP BY 员工编号, 卡号 ORDER BY 员工编号")
        .arg(lines);
}

// Everything the raw salary payout sends, made before its clock starts.
struct RawSalary
{
    std::string right, rightNumbered, withoutStaff, withoutStaffNumbered, check, checkNumbered;
    // What the lists pay each employee, in the lists' order: per card its
    // lines and cents (ordered by card), and the cash lines and cents.
    struct Card
    {
        std::string card;
        long long lines = 0, cents = 0;
    };
    struct Employee
    {
        std::string employee;
        std::vector<Card> cards;
        long long cashLines = 0, cashCents = 0;
    };
    std::vector<Employee> employees;
    std::map<std::string, std::size_t> employeeAt;
    struct Line
    {
        std::string employee, name, card, amount;
    };
    std::vector<Line> card, cash;
    std::string total;
    std::vector<std::string> sheets;
};

void addCardTo(std::vector<RawSalary::Card> &cards, const std::string &card, long long lines,
               long long cents)
{
    auto at =
        std::lower_bound(cards.begin(), cards.end(), card,
                         [](const RawSalary::Card &c, const std::string &k) { return c.card < k; });
    if (at == cards.end() || at->card != card) {
        at = cards.insert(at, RawSalary::Card{card, 0, 0});
    }
    at->lines += lines;
    at->cents += cents;
}

RawSalary rawSalaryOf(const Database &db, const SalaryLists &lists)
{
    RawSalary p;
    p.right = kSalaryRight;
    p.rightNumbered = bench::numberedMarks(QString::fromUtf8(kSalaryRight));
    p.withoutStaff = salaryWithoutStaff(db).toStdString();
    p.withoutStaffNumbered = bench::numberedMarks(salaryWithoutStaff(db));
    p.check = salaryCheck(db).toStdString();
    p.checkNumbered = bench::numberedMarks(salaryCheck(db));
    std::map<std::string, std::size_t> &at = p.employeeAt;
    const auto employee = [&](const QString &e) -> RawSalary::Employee & {
        const std::string key = e.toStdString();
        auto it = at.find(key);
        if (it == at.end()) {
            it = at.emplace(key, p.employees.size()).first;
            p.employees.push_back({key, {}, 0, 0});
        }
        return p.employees[it->second];
    };
    Money total;
    for (const CardRow &r : lists.card) {
        const Money paid = r.amount.value().roundedToCents();
        addCardTo(employee(r.employee).cards, r.card.toStdString(), r.amount.count(),
                  paid.units() / 100);
        total += paid;
        p.card.push_back({r.employee.toStdString(), r.name.toStdString(), r.card.toStdString(),
                          paid.toVariant().toString().toStdString()});
    }
    for (const CashRow &r : lists.cash) {
        const Money paid = r.amount.value().roundedToCents();
        RawSalary::Employee &e = employee(r.employee);
        e.cashLines += r.amount.count();
        e.cashCents += paid.units() / 100;
        total += paid;
        p.cash.push_back({r.employee.toStdString(),
                          r.name.toStdString(),
                          {},
                          paid.toVariant().toString().toStdString()});
    }
    p.total = total.toVariant().toString().toStdString();
    for (const QString &sheet : kSheets) {
        p.sheets.push_back(sheet.toStdString());
    }
    return p;
}

// Reads the grouped check's rows (employee, card, lines, unreadable, all
// lines, card lines, card cents, cash lines, cash cents) one at a time and
// holds each employee's to what the lists pay; throws when they differ.
class SalaryCheck
{
public:
    explicit SalaryCheck(const RawSalary &p)
        : m_p(p)
    {}
    void row(const char *employee, const char *card, long long lines, long long unreadable,
             long long all, long long cardLines, long long cardCents, long long cashLines,
             long long cashCents)
    {
        if (unreadable != 0) {
            fail();
        }
        m_all = all;
        m_read += lines;
        if (!m_open || m_current.employee != employee) {
            settle();
            m_current = {employee, {}, 0, 0};
            m_open = true;
        }
        if (cardLines != 0 || cardCents != 0) {
            addCardTo(m_current.cards, card, cardLines, cardCents);
        }
        m_current.cashLines += cashLines;
        m_current.cashCents += cashCents;
    }
    void end()
    {
        settle();
        if (m_next != m_p.employees.size() || m_all != m_read) {
            fail();
        }
    }

private:
    [[noreturn]] static void fail()
    {
        throw std::runtime_error("raw salary payout: the sheets are not the lists");
    }
    static bool same(const RawSalary::Employee &a, const RawSalary::Employee &b)
    {
        return a.employee == b.employee && a.cashLines == b.cashLines &&
               a.cashCents == b.cashCents && a.cards.size() == b.cards.size() &&
               std::equal(a.cards.begin(), a.cards.end(), b.cards.begin(),
                          [](const RawSalary::Card &x, const RawSalary::Card &y) {
                              return x.card == y.card && x.lines == y.lines && x.cents == y.cents;
                          });
    }
    void settle()
    {
        if (!m_open) {
            return;
        }
        m_open = false;
        if (m_current.cards.empty() && m_current.cashLines == 0 && m_current.cashCents == 0) {
            return; // pays nothing: no row in the lists
        }
        const auto at = m_p.employeeAt.find(m_current.employee);
        if (at == m_p.employeeAt.end() || !same(m_current, m_p.employees[at->second])) {
            fail();
        }
        ++m_next;
    }

    const RawSalary &m_p;
    RawSalary::Employee m_current;
    bool m_open = false;
    std::size_t m_next = 0;
    long long m_all = 0;
    long long m_read = 0;
};

std::string rawSalaryNumber(long long serial)
{
    char text[32];
    std::snprintf(text, sizeof text, "%04d%02d-%08lld", kToday.year(), kToday.month(), serial);
    return text;
}

void rawSalary(bench::RawSqlite &raw, const RawSalary &p)
{
    raw.exec("BEGIN IMMEDIATE");
    if (runRaw(raw, p.right, {rawText("工资支付"), rawText("02"), rawText("CW02")}).first != 1) {
        throw std::runtime_error("raw salary payout: no right");
    }
    std::vector<RawValue> sheets;
    for (const std::string &sheet : p.sheets) {
        sheets.push_back(rawText(sheet));
    }
    {
        sqlite3_stmt *q = raw.kept(p.withoutStaff);
        bindRaw(q, sheets);
        const int code = sqlite3_step(q);
        sqlite3_reset(q);
        if (code != SQLITE_DONE) {
            throw std::runtime_error("raw salary payout: a line without staff");
        }
    }
    sqlite3_stmt *check = raw.kept(p.check);
    bindRaw(check, sheets);
    SalaryCheck held(p);
    int code = SQLITE_OK;
    while ((code = sqlite3_step(check)) == SQLITE_ROW) {
        const auto text = [&](int column) {
            const unsigned char *t = sqlite3_column_text(check, column);
            return t ? reinterpret_cast<const char *>(t) : "";
        };
        held.row(text(0), text(1), sqlite3_column_int64(check, 2), sqlite3_column_int64(check, 3),
                 sqlite3_column_int64(check, 4), sqlite3_column_int64(check, 5),
                 sqlite3_column_int64(check, 6), sqlite3_column_int64(check, 7),
                 sqlite3_column_int64(check, 8));
    }
    sqlite3_reset(check);
    if (code != SQLITE_DONE) {
        throw std::runtime_error(std::string("raw SQLite: ") + sqlite3_errmsg(raw.handle()));
    }
    held.end();
    const long long serial = runRaw(raw, kSalaryLastSerial, {}).first + 1;
    const std::string number = rawSalaryNumber(serial);
    runRaw(raw, kSalaryTaken, {rawText(number), rawText(number), rawText(number)});
    runRaw(raw, kSalaryRow,
           {rawText(number), rawText("2024-06-15"), rawText("2024-06-15"), rawText(p.total),
            rawText("李丽"), RawValue{RawValue::Integer, {}, serial}});
    const auto ids = [&](const char *sql, std::size_t expected) {
        sqlite3_stmt *q = raw.kept(sql);
        sqlite3_bind_text(q, 1, number.data(), int(number.size()), SQLITE_STATIC);
        std::vector<long long> read;
        read.reserve(expected);
        while (sqlite3_step(q) == SQLITE_ROW) {
            read.push_back(sqlite3_column_int64(q, 0));
        }
        sqlite3_reset(q);
        if (read.size() != expected) {
            throw std::runtime_error("raw salary payout: lines not read back");
        }
    };
    raw.insertMany("INSERT INTO 工资支付入卡表 (支付表编号, 员工编号, 姓名, 卡号, 入卡金额)", 5,
                   (long long)p.card.size(), [&](long long row, int first, int) {
                       const RawSalary::Line &l = p.card[std::size_t(row)];
                       raw.bind(first, number.data(), int(number.size()));
                       raw.bind(first + 1, l.employee.data(), int(l.employee.size()));
                       raw.bind(first + 2, l.name.data(), int(l.name.size()));
                       raw.bind(first + 3, l.card.data(), int(l.card.size()));
                       raw.bind(first + 4, l.amount.data(), int(l.amount.size()));
                   });
    ids(kSalaryCardIds, p.card.size());
    raw.insertMany("INSERT INTO 工资支付现金表 (支付表编号, 员工编号, 姓名, 金额)", 4,
                   (long long)p.cash.size(), [&](long long row, int first, int) {
                       const RawSalary::Line &l = p.cash[std::size_t(row)];
                       raw.bind(first, number.data(), int(number.size()));
                       raw.bind(first + 1, l.employee.data(), int(l.employee.size()));
                       raw.bind(first + 2, l.name.data(), int(l.name.size()));
                       raw.bind(first + 3, l.amount.data(), int(l.amount.size()));
                   });
    ids(kSalaryCashIds, p.cash.size());
    for (const std::string &sheet : p.sheets) {
        if (runRaw(raw, kSalarySheetPaid, {rawText("2024-06-15"), rawText(number), rawText(sheet)})
                .second != 1) {
            throw std::runtime_error("raw salary payout: a sheet not payable");
        }
    }
    raw.exec("COMMIT");
}

// A COPY text field: NULL for an empty text where the column takes NULL.
void copyField(std::string &piece, const std::string &value)
{
    piece += '\t';
    piece += value;
}

void rawSalary(bench::RawPostgres &raw, const RawSalary &p)
{
    raw.exec("BEGIN");
    std::vector<const char *> sheets;
    for (const std::string &sheet : p.sheets) {
        sheets.push_back(sheet.c_str());
    }
    PGresult *right = raw.runKept(p.rightNumbered, {"工资支付", "02", "CW02"});
    const bool allowed = PQntuples(right) > 0;
    PQclear(right);
    PGresult *unlisted = raw.runKept(p.withoutStaffNumbered, sheets);
    const bool noStaff = PQntuples(unlisted) > 0;
    PQclear(unlisted);
    if (!allowed || noStaff) {
        throw std::runtime_error("raw salary payout: refused");
    }
    PGresult *groups = raw.runKept(p.checkNumbered, sheets);
    SalaryCheck held(p);
    const int n = PQntuples(groups);
    for (int i = 0; i < n; ++i) {
        const auto integer = [&](int column) { return std::atoll(PQgetvalue(groups, i, column)); };
        held.row(PQgetvalue(groups, i, 0), PQgetvalue(groups, i, 1), integer(2), integer(3),
                 integer(4), integer(5), integer(6), integer(7), integer(8));
    }
    PQclear(groups);
    held.end();
    PQclear(
        raw.runKept(bench::numberedMarks(QString::fromUtf8(kSerialLock)), {"工资支付表.流水号"}));
    PGresult *max = raw.runKept(kSalaryLastSerial, {});
    const long long serial = PQgetisnull(max, 0, 0) ? 1 : std::atoll(PQgetvalue(max, 0, 0)) + 1;
    PQclear(max);
    const std::string number = rawSalaryNumber(serial);
    PQclear(raw.runKept(bench::numberedMarks(QString::fromUtf8(kSalaryTaken)),
                        {number.c_str(), number.c_str(), number.c_str()}));
    const std::string serialText = std::to_string(serial);
    PQclear(raw.runKept(
        bench::numberedMarks(QString::fromUtf8(kSalaryRow)),
        {number.c_str(), "2024-06-15", "2024-06-15", p.total.c_str(), "李丽", serialText.c_str()}));
    const auto ids = [&](const char *sql, std::size_t expected) {
        PGresult *r = raw.runKept(bench::numberedMarks(QString::fromUtf8(sql)), {number.c_str()});
        std::vector<long long> read;
        read.reserve(expected);
        for (int i = 0; i < PQntuples(r); ++i) {
            read.push_back(std::atoll(PQgetvalue(r, i, 0)));
        }
        PQclear(r);
        if (read.size() != expected) {
            throw std::runtime_error("raw salary payout: lines not read back");
        }
    };
    std::size_t next = 0;
    raw.copy("COPY 工资支付入卡表 (支付表编号, 员工编号, 姓名, 卡号, 入卡金额) FROM STDIN",
             [&](std::string &piece) {
                 for (; next < p.card.size() && piece.size() < 64 * 1024; ++next) {
                     const RawSalary::Line &l = p.card[next];
                     piece += number;
                     copyField(piece, l.employee);
                     copyField(piece, l.name);
                     copyField(piece, l.card);
                     copyField(piece, l.amount);
                     piece += '\n';
                 }
             });
    ids(kSalaryCardIds, p.card.size());
    next = 0;
    raw.copy("COPY 工资支付现金表 (支付表编号, 员工编号, 姓名, 金额) FROM STDIN",
             [&](std::string &piece) {
                 for (; next < p.cash.size() && piece.size() < 64 * 1024; ++next) {
                     const RawSalary::Line &l = p.cash[next];
                     piece += number;
                     copyField(piece, l.employee);
                     copyField(piece, l.name);
                     copyField(piece, l.amount);
                     piece += '\n';
                 }
             });
    ids(kSalaryCashIds, p.cash.size());
    for (const std::string &sheet : p.sheets) {
        PGresult *r = raw.runKept(bench::numberedMarks(QString::fromUtf8(kSalarySheetPaid)),
                                  {"2024-06-15", number.c_str(), sheet.c_str()});
        const bool paid = std::atoi(PQcmdTuples(r)) == 1;
        PQclear(r);
        if (!paid) {
            throw std::runtime_error("raw salary payout: a sheet not payable");
        }
    }
    raw.exec("COMMIT");
}

// The salary payout of lists, interleaved with the same statements raw; before
// each run the payments are removed and the sheets put back unpaid by a
// connection of its own. The rows each side stored are compared by digest.
void salaryPayoutFigures(const char *name, Database &db, const SalaryLists &lists)
{
    const bool postgres = db.backend() == Backend::PostgreSQL;
    const std::unique_ptr<Database> restorer = connectionBeside(db);
    const auto restore = [&] {
        Database &r = *restorer;
        r.execute(QStringLiteral("DELETE FROM 工资支付入卡表"));
        r.execute(QStringLiteral("DELETE FROM 工资支付现金表"));
        r.execute(QStringLiteral("DELETE FROM 工资支付表"));
        r.execute(QStringLiteral("UPDATE 工资单 SET 财务处理 = 0, 财务处理日期 = NULL,"
                                 " 支付表编号 = NULL"));
        r.execute(postgres ? QStringLiteral("VACUUM ANALYZE")
                           : QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
    };
    const std::vector<Select> stored = {
        {QStringLiteral("SELECT 编号, 生成日期, 支付日期, 总金额, 支付人, 流水号 FROM 工资支付表"
                        " ORDER BY 编号"),
         6},
        {QStringLiteral("SELECT 支付表编号, 员工编号, 姓名, 卡号, 入卡金额 FROM 工资支付入卡表"
                        " ORDER BY 员工编号, 卡号"),
         5},
        {QStringLiteral("SELECT 支付表编号, 员工编号, 姓名, 金额 FROM 工资支付现金表"
                        " ORDER BY 员工编号"),
         4},
        {QStringLiteral("SELECT 工资单编号, 财务处理, 财务处理日期, 支付表编号 FROM 工资单"
                        " ORDER BY 工资单编号"),
         4},
    };
    DigestCheck digests;
    SalaryPayments payments(db);
    const bench::Side desk{restore,
                           [&] {
                               payments.post(lists, kSheets, QStringLiteral("李丽"),
                                             QStringLiteral("02"), QStringLiteral("CW02"), kToday);
                           },
                           [&] { digests.check(db, stored, "desk"); }};
    std::unique_ptr<bench::RawPostgres> pg;
    std::unique_ptr<bench::RawSqlite> lite;
    if (postgres) {
        pg = std::make_unique<bench::RawPostgres>(g_pg, db);
    } else {
        lite = std::make_unique<bench::RawSqlite>(g_file);
        registerRawCents(*lite);
    }
    const RawSalary statements = rawSalaryOf(db, lists);
    const bench::Side reference{restore,
                                [&] {
                                    if (pg) {
                                        rawSalary(*pg, statements);
                                    } else {
                                        rawSalary(*lite, statements);
                                    }
                                },
                                [&] { digests.check(db, stored, "raw payout"); }};
    compareAndPrint(std::string(name) + ": salary payout of " + std::to_string(lists.card.size()) +
                        " card and " + std::to_string(lists.cash.size()) + " cash rows",
                    db, desk, reference, digests);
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
    const SalaryLists lists = salary(name, db, people, folder);
    salaryPayoutFigures(name, db, lists);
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
