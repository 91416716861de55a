/*
 * Drives the slip browser's queries against a test database on each back end the fixture offers.
 * The fixture's helpers insert slips and their voucher lines straight into the tables, and addForm
 * adds the forms. listSlips reads the slips back through a filter of method, day range, department
 * and number, and found turns the result into list texts. The other calls check a slip's lines,
 * the lookup from voucher to form, and the department choices for the filter.
 */
#include "ReimbursementFixture.h"
#include "reimbursement/SlipBrowser.h"

namespace fin {
namespace {

class SlipBrowserTest : public test::ReimbursementTest
{
protected:
    // Each slip gets serial 1 and amount 1; the undated test passes a default QDateTime here.
    void slip(const QString &number, const QString &method, const QDateTime &paid)
    {
        db().execute(
            QStringLiteral(
                "INSERT INTO 报销支付确认单 (报销支付单编号, 流水号, 支付日期, 支付方式, 金额)"
                " VALUES (?, 1, ?, ?, 1)"),
            {number, paid, method});
    }
    // Ties a voucher number to a slip; the voucher need not belong to any form.
    void line(const QString &slip, const QString &voucher)
    {
        db().execute(
            QStringLiteral(
                "INSERT INTO 报销支付确认清单 (报销支付单编号, 凭证编号, 金额) VALUES (?, ?, 1)"),
            {slip, voucher});
    }
    // Each listed slip as its text, "number [yyyy/MM/dd]", in the order listSlips returns them.
    QStringList found(const SlipFilter &f)
    {
        QStringList out;
        for (const SlipListItem &s : listSlips(db(), f)) {
            out << s.text();
        }
        return out;
    }
};

TEST_P(SlipBrowserTest, ListsSlipsWithAFormByMethodDaysDepartmentAndNumber)
{
    Form f{QStringLiteral("F1")};
    f.voucher = QStringLiteral("o1");
    addForm(f);
    f.number = QStringLiteral("F2");
    f.voucher = QStringLiteral("o2");
    f.dept = QStringLiteral("12");
    addForm(f);
    slip(QStringLiteral("现金-2013-00012"), QStringLiteral("现金"),
         QDateTime(QDate(2013, 5, 20), QTime(23, 59)));
    line(QStringLiteral("现金-2013-00012"), QStringLiteral("o1"));
    line(QStringLiteral("现金-2013-00012"), QStringLiteral("o2"));
    line(QStringLiteral("现金-2013-00012"), QStringLiteral("o9")); // no form: still shown once
    slip(QStringLiteral("支票-2013-00001"), QStringLiteral("支票"),
         QDateTime(QDate(2013, 5, 21), QTime(8, 0)));
    line(QStringLiteral("支票-2013-00001"), QStringLiteral("o2"));
    slip(QStringLiteral("支票-2013-00002"), QStringLiteral("支票"),
         QDateTime(QDate(2013, 5, 22), QTime(8, 0)));
    line(QStringLiteral("支票-2013-00002"), QStringLiteral("o9"));
    slip(QStringLiteral("支票-2013-00003"), QStringLiteral("支票"),
         QDateTime(QDate(2013, 5, 22), QTime(9, 0)));

    // With no filter, 00002 drops out because its only voucher, o9, has no form, and 00003 because
    // it has no lines. 00012 shows once despite its three lines, and 00001 (21 May) comes before
    // 00012 (20 May).
    EXPECT_EQ(found({}),
              (QStringList{"支票-2013-00001 [2013/05/21]", "现金-2013-00012 [2013/05/20]"}));
    EXPECT_EQ(found({QStringLiteral("现金"), {}, {}, {}}),
              QStringList{"现金-2013-00012 [2013/05/20]"});
    // A one-day range keeps 00012, paid at 23:59, so the range's end day counts whole.
    EXPECT_EQ(found({{}, std::make_pair(QDate(2013, 5, 20), QDate(2013, 5, 20)), {}, {}}).size(),
              1);
    // A range whose start follows its end finds nothing rather than being swapped.
    EXPECT_TRUE(
        found({{}, std::make_pair(QDate(2013, 5, 21), QDate(2013, 5, 20)), {}, {}}).isEmpty());
    // Department 11 belongs to o1: 00012 holds o1 and is listed, while 00001 holds only o2 of
    // department 12.
    EXPECT_EQ(found({{}, {}, QStringLiteral("11"), {}}),
              QStringList{"现金-2013-00012 [2013/05/20]"});
    EXPECT_EQ(found({{}, {}, {}, QStringLiteral("支票-2013-00001")}).size(), 1);
    // Quote and comment characters in the number must match no slip instead of widening the
    // search.
    EXPECT_TRUE(found({{}, {}, {}, QStringLiteral("' OR 1=1 --")}).isEmpty());

    // Lines come in the order they were inserted; o9 has no form, so its department is empty.
    const auto lines = slipViewLines(db(), QStringLiteral("现金-2013-00012"));
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].department, "翠湖花园管理处");
    EXPECT_EQ(lines[1].department, "金桥大厦管理处");
    EXPECT_EQ(lines[2].department, "");
    // Each line keeps its voucher number: the grid shows it and the voucher of
    // the line is found by it.
    EXPECT_EQ(lines[0].voucherNo, "o1");
    EXPECT_EQ(lines[1].voucherNo, "o2");
    EXPECT_EQ(lines[2].voucherNo, "o9");
    EXPECT_EQ(formOfVoucher(db(), QStringLiteral("o2")).has_value(), true);
    EXPECT_FALSE(formOfVoucher(db(), QStringLiteral("o9")).has_value());
}

