/*
 * Tests the audit panel for income vouchers and the receipt attachment list, with the fixtures
 * parameterised by database kind (tests compare GetParam() with Kind::SQLite). VoucherPanelTest
 * writes a voucher header and its detail lines through add, loads them with loadVoucherPanel, and
 * checks paging into seven-line pages, totals and capital-amount text, marks and messages for
 * unreadable or out-of-range amounts, balance refusals, state and kind texts, and the print entry.
 * AttachmentTest's SetUp fills receipts and billing lines for voucher 1; later tests add rows for
 * vouchers 3 and 4 and check loadVoucherAttachments and loadBillingLines. A plain test covers
 * compressSummary and CompressMonthRun.
 */
#include "report/ChineseCapitals.h"
#include "support/TestDb.h"
#include "vouchers/audit/ReceiptAttachments.h"
#include "vouchers/audit/VoucherPanel.h"

using namespace fin;
using namespace fin::test;

namespace {

// Fixture whose add helper writes one voucher under department number '11'; each test that expects
// the department name inserts the matching 职能部门new row itself.
class VoucherPanelTest : public DbTest
{
protected:
    // Writes the header with a fixed voucher date, cash method, a submit timestamp one day later
    // and the given transfer flag, then `lines` detail lines, and returns the new ID. Numbers must
    // differ within one test, because the ID is read back by number alone.
    qint64 add(const QString &number, int lines, const QVariant &transfer = 0)
    {
        // A valid transfer value is stored as given, so the default 0 makes a collection voucher
        // and 1 a transfer one; an invalid QVariant becomes a null of int type, so the column
        // receives NULL.
        db().execute(
            QStringLiteral("INSERT INTO 收入凭证 (凭证编号, 收款部门编号, 凭证日期, 收款方式,"
                           " 制单人, 转帐, 交审日期) VALUES (?, '11', ?, '现金', '赵磊', ?, ?)"),
            {number, QDate(2026, 6, 9),
             transfer.isValid() ? transfer : QVariant(QMetaType::fromType<int>()),
             QDateTime(QDate(2026, 6, 10), QTime(16, 0))});
        // The ID is fetched by voucher number rather than from the insert, so the lookup depends
        // on the number being unique.
        const qint64 id =
            db().scalar(QStringLiteral("SELECT ID FROM 收入凭证 WHERE 凭证编号 = ?"), {number})
                .toLongLong();
        // Line i: credit i yuan, debit 0.5 on every line; written last-first so
        // that the order of writing, not the amounts, decides the pages.
        for (int i = 1; i <= lines; ++i) {
            // Each line i has summary "line i", credit i and debit 0.5; for three lines the
            // credits sum to 6.00 and the debits to 1.50.
            db().execute(
                QStringLiteral("INSERT INTO 收入凭证明细 (凭证ID, 摘要, 科目代号, 科目名称,"
                               " 借方金额, 贷方金额) VALUES (?, ?, '6001', '收入', 0.5, ?)"),
                {id, QStringLiteral("line %1").arg(i), i});
        }
        return id;
    }
};

// Five line counts straddle the seven-line page size: 7 fits one page, 8 spills one line onto a
// second, 14 fills two, 15 needs a third holding one line.
TEST_P(VoucherPanelTest, PagesOfSevenLinesWithTotalsAndCapitals)
{
    db().execute(QStringLiteral(
        "INSERT INTO 职能部门new (职能部门编号, 职能部门名称) VALUES ('11', '翠湖')"));
    struct Case
    {
        int lines;
        int pages;
        int lastPageLines;
    };
    // Each case uses its own voucher number "V<lines>", so add's lookup by number finds the
    // voucher just written.
    for (const Case c :
         {Case{1, 1, 1}, Case{7, 1, 7}, Case{8, 2, 1}, Case{14, 2, 7}, Case{15, 3, 1}}) {
        SCOPED_TRACE(c.lines);
        const qint64 id = add(QStringLiteral("V%1").arg(c.lines), c.lines);
        const auto v = loadVoucherPanel(db(), id);
        ASSERT_TRUE(v);
        EXPECT_EQ(v->pageCount(), c.pages);
        const VoucherPanelPage last = v->page(c.pages);
        ASSERT_EQ(int(last.lines.size()), c.lastPageLines);
        // The last page must end with the last line written, so pages follow the order the lines
        // were stored in.
        EXPECT_EQ(last.lines.back().summary, QStringLiteral("line %1").arg(c.lines));
        // The credit total is 1 + 2 + … + n; for 15 lines that is 15·16/2 = 120, shown as
        // "120.00".
        EXPECT_EQ(v->creditTotal.toText(), QString::number(c.lines * (c.lines + 1) / 2) + ".00");
        // Each line adds 50 cents of debit, so 15 lines give 750 cents.
        EXPECT_EQ(v->debitTotal, Money::fromCents(50 * c.lines));
        // Page numbers are the voucher number, a hyphen, a zero and the page: voucher V8 page 2 is
        // "V8-02".
        EXPECT_EQ(v->pageNumber(c.pages), QStringLiteral("V%1-0%2").arg(c.lines).arg(c.pages));
        const VoucherPanelPage first = v->page(1);
        const int firstLines = std::min(c.lines, 7);
        EXPECT_EQ(first.credit, Money::fromCents(100 * firstLines * (firstLines + 1) / 2));
        EXPECT_EQ(first.debit, Money::fromCents(50 * firstLines));
    }
    const auto fifteen = loadVoucherPanel(db(), add(QStringLiteral("cap"), 15));
    EXPECT_EQ(AmountToChineseCapitals(fifteen->page(3).credit.toText()),
              AmountToChineseCapitals(QStringLiteral("15.00")));
    // The header fields come back from the voucher row, with the department number resolved to the
    // name inserted at the start.
    EXPECT_EQ(fifteen->departmentName, QStringLiteral("翠湖"));
    EXPECT_EQ(fifteen->maker, QStringLiteral("赵磊"));
    EXPECT_EQ(fifteen->method, QStringLiteral("现金"));
    EXPECT_EQ(fifteen->date, QDate(2026, 6, 9));
}

// An amount beyond the range (or no number) marks its line and names the
// voucher, its department and the line; the panel still shows the voucher,
// so it can be rejected. Its print is refused naming the same.
TEST_P(VoucherPanelTest, AnUnreadableAmountMarksItsLineAndNamesTheVoucher)
{
    db().execute(QStringLiteral(
        "INSERT INTO 职能部门new (职能部门编号, 职能部门名称) VALUES ('11', '翠湖')"));
    // SQLite stores the text "abc" as given in the amount column, while the other backends take a
    // decimal beyond the range the panel reads.
    const bool sqlite = GetParam() == Kind::SQLite;
    const QString bad = sqlite ? QStringLiteral("abc") : QStringLiteral("999999999999999.9999");
    const qint64 id = add(QStringLiteral("SK-9"), 3);
    db().execute(QStringLiteral("UPDATE 收入凭证明细 SET 贷方金额 = ? WHERE 凭证ID = ?"
                                " AND 摘要 = 'line 2'"),
                 {bad, id});
    const auto v = loadVoucherPanel(db(), id);
    ASSERT_TRUE(v);
    ASSERT_EQ(v->lines.size(), 3u);
    // The panel's message names the department by name, whereas the print error below names it by
    // number '11'.
    EXPECT_TRUE(v->unreadable.startsWith(
        QStringLiteral("收款凭证 SK-9（收款部门 翠湖）第 2 行的贷方金额“") + bad))
        << v->unreadable.toStdString();
    EXPECT_TRUE(v->lines[1].creditMark.startsWith(QStringLiteral("有误：")));
    EXPECT_TRUE(v->lines[0].creditMark.isEmpty());
    // The voucher stays decidable despite the bad amount, so it can still be rejected from the
    // panel.
    EXPECT_TRUE(v->canDecide());
    // Reading the lines for print must throw AmountError; reaching the next line fails the test.
    try {
        readCollectionLines(db(), id);
        ADD_FAILURE() << "an unreadable amount printed";
    } catch (const AmountError &e) {
        EXPECT_TRUE(e.text().startsWith(
            QStringLiteral("收款凭证 SK-9（收款部门 11）第 2 行的贷方金额“") + bad))
            << e.text().toStdString();
    }
}

// Lines each readable whose sum leaves the range: the line that would carry
// the total beyond it is marked and named, so that the voucher is still shown
// and can be rejected, never the whole panel refused.
TEST_P(VoucherPanelTest, LinesWhoseSumLeavesTheRangeMarkTheLineThatWouldCarryIt)
{
    db().execute(QStringLiteral(
        "INSERT INTO 职能部门new (职能部门编号, 职能部门名称) VALUES ('11', '翠湖')"));
    const qint64 id = add(QStringLiteral("SK-10"), 3);
    db().execute(
        QStringLiteral("UPDATE 收入凭证明细 SET 贷方金额 = 500000000000000 WHERE 凭证ID = ?"
                       " AND 摘要 IN ('line 1', 'line 2')"),
        {id});
    const auto v = loadVoucherPanel(db(), id);
    ASSERT_TRUE(v);
    ASSERT_EQ(v->lines.size(), 3u);
    EXPECT_TRUE(v->lines[0].creditMark.isEmpty());
    EXPECT_TRUE(v->lines[1].creditMark.startsWith(QStringLiteral("有误：")));
    EXPECT_TRUE(
        v->unreadable.startsWith(QStringLiteral("收款凭证 SK-10（收款部门 翠湖）第 2 行的贷方")))
        << v->unreadable.toStdString();
    EXPECT_TRUE(v->canDecide());
    // Every page must still build without throwing, even though one line's amount could not be
    // added.
    for (int n = 1; n <= v->pageCount(); ++n) {
        EXPECT_NO_THROW(v->page(n));
    }
}

// A sibling may store parts of a cent: each line shows its amount in cents and
// the totals, the page sums and the printed total lines add what is shown, as
// the upload debits the credits as written.
TEST_P(VoucherPanelTest, TotalsAddTheCentsTheLinesShow)
{
    struct Case
    {
        // Amounts are given as text so that digits beyond cents reach the database as written.
        std::vector<std::pair<const char *, const char *>> lines; // debit, credit
        const char *debit;
        const char *credit;
    };
    // Each line rounds to cents before summing: two credits of 100.005 show 100.01 each and total
    // 200.02, not the raw 200.01; three of 0.005 show 0.01 each, total 0.03; 33.3333, 33.3333 and
    // 33.3334 show 33.33 each, total 99.99; three debits of 10.004 show 10.00 each, total 30.00.
    const Case cases[] = {
        {{{"0", "100.005"}, {"0", "100.005"}, {"0", "0"}}, "0.00", "200.02"},
        {{{"0.005", "0.005"}, {"0.005", "0.005"}, {"0.005", "0.005"}}, "0.03", "0.03"},
        {{{"10.004", "33.3333"}, {"10.004", "33.3333"}, {"10.004", "33.3334"}}, "30.00", "99.99"},
        {{{"0.004", "8480.0049"}}, "0.00", "8480.00"},
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(n);
        // The voucher is made with no lines of its own; the loop below writes this case's lines.
        const qint64 id = add(QStringLiteral("SC-%1").arg(n++), 0);
        for (const auto &[debit, credit] : c.lines) {
            db().execute(
                QStringLiteral("INSERT INTO 收入凭证明细 (凭证ID, 摘要, 科目代号, 科目名称,"
                               " 借方金额, 贷方金额) VALUES (?, '收费', '6001', '收入', ?, ?)"),
                {id, QString::fromLatin1(debit), QString::fromLatin1(credit)});
        }
        const auto v = loadVoucherPanel(db(), id);
        ASSERT_TRUE(v);
        Money shownDebit;
        Money shownCredit;
        // Re-reads each line's shown text as Money, so the totals are compared with what a reader
        // adds from the screen.
        for (const VoucherPanelLine &line : v->lines) {
            shownDebit += Money::fromText(line.debit.toText());
            shownCredit += Money::fromText(line.credit.toText());
        }
        EXPECT_EQ(v->debitTotal.toText(), QString::fromLatin1(c.debit));
        EXPECT_EQ(v->creditTotal.toText(), QString::fromLatin1(c.credit));
        EXPECT_EQ(v->debitTotal, shownDebit);
        EXPECT_EQ(v->creditTotal, shownCredit);
        // With at most three lines the voucher has one page, whose credit must equal the voucher
        // total.
        EXPECT_EQ(v->page(1).credit, v->creditTotal);
        // The printed credit total line uses the same shown-cents total; the empty argument leaves
        // attachments blank.
        EXPECT_EQ(v->collectionEntry(QString()).creditTotalLine,
                  QStringLiteral("贷方总计：%1元").arg(QString::fromLatin1(c.credit)));
    }
}

// The voucher's balance is that of its lines as stored, held as the upload
// holds it: a collection voucher by its stored debit where some line stores
// one that is not zero, a transfer voucher always.
TEST_P(VoucherPanelTest, TheBalanceIsHeldAsTheUploadHoldsIt)
{
    db().execute(QStringLiteral(
        "INSERT INTO 职能部门new (职能部门编号, 职能部门名称) VALUES ('11', '翠湖')"));
    const qint64 id = add(QStringLiteral("SK-20"), 3); // credits 1 + 2 + 3, debits 0.5 each
    const auto v = loadVoucherPanel(db(), id);
    ASSERT_TRUE(v);
    EXPECT_EQ(v->lines.size(), 3u);
    EXPECT_EQ(v->creditTotal.toText(), QStringLiteral("6.00"));
    EXPECT_EQ(v->departmentName, QStringLiteral("翠湖"));
    // Debits of 3 × 0.50 = 1.50 against credits of 6.00 make the collection voucher unbalanced,
    // and the message gives both sums in cents.
    EXPECT_EQ(v->unbalanced,
              QStringLiteral("收款凭证 SK-20（收款部门 翠湖）按分计借贷不平：借方合计 1.50，"
                             "贷方合计 6.00"));
    EXPECT_TRUE(v->unreadable.isEmpty());
    // Imbalance alone does not block printing; printRefusal stays empty.
    EXPECT_EQ(v->printRefusal(), QString());
    // Approval refusal is the imbalance message followed by a fixed sentence telling the user to
    // reject so the maker corrects it.
    EXPECT_EQ(v->approvalRefusal(),
              v->unbalanced +
                  QStringLiteral("。这张凭证上传时会被拒绝，不能同意；请点“不同意”退回，"
                                 "由制单人改正金额后重新交审。"));
    // Debits stored as 0 are no debits: the credits alone make the voucher.
    db().execute(QStringLiteral("UPDATE 收入凭证明细 SET 借方金额 = 0 WHERE 凭证ID = ?"), {id});
    // With every stored debit zero the credits alone decide, so nothing is refused.
    EXPECT_EQ(loadVoucherPanel(db(), id)->approvalRefusal(), QString());
    // A transfer voucher is sent as its lines stand: they must balance.
    db().execute(QStringLiteral("UPDATE 收入凭证 SET 转帐 = 1 WHERE ID = ?"), {id});
    // As a transfer voucher the zero debits now count: 0.00 against 6.00, and the message's kind
    // word changes accordingly.
    EXPECT_EQ(loadVoucherPanel(db(), id)->unbalanced,
              QStringLiteral("转帐凭证 SK-20（收款部门 翠湖）按分计借贷不平：借方合计 0.00，"
                             "贷方合计 6.00"));
}

TEST_P(VoucherPanelTest, AVoucherWithoutLinesStillShowsItsStateAndKind)
{
    db().execute(QStringLiteral(
        "INSERT INTO 职能部门new (职能部门编号, 职能部门名称) VALUES ('11', '翠湖')"));
    // A transfer voucher with no lines at all, to show that state and kind still load.
    const qint64 transfer = add(QStringLiteral("T"), 0, 1);
    // An approval date with the approval flag 0 is expected to show the not-passed result and
    // allow no further decision.
    db().execute(QStringLiteral("UPDATE 收入凭证 SET 审批日期 = ?, 审批同意 = 0 WHERE ID = ?"),
                 {QDateTime(QDate(2026, 6, 11), QTime(0, 0)), transfer});
    const auto v = loadVoucherPanel(db(), transfer);
    ASSERT_TRUE(v);
    // No lines give zero pages.
    EXPECT_EQ(v->pageCount(), 0);
    EXPECT_EQ(v->kindText(), QStringLiteral("该凭证为：转帐凭证"));
    // The header stores a cash method, yet a transfer voucher shows none.
    EXPECT_TRUE(v->method.isEmpty());
    EXPECT_EQ(v->resultText(), QStringLiteral("未通过审核"));
    EXPECT_FALSE(v->canDecide());

    // An invalid QVariant stores a NULL transfer flag, which must read as an income voucher.
    const qint64 nullFlag = add(QStringLiteral("N"), 2, QVariant());
    // Here only the approval date is written and the flag is left as inserted; this voucher shows
    // as passed and is still decidable.
    db().execute(QStringLiteral("UPDATE 收入凭证 SET 审批日期 = ? WHERE ID = ?"),
                 {QDateTime(QDate(2026, 6, 11), QTime(9, 0)), nullFlag});
    const auto n = loadVoucherPanel(db(), nullFlag);
    EXPECT_EQ(n->kindText(), QStringLiteral("该凭证为：收入凭证"));
    EXPECT_EQ(n->resultText(), QStringLiteral("通过审核"));
    EXPECT_TRUE(n->canDecide());
    EXPECT_EQ(n->shownState(), ShownAuditState::Approved);

    // A voided voucher allows no decision and shows no result text.
    const qint64 voided = add(QStringLiteral("X"), 1);
    db().execute(QStringLiteral("UPDATE 收入凭证 SET 作废日期 = ? WHERE ID = ?"),
                 {QDate(2026, 6, 11), voided});
    EXPECT_FALSE(loadVoucherPanel(db(), voided)->canDecide());
    EXPECT_TRUE(loadVoucherPanel(db(), voided)->resultText().isEmpty());
    // An ID with no voucher row yields an empty result rather than a panel.
    EXPECT_FALSE(loadVoucherPanel(db(), 999999));
}

// The panel's voucher prints with the header texts the panel shows.
TEST_P(VoucherPanelTest, PrintsAsTheCollectionVoucherThePanelShows)
{
    db().execute(QStringLiteral(
        "INSERT INTO 职能部门new (职能部门编号, 职能部门名称) VALUES ('11', '翠湖')"));
    // Eight lines: credits 1 + … + 8 = 36.00, debits 8 × 0.50 = 4.00.
    const auto v = loadVoucherPanel(db(), add(QStringLiteral("P"), 8));
    ASSERT_TRUE(v);
    // The attachment count is passed in as text and copied into the entry unchanged.
    const CollectionVoucherEntry e = v->collectionEntry(QStringLiteral("3"));
    EXPECT_EQ(e.voucherId, v->id);
    EXPECT_EQ(e.number, QStringLiteral("P"));
    EXPECT_EQ(e.date, QDate(2026, 6, 9));
    EXPECT_EQ(e.department, QStringLiteral("翠湖"));
    EXPECT_EQ(e.method, QStringLiteral("现金"));
    // The submit timestamp prints as its date alone.
    EXPECT_EQ(e.submitted, QStringLiteral("2026-06-10"));
    EXPECT_EQ(e.attachments, QStringLiteral("3"));
    // Maker and totals arrive already labelled with their captions.
    EXPECT_EQ(e.maker, QStringLiteral("制单人：赵磊"));
    EXPECT_EQ(e.creditTotalLine, QStringLiteral("贷方总计：36.00元"));
    EXPECT_EQ(e.debitTotalLine, QStringLiteral("借方总计：4.00元"));

    // A transfer voucher has no method; no listed receipt leaves the count empty.
    const auto t = loadVoucherPanel(db(), add(QStringLiteral("T"), 1, 1));
    ASSERT_TRUE(t);
    // An empty attachment argument leaves the entry's count empty.
    const CollectionVoucherEntry te = t->collectionEntry(QString());
    EXPECT_TRUE(te.method.isEmpty());
    EXPECT_TRUE(te.attachments.isEmpty());
}

// Comma-separated month pieces fold into bracketed runs of consecutive months, including across a
// year end; repeats collapse, a step backwards or a gap starts a new run, month 13 stands alone, a
// trailing comma is dropped, and non-month text or empty input passes unchanged.
TEST(CompressSummary, MonthRunsAndOtherPieces)
{
    const std::vector<std::pair<QString, QString>> cases{
        {"202001,202002,202003", "[202001-202003]"},
        {"202001,202002,202005,202006", "[202001-202002],[202005-202006]"},
        {"202501,202502,202503,202505", "[202501-202503],[202505]"},
        {"202001,202001", "[202001]"},
        {"202003,202001,202002", "[202003],[202001-202002]"},
        {"202001,202003", "[202001],[202003]"},
        {"202001,202002,", "[202001-202002]"},
        {"202012,202101", "[202012-202101]"},
        {"202013,202001", "[202013],[202001]"},
        {"物业费", "物业费"},
        {"", ""},
    };
    for (const auto &[in, out] : cases) {
        EXPECT_EQ(compressSummary(in), out) << in.toStdString();
    }
    // k is passed by reference; since the piece after the first month is not a month, the call
    // returns that month alone and k is left at 0.
    int k = 0;
    EXPECT_EQ(CompressMonthRun(
                  k, {QStringLiteral("202001"), QStringLiteral("水费"), QStringLiteral("202002")}),
              QStringLiteral("202001"));
    EXPECT_EQ(k, 0);
}

// Voucher 1's attachments: a receipt with two lines, a refund, a pre-issued
// receipt, an exchange with listed amount 0, and a range of ten receipts of two
// items; another voucher's receipt shares a book.
class AttachmentTest : public DbTest
{
protected:
    // The base SetUp runs first; when it marks the test skipped, nothing is inserted.
    void SetUp() override
    {
        DbTest::SetUp();
        if (IsSkipped()) {
            return;
        }
        // Listed receipts of voucher 1; numbers carry a marker suffix for refund, pre-issued or
        // exchange, while billing lines below use the bare number.
        attach(QStringLiteral("B1"), QStringLiteral("00000001"), QDate(2026, 6, 1), 160, 9.06);
        attach(QStringLiteral("B1"), QStringLiteral("00000002(退票)"), QDate(2026, 6, 2), 120, 6);
        attach(QStringLiteral("B1"), QStringLiteral("00000003(预开)"), QDate(2026, 6, 3), 80, 4);
        // The exchange is listed with amount 0 but tax 1.5, so its row shows a negative income.
        attach(QStringLiteral("B1"), QStringLiteral("00000004(换票)"), QDate(2026, 6, 4), 0, 1.5);
        // One listed row covers ten numbers, 1001 to 1010, in book B2.
        attach(QStringLiteral("B2"), QStringLiteral("00001001-00001010"), QDate(2026, 6, 5), 500,
               30);
        // Receipt 00000001 has two billing lines, one with a month summary that the list shows
        // compressed.
        line(QStringLiteral("B1"), QStringLiteral("00000001"), QStringLiteral("物业费"), 100, 5.66,
             QStringLiteral("202501,202502,202503,202505"));
        line(QStringLiteral("B1"), QStringLiteral("00000001"), QStringLiteral("水费"), 60, 3.40,
             {});
        line(QStringLiteral("B1"), QStringLiteral("00000002"), QStringLiteral("物业费"), 100, 6,
             {});
        line(QStringLiteral("B1"), QStringLiteral("00000003"), QStringLiteral("电费"), 80, 4, {});
        line(QStringLiteral("B1"), QStringLiteral("00000004"), QStringLiteral("电费"), 30, 1.7, {});
        // Numbers 1001–1008 bill parking and 1009–1010 bicycles, giving the range two items.
        for (int i = 1001; i <= 1010; ++i) {
            line(QStringLiteral("B2"), QStringLiteral("0000%1").arg(i),
                 i <= 1008 ? QStringLiteral("停车费") : QStringLiteral("自行车"), 50, 3, {});
        }
        // A non-numeric number and one past the range end, both left out when the range is
        // expanded.
        line(QStringLiteral("B2"), QStringLiteral("0000100x"), QStringLiteral("停车费"), 50, 3, {});
        line(QStringLiteral("B2"), QStringLiteral("00001011"), QStringLiteral("停车费"), 50, 3, {});
        // Book B3 has ten billing lines and no listed receipt; only the billing-line test reads
        // it.
        for (int i = 2001; i <= 2010; ++i) {
            line(QStringLiteral("B3"), QStringLiteral("0000%1").arg(i), QStringLiteral("停车费"),
                 50, 3, {});
        }
    }

