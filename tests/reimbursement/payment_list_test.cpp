/*
 * Checks the queries behind the payment lists against a fixture database. paidCashForms lists one
 * claimant's paid cash forms over a date range, paidOnlineForms lists an office's paid online-bank
 * forms, and departmentClaimants lists an office's claimants. Each form differs from the others in
 * one field, so each form the result leaves out shows one filter at work.
 */
#include "ReimbursementFixture.h"
#include "reimbursement/PaymentList.h"

namespace fin {
namespace {

const QDate kFrom(2024, 3, 1);
const QDate kTo(2024, 3, 31);

class PaymentListTest : public test::ReimbursementTest
{
protected:
    // Adds the form and stamps it paid on 2024-04-02 by 王建国, which is after the March range. The
    // forms still found show that the range is applied to the form's own date, not the paid date.
    qint64 paid(Form f)
    {
        const qint64 id = addForm(f);
        db().execute(
            QStringLiteral(
                "UPDATE 报销单表 SET 财务支付确认日期 = ?, 制单人 = '王建国' WHERE 报销单ID = ?"),
            {QDateTime(QDate(2024, 4, 2), QTime(0, 0)), id});
        return id;
    }
};

TEST_P(PaymentListTest, CashFormsOfOneClaimantWithTheirSumsAndFirstSummary)
{
    Form f{QStringLiteral("A")};
    f.date = kFrom;
    f.voucher = QStringLiteral("o1");
    const qint64 a = paid(f);
    addLine(a, QStringLiteral("10"), QStringLiteral("3"), QStringLiteral("第一行"));
    f.number = QStringLiteral("B");
    f.voucher = QStringLiteral("o2");
    f.date = kTo;
    const qint64 b = paid(f);
    addLine(b, QStringLiteral("20"), {}, QString());
    addLine(b, QStringLiteral("0.5"), {}, QStringLiteral("第二行"));
    f.number = QStringLiteral("C-nolines");
    f.voucher = QStringLiteral("o3");
    // This form is paid but has no lines, so it must still be listed, with an amount of zero.
    paid(f);
    f.number = QStringLiteral("D-after");
    f.voucher = QStringLiteral("o4");
    // One day past kTo, so the end of the range leaves it out.
    f.date = kTo.addDays(1);
    paid(f);
    f.number = QStringLiteral("E-voided");
    f.voucher = QStringLiteral("o5");
    f.date = kTo;
    // Paid, then voided inside the range; the void keeps it out of the list.
    db().execute(QStringLiteral("UPDATE 报销单表 SET 作废日期 = ? WHERE 报销单ID = ?"),
                 {QDateTime(kTo, QTime(0, 0)), paid(f)});
    f.number = QStringLiteral("F-other");
    f.voucher = QStringLiteral("o6");
    f.claimant = QStringLiteral("孙晓燕");
    paid(f);
    f.number = QStringLiteral("G-unpaid");
    f.voucher = QStringLiteral("o7");
    f.claimant = QStringLiteral("赵磊");
    // Right claimant and dates but never paid, so it is not listed.
    addForm(f);

    const auto forms =
        paidCashForms(db(), QStringLiteral("11"), QStringLiteral("赵磊"), kFrom, kTo);
    // Only A, B and C-nolines pass every filter.
    ASSERT_EQ(forms.size(), 3u);
    EXPECT_EQ(forms[0].voucherNo, "o1");
    EXPECT_EQ(forms[0].amount.text(), "10.00"); // without the tax
    EXPECT_EQ(forms[0].summary, "第一行");
    // B adds its two lines: 20 + 0.5 = 20.50.
    EXPECT_EQ(forms[1].amount.text(), "20.50");
    EXPECT_EQ(forms[1].summary, ""); // the first line's summary is empty
    EXPECT_EQ(forms[2].amount.text(), "0.00");
    EXPECT_EQ(forms[2].paidDate, QDate(2024, 4, 2));
    EXPECT_EQ(forms[2].maker, "王建国");
}

TEST_P(PaymentListTest, OnlineFormsListTheirContractNumbers)
{
    Form f{QStringLiteral("A"), QStringLiteral("银行-网上银行")};
    f.date = kFrom;
    f.voucher = QStringLiteral("o1");
    f.payee = QStringLiteral("上海清洁服务有限公司");
    const qint64 a = paid(f);
    const qint64 line = addLine(a, QStringLiteral("100"), QStringLiteral("6"));
    // Three attachments on one line name B, A and A again; one more below has no contract number.
    for (const char *contract : {"B", "A", "A"}) {
        db().execute(QStringLiteral("INSERT INTO 报销附件 (报销单明细ID, 合同编号) VALUES (?, ?)"),
                     {line, QString::fromUtf8(contract)});
    }
    db().execute(QStringLiteral("INSERT INTO 报销附件 (报销单明细ID) VALUES (?)"), {line});
    f.number = QStringLiteral("B");
    f.voucher = QStringLiteral("o2");
    paid(f);

    const auto forms = paidOnlineForms(db(), QStringLiteral("11"), kFrom, kTo);
    ASSERT_EQ(forms.size(), 2u);
    EXPECT_EQ(forms[0].amount.text(), "100.00"); // the line once, however many attachments
    // Each contract number appears once, A before B even though B was attached first. The
    // attachment with no number adds nothing.
    EXPECT_EQ(forms[0].contracts, "A,B");
    EXPECT_EQ(forms[0].payee, "上海清洁服务有限公司");
    // Form B has no lines, so its amount holds nothing and it names no contract.
    EXPECT_EQ(forms[1].amount.count(), 0);
    EXPECT_EQ(forms[1].contracts, "");

    const auto claimants = departmentClaimants(db(), QStringLiteral("11"));
    ASSERT_EQ(claimants.size(), 2u);
    EXPECT_EQ(claimants[0].text(), "1004 陈志强");
}

FIN_DB_TEST_SUITE(PaymentListTest);

} // namespace
} // namespace fin
