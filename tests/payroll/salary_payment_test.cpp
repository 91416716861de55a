#include "HeldLines.h"
#include "StoredSum.h"
#include "payroll/SalaryPayment.h"
#include "support/ConnectionLossChecks.h"
#include "support/ConnectionLossTexts.h"
#include "support/DesksAtOnce.h"
#include "support/FailingDatabase.h"
#include "support/ListCutOnSqlServer.h"
#include "support/TestDb.h"

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <tuple>

namespace fin {
namespace {

// A stored amount; nullptr stands for Null (no value).
MoneySum yuan(const char *text)
{
    return text ? test::storedSum(QString::fromLatin1(text)) : MoneySum();
}

TEST(SalarySplit, EachKindOfLineGoesToCardCashOrNeither)
{
    struct Case
    {
        std::optional<bool> whole;
        const char *toCard; // nullptr: Null
        const char *net;
        const char *card; // nullptr: no card row
        const char *cash; // nullptr: no cash row
    };
    const Case cases[] = {
        {true, "300", "1000", "1000.00", nullptr},
        {false, "300", "1000", "300.00", "700.00"},
        {false, "0", "1000", nullptr, "1000.00"},
        {std::nullopt, nullptr, "1000", nullptr, "1000.00"},
        // A part below zero is shown marked: it is never paid.
        // A card part beyond the net pay marks the card row too.
        {false, "1200", "1000", "有误：1200.00", "有误：-200.00"},
        {false, "-300", "1000", "有误：-300.00", "1300.00"},
        // A part of 0.00 is listed nowhere, a net pay put wholly on the card
        // as a card part or a cash part.
        {true, nullptr, "-0.004", nullptr, nullptr},
        {false, "0", "0", nullptr, nullptr},
        {true, nullptr, "0", nullptr, nullptr},
        // A stored value the desk cannot read marks what it pays; an unreadable
        // card amount leaves the split unknown.
        {true, "300", "x1", "有误：x1", nullptr},
        {false, "300", "x1", "300.00", "有误：x1"},
        {false, "0", "x1", nullptr, "有误：x1"},
        {false, "1,2", "1000", "有误：1,2", "有误：1,2"},
        {true, "1,2", "1,000", "1000.00", nullptr},
    };
    int i = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(i++);
        const SalaryLists lists =
            mergeLines({{QStringLiteral("E1"), QStringLiteral("甲"), yuan(c.net), yuan(c.toCard),
                         c.whole, "6222", "S1"}});
        ASSERT_EQ(lists.card.size(), c.card ? 1u : 0u);
        ASSERT_EQ(lists.cash.size(), c.cash ? 1u : 0u);
        if (c.card) {
            EXPECT_EQ(lists.card[0].amountText, QString::fromUtf8(c.card));
        }
        if (c.cash) {
            EXPECT_EQ(lists.cash[0].amountText, QString::fromUtf8(c.cash));
        }
    }
}

TEST(SalarySplit, MergesRunsOfOneEmployeeAndCard)
{
    auto line = [](const char *emp, const char *card, const char *net, const char *toCard) {
        return SalaryLine{
            QString::fromLatin1(emp),  QStringLiteral("名"), yuan(net), yuan(toCard), false,
            QString::fromLatin1(card), QStringLiteral("S1")};
    };
    const SalaryLists lists = mergeLines({
        line("A", "111", "1000", "300"),
        line("A", "111", "400", "100.5"),
        line("A", "222", "500", "200"),
        line("B", "222", "900", "0"),
        line("B", "222", "100", "0"),
    });
    ASSERT_EQ(lists.card.size(), 2u);
    EXPECT_EQ(lists.card[0].card, "111");
    EXPECT_EQ(lists.card[0].amountText, "400.50");
    EXPECT_EQ(lists.card[1].card, "222");
    EXPECT_EQ(lists.card[1].amountText, "200.00");
    ASSERT_EQ(lists.cash.size(), 2u);
    EXPECT_EQ(lists.cash[0].amountText, "1299.50"); // 700 + 299.5 + 300
    EXPECT_EQ(lists.cash[1].amountText, "1000.00");
    EXPECT_EQ(lists.cardTotal().text(), "600.50");
    EXPECT_EQ(lists.cashTotal().text(), "2299.50");
    EXPECT_EQ(SalaryLists{}.cardTotal().text(), "0.00");
}

// Paid wholly on several cards, each card row pays the lines it takes as
// their sheets show them, in whole cents: 100.005 on two sheets shows 100.01
// on each and pays 100.01 on each.
TEST(SalarySplit, SeveralCardsWithoutCashPayEachLineAsItsSheetShowsIt)
{
    struct Case
    {
        std::vector<std::pair<const char *, const char *>> lines; // net, card per line
        std::vector<const char *> cards;                          // as listed
        const char *total;
    };
    const Case cases[] = {
        {{{"100.005", "111"}, {"100.005", "222"}}, {"100.01", "100.01"}, "200.02"},
        {{{"0.005", "111"}, {"0.005", "222"}}, {"0.01", "0.01"}, "0.02"},
        {{{"33.3333", "111"}, {"33.3333", "222"}, {"33.3334", "333"}},
         {"33.33", "33.33", "33.33"},
         "99.99"},
        {{{"10.004", "111"}, {"10.004", "222"}, {"10.004", "333"}},
         {"10.00", "10.00", "10.00"},
         "30.00"},
        // One card taking two lines: each line as its sheet shows it.
        {{{"100.005", "111"}, {"100.005", "111"}}, {"200.02"}, "200.02"},
    };
    int i = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(i++);
        std::vector<SalaryLine> lines;
        for (const auto &[net, card] : c.lines) {
            lines.push_back({QStringLiteral("E1"), QStringLiteral("甲"), yuan(net), yuan(nullptr),
                             true, QString::fromLatin1(card), QStringLiteral("S1")});
        }
        const SalaryLists lists = mergeLines(lines);
        EXPECT_TRUE(lists.cash.empty());
        ASSERT_EQ(lists.card.size(), c.cards.size());
        for (std::size_t k = 0; k < c.cards.size(); ++k) {
            EXPECT_EQ(lists.card[k].amountText, QString::fromLatin1(c.cards[k]));
        }
        EXPECT_EQ(lists.cardTotal().text(), QString::fromLatin1(c.total));
    }
}

TEST(SalaryNumbers, YearMonthAndAtLeastEightDigits)
{
    EXPECT_EQ(salaryPaymentNumber(QDate(2024, 3, 9), 1), "202403-00000001");
    EXPECT_EQ(salaryPaymentNumber(QDate(2024, 12, 31), 123456789), "202412-123456789");
}

