/*
 * Tests the reading side of bonus payouts against the demo data plus rows the fixture adds: the
 * funding-source text chosen from three budget columns, which payouts a date range takes, the
 * sheets a payout lists with their joined names, and the name and roster lines of sheets. SetUp
 * writes a third payout, JF-T, and two sheets before each parameterised test. The tests after it
 * only read, through BonusHistory.
 */
#include "payroll/BonusHistory.h"
#include "platform/rules/TextRules.h"
#include "support/TestDb.h"

namespace fin {
namespace {

// The cases fix the order of choice. A false or Null budget flag gives 非预算 whatever else is set.
// With the flag set, a department wins over the own-department flag. With no department, the own
// flag picks 员工所在部门预算, and false or Null picks 制单部门预算.
TEST(BonusFundingSource, FromTheBudgetColumns)
{
    const QVariant null;
    const QVariant yes(1), no(0), dept(QStringLiteral("11"));
    struct Case
    {
        QVariant budget, department, own;
        const char *text;
    } cases[] = {
        {no, dept, yes, "非预算"},
        {null, dept, yes, "非预算"}, // a Null flag counts as false
        {yes, dept, no, "指定部门预算"},
        {yes, dept, yes, "指定部门预算"},
        {yes, null, yes, "员工所在部门预算"},
        {yes, null, no, "制单部门预算"},
        {yes, null, null, "制单部门预算"},
    };
    // Each failure prints its three inputs, so the case that failed can be told apart.
    for (const Case &c : cases) {
        EXPECT_EQ(bonusFundingSource(c.budget, c.department, c.own), QString::fromUtf8(c.text))
            << c.budget.toString().toStdString() << "/" << c.department.toString().toStdString()
            << "/" << c.own.toString().toStdString();
    }
}

class BonusHistoryTest : public test::DbTest
{
protected:
    bool loadDemo() const override { return true; }

    void SetUp() override
    {
        DbTest::SetUp();
        // The inserts run only when the base SetUp did not skip the test.
        if (IsSkipped()) {
            return;
        }
        // A third payout in the afternoon of the second one's day, paying a sheet
        // of an unknown department, one without pay item or ledger account, and
        // again a sheet of the first payout.
        db().execute(
            QStringLiteral("INSERT INTO 奖金出纳记录 (发放编号, 发放日期, 经办人, 支付方式,"
                           " 流水号) VALUES ('JF-T', ?, '李丽', '现金', 9)"),
            {QDateTime(today.addDays(-29), QTime(16, 45))});
        // JJ-P01 is already paid by the first payout, so JF-T lists a sheet a second time.
        for (const char *sheet : {"JJ-X1", "JJ-X2", "JJ-P01"}) {
            db().execute(QStringLiteral("INSERT INTO 奖金出纳记录详细 (发放编号, 奖金单编号)"
                                        " VALUES ('JF-T', ?)"),
                         {QString::fromUtf8(sheet)});
        }
        // Department 99 has no match, and the sheets test expects this sheet to be left out of
        // JF-T's list.
        db().execute(
            QStringLiteral(
                "INSERT INTO 奖金单 (编号, 标题, 制单部门, 日期, 总金额, 总人数, 奖金项目, 预算,"
                " 同意, 退回) VALUES ('JJ-X1', '无部门', '99', ?, 10, 1, 'J01', 0, 1, 0)"),
            {today});
        // Pay item J99 and account 0000 find no names, so item and account read empty. NULL
        // department and own flag with budget 1 give 制单部门预算.
        db().execute(
            QStringLiteral(
                "INSERT INTO 奖金单 (编号, 标题, 制单部门, 日期, 总金额, 总人数, 奖金项目, "
                "预算科目,"
                " 预算, 预算部门, 所在部门预算, 同意, 退回)"
                " VALUES ('JJ-X2', '无项目', '13', ?, 20, 2, 'J99', '0000', 1, NULL, NULL, 1, 0)"),
            {today});
        // The first line lacks a post code and a department name, and the names test reads the
        // blanks these leave. 8888 has no staff record and a NULL name.
        db().execute(QStringLiteral(
            "INSERT INTO 奖金单详细 (奖金单编号, 员工编号, 姓名, 岗位编号, 岗位名称, 部门编号,"
            " 部门名称, 金额) VALUES ('JJ-X2', '2001', '何志明', NULL, '收费员', '13', NULL, 12.5),"
            " ('JJ-X2', '8888', NULL, 'SF13', '收费员', '13', '滨江苑管理处', 7.5)"));
    }

    // Keeps the returned order, so the comparisons below check order as well as membership.
    static QStringList numbers(const std::vector<BonusPayoutRow> &rows)
    {
        QStringList n;
        for (const BonusPayoutRow &r : rows) {
            n << r.number;
        }
        return n;
    }

