// Amounts that sibling programs wrote into the payroll tables, read the way the
// bonus and salary lists read them: every total exact or its row marked, never
// a row paid wrong, and the other rows paid.
#include "payroll/BonusHistory.h"
#include "payroll/BonusPayment.h"
#include "payroll/PayrollAmount.h"
#include "payroll/SalaryPayment.h"
#include "support/TestDb.h"

namespace fin {
namespace {

using test::Kind;

// Two stored values of one employee's lines, one on each of two sheets, as
// each back end holds them (an invalid value: the back end cannot hold it,
// as PostgreSQL holds no text in a money column).
struct Case
{
    const char *what;
    QVariant sqlite[2];
    QVariant postgres[2];
    // What the list shows for the employee, per back end.
    const char *listed[2];
    // The amount paid for both sheets; nullptr: the payment is refused.
    const char *paid;
    // The amount paid for the first sheet alone.
    const char *firstAlone;
    // Why the second sheet's value cannot be read, per back end; nullptr for
    // a total a money column cannot hold.
    const char *why[2];
};

QVariant text(const char *value)
{
    return QString::fromUtf8(value);
}

const Case Cases[] = {
    {"grouping commas",
     {text("1,500"), text("200")},
     {},
     {"1700.00", ""},
     "1700.00",
     "1500.00",
     {}},
    {"text that is no number",
     {text("100"), text("abc")},
     {},
     {"有误：abc", ""},
     nullptr,
     "100.00",
     {"金额“abc”不是有效的数字", ""}},
    {"beyond the range",
     {text("100"), QVariant(1e20)},
     {text("100"), text("999999999999999.9999")},
     {"有误：100000000000000000000", "有误：999999999999999.9999"},
     nullptr,
     "100.00",
     {"金额“1e+20”超出了本程序能处理的范围（绝对值最大为 922337203685477.5807）",
      "金额“999999999999999.9999”超出了本程序能处理的范围（绝对值最大为 "
      "922337203685477.5807）"}},
    // As doubles the sum is 10000000000001.00; exact it has 16 digits, more
    // than a money column holds.
    {"a total of 16 significant digits",
     {text("5000000000000.49"), text("5000000000000.49")},
     {text("5000000000000.49"), text("5000000000000.49")},
     {"10000000000000.98", "10000000000000.98"},
     nullptr,
     "5000000000000.49",
     {}},
    // Each line as its sheet shows it: 1.00 and 1.00, not the 2.01 of the
    // exact 2.005.
    {"four decimals",
     {text("1.0049"), text("1.0001")},
     {text("1.0049"), text("1.0001")},
     {"2.00", "2.00"},
     "2.00",
     "1.00",
     {}},
    {"four decimals, fifteen digits",
     {text("12345678901.2345"), text("12345678901.2345")},
     {text("12345678901.2345"), text("12345678901.2345")},
     {"24691357802.46", "24691357802.46"},
     "24691357802.46",
     "12345678901.23",
     {}},
    {"a sum doubles miss",
     {text("0.1"), text("0.2")},
     {text("0.1"), text("0.2")},
     {"0.30", "0.30"},
     "0.30",
     "0.10",
     {}},
    {"fifteen digits over a power of ten",
     {text("9999999999999.99"), text("0.01")},
     {text("9999999999999.99"), text("0.01")},
     {"10000000000000.00", "10000000000000.00"},
     "10000000000000.00",
     "9999999999999.99",
     {}},
    // A total below zero is shown marked and never paid; a line below zero in
    // a total above it is paid with it, and a total of zero is paid.
    {"a total below zero",
     {text("100"), text("-900")},
     {text("100"), text("-900")},
     {"有误：-800.00", "有误：-800.00"},
     nullptr,
     "100.00",
     {}},
    {"a line below zero in a total above it",
     {text("500"), text("-200.5")},
     {text("500"), text("-200.5")},
     {"299.50", "299.50"},
     "299.50",
     "500.00",
     {}},
    {"a total of zero",
     {text("100"), text("-100")},
     {text("100"), text("-100")},
     {"0.00", "0.00"},
     "0.00",
     "100.00",
     {}},
    // Each sheet's line counts as the sheet shows it, in cents: 0.014 and
    // -0.018 show 0.01 and -0.02, a total below zero (exact, -0.004 would
    // have shown 0.00 and been paid).
    {"below zero as the sheets show it",
     {text("0.014"), text("-0.018")},
     {text("0.014"), text("-0.018")},
     {"有误：-0.01", "有误：-0.01"},
     nullptr,
     "0.01",
     {}},
    // 0.006 and -0.004 show 0.01 and 0.00: 0.01 is paid, not the 0.00 of the
    // exact 0.002.
    {"parts of a cent as the sheets show them",
     {text("0.006"), text("-0.004")},
     {text("0.006"), text("-0.004")},
     {"0.01", "0.01"},
     "0.01",
     "0.01",
     {}},
    // SQLite keeps 123456789012.3449 as the double 123456789012.344894...:
    // read at four decimals it is PostgreSQL's amount.
    {"a double of twelve whole digits",
     {QVariant(123456789012.3449), QVariant(0.0)},
     {text("123456789012.3449"), text("0")},
     {"123456789012.34", "123456789012.34"},
     "123456789012.34",
     "123456789012.34",
     {}},
};

// The refusal of a payment that holds the odd value on the second sheet.
QString refusal(const Case &c, Kind kind, const QString &sheetKind, const QString &sheet,
                const QString &what)
{
    const int k = kind == Kind::SQLite ? 0 : 1;
    const QString notSaved = QStringLiteral("，本次支付没有保存");
    const QString listed = QString::fromUtf8(c.listed[k]);
    // A bonus total names the sheets it adds up.
    const QString sheets =
        sheetKind == QStringLiteral("奖金单") ? QStringLiteral("奖金单 B1、B2 中") : QString();
    if (listed.startsWith(QStringLiteral("有误：-"))) {
        // A total below zero names the sheets it adds up, salary as bonus.
        return QStringLiteral("%1 %2 中")
                   .arg(sheetKind, sheetKind == QStringLiteral("奖金单")
                                       ? QStringLiteral("B1、B2")
                                       : QStringLiteral("S1、S2")) +
               QStringLiteral("员工 E1 张三 的%1 %2 小于零，不能支付").arg(what, listed.mid(3)) +
               notSaved;
    }
    if (!c.why[k]) {
        return sheets +
               QStringLiteral("员工 E1 张三 的%1 %2 超过了数据库能准确保存的 15 位有效数字")
                   .arg(what, QString::fromUtf8(c.listed[k])) +
               notSaved;
    }
    return QStringLiteral("%1 %2 中员工 E1 张三 的%3")
               .arg(sheetKind, sheet, QString::fromUtf8(c.why[k])) +
           notSaved;
}

class StoredAmountsTest : public test::DbTest
{
protected:
    void SetUp() override
    {
        DbTest::SetUp();
        if (IsSkipped()) {
            return;
        }
        db().execute(QStringLiteral("INSERT INTO 专项审核权限表 (类型, 部门代号, 岗位代号)"
                                    " VALUES ('工资支付', '02', 'CW02')"));
        db().execute(QStringLiteral(
            "INSERT INTO 工资单类型 (类型编号, 类型名称) VALUES ('01', '月度工资')"));
        db().execute(QStringLiteral("INSERT INTO 员工档案 (工号, 姓名) VALUES ('E1', '张三'),"
                                    " ('E2', '李四')"));
    }