class SalaryPaymentTest : public test::DbTest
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
        for (const char *e : {"E1", "E2"}) {
            db().execute(QStringLiteral("INSERT INTO 员工档案 (工号, 姓名) VALUES (?, ?)"),
                         {QString::fromLatin1(e), QStringLiteral("员工") + QLatin1String(e)});
        }
        addSheet("S1", "202403", "15");
        addSheet("S2", nullptr, nullptr);
        addLines();
    }

    void addLines()
    {
        addLine("S1", "E1", "1000", "300", 0, "111");
        addLine("S2", "E1", "500", "0", 1, "111");
        addLine("S1", "E2", "800", nullptr, 0, nullptr);
    }

    void addSheet(const char *no, const char *ym, const char *day, int approved = 1)
    {
        db().execute(
            QStringLiteral("INSERT INTO 工资单 (工资单编号, 工资单类别编号, 年月, 发放日期,"
                           " 审批通过, 审批日期, 财务处理) VALUES (?, '01', ?, ?, ?, ?, 0)"),
            {QString::fromLatin1(no), ym ? QVariant(QString::fromLatin1(ym)) : QVariant(),
             day ? QVariant(QString::fromLatin1(day)) : QVariant(), approved, QDate(2024, 3, 1)});
    }
    void addLine(const char *sheet, const char *emp, const char *net, const char *toCard, int whole,
                 const char *card)
    {
        db().execute(
            QStringLiteral("INSERT INTO 工资单明细 (工资单编号, 员工编号, 实发金额, 入卡金额,"
                           " 全部入卡, 卡号) VALUES (?, ?, ?, ?, ?, ?)"),
            {QString::fromLatin1(sheet), QString::fromLatin1(emp),
             Money::fromText(QString::fromLatin1(net)).toVariant(),
             toCard ? Money::fromText(QString::fromLatin1(toCard)).toVariant() : QVariant(), whole,
             card ? QVariant(QString::fromLatin1(card)) : QVariant()});
    }
    int count(const QString &table)
    {
        return db().scalar(QStringLiteral("SELECT COUNT(*) FROM ") + table).toInt();
    }
    QString snapshot()
    {
        QString s;
        for (const char *t : {"工资支付表", "工资支付入卡表", "工资支付现金表"}) {
            s += QString::number(count(QString::fromUtf8(t))) + QLatin1Char(';');
        }
        RowCursor q = db().query(QStringLiteral(
            "SELECT 工资单编号, 财务处理, 支付表编号 FROM 工资单 ORDER BY 工资单编号"));
        while (q.next()) {
            s += variantToText(q.value(0)) + variantToText(q.value(1)) + variantToText(q.value(2)) +
                 QLatin1Char(';');
        }
        return s;
    }
    PostedSalaryPayment post(Database &d, const QStringList &sheets, const QDate &day)
    {
        SalaryPayments p(d);
        return p.post(p.buildLists(sheets), sheets, QStringLiteral("李丽"), QStringLiteral("02"),
                      QStringLiteral("CW02"), day);
    }

    // Paying both sheets is refused with refusal, and nothing is saved.
    void expectRefused(const QString &refusal)
    {
        const QString before = snapshot();
        try {
            post(db(), both, today);
            ADD_FAILURE() << "paid what is refused: " << refusal.toStdString();
        } catch (const AmountError &e) {
            EXPECT_EQ(e.text(), refusal);
        }
        EXPECT_EQ(snapshot(), before);
    }

    const QStringList both{QStringLiteral("S1"), QStringLiteral("S2")};
    const QDate today{2024, 3, 20};
};

TEST_P(SalaryPaymentTest, RightSheetsAndLists)
{
    SalaryPayments p(db());
    EXPECT_TRUE(p.hasSpecialRight(QStringLiteral("02"), QStringLiteral("CW02")));
    EXPECT_FALSE(p.hasSpecialRight(QStringLiteral("02"), QStringLiteral("CW01")));
    EXPECT_FALSE(p.hasSpecialRight(QStringLiteral("02' OR '1'='1"), QStringLiteral("CW02")));

    addSheet("S3", "202403", "15", 0); // not approved
    const auto sheets = p.unpaidSheets();
    ASSERT_EQ(sheets.size(), 2u);
    std::set<QString> texts{sheets[0].text, sheets[1].text};
    EXPECT_TRUE(texts.count(QStringLiteral("月度工资 S1(年月：202403 发放日期：15日)")));
    EXPECT_TRUE(texts.count(QStringLiteral("月度工资 S2(年月： 发放日期：日)")));

    const SalaryLists lists = p.buildLists(both);
    ASSERT_EQ(lists.card.size(), 1u); // E1 on one card over both sheets
    EXPECT_EQ(lists.card[0].amountText, "800.00");
    EXPECT_EQ(lists.card[0].name, "员工E1");
    ASSERT_EQ(lists.cash.size(), 2u);
    EXPECT_EQ(lists.cash[0].amountText, "700.00");
    EXPECT_EQ(lists.cash[1].employee, "E2");
    EXPECT_EQ(lists.cash[1].amountText, "800.00");
}

TEST_P(SalaryPaymentTest, PostingStoresLinesAndMarksSheets)
{
    SalaryPayments p(db());
    const SalaryLists lists = p.buildLists(both);
    const PostedSalaryPayment posted = p.post(lists, both, QStringLiteral("李丽"),
                                              QStringLiteral("02"), QStringLiteral("CW02"), today);
    EXPECT_EQ(posted.number, "202403-00000001");
    EXPECT_EQ(posted.node.text, "202403-00000001  (生成日期：2024-03-20 支付日期：2024-03-20");
    ASSERT_EQ(posted.cardIds.size(), 1u);
    ASSERT_EQ(posted.cashIds.size(), 2u);
    EXPECT_LT(posted.cashIds[0], posted.cashIds[1]);
    EXPECT_EQ(
        Money::fromVariant(db().scalar(QStringLiteral("SELECT 总金额 FROM 工资支付表"))).toText(),
        "2300.00");
    EXPECT_EQ(variantToText(
                  db().scalar(QStringLiteral("SELECT 员工编号 FROM 工资支付现金表 WHERE ID = ?"),
                              {posted.cashIds[1]})),
              "E2");
    EXPECT_EQ(snapshot(), "1;1;2;S11202403-00000001;S21202403-00000001;");
    EXPECT_TRUE(p.unpaidSheets().empty());

    const SalaryLists stored = p.storedPayment(posted.number);
    ASSERT_EQ(stored.cash.size(), 2u);
    EXPECT_EQ(stored.card[0].amountText, "800"); // as stored, plain
    EXPECT_EQ(stored.cash[1].id, posted.cashIds[1]);
    EXPECT_EQ(stored.cashTotal().text(), "1500.00");

    // This year's tree: created this year only.
    db().execute(QStringLiteral("INSERT INTO 工资支付表 (编号, 生成日期, 支付日期, 流水号)"
                                " VALUES ('202312-00000009', ?, NULL, 9)"),
                 {QDate(2023, 12, 31)});
    db().execute(QStringLiteral("INSERT INTO 工资支付表 (编号, 生成日期, 支付日期, 流水号)"
                                " VALUES ('202412-00000010', ?, NULL, 10)"),
                 {QDateTime(QDate(2024, 12, 31), QTime(18, 30))});
    const auto year = p.paymentsOfYear(today);
    ASSERT_EQ(year.size(), 2u);
    EXPECT_EQ(year[1].text, "202412-00000010  (生成日期：2024-12-31 支付日期：未支付");
}

