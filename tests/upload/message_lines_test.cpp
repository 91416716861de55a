/*
 * Tests how reimbursement forms and transfer vouchers become upload message lines. A first table
 * test covers settlementAccount on its own. The MessageLines fixture seeds department 11 and three
 * accounts, and its helpers insert account mappings, forms and form lines. Its list() runs
 * listMessageLines for period 201901 and records in refused whether the listing was refused; most
 * checks then read the last prompter text. The tests cover main and tax lines, broken reads,
 * unmapped accounts, duplicate mappings, month-end dates, rounding to whole cents, and refusals of
 * unbalanced or unreadable transfer vouchers.
 */
#include "upload/MessageLineBuilder.h"
#include "upload/UploadBatch.h"
#include "upload/UploadSettings.h"

#include "UploadFixture.h"

#include "platform/base/Prompter.h"
#include "support/ConnectionLossChecks.h"
#include "support/ConnectionLossTexts.h"
#include "support/FailingDatabase.h"

namespace fin {
namespace {

using test::UploadFixture;

// The outside account wins whenever it is non-null, even when empty: the second case yields an
// empty result despite a cash method. With a null outside account, the cash method gives cash;
// both bank methods and an empty method give bank; a null method gives an empty string.
TEST(MessageSettlement, OutsideAccountThenPaymentMethodThenNothing)
{
    const QString cash = QStringLiteral("1001001 库存现金");
    const QString bank = QStringLiteral("1002001 银行存款");
    // A null QVariant of string type, kept apart from QStringLiteral(""), which is non-null. The
    // cases rely on settlementAccount treating the two differently.
    const QVariant none(QMetaType::fromType<QString>());
    struct Case
    {
        QVariant outside;
        QVariant method;
        QString expected;
    };
    const Case cases[] = {
        {QStringLiteral("1002009 专户"), QStringLiteral("现金"), QStringLiteral("1002009 专户")},
        {QStringLiteral(""), QStringLiteral("现金"), QString()},
        {none, QStringLiteral("现金"), cash},
        {none, QStringLiteral("银行-网上银行"), bank},
        {none, QStringLiteral("银行--支票"), bank},
        {none, QStringLiteral(""), bank},
        {none, none, QString()},
    };
    for (const Case &c : cases) {
        // Both inputs are streamed into the failure message so a failing row of the table can be
        // identified.
        EXPECT_EQ(settlementAccount(c.outside, c.method, cash, bank), c.expected)
            << c.outside.toString().toStdString() << "/" << c.method.toString().toStdString();
    }
}

// Fixture for the parameterised message-line tests; each test builds its own forms, vouchers and
// mappings on top of what SetUp seeds.
class MessageLines : public UploadFixture
{
protected:
    // Seeds department 11 and accounts 6602, 2221 and 6001. The account names seeded here are the
    // ones expected in the AccountName column, for example "管理费用" for 6602.
    void SetUp() override
    {
        UploadFixture::SetUp();
        // Stops seeding once the base SetUp has skipped the test.
        if (IsSkipped()) {
            return;
        }
        mapDepartment(QStringLiteral("11"), QStringLiteral("D11"), QStringLiteral("处11"),
                      QStringLiteral("C01"));
        for (const auto &[code, name] :
             {std::pair{"6602", "管理费用"}, {"2221", "应交税费"}, {"6001", "主营业务收入"}}) {
            db().execute(QStringLiteral("INSERT INTO 财务科目 (科目代号, 科目名称) VALUES (?, ?)"),
                         {QString::fromLatin1(code), QString::fromUtf8(name)});
        }
    }
    // Every mapping row gets itemid 'IT', dealerid 'DL' and an outside name of "名" plus the
    // outside code. PaymentMainAndTaxLines expects "DL", "IT" and "名660201" in the sent cells.
    void mapAccount(const QString &account, const QString &dept, const QString &outside)
    {
        db().execute(QStringLiteral("INSERT INTO 财务科目第三方软件对照表 (科目代号, MIS部门代号,"
                                    " 第三方科目代号, 第三方科目名称, itemid, dealerid)"
                                    " VALUES (?, ?, ?, ?, 'IT', 'DL')"),
                     {account, dept, outside, QStringLiteral("名") + outside});
    }
    // Inserts an approved form for department 11 and returns its generated 报销单ID. The paid date
    // becomes the voucher date of the form's main lines and the submitted date that of its tax
    // lines (2019-04-02 and 2019-03-28 in PaymentMainAndTaxLines).
    qint64 form(const QString &number, const QDate &submitted, const QDate &paid,
                const QVariant &method = QStringLiteral("现金"))
    {
        return db().insert(QStringLiteral("INSERT INTO 报销单表 (报销单编号, 部门代号, 付款方式,"
                                          " 报批日期, 财务支付确认日期, 审批通过)"
                                          " VALUES (?, '11', ?, ?, ?, 1)"),
                           {number, method, submitted, paid}, QStringLiteral("报销单ID"));
    }
    // Amounts go through Money::fromText, so fractions of a cent are stored as given. A null tax
    // pointer stores a null tax, and taxAccount defaults to null.
    qint64 formLine(qint64 formId, const QString &account, const char *amount, const char *tax,
                    const QVariant &taxAccount = QVariant())
    {
        return db().insert(
            QStringLiteral("INSERT INTO 报销单明细 (报销单ID, 科目代号, 摘要, 金额,"
                           " 税额, 应税科目) VALUES (?, ?, '办公', ?, ?, ?)"),
            {formId, account, Money::fromText(QString::fromLatin1(amount)).toVariant(),
             tax ? Money::fromText(QString::fromLatin1(tax)).toVariant() : QVariant(), taxAccount},
            QStringLiteral("ID"));
    }
    // Reads through reader when a test has set it, else through db(). Department 11 is named 翠湖,
    // which shows up as the cell "11 翠湖". refused is true exactly when listMessageLines returns
    // false.
    UploadLines list(bool listUnmapped = false)
    {
        UploadLines lines(UploadLayout::Message);
        refused = !listMessageLines(reader ? *reader : db(), prompter, QStringLiteral("201901"),
                                    QStringLiteral("201901"), listUnmapped,
                                    {{QStringLiteral("11"), QStringLiteral("翠湖")}}, lines);
        return lines;
    }