    // Is the case's value held by this back end? Then the lines are written:
    // the odd values for E1 on the first and second sheet, 100 for E2 on the
    // first.
    bool write(const Case &c)
    {
        const QVariant *values = GetParam() == Kind::SQLite ? c.sqlite : c.postgres;
        if (!values[0].isValid()) {
            return false;
        }
        for (const char *t :
             {"奖金单", "奖金单详细", "奖金出纳记录", "奖金出纳记录详细", "奖金出纳记录清单",
              "工资单", "工资单明细", "工资支付表", "工资支付入卡表", "工资支付现金表"}) {
            db().execute(QStringLiteral("DELETE FROM ") + QString::fromUtf8(t));
        }
        for (const char *sheet : {"B1", "B2"}) {
            db().execute(QStringLiteral("INSERT INTO 奖金单 (编号, 标题, 审批日期, 同意, 退回)"
                                        " VALUES (?, '季度奖', ?, 1, 0)"),
                         {QString::fromLatin1(sheet), today});
        }
        for (const char *sheet : {"S1", "S2"}) {
            db().execute(QStringLiteral("INSERT INTO 工资单 (工资单编号, 工资单类别编号, 审批通过,"
                                        " 审批日期, 财务处理) VALUES (?, '01', 1, ?, 0)"),
                         {QString::fromLatin1(sheet), today});
        }
        const QString bonusLine = QStringLiteral(
            "INSERT INTO 奖金单详细 (奖金单编号, 员工编号, 姓名, 金额) VALUES (?, ?, ?, ?)");
        const QString salaryLine =
            QStringLiteral("INSERT INTO 工资单明细 (工资单编号, 员工编号, 实发金额, 入卡金额,"
                           " 全部入卡, 卡号) VALUES (?, ?, ?, ?, ?, ?)");
        db().execute(bonusLine, {QStringLiteral("B1"), QStringLiteral("E1"), QStringLiteral("张三"),
                                 values[0]});
        db().execute(bonusLine, {QStringLiteral("B2"), QStringLiteral("E1"), QStringLiteral("张三"),
                                 values[1]});
        db().execute(bonusLine, {QStringLiteral("B1"), QStringLiteral("E2"), QStringLiteral("李四"),
                                 QStringLiteral("100")});
        // E1 is paid in cash, E2 all to the card.
        db().execute(salaryLine, {QStringLiteral("S1"), QStringLiteral("E1"), values[0],
                                  QStringLiteral("0"), 0, QVariant()});
        db().execute(salaryLine, {QStringLiteral("S2"), QStringLiteral("E1"), values[1],
                                  QStringLiteral("0"), 0, QVariant()});
        db().execute(salaryLine, {QStringLiteral("S1"), QStringLiteral("E2"), QStringLiteral("100"),
                                  QVariant(), 1, QStringLiteral("6222")});
        return true;
    }