    // Inserts one listed receipt with issue and collection on the same day; the voucher defaults
    // to 1.
    void attach(const QString &book, const QString &number, const QDate &day, double amount,
                double tax, qint64 voucher = 1)
    {
        db().execute(
            QStringLiteral("INSERT INTO 收入凭证附件清单 (凭证ID, 票据本编号, 票据编号, 付款人,"
                           " 开票日期, 开票人, 收款人, 收款日期, 金额, 税额)"
                           " VALUES (?, ?, ?, '张伟', ?, '赵磊', '赵磊', ?, ?, ?)"),
            {voucher, book, number, day, day, amount, tax});
    }
    // Inserts one billing line of quantity 1 with price equal to amount; a null summary becomes a
    // typed NULL, so `{}` stores NULL.
    void line(const QString &book, const QString &number, const QString &item, double amount,
              double tax, const QString &summary)
    {
        db().execute(
            QStringLiteral(
                "INSERT INTO 票据开票数据 (入库单编号, 票据编号, 项目, 摘要, 单位, 数量,"
                " 单价, 金额, 税额, 科目代号) VALUES (?, ?, ?, ?, '次', 1, ?, ?, ?, '6001')"),
            {book, number, item,
             summary.isNull() ? QVariant(QMetaType::fromType<QString>()) : summary, amount, amount,
             tax});
    }
};

TEST_P(AttachmentTest, ListsLinesWithMarkerRulesAndRangesOnce)
{
    const AttachmentList list = loadVoucherAttachments(db(), 1);
    QStringList rows;
    for (const AttachmentRow &r : list.rows) {
        rows << QStringList{r.number,
                            r.item,
                            r.summary,
                            r.amountsShown ? r.amount.toText() : QString(),
                            r.amountsShown ? r.tax.toText() : QString(),
                            r.amountsShown ? r.income.toText() : QString(),
                            r.collected.toString(Qt::ISODate)}
                    .join(QLatin1Char('|'));
    }
    // Rows follow listing order; a refund negates amount, tax and income; a pre-issued receipt
    // shows zeros and no collection date; the exchange shows its listed 0 with tax 1.50 and income
    // −1.50; a range shows its listed 500/30 on its first item's row and no amounts on the second.
    // Income is amount less tax: 100 − 5.66 = 94.34.
    EXPECT_EQ(rows, (QStringList{
                        "00000001|物业费|[202501-202503],[202505]|100.00|5.66|94.34|2026-06-01",
                        "00000001|水费||60.00|3.40|56.60|2026-06-01",
                        "00000002(退票)|物业费||-100.00|-6.00|-94.00|2026-06-02",
                        "00000003(预开)|电费||0.00|0.00|0.00|",
                        "00000004(换票)|电费||0.00|1.50|-1.50|2026-06-04",
                        "00001001-00001010|停车费||500.00|30.00|470.00|2026-06-05",
                        "00001001-00001010|自行车|||||2026-06-05",
                    }));
    // Four single receipts plus the ten numbers the range covers.
    EXPECT_EQ(list.count, 4 + 10);
    EXPECT_EQ(list.countText(), QStringLiteral("14"));
    // 100 + 60 − 100 + 0 + 0 + 500 = 560; tax 5.66 + 3.40 − 6 + 0 + 1.5 + 30 = 34.56; income 560 −
    // 34.56 = 525.44.
    EXPECT_EQ(list.amountTotal.toText(), QStringLiteral("560.00"));
    EXPECT_EQ(list.taxTotal.toText(), QStringLiteral("34.56"));
    EXPECT_EQ(list.incomeTotal.toText(), QStringLiteral("525.44"));
    // A voucher with no receipts gives no rows and an empty count text rather than "0".
    EXPECT_TRUE(loadVoucherAttachments(db(), 2).rows.empty());
    EXPECT_EQ(loadVoucherAttachments(db(), 2).countText(), QString());
}

// Voucher 3: receipts of a book numbered 1, 10, 100 (one number's text holds
// the others), a pre-issued range and a range written backwards.
TEST_P(AttachmentTest, ReceiptsTakeOnlyTheirOwnLinesAndMarkedRangesBringNoMoney)
{
    // Numbers 1, 10 and 100 in one book, so matching receipt "10" must not pick up the lines of 1
    // or 100.
    line(QStringLiteral("B4"), QStringLiteral("1"), QStringLiteral("物业费"), 10, 0.5, {});
    line(QStringLiteral("B4"), QStringLiteral("10"), QStringLiteral("水费"), 20, 1.2, {});
    line(QStringLiteral("B4"), QStringLiteral("100"), QStringLiteral("电费"), 30, 1.8, {});
    attach(QStringLiteral("B4"), QStringLiteral("10"), QDate(2026, 6, 1), 20, 1.2, 3);
    attach(QStringLiteral("B4"), QStringLiteral("100(退票)"), QDate(2026, 6, 2), 30, 1.8, 3);
    // A pre-issued range counts its ten numbers but brings no money.
    attach(QStringLiteral("B2"), QStringLiteral("00001001-00001010(预开)"), QDate(2026, 6, 3), 500,
           30, 3);
    // A range written high to low yields no rows and adds nothing to the count.
    attach(QStringLiteral("B2"), QStringLiteral("00001010-00001001"), QDate(2026, 6, 4), 500, 30,
           3);
    const AttachmentList list = loadVoucherAttachments(db(), 3);
    QStringList rows;
    for (const AttachmentRow &r : list.rows) {
        rows << QStringList{r.number, r.item, r.amountsShown ? r.amount.toText() : QString(),
                            r.amountsShown ? r.tax.toText() : QString()}
                    .join(QLatin1Char('|'));
    }
    EXPECT_EQ(rows, (QStringList{"10|水费|20.00|1.20", "100(退票)|电费|-30.00|-1.80",
                                 "00001001-00001010(预开)|停车费|0.00|0.00",
                                 "00001001-00001010(预开)|自行车||"}));
    EXPECT_EQ(list.count, 1 + 1 + 10 + 0);
    // 20 − 30 + 0 = −10.00; income (20 − 1.2) + (−30 + 1.8) = −9.40.
    EXPECT_EQ(list.amountTotal.toText(), QStringLiteral("-10.00"));
    EXPECT_EQ(list.incomeTotal.toText(), QStringLiteral("-9.40"));
}

TEST_P(AttachmentTest, BillingLinesOfReceiptsAndGroupedRanges)
{
    // Flattens each billing line to item, summary, quantity, price, amount and tax, then appends a
    // final "amount|tax" total row.
    const auto text = [](const BillingLines &b) {
        QStringList out;
        for (const BillingLine &l : b.lines) {
            out << QStringList{l.item,           l.summary,         l.quantity,
                               l.price.toText(), l.amount.toText(), l.tax.toText()}
                       .join(QLatin1Char('|'));
        }
        out << b.amountTotal.toText() + QLatin1Char('|') + b.taxTotal.toText();
        return out;
    };
    EXPECT_EQ(text(loadBillingLines(db(), QStringLiteral("B1"), QStringLiteral("00000001"))),
              (QStringList{"物业费|[202501-202503],[202505]|1|100.00|100.00|5.66",
                           "水费||1|60.00|60.00|3.40", "160.00|9.06"}));
    // The marker suffix is dropped before matching, and billing lines keep their positive stored
    // amounts.
    EXPECT_EQ(text(loadBillingLines(db(), QStringLiteral("B1"), QStringLiteral("00000002(退票)"))),
              (QStringList{"物业费||1|100.00|100.00|6.00", "100.00|6.00"}));
    // Ten lines of one item fold into one row of quantity 10, amount 500.00, tax 30.00.
    EXPECT_EQ(
        text(loadBillingLines(db(), QStringLiteral("B3"), QStringLiteral("00002001-00002010"))),
        (QStringList{"停车费||10|50.00|500.00|30.00", "500.00|30.00"}));
    // Two items; a non-numeric number and one past the end are left out.
    EXPECT_EQ(
        text(loadBillingLines(db(), QStringLiteral("B2"), QStringLiteral("00001001-00001010"))),
        (QStringList{"停车费||8|50.00|400.00|24.00", "自行车||2|50.00|100.00|6.00",
                     "500.00|30.00"}));
    // A marked range still expands to its two item rows plus the total row.
    EXPECT_EQ(text(loadBillingLines(db(), QStringLiteral("B2"),
                                    QStringLiteral("00001001-00001010(退票)")))
                  .size(),
              3);
    // A range whose ends are not numbers reports an error and returns no lines.
    const BillingLines bad = loadBillingLines(db(), QStringLiteral("B2"), QStringLiteral("A-B"));
    EXPECT_FALSE(bad.error.isEmpty());
    EXPECT_TRUE(bad.lines.empty());
    // An unknown book yields only the zero total row.
    EXPECT_EQ(text(loadBillingLines(db(), QStringLiteral("B9"), QStringLiteral("1"))),
              QStringList{"0.00|0.00"});
}

// Amounts beyond what the desk reads (another program wrote them): a billing
// line's marks its receipt's row, a listed one its own row, each showing the
// value as stored; the totals cannot be told and say so; the other rows and
// the list stay.
TEST_P(AttachmentTest, AnAmountBeyondTheRangeMarksItsRowNotTheList)
{
    line(QStringLiteral("B5"), QStringLiteral("1"), QStringLiteral("物业费"), 20, 1.2, {});
    line(QStringLiteral("B5"), QStringLiteral("2"), QStringLiteral("水费"), 10, 0.5, {});
    line(QStringLiteral("B5"), QStringLiteral("3"), QStringLiteral("电费"), 30, 1.8, {});
    attach(QStringLiteral("B5"), QStringLiteral("1"), QDate(2026, 6, 1), 20, 1.2, 4);
    attach(QStringLiteral("B5"), QStringLiteral("2"), QDate(2026, 6, 2), 10, 0.5, 4);
    attach(QStringLiteral("B5"), QStringLiteral("3"), QDate(2026, 6, 3), 30, 1.8, 4);
    const QString beyond = QStringLiteral("999999999999999.9999");
    // Receipt 1's billing amount is put beyond range, while receipt 2's listed amount is.
    db().execute(QStringLiteral("UPDATE 票据开票数据 SET 金额 = ? WHERE 入库单编号 = 'B5'"
                                " AND 票据编号 = '1'"),
                 {beyond});
    db().execute(QStringLiteral("UPDATE 收入凭证附件清单 SET 金额 = ? WHERE 票据本编号 = 'B5'"
                                " AND 票据编号 = '2'"),
                 {beyond});
    // SQLite kept the nearest double, 10^15.
    const QString mark = db().backend() == Backend::SQLite
                             ? QStringLiteral("有误：1000000000000000")
                             : QStringLiteral("有误：999999999999999.9999");

    const AttachmentList list = loadVoucherAttachments(db(), 4);
    QStringList rows;
    for (const AttachmentRow &r : list.rows) {
        rows << QStringList{r.number,          r.item,         r.unreadable,
                            r.amount.toText(), r.tax.toText(), r.income.toText()}
                    .join(QLatin1Char('|'));
    }
    // Both affected rows carry the mark and show zero amounts; receipt 3 stays intact with income
    // 30 − 1.80 = 28.20.
    EXPECT_EQ(rows,
              (QStringList{"1|物业费|" + mark + "|0.00|0.00|0.00",
                           "2|水费|" + mark + "|0.00|0.00|0.00", "3|电费||30.00|1.80|28.20"}));
    // The list-level message equals the rows' mark, and the count still includes all three
    // receipts.
    EXPECT_EQ(list.unreadable, mark);
    EXPECT_EQ(list.count, 3);

    // Receipt 1's single billing line carries the mark, and so does its whole result.
    const BillingLines billed = loadBillingLines(db(), QStringLiteral("B5"), QStringLiteral("1"));
    ASSERT_EQ(billed.lines.size(), 1u);
    EXPECT_EQ(billed.lines[0].unreadable, mark);
    EXPECT_EQ(billed.unreadable, mark);
    // Receipt 3 of the same book reads without a mark and totals 30.00.
    const BillingLines whole = loadBillingLines(db(), QStringLiteral("B5"), QStringLiteral("3"));
    EXPECT_EQ(whole.unreadable, QString());
    EXPECT_EQ(whole.amountTotal.toText(), QStringLiteral("30.00"));
}

} // namespace

// Both fixtures' parameterised tests are instantiated through this macro.
FIN_DB_TEST_SUITE(VoucherPanelTest);
FIN_DB_TEST_SUITE(AttachmentTest);