    const QDate today = QDate::currentDate();
    // The demo payouts are expected to carry this year's numbers 1 and 2.
    const QString first = QStringLiteral("JF-%1-00000001").arg(today.year());
    const QString second = QStringLiteral("JF-%1-00000002").arg(today.year());
};

TEST_P(BonusHistoryTest, PayoutsOfTheRangeWithItsLastDayWhole)
{
    BonusHistory h(db());
    struct Case
    {
        int from, to;
        QStringList expected;
    } cases[] = {
        {-30, -30, {first}},
        {-29, -29, {second, QStringLiteral("JF-T")}}, // the afternoon payout too
        {-31, -28, {first, second, QStringLiteral("JF-T")}},
        {-28, -30, {}}, // first day after the last
        {-10, 0, {}},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(numbers(h.payouts(today.addDays(c.from), today.addDays(c.to))), c.expected)
            << c.from << ".." << c.to;
    }
    // The single payout of day -30 is then read field by field.
    const auto rows = h.payouts(today.addDays(-30), today.addDays(-30));
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].date, today.addDays(-30));
    EXPECT_EQ(rows[0].handler, "李丽");
    EXPECT_EQ(rows[0].method, "银行卡");

    // A box that reads as no date lists nothing.
    for (const char *box : {"", "2026-13-01", "昨天", "20260230"}) {
        // Either end unreadable, whether empty, month 13, a word or 30 February, makes the whole
        // query return nothing.
        EXPECT_TRUE(h.payouts(parseTypedDate(QString::fromUtf8(box)), today).empty()) << box;
        EXPECT_TRUE(h.payouts(today.addDays(-60), parseTypedDate(QString::fromUtf8(box))).empty())
            << box;
    }
}

TEST_P(BonusHistoryTest, SheetsOfAPayoutWithNamesJoined)
{
    BonusHistory h(db());
    const auto paid = h.sheets(first);
    ASSERT_EQ(paid.size(), 1u);
    const BonusPaidSheetRow &p = paid[0];
    EXPECT_EQ(p.number, "JJ-P01");
    EXPECT_EQ(p.title, "上月银行卡发放");
    EXPECT_EQ(p.department, "翠湖花园管理处");
    EXPECT_EQ(p.date, today.addDays(-45));
    EXPECT_EQ(p.total.text(), "700.00");
    EXPECT_EQ(p.headCount, "2");
    EXPECT_EQ(p.item, "季度奖");
    EXPECT_EQ(p.funding, "指定部门预算");
    EXPECT_EQ(p.taxation, "并入工资");
    EXPECT_EQ(p.approved, today.addDays(-40));
    EXPECT_EQ(p.account, "管理费用-办公费");

    // The sheet of an unknown department is left out; no pay item or account
    // leaves those empty.
    const auto t = h.sheets(QStringLiteral("JF-T"));
    // JJ-X1 is dropped, leaving the repeated JJ-P01 first and then JJ-X2.
    ASSERT_EQ(t.size(), 2u);
    EXPECT_EQ(t[0].number, "JJ-P01");
    EXPECT_EQ(t[1].number, "JJ-X2");
    EXPECT_EQ(t[1].item, "");
    EXPECT_EQ(t[1].account, "");
    EXPECT_EQ(t[1].funding, "制单部门预算");
    // JJ-X2 was stored with no approval date, so the date comes back invalid.
    EXPECT_FALSE(t[1].approved.isValid());
    EXPECT_TRUE(h.sheets(QStringLiteral("JF-NONE")).empty());
}

TEST_P(BonusHistoryTest, NamesAndRosterOnePerSheetLine)
{
    BonusHistory h(db());
    const auto names = h.names(QStringLiteral("JJ-X2"));
    ASSERT_EQ(names.size(), 2u);
    EXPECT_EQ(names[0].department, "13 "); // a Null part leaves the blank
    EXPECT_EQ(names[0].post, " 收费员");
    EXPECT_EQ(names[0].amount.text(), "12.50");
    EXPECT_EQ(names[0].category, ""); // not read for the names panel

    // 2001 is on both sheets: two rows; 8888 has no staff record.
    const auto roster = h.roster({QStringLiteral("JJ-P01"), QStringLiteral("JJ-X2")});
    // JJ-P01 gives 2001 and 2002, and JJ-X2 gives 2001 and 8888. The same employee appears once
    // per sheet line, not merged.
    ASSERT_EQ(roster.size(), 4u);
    QStringList employees;
    for (const BonusSheetLineRow &r : roster) {
        employees << r.employee;
    }
    EXPECT_EQ(employees, (QStringList{"2001", "2002", "2001", "8888"}));
    EXPECT_EQ(roster[0].category, "临时");
    EXPECT_EQ(roster[0].idCard, "990000199001010000");
    EXPECT_EQ(roster[0].department, "11 翠湖花园管理处");
    EXPECT_EQ(roster[0].amount.text(), "350.00");
    EXPECT_EQ(roster[3].name, "");
    EXPECT_EQ(roster[3].category, "");
    EXPECT_EQ(roster[3].idCard, "");
    // An empty sheet list yields no rows.
    EXPECT_TRUE(h.roster({}).empty());
}

FIN_DB_TEST_SUITE(BonusHistoryTest);

} // namespace
} // namespace fin