// Latest first; a slip without a payment date after every dated one, on every
// back end.
TEST_P(SlipBrowserTest, AnUndatedSlipIsListedLast)
{
    Form f{QStringLiteral("F1")};
    f.voucher = QStringLiteral("o1");
    addForm(f);
    slip(QStringLiteral("支票-2013-00001"), QStringLiteral("支票"),
         QDateTime(QDate(2013, 5, 21), QTime(8, 0)));
    slip(QStringLiteral("支票-2013-00002"), QStringLiteral("支票"), QDateTime());
    slip(QStringLiteral("支票-2013-00003"), QStringLiteral("支票"),
         QDateTime(QDate(2013, 5, 22), QTime(8, 0)));
    for (const char *number : {"支票-2013-00001", "支票-2013-00002", "支票-2013-00003"}) {
        line(QString::fromUtf8(number), QStringLiteral("o1"));
    }
    // 00002 was given a default QDateTime and shows with empty brackets.
    EXPECT_EQ(found({}), (QStringList{"支票-2013-00003 [2013/05/22]",
                                      "支票-2013-00001 [2013/05/21]", "支票-2013-00002 []"}));
}

// The department filter offers every department by its code, "编号 名称", a
// department without a name by its code.
TEST_P(SlipBrowserTest, OffersEveryDepartmentByItsCode)
{
    // A code with no name, which sorts before every other code; its text is the code and a space.
    db().execute(QStringLiteral("INSERT INTO 职能部门new (职能部门编号) VALUES ('00')"));
    const auto departments = filterDepartments(db());
    ASSERT_EQ(static_cast<int>(departments.size()),
              db().scalar(QStringLiteral("SELECT COUNT(*) FROM 职能部门new")).toInt());
    EXPECT_EQ(departments.front().code, "00");
    EXPECT_EQ(departments.front().text(), "00 ");
    for (size_t i = 1; i < departments.size(); ++i) {
        EXPECT_LT(departments[i - 1].code, departments[i].code);
    }
    const auto office = std::find_if(departments.begin(), departments.end(),
                                     [](const FilterDepartment &d) { return d.code == "11"; });
    ASSERT_NE(office, departments.end());
    EXPECT_EQ(office->text(), "11 翠湖花园管理处");
}

// Instantiates the TEST_P cases above, which run only once their suite is instantiated.
FIN_DB_TEST_SUITE(SlipBrowserTest);

} // namespace
} // namespace fin