    int count(const char *table)
    {
        return db()
            .scalar(QStringLiteral("SELECT COUNT(*) FROM ") + QString::fromUtf8(table))
            .toInt();
    }
    // What a payment writes, and the sheets still unpaid.
    QString written()
    {
        QString s;
        for (const char *t : {"奖金出纳记录", "奖金出纳记录详细", "奖金出纳记录清单", "工资支付表",
                              "工资支付入卡表", "工资支付现金表"}) {
            s += QString::number(count(t)) + QLatin1Char(';');
        }
        RowCursor q = db().query(
            QStringLiteral("SELECT 编号 FROM 奖金单 WHERE 财务发放日期 IS NULL UNION ALL"
                           " SELECT 工资单编号 FROM 工资单 WHERE 财务处理 = 0 ORDER BY 1"));
        while (q.next()) {
            s += variantToText(q.value(0)) + QLatin1Char(';');
        }
        return s;
    }
    // The amounts a payment stored, by employee: "E1 1700.00;E2 100.00;".
    QString paidLines(const char *table, const char *amount, const QString &number, const char *key)
    {
        QString s;
        RowCursor q = db().query(
            QStringLiteral("SELECT 员工编号, %1 FROM %2 WHERE %3 = ?"
                           " ORDER BY 员工编号")
                .arg(QString::fromUtf8(amount), QString::fromUtf8(table), QString::fromUtf8(key)),
            {number});
        while (q.next()) {
            s += variantToText(q.value(0)) + QLatin1Char(' ') +
                 Money::fromVariant(q.value(1)).toText() + QLatin1Char(';');
        }
        return s;
    }

    QString payBonus(const QStringList &sheets)
    {
        BonusPayments p(db());
        return p.post(p.paymentList(sheets), sheets, StoreCards::No, today, QStringLiteral("李丽"),
                      QStringLiteral("现金"), today);
    }
    QString paySalary(const QStringList &sheets)
    {
        SalaryPayments p(db());
        return p
            .post(p.buildLists(sheets), sheets, QStringLiteral("李丽"), QStringLiteral("02"),
                  QStringLiteral("CW02"), today)
            .number;
    }