// Stored amounts with parts of a cent: each line's card part is paid as its
// sheet shows it, in cents, and its cash part is the net pay shown less it,
// so that an employee is paid the sum of the net pays the sheets show, never
// a cent over or under, and the payment's total is the sum of what its lines
// store. A part that shows 0.00 makes no row.
TEST_P(SalaryPaymentTest, SplitOfPartsOfACentPaysTheNetPayInCents)
{
    struct Case
    {
        std::vector<std::pair<const char *, const char *>> lines; // net, 入卡 per sheet
        const char *card;                                         // nullptr: no card row
        const char *cash;                                         // nullptr: no cash row
    };
    const Case cases[] = {
        {{{"200", "100.005"}}, "100.01", "99.99"},
        {{{"200", "99.995"}}, "100.00", "100.00"},
        {{{"200", "0.005"}}, "0.01", "199.99"},
        {{{"200", "199.995"}}, "200.00", nullptr},
        {{{"0.01", "0.005"}}, "0.01", nullptr},
        {{{"200.005", "100.0025"}}, "100.00", "100.01"},
        {{{"0.004", "0.004"}}, nullptr, nullptr},
        {{{"0.004", "0"}}, nullptr, nullptr},
        {{{"100.005", "0"}}, nullptr, "100.01"},
        {{{"8480.0049", "0.005"}}, "0.01", "8479.99"},
        {{{"33.3333", "10.004"}, {"33.3333", "10.004"}, {"33.3334", "10.004"}}, "30.00", "69.99"},
        {{{"10.004", "0"}, {"10.004", "0"}, {"10.004", "0"}}, nullptr, "30.00"},
        {{{"0.004", "0"}, {"0.004", "0"}}, nullptr, nullptr},
    };
    db().execute(QStringLiteral("DELETE FROM 工资单明细"));
    addSheet("S3", "202403", "15");
    const QStringList sheets{QStringLiteral("S1"), QStringLiteral("S2"), QStringLiteral("S3")};
    const char *sheetNames[] = {"S1", "S2", "S3"};
    Money netTotal;
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const QByteArray employee =
            QStringLiteral("C%1").arg(i, 2, 10, QLatin1Char('0')).toLatin1();
        db().execute(QStringLiteral("INSERT INTO 员工档案 (工号, 姓名) VALUES (?, '某')"),
                     {QString::fromLatin1(employee)});
        Money net;
        for (std::size_t k = 0; k < cases[i].lines.size(); ++k) {
            const auto &[lineNet, toCard] = cases[i].lines[k];
            addLine(sheetNames[k], employee.constData(), lineNet, toCard, 0, "6222");
            net += Money::fromText(QString::fromLatin1(lineNet)).roundedToCents();
        }
        netTotal += net;
    }

    SalaryPayments p(db());
    const SalaryLists lists = p.buildLists(sheets);
    std::map<QString, QString> card;
    std::map<QString, QString> cash;
    for (const CardRow &r : lists.card) {
        card[r.employee] = r.amountText;
    }
    for (const CashRow &r : lists.cash) {
        cash[r.employee] = r.amountText;
    }
    EXPECT_EQ(card.size(), lists.card.size());
    EXPECT_EQ(cash.size(), lists.cash.size());
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const QString employee = QStringLiteral("C%1").arg(i, 2, 10, QLatin1Char('0'));
        SCOPED_TRACE(employee.toStdString());
        EXPECT_EQ(card.count(employee) ? card[employee] : QStringLiteral("-"),
                  cases[i].card ? QString::fromLatin1(cases[i].card) : QStringLiteral("-"));
        EXPECT_EQ(cash.count(employee) ? cash[employee] : QStringLiteral("-"),
                  cases[i].cash ? QString::fromLatin1(cases[i].cash) : QStringLiteral("-"));
    }
    EXPECT_EQ((lists.cardTotal().value() + lists.cashTotal().value()).toText(), netTotal.toText());

    const PostedSalaryPayment posted = p.post(lists, sheets, QStringLiteral("李丽"),
                                              QStringLiteral("02"), QStringLiteral("CW02"), today);
    Money stored;
    for (const char *sql :
         {"SELECT 入卡金额 FROM 工资支付入卡表", "SELECT 金额 FROM 工资支付现金表"}) {
        RowCursor q = db().query(QString::fromUtf8(sql));
        while (q.next()) {
            const Money line = Money::fromVariant(q.value(0));
            EXPECT_EQ(line, line.roundedToCents()) << line.toPlainText().toStdString();
            stored += line;
        }
    }
    EXPECT_EQ(stored.toText(), netTotal.toText());
    EXPECT_EQ(Money::fromVariant(db().scalar(QStringLiteral("SELECT 总金额 FROM 工资支付表"
                                                            " WHERE 编号 = ?"),
                                             {posted.number}))
                  .toPlainText(),
              netTotal.toPlainText());
}

// A net pay below zero put wholly on the card is refused as a card part
// beyond the net pay is: the refusal names the sheet and the line, the card
// row is marked and left out of the total, and nothing is saved.
TEST_P(SalaryPaymentTest, NetPayBelowZeroWhollyOnTheCardIsRefusedNamingTheSheet)
{
    db().execute(QStringLiteral("DELETE FROM 工资单明细"));
    addLine("S2", "E1", "-2920", nullptr, 1, "111");
    addLine("S1", "E2", "800", nullptr, 1, "222");
    SalaryPayments p(db());
    const SalaryLists lists = p.buildLists(both);
    ASSERT_EQ(lists.card.size(), 2u);
    EXPECT_EQ(lists.card[0].amountText, "有误：-2920.00");
    EXPECT_EQ(lists.card[1].amountText, "800.00");
    EXPECT_EQ(lists.cardTotal().text(), "800.00");
    const QString refusal =
        QStringLiteral("工资单 S2 中员工 E1 员工E1 的实发金额 -2920.00 全部入卡，"
                       "入卡金额 -2920.00 小于零，不能支付，本次支付没有保存");
    EXPECT_EQ(lists.card[0].refusal + QStringLiteral("，本次支付没有保存"), refusal);
    expectRefused(refusal);
}