    // Records the texts shown during listing; lastText() gives the most recent refusal message.
    ScriptedPrompter prompter;
    bool refused = false;
    Database *reader = nullptr; // db() unless set
};

// One form with two lines: the first carries a tax of 12.3 on account 2221 and two attachments;
// the second has a zero tax and no tax account.
TEST_P(MessageLines, PaymentMainAndTaxLines)
{
    mapAccount(QStringLiteral("6602"), QStringLiteral("11"), QStringLiteral("660201"));
    mapAccount(QStringLiteral("2221"), QStringLiteral("11"), QStringLiteral("222101"));
    const qint64 f = form(QStringLiteral("BX-1"), QDate(2019, 3, 28), QDate(2019, 4, 2));
    const qint64 l = formLine(f, QStringLiteral("6602"), "1234.5", "12.3", QStringLiteral("2221"));
    formLine(f, QStringLiteral("6602"), "10", "0");
    db().execute(QStringLiteral("INSERT INTO 报销附件 (报销单明细ID) VALUES (?)"), {l});
    db().execute(QStringLiteral("INSERT INTO 报销附件 (报销单明细ID) VALUES (?)"), {l});

    const UploadLines lines = list();
    // Three lines: the taxed line gives a main and a tax line, while the zero-tax line gives only
    // a main line.
    ASSERT_EQ(lines.size(), 3);
    const QStringList &main = lines.lines()[0].cells;
    ASSERT_EQ(main.size(), MessageColumnCount);
    // The amount 1234.5 goes out as "1234.50" with a credit of "0.00", and the department appears
    // as its code plus the name passed to list().
    EXPECT_EQ(main.mid(0, 10), QStringList({"1", "付款凭证", "BX-1", "2019-04-02", "办公", "6602",
                                            "管理费用", "1234.50", "0.00", "11 翠湖"}));
    // Settlement is cash for the "现金" method, in both settlement cells. "2" is the count of the
    // two attachment rows inserted for l, and the last cell is the form id.
    EXPECT_EQ(main.mid(10), QStringList({"DL", "IT", "1001001 库存现金", "1001001 库存现金", "现金",
                                         "D11", "2", "660201", "名660201", QString::number(f)}));
    const QStringList &tax = lines.lines()[1].cells;
    EXPECT_EQ(tax[MessageCol::VoucherDate], "2019-03-28");
    EXPECT_EQ(tax[MessageCol::Account], "2221");
    EXPECT_EQ(tax[MessageCol::AccountName], "应交税费");
    EXPECT_EQ(tax[MessageCol::Debit], "12.30");
    EXPECT_EQ(tax[MessageCol::OutsideAccount], "222101");
    EXPECT_FALSE(lines.anyUnmapped());
    // The third line, the main line of the zero-tax form line, is keyed to the reimbursement form
    // f.
    EXPECT_EQ(lines.sources()[2], (UploadSourceKey{UploadSource::ReimbursementForm, f}));
}

// The link breaks while the rows of any of the list's reads come, after each
// number of them: the list fails saying the link broke, or is the whole list;
// never a list short of lines.
TEST_P(MessageLines, AReadTheLinkBrokeUnderFailsTheList)
{
    // Three forms with three lines each make the nine lines of the whole list.
    mapAccount(QStringLiteral("6602"), QStringLiteral("11"), QStringLiteral("660201"));
    mapAccount(QStringLiteral("2221"), QStringLiteral("11"), QStringLiteral("222101"));
    for (const char *number : {"BX-1", "BX-2", "BX-3"}) {
        const qint64 f = form(QString::fromLatin1(number), QDate(2019, 3, 28), QDate(2019, 4, 2));
        formLine(f, QStringLiteral("6602"), "1234.5", "12.3", QStringLiteral("2221"));
        formLine(f, QStringLiteral("6602"), "10", "0");
    }
    const QList<QStringList> whole = test::lineCells(list());
    ASSERT_EQ(whole.size(), 9);
    // The callback swaps in the database the helper hands it. Each listing read through that
    // database must finish unrefused with exactly the lines of the uninterrupted run.
    test::expectEveryReadCutShortFails(
        db(),
        [&](Database &d) {
            reader = &d;
            const UploadLines lines = list();
            // Cleared before the assertions so a later list() never reads through the helper's
            // database.
            reader = nullptr;
            EXPECT_FALSE(refused);
            EXPECT_EQ(test::lineCells(lines), whole);
        },
        3);
    // Cleared again after the helper returns, for the same reason.
    reader = nullptr;
}

// 6602 is mapped under department 11, 2221 is not mapped at all, and 6001 has no mapping either.
TEST_P(MessageLines, UnmappedAccountsAreRedOrLeftOut)
{
    mapAccount(QStringLiteral("6602"), QStringLiteral("11"), QStringLiteral("660201"));
    // The tax account has no mapping under any department: a red tax line,
    // listed even when unmapped lines are left out.
    const qint64 f = form(QStringLiteral("BX-1"), QDate(2019, 3, 28), QDate(2019, 4, 2));
    formLine(f, QStringLiteral("6602"), "100", "6", QStringLiteral("2221"));
    formLine(f, QStringLiteral("6001"), "50", nullptr); // no mapping at all

    // Unmapped lines left out: the 6001 line disappears, but the 2221 tax line stays, marked
    // unmapped and with an empty outside account.
    UploadLines lines = list(false);
    ASSERT_EQ(lines.size(), 2);
    EXPECT_FALSE(lines.lines()[0].unmapped);
    EXPECT_TRUE(lines.lines()[1].unmapped);
    EXPECT_EQ(lines.lines()[1].cells[MessageCol::OutsideAccount], "");
    EXPECT_TRUE(lines.anyUnmapped());

    // Listing unmapped lines adds the 6001 line, which comes first and is marked unmapped.
    lines = list(true);
    ASSERT_EQ(lines.size(), 3);
    EXPECT_EQ(column(lines, MessageCol::Account), QStringList({"6001", "6602", "2221"}));
    EXPECT_TRUE(lines.lines()[0].unmapped);
}

// A tax line takes the department's own mapping of its account, else the
// mapping another department holds (the lowest department code of several);
// a mapping row without an outside code counts as none.
TEST_P(MessageLines, TaxLineTakesAnotherDepartmentsMappingWhenItsOwnIsMissing)
{
    // Each case gives the mapping rows for 2221 and the outside code the tax line must carry; an
    // empty expected code means the line is unmapped.
    const struct
    {
        const char *name;
        std::vector<std::pair<const char *, const char *>> mappings; // department, outside code
        const char *expected;
    } cases[] = {
        {"own department", {{"12", "2221-12"}, {"11", "2221-11"}}, "2221-11"},
        {"another department only", {{"12", "2221-12"}}, "2221-12"},
        {"several others", {{"13", "2221-13"}, {"12", "2221-12"}}, "2221-12"},
        {"own without a code", {{"11", ""}, {"13", "2221-13"}}, "2221-13"},
        {"none", {}, ""},
    };
    mapAccount(QStringLiteral("6602"), QStringLiteral("11"), QStringLiteral("660201"));
    const qint64 f = form(QStringLiteral("BX-1"), QDate(2019, 3, 28), QDate(2019, 4, 2));
    formLine(f, QStringLiteral("6602"), "100", "6", QStringLiteral("2221"));
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the 2221 mappings before each case so rows from earlier cases cannot decide the
        // result.
        db().execute(
            QStringLiteral("DELETE FROM 财务科目第三方软件对照表 WHERE 科目代号 = '2221'"));
        for (const auto &[department, code] : c.mappings) {
            mapAccount(QStringLiteral("2221"), QString::fromLatin1(department),
                       QString::fromLatin1(code));
        }
        const UploadLines lines = list(false);
        ASSERT_EQ(lines.size(), 2);
        const UploadLine &tax = lines.lines()[1];
        EXPECT_EQ(tax.cells[MessageCol::Account], "2221");
        EXPECT_EQ(tax.cells[MessageCol::OutsideAccount], QString::fromLatin1(c.expected));
        // The outside name follows mapAccount's "名" prefix, and stays empty when no mapping
        // applies.
        const QString name =
            *c.expected ? QStringLiteral("名") + QString::fromLatin1(c.expected) : QString();
        EXPECT_EQ(tax.cells[MessageCol::OutsideAccountName], name);
        EXPECT_EQ(tax.unmapped, !*c.expected);
        EXPECT_EQ(lines.anyUnmapped(), !*c.expected);
    }
}

// Two mappings of 6602 under the same department 11 make the mapping ambiguous.
TEST_P(MessageLines, AccountMappedTwiceForTheDepartmentRefusesTheList)
{
    mapAccount(QStringLiteral("6602"), QStringLiteral("11"), QStringLiteral("660201"));
    mapAccount(QStringLiteral("6602"), QStringLiteral("11"), QStringLiteral("660209"));
    formLine(form(QStringLiteral("BX-1"), QDate(2019, 3, 28), QDate(2019, 4, 2)),
             QStringLiteral("6602"), "100", nullptr);
    // The whole listing is refused with nothing listed, and the message names account 6602.
    EXPECT_TRUE(list().isEmpty());
    EXPECT_TRUE(refused);
    EXPECT_TRUE(prompter.lastText().contains(QStringLiteral("科目代号为“6602”")));
}

// Each transfer voucher goes out dated on the last day of its month; the 2020 case checks February
// 29 in a leap year.
TEST_P(MessageLines, TransferLinesCarryTheMonthEnd)
{
    mapAccount(QStringLiteral("6001"), QStringLiteral("11"), QStringLiteral("6001X"));
    const std::pair<QDate, const char *> cases[] = {
        {QDate(2019, 2, 10), "2019-02-28"},
        {QDate(2020, 2, 5), "2020-02-29"},
        {QDate(2019, 1, 31), "2019-01-31"},
        {QDate(2019, 12, 1), "2019-12-31"},
    };
    // n alternates the approval column between null and 0. All four vouchers, with two lines each,
    // still show up as eight lines.
    int n = 0;
    for (const auto &[dated, end] : cases) {
        const qint64 v = db().insert(
            QStringLiteral("INSERT INTO 收入凭证 (凭证编号, 收款部门编号, 凭证日期, 转帐, 审批同意)"
                           " VALUES (?, '11', ?, 1, ?)"),
            {QStringLiteral("Z%1").arg(n), dated, n % 2 ? QVariant(0) : QVariant()},
            QStringLiteral("ID"));
        // The fourth argument of line() fills the credit amount and the fifth the debit amount, as
        // the Debit "1.50" and Credit "3.00" of the first line show.
        line(v, QStringLiteral("转入"), QStringLiteral("6001"), "3", "1.5");
        line(v, QStringLiteral("转出"), QStringLiteral("6001"), nullptr, "1.5");
        ++n;
    }
    const UploadLines lines = list();
    EXPECT_EQ(column(lines, MessageCol::VoucherDate),
              QStringList({"2019-02-28", "2019-02-28", "2020-02-29", "2020-02-29", "2019-01-31",
                           "2019-01-31", "2019-12-31", "2019-12-31"}));
    EXPECT_EQ(column(lines, MessageCol::VoucherType).first(), "转帐凭证");
    EXPECT_EQ(column(lines, MessageCol::Debit).first(), "1.50");
    EXPECT_EQ(column(lines, MessageCol::Credit).first(), "3.00");
    // Transfer lines carry no settlement account and no attachments.
    EXPECT_EQ(column(lines, MessageCol::Settlement).first(), "");
    EXPECT_EQ(column(lines, MessageCol::Attachments).first(), "0");
}

// Stored amounts with parts of a cent: every message line sends its amount
// in whole cents, and the closing check carries the sums of those cents.
TEST_P(MessageLines, LinesSendWholeCentsAndTheCheckAddsThem)
{
    mapAccount(QStringLiteral("6602"), QStringLiteral("11"), QStringLiteral("660201"));
    mapAccount(QStringLiteral("2221"), QStringLiteral("11"), QStringLiteral("222101"));
    mapAccount(QStringLiteral("6001"), QStringLiteral("11"), QStringLiteral("6001X"));
    const qint64 f = form(QStringLiteral("BX-1"), QDate(2019, 3, 28), QDate(2019, 4, 2));
    // Each form line pairs an amount with a tax, so the listed Debit column alternates main and
    // tax: 0.004 goes to 0.00 and 0.005 to 0.01; 100.005 goes to 100.01 and 33.3333 to 33.33;
    // 8480.0049 goes to 8480.00 and 10.004 to 10.00.
    for (const auto &[amount, tax] : {std::pair{"0.004", "0.005"},
                                      {"100.005", "33.3333"},
                                      {"33.3333", "33.3333"},
                                      {"8480.0049", "10.004"}}) {
        formLine(f, QStringLiteral("6602"), amount, tax, QStringLiteral("2221"));
    }
    const qint64 v = db().insert(
        QStringLiteral("INSERT INTO 收入凭证 (凭证编号, 收款部门编号, 凭证日期, 转帐, 审批同意)"
                       " VALUES ('Z1', '11', ?, 1, 1)"),
        {QDate(2019, 2, 10)}, QStringLiteral("ID"));
    // Balanced as stored (30.012 each side) and in cents (30.00 each side).
    for (int i = 0; i < 3; ++i) {
        line(v, QStringLiteral("转入"), QStringLiteral("6001"), "10.004", "0.004");
    }
    line(v, QStringLiteral("转出"), QStringLiteral("6001"), nullptr, "30");

    // Sum of the sent debits: 0.01 + 100.01 + 3 × 33.33 + 8480.00 + 10.00 + 30.00 = 8720.01. The
    // credits are three lines of 10.00 each, 30.00 in all.
    const UploadLines lines = list();
    EXPECT_EQ(column(lines, MessageCol::Debit),
              QStringList({"0.00", "0.01", "100.01", "33.33", "33.33", "33.33", "8480.00", "10.00",
                           "0.00", "0.00", "0.00", "30.00"}));
    EXPECT_EQ(column(lines, MessageCol::Credit),
              QStringList({"0.00", "0.00", "0.00", "0.00", "0.00", "0.00", "0.00", "0.00", "10.00",
                           "10.00", "10.00", "0.00"}));
    // The cells are converted into batch lines, which is what the batch check below is computed
    // from.
    QList<upload::UploadLine> sent;
    for (const UploadLine &l : lines.lines()) {
        sent << upload::UploadLine::fromCells(l.cells);
    }
    upload::UploadBatch batch;
    // An empty string from build means the batch was accepted.
    ASSERT_EQ(batch.build(sent), QString());
    EXPECT_EQ(batch.check(), upload::checkMessage(Money::fromText(QStringLiteral("8720.01")),
                                                  Money::fromText(QStringLiteral("30"))));
}

// A transfer voucher is sent only when the lines, as sent in whole cents,
// balance; one that balances only as stored (or not at all) refuses the
// listing, naming the voucher and both sums. The closing check carries the
// sums of the lines sent.
TEST_P(MessageLines, TransferVoucherUnbalancedInCentsRefusesTheListing)
{
    mapAccount(QStringLiteral("6001"), QStringLiteral("11"), QStringLiteral("6001X"));
    struct Case
    {
        QStringList debits;
        QStringList credits;
        const char *refusedSums; // "debit/credit" in cents; nullptr: sent
    };
    // Each line is rounded to whole cents before summing. Two credits of 100.005 are 100.01 each,
    // 200.02 against 200.01. A debit of -0.005 becomes -0.01, so 0.01 - 0.01 = 0.00 against a
    // credit of 0.01. Among the sent cases, 10.125 and 0.333 give 10.13 + 0.33 = 10.46, matching
    // 10.458 rounded.
    const Case cases[] = {
        {{"200.01"}, {"100.005", "100.005"}, "200.01/200.02"},
        {{"0.01"}, {"0.005", "0.005"}, "0.01/0.02"},
        {{"66.6666"}, {"33.3333", "33.3333"}, "66.67/66.66"},
        {{"100"}, {"33.3333", "33.3333", "33.3334"}, "100.00/99.99"},
        {{"30.012"}, {"10.004", "10.004", "10.004"}, "30.01/30.00"},
        {{"-0.005", "0.01"}, {"0.005"}, "0.00/0.01"},
        {{"1.5"}, {"3"}, "1.50/3.00"},
        {{"100.005"}, {"100", "0.005"}, nullptr},
        {{"8480.0049"}, {"8480.0049"}, nullptr},
        {{"0.004"}, {"0.004"}, nullptr},
        {{"10.125", "0.333"}, {"10.458"}, nullptr},
        {{"0.005", "-0.005"}, {}, nullptr},
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(n);
        // Both voucher tables are emptied before each case so only the current voucher is listed.
        db().execute(QStringLiteral("DELETE FROM 收入凭证明细"));
        db().execute(QStringLiteral("DELETE FROM 收入凭证"));
        const QString number = QStringLiteral("ZZ-%1").arg(++n);
        const qint64 v = db().insert(
            QStringLiteral("INSERT INTO 收入凭证 (凭证编号, 收款部门编号, 凭证日期, 转帐, 审批同意)"
                           " VALUES (?, '11', ?, 1, 1)"),
            {number, QDate(2019, 2, 10)}, QStringLiteral("ID"));
        // Debits are written as "转出" lines through line()'s fifth argument, credits as "转入" lines
        // through its fourth.
        for (const QString &debit : c.debits) {
            line(v, QStringLiteral("转出"), QStringLiteral("6001"), nullptr,
                 debit.toLatin1().constData());
        }
        for (const QString &credit : c.credits) {
            line(v, QStringLiteral("转入"), QStringLiteral("6001"), credit.toLatin1().constData());
        }
        const UploadLines lines = list();
        if (c.refusedSums) {
            const QStringList sums = QString::fromLatin1(c.refusedSums).split(QLatin1Char('/'));
            EXPECT_TRUE(refused);
            EXPECT_TRUE(lines.isEmpty());
            // The refusal names the voucher number and both sums in cents, followed by the fixed
            // instruction text.
            EXPECT_EQ(prompter.lastText(),
                      QStringLiteral("转帐凭证 %1 按分计借贷不平：借方合计 %2，贷方合计 %3。"
                                     "凭证列表没有生成，请先核对凭证的金额！这些凭证已审核同意，"
                                     "要退回制单人改正，请在“收入凭证审核”中勾选“用于查询”，"
                                     "按交审日期查出凭证，选中后点“不同意”。")
                          .arg(number, sums[0], sums[1]));
            continue;
        }
        EXPECT_FALSE(refused);
        const QStringList debits = column(lines, MessageCol::Debit);
        const QStringList credits = column(lines, MessageCol::Credit);
        Money debit;
        Money credit;
        // The sent column cells are added back up to show that a voucher that was sent balances in
        // cents.
        for (int i = 0; i < debits.size(); ++i) {
            debit += Money::fromText(debits[i]);
            credit += Money::fromText(credits[i]);
        }
        EXPECT_EQ(debit, credit);
        QList<upload::UploadLine> sent;
        for (const UploadLine &l : lines.lines()) {
            sent << upload::UploadLine::fromCells(l.cells);
        }
        upload::UploadBatch batch;
        ASSERT_EQ(batch.build(sent), QString());
        EXPECT_EQ(batch.check(), upload::checkMessage(debit, credit));
    }
}

// Every voucher that does not balance in cents, or balances in cents only
// (a debit of 100.004 against a credit of 100), is named; one that balances
// is not, and nothing is listed.
TEST_P(MessageLines, EveryUnbalancedTransferVoucherIsNamed)
{
    mapAccount(QStringLiteral("6001"), QStringLiteral("11"), QStringLiteral("6001X"));
    // In cents: ZZ-1 gives 0.01 against 0.01 and ZZ-3 gives 5 against 5, so both balance. ZZ-2
    // gives 0.01 against 0.02 and ZZ-4 gives 0.01 against 0.00. ZZ-5 balances in cents, 100.00
    // each, but not as stored, 100.004 against 100.
    for (const auto &[number, debit, credit] : {std::tuple{"ZZ-1", "0.005", "0.005"},
                                                {"ZZ-2", "0.01", "0.015"},
                                                {"ZZ-3", "5", "5"},
                                                {"ZZ-4", "0.006", "0.004"},
                                                {"ZZ-5", "100.004", "100"}}) {
        const qint64 v = db().insert(
            QStringLiteral("INSERT INTO 收入凭证 (凭证编号, 收款部门编号, 凭证日期, 转帐, 审批同意)"
                           " VALUES (?, '11', ?, 1, 1)"),
            {QString::fromLatin1(number), QDate(2019, 2, 10)}, QStringLiteral("ID"));
        line(v, QStringLiteral("转出"), QStringLiteral("6001"), nullptr, debit);
        line(v, QStringLiteral("转入"), QStringLiteral("6001"), credit);
    }
    EXPECT_TRUE(list().isEmpty());
    EXPECT_TRUE(refused);
    // The named vouchers are joined with "；". ZZ-5's entry says only "借贷不平" and gives the stored
    // debit 100.004 rather than a sum in cents.
    EXPECT_EQ(prompter.lastText(),
              QStringLiteral("转帐凭证 ZZ-2 按分计借贷不平：借方合计 0.01，贷方合计 0.02；"
                             "转帐凭证 ZZ-4 按分计借贷不平：借方合计 0.01，贷方合计 0.00；"
                             "转帐凭证 ZZ-5 借贷不平：借方合计 100.004，贷方合计 100.00。"
                             "凭证列表没有生成，请先核对凭证的金额！这些凭证已审核同意，"
                             "要退回制单人改正，请在“收入凭证审核”中勾选“用于查询”，"
                             "按交审日期查出凭证，选中后点“不同意”。"));
}

// A transfer line whose amount cannot be read is never sent as zero: it refuses
// the listing naming its voucher and the value. A voucher that balances but
// has a line left out (its account has no mapping, unmapped lines not listed)
// is refused saying how many lines were not listed.
TEST_P(MessageLines, TransferVoucherUnreadableOrPartlyListedIsNamed)
{
    mapAccount(QStringLiteral("6001"), QStringLiteral("11"), QStringLiteral("6001X"));
    // The value written as ZZ-1's credit depends on the backend: text "abc" on SQLite, a very
    // large decimal elsewhere.
    const bool sqlite = GetParam() == test::Kind::SQLite;
    const QString bad = sqlite ? QStringLiteral("abc") : QStringLiteral("999999999999999.9999");
    const auto voucher = [&](const char *number) {
        return db().insert(
            QStringLiteral("INSERT INTO 收入凭证 (凭证编号, 收款部门编号, 凭证日期, 转帐, 审批同意)"
                           " VALUES (?, '11', ?, 1, 1)"),
            {QString::fromLatin1(number), QDate(2019, 2, 10)}, QStringLiteral("ID"));
    };
    const qint64 unreadable = voucher("ZZ-1");
    line(unreadable, QStringLiteral("转出"), QStringLiteral("6001"), nullptr, "5");
    line(unreadable, QStringLiteral("转入"), QStringLiteral("6001"), "5");
    // Only the credit line of ZZ-1 is overwritten; its debit line keeps 5.
    db().execute(QStringLiteral("UPDATE 收入凭证明细 SET 贷方金额 = ? WHERE 凭证ID = ?"
                                " AND 贷方金额 IS NOT NULL"),
                 {bad, unreadable});
    const qint64 partly = voucher("ZZ-2");
    line(partly, QStringLiteral("转出"), QStringLiteral("6001"), nullptr, "7");
    // The credit line of ZZ-2 uses 6602, which has no mapping in this test, so without unmapped
    // lines it is left out and only the 7.00 debit is listed.
    line(partly, QStringLiteral("转入"), QStringLiteral("6602"), "7");
    const qint64 balanced = voucher("ZZ-3");
    line(balanced, QStringLiteral("转出"), QStringLiteral("6001"), nullptr, "2");
    line(balanced, QStringLiteral("转入"), QStringLiteral("6001"), "2");

    EXPECT_TRUE(list().isEmpty());
    EXPECT_TRUE(refused);
    // The voucher, its department and line, the value as stored, and why it
    // cannot be read.
    const QString text = prompter.lastText();
    EXPECT_TRUE(text.startsWith(QStringLiteral("转帐凭证 ZZ-1（收款部门 11 ")))
        << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("）科目 6001、摘要“转入”一行的贷方金额“") + bad))
        << text.toStdString();
    EXPECT_TRUE(
        text.endsWith(QStringLiteral("；转帐凭证 ZZ-2 有 1 行没有列出，列出的行按分计借贷不平："
                                     "借方合计 7.00，贷方合计 0.00。"
                                     "凭证列表没有生成，请先核对凭证的金额！这些凭证已审核同意，"
                                     "要退回制单人改正，请在“收入凭证审核”中勾选“用于查询”，"
                                     "按交审日期查出凭证，选中后点“不同意”。")))
        << text.toStdString();
    // ZZ-3 balances with all its lines listed and is not named.
    EXPECT_FALSE(text.contains(QStringLiteral("ZZ-3")));

    // Listed with the unmapped lines, ZZ-2 balances; ZZ-1 still refuses.
    db().execute(QStringLiteral("DELETE FROM 收入凭证明细 WHERE 凭证ID = ?"), {unreadable});
    // With ZZ-1's lines gone and unmapped lines listed, ZZ-2 and ZZ-3 give two lines each, four in
    // all.
    const UploadLines all = list(true);
    EXPECT_FALSE(refused) << prompter.lastText().toStdString();
    EXPECT_EQ(all.size(), 4);
}

// Instantiates the parameterised tests; GetParam() in them yields a test::Kind.
FIN_DB_TEST_SUITE(MessageLines);

} // namespace
} // namespace fin