    const QDate today = QDate(2024, 3, 20);
    const QStringList bonusSheets{QStringLiteral("B1"), QStringLiteral("B2")};
    const QStringList salarySheets{QStringLiteral("S1"), QStringLiteral("S2")};
};

TEST_P(StoredAmountsTest, BonusListAndPayout)
{
    const int k = GetParam() == Kind::SQLite ? 0 : 1;
    for (const Case &c : Cases) {
        SCOPED_TRACE(c.what);
        if (!write(c)) {
            continue;
        }
        const QString listed = QString::fromUtf8(c.listed[k]);
        const std::vector<BonusRow> rows = BonusPayments(db()).paymentList(bonusSheets);
        ASSERT_EQ(rows.size(), 2u);
        EXPECT_EQ(rows[0].employee, "E1");
        EXPECT_EQ(listedPayAmount(rows[0].amount), listed);
        EXPECT_EQ(listedPayAmount(rows[1].amount), "100.00");

        const QString before = written();
        if (c.paid) {
            const QString number = payBonus(bonusSheets);
            EXPECT_EQ(paidLines("奖金出纳记录清单", "金额", number, "发放编号"),
                      QStringLiteral("E1 %1;E2 100.00;").arg(QString::fromUtf8(c.paid)));
        } else {
            try {
                payBonus(bonusSheets);
                ADD_FAILURE() << "paid " << listed.toStdString();
            } catch (const AmountError &e) {
                EXPECT_EQ(e.text(), refusal(c, GetParam(), QStringLiteral("奖金单"),
                                            QStringLiteral("B2"), QStringLiteral("奖金合计")));
            }
            EXPECT_EQ(written(), before);
            // Without the sheet that holds the odd value everyone is paid.
            const QString number = payBonus({QStringLiteral("B1")});
            EXPECT_EQ(paidLines("奖金出纳记录清单", "金额", number, "发放编号"),
                      QStringLiteral("E1 %1;E2 100.00;").arg(QString::fromUtf8(c.firstAlone)));
        }
    }
}

TEST_P(StoredAmountsTest, SalaryListsAndPosting)
{
    const int k = GetParam() == Kind::SQLite ? 0 : 1;
    for (const Case &c : Cases) {
        SCOPED_TRACE(c.what);
        if (!write(c)) {
            continue;
        }
        const QString listed = QString::fromUtf8(c.listed[k]);
        const bool marked = listed.startsWith(QStringLiteral("有误："));
        const SalaryLists lists = SalaryPayments(db()).buildLists(salarySheets);
        ASSERT_EQ(lists.cash.size(), 1u);
        EXPECT_EQ(lists.cash[0].employee, "E1");
        EXPECT_EQ(lists.cash[0].amountText, listed);
        // A marked row stays out of the total.
        EXPECT_EQ(lists.cashTotal().text(), marked ? QStringLiteral("0.00") : listed);
        ASSERT_EQ(lists.card.size(), 1u);
        EXPECT_EQ(lists.card[0].amountText, "100.00");
        EXPECT_EQ(lists.cardTotal().text(), "100.00");

        const QString before = written();
        if (c.paid) {
            const QString number = paySalary(salarySheets);
            EXPECT_EQ(paidLines("工资支付现金表", "金额", number, "支付表编号"),
                      QStringLiteral("E1 %1;").arg(QString::fromUtf8(c.paid)));
            EXPECT_EQ(
                Money::fromVariant(
                    db().scalar(QStringLiteral("SELECT 总金额 FROM 工资支付表 WHERE 编号 = ?"),
                                {number}))
                    .toText(),
                (Money::fromText(QString::fromUtf8(c.paid)) + Money::fromCents(10000)).toText());
        } else {
            try {
                paySalary(salarySheets);
                ADD_FAILURE() << "paid " << listed.toStdString();
            } catch (const AmountError &e) {
                EXPECT_EQ(e.text(), refusal(c, GetParam(), QStringLiteral("工资单"),
                                            QStringLiteral("S2"), QStringLiteral("现金金额")));
            }
            EXPECT_EQ(written(), before);
            const QString number = paySalary({QStringLiteral("S1")});
            EXPECT_EQ(paidLines("工资支付现金表", "金额", number, "支付表编号"),
                      QStringLiteral("E1 %1;").arg(QString::fromUtf8(c.firstAlone)));
            EXPECT_EQ(paidLines("工资支付入卡表", "入卡金额", number, "支付表编号"), "E2 100.00;");
        }
    }
}

// 0.004 on each of two sheets shows 0.00 on each: the bonus row lists and
// pays 0.00 (not the 0.01 of the exact 0.008), the salary lists have no cash
// row for it, and each payout's check against the server agrees.
TEST_P(StoredAmountsTest, PartsOfACentOnTwoSheetsPayWhatEachSheetShows)
{
    const Case c{"0.004 on two sheets",
                 {text("0.004"), text("0.004")},
                 {text("0.004"), text("0.004")},
                 {"0.00", "0.00"},
                 "0.00",
                 "0.00",
                 {}};
    ASSERT_TRUE(write(c));
    const std::vector<BonusRow> rows = BonusPayments(db()).paymentList(bonusSheets);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(listedPayAmount(rows[0].amount), "0.00");
    const QString bonus = payBonus(bonusSheets);
    EXPECT_EQ(paidLines("奖金出纳记录清单", "金额", bonus, "发放编号"), "E1 0.00;E2 100.00;");

    const SalaryLists lists = SalaryPayments(db()).buildLists(salarySheets);
    EXPECT_TRUE(lists.cash.empty());
    EXPECT_EQ(lists.cashTotal().text(), "0.00");
    const QString salary = paySalary(salarySheets);
    EXPECT_EQ(paidLines("工资支付现金表", "金额", salary, "支付表编号"), "");
    EXPECT_EQ(paidLines("工资支付入卡表", "入卡金额", salary, "支付表编号"), "E2 100.00;");
}

// The lines come grouped as GROUP BY grouped them: a line without employee
// number is a row apart from one with an empty number, and one name apart
// from another.
TEST_P(StoredAmountsTest, BonusRowsPerEmployeeNumberAndName)
{
    db().execute(QStringLiteral("INSERT INTO 奖金单 (编号, 标题, 审批日期, 同意, 退回)"
                                " VALUES ('B1', '季度奖', ?, 1, 0)"),
                 {today});
    const QString line = QStringLiteral(
        "INSERT INTO 奖金单详细 (奖金单编号, 员工编号, 姓名, 金额) VALUES ('B1', ?, ?, ?)");
    const QVariant noText(QMetaType::fromType<QString>());
    db().execute(line, {noText, QStringLiteral("某"), QStringLiteral("1")});
    db().execute(line, {QStringLiteral(""), QStringLiteral("某"), QStringLiteral("2")});
    db().execute(line, {noText, QStringLiteral("某"), QStringLiteral("4")});
    db().execute(line, {QStringLiteral("E1"), QStringLiteral("张三"), QStringLiteral("8")});
    db().execute(line, {QStringLiteral("E1"), noText, QStringLiteral("16")});
    db().execute(line, {QStringLiteral("E1"), QStringLiteral("张三"), QStringLiteral("32")});
    QStringList shown;
    for (const BonusRow &r : BonusPayments(db()).paymentList({QStringLiteral("B1")})) {
        shown << r.employee + QLatin1Char('/') + r.name + QLatin1Char(' ') + r.amount.text();
    }
    // NULLs sort first on every back end, as SQL Server orders them.
    EXPECT_EQ(shown, (QStringList{"/某 5.00", "/某 2.00", "E1/ 16.00", "E1/张三 40.00"}));
}

// The payout history reads the sheets' stored amounts one by one: a value
// the desk cannot read marks its cell, and the other rows list as stored.
TEST_P(StoredAmountsTest, HistoryMarksTheValueItCannotRead)
{
    const bool sqlite = GetParam() == Kind::SQLite;
    const QVariant beyond = sqlite ? QVariant(1e20) : text("999999999999999.9999");
    const QString marked = sqlite ? QStringLiteral("有误：100000000000000000000")
                                  : QStringLiteral("有误：999999999999999.9999");
    db().execute(QStringLiteral(
        "INSERT INTO 职能部门new (职能部门编号, 职能部门名称) VALUES ('11', '财务部')"));
    db().execute(QStringLiteral("INSERT INTO 奖金单 (编号, 标题, 制单部门, 总金额, 额度, 基数,"
                                " 审批日期, 同意, 退回) VALUES ('B1', '季度奖', '11', ?, ?, NULL,"
                                " ?, 1, 0)"),
                 {beyond, sqlite ? text("1,500") : text("1500"), today});
    db().execute(
        QStringLiteral("INSERT INTO 奖金出纳记录详细 (发放编号, 奖金单编号) VALUES ('P1', 'B1')"));
    const QString line = QStringLiteral(
        "INSERT INTO 奖金单详细 (奖金单编号, 员工编号, 姓名, 金额) VALUES ('B1', ?, ?, ?)");
    db().execute(line, {QStringLiteral("E1"), QStringLiteral("张三"), beyond});
    db().execute(line, {QStringLiteral("E2"), QStringLiteral("李四"), text("12345678901.2345")});

    BonusHistory h(db());
    const std::vector<BonusPaidSheetRow> sheets = h.sheets(QStringLiteral("P1"));
    ASSERT_EQ(sheets.size(), 1u);
    EXPECT_EQ(sheets[0].total.text(), marked);
    // Grouping commas as SQLite keeps them; PostgreSQL holds the number.
    EXPECT_EQ(sheets[0].quota.text(), "1500.00");
    EXPECT_EQ(sheets[0].base.text(), "0.00");
    for (const std::vector<BonusSheetLineRow> &lines :
         {h.names(QStringLiteral("B1")), h.roster({QStringLiteral("B1")})}) {
        ASSERT_EQ(lines.size(), 2u);
        EXPECT_EQ(lines[0].amount.text(), marked);
        EXPECT_EQ(lines[1].amount.text(), "12345678901.23");
    }
}

FIN_DB_TEST_SUITE(StoredAmountsTest);

} // namespace
} // namespace fin