// A card part beyond the net pay leaves the employee's cash below zero: the
// refusal names each sheet and line that payroll corrects, both of the
// employee's rows are marked and left out of the totals, and nothing is saved.
// With a sheet that makes the cash part up, the employee is paid.
TEST_P(SalaryPaymentTest, CardBeyondNetPayIsRefusedNamingTheSheetsAndLines)
{
    db().execute(QStringLiteral("DELETE FROM 工资单明细"));
    addSheet("S3", "202403", "15");
    addLine("S1", "E1", "1000", "1200", 0, "111");
    addLine("S2", "E1", "100", "100.004", 0, "111");
    addLine("S3", "E1", "500", "0", 0, "111");
    addLine("S1", "E2", "800", "300", 0, "222");
    SalaryPayments p(db());
    const SalaryLists lists = p.buildLists(both);
    ASSERT_EQ(lists.card.size(), 2u);
    ASSERT_EQ(lists.cash.size(), 2u);
    EXPECT_EQ(lists.card[0].amountText, "有误：1300.00");
    EXPECT_EQ(lists.cash[0].amountText, "有误：-200.00");
    EXPECT_EQ(lists.card[1].amountText, "300.00");
    EXPECT_EQ(lists.cardTotal().text(), "300.00");
    EXPECT_EQ(lists.cashTotal().text(), "500.00");
    const QString refusal =
        QStringLiteral("工资单 S1 中员工 E1 员工E1 的入卡金额 1200.00 超过实发金额 1000.00，"
                       "现金金额 -200.00 小于零，不能支付，本次支付没有保存");
    EXPECT_EQ(lists.cash[0].refusal + QStringLiteral("，本次支付没有保存"), refusal);
    const QString before = snapshot();
    try {
        post(db(), both, today);
        ADD_FAILURE() << "paid a cash part below zero";
    } catch (const AmountError &e) {
        EXPECT_EQ(e.text(), refusal);
    }
    EXPECT_EQ(snapshot(), before);

    // Two lines beyond their net pay, on two sheets: both are named.
    addLine("S2", "E1", "0", "50", 0, "111");
    try {
        post(db(), both, today);
        ADD_FAILURE() << "paid a cash part below zero";
    } catch (const AmountError &e) {
        EXPECT_EQ(e.text(), QStringLiteral(
                                "工资单 S1 中员工 E1 员工E1 的入卡金额 1200.00 超过实发金额 "
                                "1000.00；工资单 S2 中员工 E1 员工E1 的入卡金额 50.00 超过实发金额 "
                                "0.00，现金金额 -250.00 小于零，不能支付，本次支付没有保存"));
    }
    EXPECT_EQ(snapshot(), before);

    // S3 pays 500 in cash: the employee's cash row adds up to 250.00.
    const QStringList all{QStringLiteral("S1"), QStringLiteral("S2"), QStringLiteral("S3")};
    const SalaryLists paid = p.buildLists(all);
    EXPECT_EQ(paid.card[0].amountText, "1350.00");
    EXPECT_EQ(paid.cash[0].amountText, "250.00");
    EXPECT_TRUE(paid.cash[0].refusal.isEmpty());
    post(db(), all, today);
    EXPECT_EQ(count(QStringLiteral("工资支付表")), 1);
}

// A net pay below zero paid in cash (on one sheet, or added up over two) is
// refused naming the sheets that make the employee's cash row, as a bonus
// total below zero names its sheets; the row is marked, left out of the total,
// and nothing is saved.
TEST_P(SalaryPaymentTest, CashBelowZeroIsRefusedNamingTheSheets)
{
    struct Case
    {
        const char *s1Net;
        const char *s2Net;
        const char *cash;
        const char *sheets;
    };
    for (const Case &c :
         {Case{"-500", nullptr, "-500.00", "S1"}, Case{"-500", "300", "-200.00", "S1、S2"}}) {
        SCOPED_TRACE(c.sheets);
        db().execute(QStringLiteral("DELETE FROM 工资单明细"));
        addLine("S1", "E1", c.s1Net, "0", 0, "111");
        if (c.s2Net) {
            addLine("S2", "E1", c.s2Net, nullptr, 0, "111");
        }
        addLine("S1", "E2", "800", nullptr, 0, nullptr);
        SalaryPayments p(db());
        const SalaryLists lists = p.buildLists(both);
        ASSERT_EQ(lists.cash.size(), 2u);
        EXPECT_EQ(lists.cash[0].amountText, QStringLiteral("有误：") + QLatin1String(c.cash));
        EXPECT_EQ(lists.cashTotal().text(), "800.00");
        const QString refusal =
            QStringLiteral("工资单 %1 中员工 E1 员工E1 的现金金额 %2 小于零，不能支付，"
                           "本次支付没有保存")
                .arg(QString::fromUtf8(c.sheets), QLatin1String(c.cash));
        EXPECT_EQ(lists.cash[0].refusal + QStringLiteral("，本次支付没有保存"), refusal);
        expectRefused(refusal);
    }
}

TEST_P(SalaryPaymentTest, NumbersRunOnAndSkipTakenOnes)
{
    db().execute(QStringLiteral("INSERT INTO 工资支付表 (编号, 生成日期, 流水号) VALUES"
                                " ('202312-00000041', ?, 41)"),
                 {QDate(2023, 12, 5)});
    db().execute(QStringLiteral("INSERT INTO 工资支付表 (编号, 生成日期, 流水号) VALUES"
                                " ('202403-00000042', ?, NULL)"),
                 {QDate(2023, 12, 5)});
    const auto posted = post(db(), {QStringLiteral("S1")}, today);
    EXPECT_EQ(posted.number, "202403-00000043");
    EXPECT_EQ(
        db().scalar(QStringLiteral("SELECT 流水号 FROM 工资支付表 WHERE 编号 = ?"), {posted.number})
            .toInt(),
        43);
    EXPECT_EQ(post(db(), {QStringLiteral("S2")}, QDate(2025, 1, 2)).number, "202501-00000044");
}

// Lines left behind by a payment no longer stored (a sibling program's posting
// undone but for its lines) hold their numbers: a payment never takes such a
// number, so that it reads back its own lines only and is paid, not refused
// for the rest of the month; the lines left stay as they are.
TEST_P(SalaryPaymentTest, NumbersHeldByLinesLeftBehindAreSkipped)
{
    db().execute(QStringLiteral("INSERT INTO 工资支付入卡表 (支付表编号, 员工编号, 姓名, 卡号,"
                                " 入卡金额) VALUES ('202403-00000001', 'X', 'X', '999', 5)"));
    db().execute(QStringLiteral("INSERT INTO 工资支付现金表 (支付表编号, 员工编号, 姓名, 金额)"
                                " VALUES ('202403-00000002', 'X', 'X', 6)"));
    const PostedSalaryPayment posted = post(db(), both, today);
    EXPECT_EQ(posted.number, "202403-00000003");
    EXPECT_EQ(
        db().scalar(QStringLiteral("SELECT 流水号 FROM 工资支付表 WHERE 编号 = ?"), {posted.number})
            .toInt(),
        3);
    ASSERT_EQ(posted.cardIds.size(), 1u);
    ASSERT_EQ(posted.cashIds.size(), 2u);
    for (const auto &[table, id, employee] :
         {std::tuple{"工资支付入卡表", posted.cardIds[0], "E1"},
          std::tuple{"工资支付现金表", posted.cashIds[0], "E1"},
          std::tuple{"工资支付现金表", posted.cashIds[1], "E2"}}) {
        EXPECT_EQ(variantToText(db().scalar(
                      QStringLiteral("SELECT 员工编号 FROM %1 WHERE ID = ? AND 支付表编号 = ?")
                          .arg(QString::fromUtf8(table)),
                      {id, posted.number})),
                  QString::fromLatin1(employee));
    }
    EXPECT_EQ(snapshot(), "1;2;3;S11202403-00000003;S21202403-00000003;");

    // A payment in cash only reads back no card lines: card lines left behind
    // under its number would be shown as paid by it.
    db().execute(QStringLiteral("INSERT INTO 工资支付入卡表 (支付表编号, 员工编号, 姓名, 卡号,"
                                " 入卡金额) VALUES ('202403-00000004', 'X', 'X', '999', 5)"));
    addSheet("S3", "202403", "15");
    addLine("S3", "E2", "100", nullptr, 0, nullptr);
    const PostedSalaryPayment cash = post(db(), {QStringLiteral("S3")}, today);
    EXPECT_EQ(cash.number, "202403-00000005");
    const SalaryLists stored = SalaryPayments(db()).storedPayment(cash.number);
    EXPECT_TRUE(stored.card.empty());
    ASSERT_EQ(stored.cash.size(), 1u);
    EXPECT_EQ(stored.cash[0].id, cash.cashIds.at(0));
}

TEST_P(SalaryPaymentTest, AnySheetNoLongerPayableRollsEverythingBack)
{
    db().execute(QStringLiteral("UPDATE 工资单 SET 财务处理 = 1 WHERE 工资单编号 = 'S2'"));
    const QString before = snapshot();
    try {
        post(db(), both, today);
        FAIL() << "posted a paid sheet";
    } catch (const SheetNotPayable &e) {
        EXPECT_EQ(e.sheet(), "S2");
        EXPECT_TRUE(QString::fromUtf8(e.what()).contains(QStringLiteral("S2")));
    }
    EXPECT_EQ(snapshot(), before);

    db().execute(QStringLiteral("DELETE FROM 专项审核权限表"));
    EXPECT_THROW(post(db(), {QStringLiteral("S1")}, today), NoSalaryRight);
    EXPECT_EQ(snapshot(), before);
}

// A line whose employee has no staff record stays out of the lists; paying its
// sheet would mark that salary paid, so the payment is refused whole.
TEST_P(SalaryPaymentTest, ALineWithoutStaffRecordStopsThePayment)
{
    addLine("S1", "ghost", "800", nullptr, 0, nullptr);
    SalaryPayments p(db());
    const SalaryLists lists = p.buildLists(both);
    EXPECT_EQ(lists.cash.size(), 2u);
    EXPECT_EQ(lists.cashTotal().text(), "1500.00");
    const QString before = snapshot();
    try {
        post(db(), both, today);
        FAIL() << "paid a sheet with a line nobody pays";
    } catch (const SheetLineWithoutStaff &e) {
        EXPECT_EQ(QString::fromUtf8(e.what()),
                  QStringLiteral(
                      "工资单 S1 的员工 ghost 没有员工档案，不在支付清单中，本次支付没有保存"));
    }
    EXPECT_EQ(snapshot(), before);
    EXPECT_EQ(post(db(), {QStringLiteral("S2")}, today).number, "202403-00000001");
}

// Lists that are not every line of the sheets as they stand when the payment
// is posted (a list read short when the link broke, a line added or changed
// since the list was read) are refused whole: nothing is paid or marked.
TEST_P(SalaryPaymentTest, AListThatIsNotEveryLineOfTheSheetsPaysNothing)
{
    struct Case
    {
        const char *what;
        std::function<void(SalaryLists &)> plant;
        const char *expected; // the refusal, or nullptr when only its start is checked
    };
    const Case cases[] = {
        {"an employee's cash row missing", [](SalaryLists &l) { l.cash.pop_back(); },
         "工资单 S1 中员工 E2 员工E2 现有入卡 0 行 0.00 元、现金 1 行 800.00 元；本次支付清单中是"
         "入卡 0 行 0.00 元、现金 0 行 0.00 元"
         "，与工资单不符（读取工资单时与数据库的连接可能断开了，或工资单已被改动）。本次支付没有保"
         "存，请刷新支付清单（重新选择工资单）后再支付。"},
        {"a card row missing", [](SalaryLists &l) { l.card.clear(); }, nullptr},
        {"a line added after the list was read",
         [this](SalaryLists &) { addLine("S2", "E2", "0.01", nullptr, 0, nullptr); },
         "工资单 S1、S2 中员工 E2 员工E2 现有入卡 0 行 0.00 元、现金 2 行 800.01 元；本次支付清单"
         "中是入卡 0 行 0.00 元、现金 1 行 800.00 元"
         "，与工资单不符（读取工资单时与数据库的连接可能断开了，或工资单已被改动）。本次支付没有保"
         "存，请刷新支付清单（重新选择工资单）后再支付。"},
        {"100.00 of net pay moved from E2 to E1 on S1",
         [this](SalaryLists &) {
             db().execute(QStringLiteral("UPDATE 工资单明细 SET 实发金额 = CASE 员工编号 WHEN"
                                         " 'E1' THEN 1100 ELSE 700 END WHERE 工资单编号 = 'S1'"));
         },
         "工资单 S1、S2 中员工 E1 员工E1 现有入卡 2 行 800.00 元、现金 1 行 800.00 元；本次支付清单"
         "中是入卡 2 行 800.00 元、现金 1 行 700.00 元"
         "，与工资单不符（读取工资单时与数据库的连接可能断开了，或工资单已被改动）。本次支付没有保"
         "存，请刷新支付清单（重新选择工资单）后再支付。"},
        {"a line's amount changed after the list was read",
         [this](SalaryLists &) {
             db().execute(
                 QStringLiteral("UPDATE 工资单明细 SET 实发金额 = ? WHERE 员工编号 = 'E2'"),
                 {Money::fromText(QStringLiteral("799.99")).toVariant()});
         },
         nullptr},
    };
    SalaryPayments p(db());
    const QString before = snapshot();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        SalaryLists lists = p.buildLists(both);
        c.plant(lists);
        try {
            p.post(lists, both, QStringLiteral("李丽"), QStringLiteral("02"),
                   QStringLiteral("CW02"), today);
            ADD_FAILURE() << "paid a list that is not the whole sheets";
        } catch (const ListNotWholeSheets &e) {
            const QString text = QString::fromUtf8(e.what());
            if (c.expected) {
                EXPECT_EQ(text, QString::fromUtf8(c.expected));
            }
            EXPECT_TRUE(text.startsWith(QStringLiteral("工资单 S1")) &&
                        text.endsWith(QStringLiteral("请刷新支付清单（重新选择工资单）后再支付。")))
                << text.toStdString();
        }
        EXPECT_EQ(snapshot(), before);
        // The sheets' lines as the fixture made them, for the next case.
        db().execute(QStringLiteral("DELETE FROM 工资单明细"));
        addLines();
    }
    EXPECT_EQ(post(db(), both, today).number, "202403-00000001");
    EXPECT_EQ(snapshot(), "1;1;2;S11202403-00000001;S21202403-00000001;");
}

// A card set or swapped on the sheets after the lists were built is never paid
// to the card listed: the server's figures per employee and card differ, the
// payment is refused naming the employee, the sheets and both cards' figures,
// and nothing is stored; lists built again pay the new cards.
TEST_P(SalaryPaymentTest, ACardChangedSinceListingIsNeverPaidToTheOldCard)
{
    const QString tail = QStringLiteral(
        "，与工资单不符（读取工资单时与数据库的连接可能断开了，或工资单已被改动）。本次支付没有保"
        "存，请刷新支付清单（重新选择工资单）后再支付。");
    struct Case
    {
        const char *what;
        std::function<void()> lines; // E1's lines as listed (none: the fixture's)
        const char *change;
        QString refusal;
        std::vector<std::pair<QString, QString>> paidCards; // card, amount after refreshing
    };
    const Case cases[] = {
        {"a new card on a line of an approved sheet",
         {},
         "UPDATE 工资单明细 SET 卡号 = '222' WHERE 工资单编号 = 'S1' AND 员工编号 = 'E1'",
         QStringLiteral(
             "工资单 S1、S2 中员工 E1 员工E1 现有入卡 2 行 800.00 元（卡号 111 1 行 "
             "500.00 元，卡号 222 1 行 300.00 元）、现金 1 行 700.00 元；本次支付清单中是"
             "入卡 2 行 800.00 元（卡号 111 2 行 800.00 元）、现金 1 行 700.00 元") +
             tail,
         {{QStringLiteral("111"), QStringLiteral("500")},
          {QStringLiteral("222"), QStringLiteral("300")}}},
        {"two cards whose amounts swap",
         [this] {
             db().execute(QStringLiteral("DELETE FROM 工资单明细 WHERE 员工编号 = 'E1'"));
             addLine("S1", "E1", "1000", "200", 0, "111");
             addLine("S1", "E1", "500", "400", 0, "222");
         },
         "UPDATE 工资单明细 SET 入卡金额 = 600 - 入卡金额 WHERE 员工编号 = 'E1'",
         QStringLiteral(
             "工资单 S1 中员工 E1 员工E1 现有入卡 2 行 600.00 元（卡号 111 1 行 400.00 "
             "元，卡号 222 1 行 200.00 元）、现金 2 行 900.00 元；本次支付清单中是入卡 2 "
             "行 600.00 元（卡号 111 1 行 200.00 元，卡号 222 1 行 400.00 元）、现金 2 行 "
             "900.00 元") +
             tail,
         {{QStringLiteral("111"), QStringLiteral("400")},
          {QStringLiteral("222"), QStringLiteral("200")}}},
        {"a card part moved to the other card",
         [this] {
             db().execute(QStringLiteral("DELETE FROM 工资单明细 WHERE 员工编号 = 'E1'"));
             addLine("S1", "E1", "1000", "200", 0, "111");
             addLine("S2", "E1", "500", "400", 0, "222");
         },
         "UPDATE 工资单明细 SET 卡号 = '111' WHERE 员工编号 = 'E1'",
         QStringLiteral(
             "工资单 S1、S2 中员工 E1 员工E1 现有入卡 2 行 600.00 元（卡号 111 2 行 "
             "600.00 元）、现金 2 行 900.00 元；本次支付清单中是入卡 2 行 600.00 元（卡号 "
             "111 1 行 200.00 元，卡号 222 1 行 400.00 元）、现金 2 行 900.00 元") +
             tail,
         {{QStringLiteral("111"), QStringLiteral("600")}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        db().execute(QStringLiteral("DELETE FROM 工资支付入卡表"));
        db().execute(QStringLiteral("DELETE FROM 工资支付现金表"));
        db().execute(QStringLiteral("DELETE FROM 工资支付表"));
        db().execute(QStringLiteral("UPDATE 工资单 SET 财务处理 = 0, 支付表编号 = NULL"));
        db().execute(QStringLiteral("DELETE FROM 工资单明细"));
        addLines();
        if (c.lines) {
            c.lines();
        }
        SalaryPayments p(db());
        const SalaryLists listed = p.buildLists(both);
        db().execute(QString::fromUtf8(c.change));
        const QString before = snapshot();
        try {
            p.post(listed, both, QStringLiteral("李丽"), QStringLiteral("02"),
                   QStringLiteral("CW02"), today);
            ADD_FAILURE() << "paid to the cards as listed";
        } catch (const ListNotWholeSheets &e) {
            EXPECT_EQ(QString::fromUtf8(e.what()), c.refusal);
        }
        EXPECT_EQ(snapshot(), before);

        const PostedSalaryPayment posted = post(db(), both, today);
        std::vector<std::pair<QString, QString>> paid;
        RowCursor q = db().query(QStringLiteral("SELECT 卡号, 入卡金额 FROM 工资支付入卡表"
                                                " WHERE 员工编号 = 'E1' ORDER BY 卡号"));
        while (q.next()) {
            paid.emplace_back(variantToText(q.value(0)),
                              Money::fromVariant(q.value(1)).toPlainText());
        }
        EXPECT_EQ(paid, c.paidCards);
    }
}

// A card part below zero is refused naming each line that makes its card row;
// an amount that is the row's alone is said once.
TEST_P(SalaryPaymentTest, ACardPartBelowZeroIsNamedOnce)
{
    struct Case
    {
        const char *what;
        std::function<void()> lines;
        const char *refusal;
    };
    const Case cases[] = {
        {"one line", [this] { addLine("S1", "E1", "1000", "-100", 0, "111"); },
         "工资单 S1 中员工 E1 员工E1 的入卡金额 -100.00 小于零，不能支付，本次支付没有保存"},
        {"two lines on one card",
         [this] {
             addLine("S1", "E1", "1000", "-100", 0, "111");
             addLine("S2", "E1", "500", "-30", 0, "111");
         },
         "工资单 S1 中员工 E1 员工E1 的入卡金额 -100.00；工资单 S2 中员工 E1 员工E1 的入卡金额 "
         "-30.00，入卡合计 -130.00 小于零，不能支付，本次支付没有保存"},
        {"a line below zero and one above on one card",
         [this] {
             addLine("S1", "E1", "1000", "-100", 0, "111");
             addLine("S2", "E1", "500", "50", 0, "111");
         },
         "工资单 S1 中员工 E1 员工E1 的入卡金额 -100.00，入卡合计 -50.00 小于零，不能支付，"
         "本次支付没有保存"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        db().execute(QStringLiteral("DELETE FROM 工资单明细 WHERE 员工编号 = 'E1'"));
        c.lines();
        const SalaryLists lists = SalaryPayments(db()).buildLists(both);
        ASSERT_FALSE(lists.card.empty());
        EXPECT_EQ(lists.card[0].refusal + QStringLiteral("，本次支付没有保存"),
                  QString::fromUtf8(c.refusal));
        expectRefused(QString::fromUtf8(c.refusal));
    }
}

// Employees paid on the card alone, in cash alone, or both, one of them on two
// cards, come one after another in the lists: the payment pays each its own
// rows, card by card, and a list that lost one of an employee's cards is
// refused naming that employee and both cards.
TEST_P(SalaryPaymentTest, EmployeesByCardInCashOrBothArePaidEachTheirOwnRows)
{
    for (const char *e : {"E3", "E4", "E5"}) {
        db().execute(QStringLiteral("INSERT INTO 员工档案 (工号, 姓名) VALUES (?, ?)"),
                     {QString::fromLatin1(e), QStringLiteral("员工") + QLatin1String(e)});
    }
    addLine("S1", "E3", "600", nullptr, 1, "333");
    addLine("S2", "E3", "400", "100", 0, "334");
    addLine("S1", "E4", "200", nullptr, 1, "444");
    addLine("S2", "E5", "50", nullptr, 0, nullptr);
    SalaryPayments p(db());
    const SalaryLists lists = p.buildLists(both);

    SalaryLists short3 = lists;
    std::erase_if(short3.card, [](const CardRow &r) { return r.card == "334"; });
    const QString before = snapshot();
    try {
        p.post(short3, both, QStringLiteral("李丽"), QStringLiteral("02"), QStringLiteral("CW02"),
               today);
        ADD_FAILURE() << "paid a list without one of E3's cards";
    } catch (const ListNotWholeSheets &e) {
        EXPECT_TRUE(QString::fromUtf8(e.what()).startsWith(QStringLiteral(
            "工资单 S1、S2 中员工 E3 员工E3 现有入卡 2 行 700.00 元（卡号 333 1 行 600.00 元，"
            "卡号 334 1 行 100.00 元）、现金 1 行 300.00 元；本次支付清单中是入卡 1 行 600.00 元"
            "（卡号 333 1 行 600.00 元）、现金 1 行 300.00 元")))
            << e.what();
    }
    EXPECT_EQ(snapshot(), before);

    const PostedSalaryPayment posted = p.post(lists, both, QStringLiteral("李丽"),
                                              QStringLiteral("02"), QStringLiteral("CW02"), today);
    const auto stored = [this](const char *sql) {
        QStringList rows;
        RowCursor q = db().query(QString::fromUtf8(sql));
        while (q.next()) {
            rows << variantToText(q.value(0)) + QLatin1Char(' ') + variantToText(q.value(1)) +
                        QLatin1Char(' ') + Money::fromVariant(q.value(2)).toText();
        }
        return rows.join(QStringLiteral("; "));
    };
    EXPECT_EQ(stored("SELECT 员工编号, 卡号, 入卡金额 FROM 工资支付入卡表 ORDER BY ID"),
              "E1 111 800.00; E3 333 600.00; E3 334 100.00; E4 444 200.00");
    EXPECT_EQ(stored("SELECT 员工编号, 姓名, 金额 FROM 工资支付现金表 ORDER BY ID"),
              "E1 员工E1 700.00; E2 员工E2 800.00; E3 员工E3 300.00; E5 员工E5 50.00");
    EXPECT_EQ(posted.cardIds.size(), 4u);
    EXPECT_EQ(posted.cashIds.size(), 4u);
    EXPECT_EQ(
        Money::fromVariant(db().scalar(QStringLiteral("SELECT 总金额 FROM 工资支付表"))).toText(),
        "3550.00");
}

// A part of 0.00 is listed nowhere: a net pay of 0.00 put wholly on the card
// gives no card row, as a cash part of 0.00 gives no cash row, and the
// payment of its sheet holds it so.
TEST_P(SalaryPaymentTest, APartOfZeroIsListedNowhere)
{
    addLine("S2", "E2", "0", nullptr, 1, "222");
    addLine("S2", "E2", "0.004", nullptr, 1, "222");
    addLine("S2", "E2", "0.004", "0.004", 0, "333");
    SalaryPayments p(db());
    const SalaryLists lists = p.buildLists(both);
    ASSERT_EQ(lists.card.size(), 1u);
    EXPECT_EQ(lists.card[0].employee, "E1");
    ASSERT_EQ(lists.cash.size(), 2u);
    EXPECT_EQ(lists.cash[1].employee, "E2");
    EXPECT_EQ(lists.cash[1].amountText, "800.00");
    const PostedSalaryPayment posted = post(db(), both, today);
    EXPECT_EQ(posted.cardIds.size(), 1u);
    EXPECT_EQ(snapshot(), "1;1;2;S11202403-00000001;S21202403-00000001;");
}

// The lines the payment checked stay as checked until it is committed: on
// PostgreSQL a sibling program's change of one of them waits for the COMMIT
// (with a lock time-out set it fails while the payment is open) and goes
// through after it; on SQL Server the check's read holds its locks.
TEST_P(SalaryPaymentTest, TheLinesCheckedStayAsCheckedUntilThePaymentIsCommitted)
{
    QString number;
    test::expectLinesHeldUntilCommit(
        GetParam(), db(), scratch(), QStringLiteral("GROUP BY 员工编号, 卡号"),
        QStringLiteral("FROM 工资单明细 m WITH (HOLDLOCK) INNER JOIN"),
        QStringLiteral(
            "UPDATE 工资单明细 SET 卡号 = '222' WHERE 工资单编号 = 'S1' AND 员工编号 = 'E1'"),
        [&](Database &desk) { number = post(desk, both, today).number; });
    // Paid to the card the lines held while the payment was made.
    EXPECT_EQ(
        variantToText(db().scalar(
            QStringLiteral("SELECT 卡号 FROM 工资支付入卡表 WHERE 支付表编号 = ?"), {number})),
        "111");
}

// The list on screen ended short (the link broke, or a lock wait ran out
// while the rows came): the server's own count and sum of the sheets' lines,
// read in one statement inside the payment, finds the employee whose line the
// list lacks, and nothing is paid or marked.
TEST_P(SalaryPaymentTest, AListReadShortIsNeverPaid)
{
    SalaryPayments p(db());
    db().execute(
        QStringLiteral("DELETE FROM 工资单明细 WHERE 工资单编号 = 'S2' AND 员工编号 = 'E1'"));
    const SalaryLists shortList = p.buildLists(both);
    addLine("S2", "E1", "500", "0", 1, "111");
    const QString before = snapshot();
    try {
        p.post(shortList, both, QStringLiteral("李丽"), QStringLiteral("02"),
               QStringLiteral("CW02"), today);
        ADD_FAILURE() << "paid a list read short";
    } catch (const ListNotWholeSheets &e) {
        EXPECT_EQ(
            QString::fromUtf8(e.what()),
            QStringLiteral("工资单 S1、S2 中员工 E1 员工E1 现有入卡 2 行 800.00 元、现金 1 行 "
                           "700.00 元；本次支付清单中是入卡 1 行 300.00 元、现金 1 行 700.00 "
                           "元，与工资单不符（读取工资单时与数据库的连接可能断开了，或工资单已被改"
                           "动）。本次支付没有保存，请刷新支付清单（重新选择工资单）后再支付。"));
    }
    EXPECT_EQ(snapshot(), before);
}

// A trigger of a sibling program adds a line to the payment, or leaves one
// out: the lines read back are not the lines written, so their IDs cannot be
// given to the lines shown, and nothing is paid.
TEST_P(SalaryPaymentTest, LinesReadBackOtherThanWrittenPayNothing)
{
    const bool sqlite = GetParam() == test::Kind::SQLite;
    const struct
    {
        const char *table;
        const char *employee;
        const char *columns; // of the line added
        const char *values;
        bool added; // else left out
        QString refusal;
    } cases[] = {
        {"工资支付入卡表", "E1", "支付表编号, 员工编号, 姓名, 卡号, 入卡金额",
         "NEW.支付表编号, 'X', 'X', '999', 0", true,
         QStringLiteral("写入工资支付入卡表的 1 行读回时是 2 行，本次支付没有保存")},
        {"工资支付现金表", "E2", "支付表编号, 员工编号, 姓名, 金额", "NEW.支付表编号, 'X', 'X', 0",
         true, QStringLiteral("写入工资支付现金表的 2 行读回时是 3 行，本次支付没有保存")},
        {"工资支付现金表", "E2", "", "", false, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.table + std::string(c.added ? " added" : " left out"));
        const QString table = QString::fromUtf8(c.table);
        const QString when = QStringLiteral("NEW.员工编号 = '%1'").arg(QLatin1String(c.employee));
        const QString added =
            QStringLiteral("INSERT INTO %1 (%2) VALUES (%3);")
                .arg(table, QString::fromUtf8(c.columns), QString::fromUtf8(c.values));
        if (sqlite) {
            db().execute(
                QStringLiteral("CREATE TRIGGER sibling %1 INSERT ON %2 WHEN %3 BEGIN %4 END")
                    .arg(c.added ? QStringLiteral("AFTER") : QStringLiteral("BEFORE"), table, when,
                         c.added ? added : QStringLiteral("SELECT RAISE(IGNORE);")));
        } else {
            db().execute(QStringLiteral("CREATE OR REPLACE FUNCTION sibling() RETURNS trigger"
                                        " LANGUAGE plpgsql AS $$ BEGIN %1 RETURN NULL; END $$")
                             .arg(c.added ? added : QString()));
            db().execute(QStringLiteral("CREATE TRIGGER sibling %1 INSERT ON %2 FOR EACH ROW"
                                        " WHEN (%3) EXECUTE FUNCTION sibling()")
                             .arg(c.added ? QStringLiteral("AFTER") : QStringLiteral("BEFORE"),
                                  table, when));
        }
        const QString before = snapshot();
        try {
            post(db(), both, today);
            ADD_FAILURE() << "paid lines other than those read back";
        } catch (const DbError &e) {
            if (c.added) {
                EXPECT_EQ(e.text(), c.refusal);
            } else {
                EXPECT_TRUE(e.text().contains(QStringLiteral("没有保存")))
                    << e.text().toStdString();
            }
        }
        EXPECT_EQ(snapshot(), before);
        db().execute(sqlite ? QStringLiteral("DROP TRIGGER sibling")
                            : QStringLiteral("DROP TRIGGER sibling ON %1").arg(table));
    }
}

// COMMIT's answer lost on the way back: the desk looks for the payment on a
// new session and tells saved from not saved; only when it cannot look does
// the clerk read that it cannot be told.
TEST_P(SalaryPaymentTest, ALostCommitAnswerIsLookedFor)
{
    const QString before = snapshot();
    const QString paid = QStringLiteral("1;1;2;S11202403-00000001;S21202403-00000001;");
    test::postWithCommitAnswerLost(
        db(), [&](Database &desk) { EXPECT_EQ(post(desk, both, today).number, "202403-00000001"); },
        [&](bool saved) { EXPECT_EQ(snapshot(), saved ? paid : before); });
}

TEST_P(SalaryPaymentTest, FailureAtEveryStatementWritesNothing)
{
    const QString before = snapshot();
    int k = 1;
    for (;; ++k) {
        test::FailingDatabase failing(db(), k);
        try {
            post(failing, both, today);
        } catch (const DbError &) {
            ASSERT_EQ(snapshot(), before) << "failing at statement " << k;
            continue;
        }
        break;
    }
    EXPECT_GT(k, 6);
    EXPECT_EQ(snapshot(), "1;1;2;S11202403-00000001;S21202403-00000001;");
}

// The link breaks while the sheets' lines come, after each number of them:
// the payment fails saying the link broke, and nothing is paid or marked; a
// list read to its end is paid whole.
TEST_P(SalaryPaymentTest, AListTheLinkBrokeUnderIsNeverPaid)
{
    const QString before = snapshot();
    const int lines = 3;
    for (int cut = 0; cut < lines; ++cut) {
        SCOPED_TRACE(cut);
        test::FailingDatabase failing(db(), 0);
        failing.breakListsAfter(QStringLiteral("FROM 工资单明细 m"), cut);
        try {
            post(failing, both, today);
            ADD_FAILURE() << "a list of " << cut << " lines was paid";
        } catch (const DbError &e) {
            EXPECT_EQ(e.text(), test::kLostInPosting);
        }
        EXPECT_EQ(snapshot(), before);
    }
    test::FailingDatabase failing(db(), 0);
    failing.breakListsAfter(QStringLiteral("FROM 工资单明细 m"), lines);
    EXPECT_EQ(post(failing, both, today).number, "202403-00000001");
    EXPECT_EQ(snapshot(), "1;1;2;S11202403-00000001;S21202403-00000001;");
}

// On SQL Server, through its ODBC driver: the link breaks while the sheets'
// lines come. The payment fails saying so, and nothing reaches the server
// after the cut but the next read: nothing is paid or marked.
TEST(SalaryListOnSqlServer, ALineListTheLinkBrokeUnderIsNeverPaid)
{
    test::ListCutOnSqlServer server(QStringLiteral("FROM 工资单明细 m"));
    ASSERT_TRUE(server.db) << "the loopback listener did not start";
    SalaryPayments p(*server.db);
    const QStringList sheets{QStringLiteral("S1")};
    try {
        p.post(p.buildLists(sheets), sheets, QStringLiteral("李丽"), QStringLiteral("02"),
               QStringLiteral("CW02"), QDate(2024, 3, 20));
        ADD_FAILURE() << "a list cut short was paid";
    } catch (const DbError &e) {
        EXPECT_EQ(e.text(), test::kLostInPosting);
    }
    const QStringList seen = server.afterTheCut();
    EXPECT_FALSE(test::ListCutOnSqlServer::anyWrite(seen)) << seen.join(u'|').toStdString();
}

TEST_P(SalaryPaymentTest, DesksAtOnce)
{
    if (GetParam() != test::Kind::Postgres) {
        GTEST_SKIP() << "several connections at once on the server";
    }
    // Two desks pay one sheet: one wins, the other writes nothing and is told.
    const test::DeskOutcome one = test::desksAtOnce<SheetNotPayable>(
        scratch(), 2, [&](Database &conn, int) -> std::function<void()> {
            auto p = std::make_shared<SalaryPayments>(conn);
            const SalaryLists lists = p->buildLists({QStringLiteral("S1")});
            return [=, this] {
                p->post(lists, {QStringLiteral("S1")}, QStringLiteral("李丽"), QStringLiteral("02"),
                        QStringLiteral("CW02"), today);
            };
        });
    EXPECT_EQ(one.wins, 1);
    EXPECT_EQ(one.refused, 1);
    EXPECT_EQ(count(QStringLiteral("工资支付表")), 1);
    EXPECT_EQ(count(QStringLiteral("工资支付入卡表")), 1);

    // Eight desks, eight sheets: eight distinct numbers.
    for (int i = 0; i < 8; ++i) {
        addSheet(qPrintable(QStringLiteral("T%1").arg(i)), "202403", "15");
    }
    std::vector<QString> numbers(8);
    const test::DeskOutcome eight = test::desksAtOnce<SheetNotPayable>(
        scratch(), 8, [&](Database &conn, int i) -> std::function<void()> {
            return [&, i] {
                numbers[size_t(i)] = post(conn, {QStringLiteral("T%1").arg(i)}, today).number;
            };
        });
    EXPECT_EQ(eight.wins, 8);
    EXPECT_EQ(std::set<QString>(numbers.begin(), numbers.end()).size(), 8u);
    EXPECT_EQ(count(QStringLiteral("工资支付表")), 9);
}

FIN_DB_TEST_SUITE(SalaryPaymentTest);

} // namespace
} // namespace fin
