/*
 * Tests the write-off service ReceiptWriteOff and the WriteOffRecords reader against a database
 * fixture, once for each database kind that GetParam gives. Each test builds books with addBook or
 * addExampleBook and issues them to a department with issue, which returns the requisition line's
 * ID. It then reads the candidate list with books() or posts a WriteOffRequest made by request().
 * Postings are checked by querying the tables directly, and snapshot() taken before and after
 * shows that a refused or failed posting changed nothing. The last two tests check totalOf and
 * parseTypedDate on their own, without a database.
 */
#include "WriteOffDbTest.h"
#include "receipts/writeoff/WriteOff.h"
#include "receipts/writeoff/WriteOffRecords.h"
#include "support/FailingDatabase.h"

#include <gtest/gtest.h>

namespace fin {
namespace {

using test::FixtureReceipt;
using test::receipts;
using K = FixtureReceipt;

// Gives each test a ReceiptWriteOff on the fixture's connection and issue times in April 2026.
class WriteOffTest : public test::WriteOffDbTest
{
protected:
    // A new service is made on each call, so one test can post with one service and read with
    // another; the failure tests build their own on a wrapped connection instead.
    ReceiptWriteOff writeOff() { return ReceiptWriteOff(db()); }
    // Issue times fall at 09:00 on the given day of April 2026, and requisitionDate is compared
    // against that day.
    QDateTime at(int day) { return QDateTime(QDate(2026, 4, day), QTime(9, 0)); }
};

TEST_P(WriteOffTest, OffersCurrentGroupsTheirTypesAndDepartments)
{
    auto w = writeOff();
    // CW04 has one current group with the write-off right, while CW01 has none.
    const auto groups = w.groups(QStringLiteral("CW04"));
    ASSERT_EQ(groups.size(), 1u); // the ended membership and the one without the right are not
    EXPECT_EQ(groups[0].id, groupId);
    EXPECT_EQ(groups[0].name, QStringLiteral("财务部票据组"));
    EXPECT_TRUE(w.groups(QStringLiteral("CW01")).empty());
    EXPECT_EQ(w.typeNames(groupId),
              QStringList({QStringLiteral("定额发票"), QStringLiteral("收款收据"),
                           QStringLiteral("停车费收据")}));

    // Reduces the departments to their codes so that a whole list compares in one expression.
    auto codes = [](const std::vector<ManagedDepartment> &list) {
        QStringList out;
        for (const auto &d : list) {
            out << d.code;
        }
        return out;
    };
    EXPECT_EQ(codes(w.departments(groupId)), QStringList({"11", "12", "16"}));
    // A name fragment filters by department name, so 金桥 matches only department 12.
    EXPECT_EQ(codes(w.departments(groupId, QStringLiteral("金桥"))), QStringList({"12"}));
    // Pattern characters and quotes are plain text.
    EXPECT_EQ(codes(w.departments(groupId, QStringLiteral("%"))), QStringList({"16"}));
    EXPECT_EQ(codes(w.departments(groupId, QStringLiteral("_"))), QStringList());
    EXPECT_EQ(codes(w.departments(groupId, QStringLiteral("' OR '1'='1"))), QStringList());
    // The other group manages none of these departments, so it gets an empty list.
    EXPECT_TRUE(w.departments(otherGroupId).empty());
}

// The count of one book with receipts in every state, and what the list keeps out.
TEST_P(WriteOffTest, CountsEachOpenLinesBookByReceiptState)
{
    addExampleBook(QStringLiteral("B1"));
    // The requisition line's ID is kept because the row must report it as lineId.
    const qint64 line = issue(QStringLiteral("B1"), QStringLiteral("11"), at(2));
    // Used up: all issued or voided.
    addBook(QStringLiteral("B2"), receipts(3, K::Paid, 15) + receipts(1, K::VoidedBlank));
    // B2 holds three paid receipts of 15 each and one voided blank, so nothing in it is unused.
    issue(QStringLiteral("B2"), QStringLiteral("11"), at(3));
    // Another group's book, another department's book, a returned line.
    addBook(QStringLiteral("X1"), receipts(5, K::Blank), QStringLiteral("04"), otherGroupId);
    issue(QStringLiteral("X1"), QStringLiteral("11"), at(3));
    addBook(QStringLiteral("D12"), receipts(5, K::Blank));
    issue(QStringLiteral("D12"), QStringLiteral("12"), at(3));
    addBook(QStringLiteral("Z1"), receipts(5, K::Paid), QStringLiteral("ZS01"));
    // Z1's line is stamped both returned and written off, which takes it off the list.
    const qint64 closed = issue(QStringLiteral("Z1"), QStringLiteral("11"), at(4));
    db().execute(QStringLiteral("UPDATE 票据领用清单 SET 归还日期 = ?, 核销日期 = ? WHERE ID = ?"),
                 {day, day, closed});

    auto w = writeOff();
    // Only B1 and B2 remain, with B1 first.
    const auto rows = w.books(groupId, QStringLiteral("11"));
    ASSERT_EQ(rows.size(), 2u);
    const WriteOffBookRow &b1 = rows[0];
    EXPECT_EQ(b1.bookNumber, QStringLiteral("B1"));
    EXPECT_EQ(b1.lineId, line);
    EXPECT_EQ(b1.typeName, QStringLiteral("收款收据"));
    EXPECT_EQ(b1.requisitionDate, QDate(2026, 4, 2));
    EXPECT_EQ(b1.firstNumber, QStringLiteral("1000"));
    EXPECT_EQ(b1.copies, QStringLiteral("50"));
    // 35 issued, 3 voided and 12 unused make up the 50 copies.
    EXPECT_EQ(b1.counts.issued, 35);
    EXPECT_EQ(b1.counts.voided, 3);
    EXPECT_EQ(b1.counts.unused, 12);
    EXPECT_EQ(b1.counts.unpaid, 5);
    EXPECT_EQ(b1.counts.writtenOff, 0);
    // 400.00 is the issued amount, of which 100.00 is still unpaid across the 5 unpaid receipts.
    EXPECT_EQ(b1.counts.issuedAmount.text(), QStringLiteral("400.00"));
    EXPECT_EQ(b1.counts.unpaidAmount.text(), QStringLiteral("100.00"));
    // Only V1 is approved: a rejected, a waiting and a missing voucher do not count.
    EXPECT_EQ(b1.approved, 4);
    EXPECT_EQ(rows[1].bookNumber, QStringLiteral("B2"));
    EXPECT_EQ(rows[1].approved, 0);
    EXPECT_EQ(rows[1].counts.unpaidAmount.text(), QStringLiteral("0.00"));
    // B1, with its unpaid receipts, holds unpaid; B2 does not.
    EXPECT_TRUE(b1.holdsUnpaid());
    EXPECT_FALSE(rows[1].holdsUnpaid());
    // The window's totals are those of the rows listed.
    const BookCounts sum = totalOf(rows);
    // The counts add across the rows: 35 + 3 = 38 issued, 3 + 1 = 4 voided, 400.00 + 45.00 =
    // 445.00 issued amount.
    EXPECT_EQ(sum.issued, 38);
    EXPECT_EQ(sum.voided, 4);
    EXPECT_EQ(sum.unused, 12);
    EXPECT_EQ(sum.unpaid, 5);
    EXPECT_EQ(sum.issuedAmount.text(), QStringLiteral("445.00"));
    EXPECT_EQ(sum.unpaidAmount.text(), QStringLiteral("100.00"));

    // With the fourth argument set, only used-up books are listed: B2 has no unused copy, while B1
    // has 12.
    const auto usedUp = w.books(groupId, QStringLiteral("11"), {}, true);
    ASSERT_EQ(usedUp.size(), 1u);
    EXPECT_EQ(usedUp[0].bookNumber, QStringLiteral("B2"));
    // No 停车费收据 book is issued to department 11, so that type filter leaves nothing.
    EXPECT_TRUE(w.books(groupId, QStringLiteral("11"), QStringLiteral("停车费收据")).empty());
    EXPECT_EQ(w.books(groupId, QStringLiteral("11"), QStringLiteral("收款收据")).size(), 2u);
    // D12 is the one book issued to department 12.
    EXPECT_EQ(w.books(groupId, QStringLiteral("12")).size(), 1u);
}

// Every combination of the three options on the example book (unpaid
// pre-issued receipts) and on a book without any.
// The billing programs write the issued receipts' amounts: each is read
// through Money and added by the desk. A text with grouping commas is the
// number it shows; one that cannot be read marks its book alone, is left out of
// the totals and refuses the write-off by the book's number, writing nothing.
TEST_P(WriteOffTest, IssuedAmountsAreAddedExactlyOrMarkTheirBook)
{
    addBook(QStringLiteral("B1"), receipts(3, K::Paid, 15));
    issue(QStringLiteral("B1"), QStringLiteral("11"), at(2));
    // B2 holds two paid receipts of 15 and one blank; the unreadable amount goes on its first
    // issued receipt.
    addBook(QStringLiteral("B2"), receipts(2, K::Paid, 15) + receipts(1, K::Blank));
    issue(QStringLiteral("B2"), QStringLiteral("11"), at(3));
    // The bad text depends on the engine: SQLite stores the text abc as given, while the other
    // kind gets a figure the row then marks as 有误.
    const bool sqlite = GetParam() == test::Kind::SQLite;
    const QString bad = sqlite ? QStringLiteral("abc") : QStringLiteral("999999999999999.9999");
    const QString receipt =
        QStringLiteral("SELECT MIN(ID) FROM 票据 WHERE 入库单编号 = 'B2' AND 开票日期 IS NOT NULL");
    if (sqlite) {
        // 1,500.25 + 15 + 15 on B1: SQLite's SUM would read the text as 1.
        db().execute(
            QStringLiteral("UPDATE 票据 SET 金额 = '1,500.25' WHERE ID = (SELECT MIN(ID) FROM 票据"
                           " WHERE 入库单编号 = 'B1')"));
    }
    // The bad amount is bound as a parameter, so it is stored exactly as given.
    db().execute(QStringLiteral("UPDATE 票据 SET 金额 = ? WHERE ID = (%1)").arg(receipt), {bad});

    auto w = writeOff();
    const auto rows = w.books(groupId, QStringLiteral("11"));
    ASSERT_EQ(rows.size(), 2u);
    // On SQLite the row reads 1500.25 + 15 + 15 = 1530.25; elsewhere it reads the three 15s as
    // 45.00.
    EXPECT_EQ(rows[0].counts.issuedAmount.text(), sqlite ? "1530.25" : "45.00");
    // The unreadable text appears after 有误： in its own row and in the total, while B1's row still
    // shows its sum.
    EXPECT_EQ(rows[1].counts.issuedAmount.text(), QStringLiteral("有误：") + bad);
    const BookCounts sum = totalOf(rows);
    EXPECT_EQ(sum.issuedAmount.text(), QStringLiteral("有误：") + bad);

    const QStringList before = snapshot();
    try {
        // voidUnpaid is set so that nothing unpaid can refuse the posting; the request is refused
        // only for B2's amount, and that refusal covers both books.
        w.post(request(QStringLiteral("11"),
                       {{rows[0].lineId, rows[0].bookNumber}, {rows[1].lineId, rows[1].bookNumber}},
                       {false, true, false}));
        // Reaching this line means the post returned instead of throwing.
        ADD_FAILURE() << "written off";
    } catch (const AmountError &e) {
        // The error names book B2 before it quotes the amount.
        EXPECT_TRUE(e.text().startsWith(QStringLiteral("票据本 B2：金额“")))
            << e.text().toStdString();
    }
    EXPECT_EQ(snapshot(), before);
    // The other book is written off as ever.
    const WriteOffResult done = w.post(request(
        QStringLiteral("11"), {{rows[0].lineId, rows[0].bookNumber}}, {false, true, false}));
    // Without B2, the same options post.
    EXPECT_EQ(done.status, WriteOffResult::Posted);
}

// Receipts written with parts of a cent: each book's row shows the cents its
// receipts printed, the window's total adds the rows, and the record stores
// and lists those same figures.
TEST_P(WriteOffTest, RowsTotalsAndRecordsAddTheCentsShown)
{
    // Each case lists each book's receipt amounts, the text each book's row must show, and the
    // window's total.
    struct Case
    {
        std::vector<QStringList> books; // each book's receipts
        QStringList rows;
        QString total;
    };
    // Each receipt is rounded to the cent, halves away from zero, before its book adds them. For
    // example, 100.005 twice gives 100.01 + 100.01 = 200.02, not the 200.01 of the exact sum, and
    // -0.005 gives -0.01. The total then adds the rows shown: three books of about 33.33 total
    // 99.99, not 100.00.
    const Case cases[] = {
        {{{"100.005", "100.005", "0"}}, {"200.02"}, "200.02"},
        {{{"0.005", "0.005", "0.005"}}, {"0.03"}, "0.03"},
        {{{"0.004"}, {"-0.005", "0.005"}}, {"0.00", "0.00"}, "0.00"},
        {{{"-0.005"}}, {"-0.01"}, "-0.01"},
        {{{"33.3333"}, {"33.3333"}, {"33.3334"}}, {"33.33", "33.33", "33.33"}, "99.99"},
        {{{"33.3333", "33.3333", "33.3333"}}, {"99.99"}, "99.99"},
        {{{"10.004"}, {"10.004"}, {"10.004"}}, {"10.00", "10.00", "10.00"}, "30.00"},
        {{{"8480.0049", "10.125", "0.333"}}, {"8490.46"}, "8490.46"},
    };
    auto w = writeOff();
    WriteOffRecords records(db());
    // n runs on across cases, so every book gets a new name (C01, C02 and so on); the books posted
    // in earlier cases are off the list by then.
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.total.toStdString());
        for (const QStringList &amounts : c.books) {
            const QString book = QStringLiteral("C%1").arg(++n, 2, 10, QLatin1Char('0'));
            // Paid receipts are made first, and their amounts are then overwritten one by one in
            // ID order.
            addBook(book, receipts(static_cast<int>(amounts.size()), K::Paid));
            issue(book, QStringLiteral("11"), at(2));
            std::vector<qint64> ids;
            RowCursor q = db().query(
                QStringLiteral("SELECT ID FROM 票据 WHERE 入库单编号 = ? ORDER BY ID"), {book});
            while (q.next()) {
                ids.push_back(q.value(0).toLongLong());
            }
            ASSERT_EQ(ids.size(), static_cast<std::size_t>(amounts.size()));
            for (std::size_t i = 0; i < ids.size(); ++i) {
                db().execute(QStringLiteral("UPDATE 票据 SET 金额 = ? WHERE ID = ?"),
                             {amounts[static_cast<qsizetype>(i)], ids[i]});
            }
        }
        const auto rows = w.books(groupId, QStringLiteral("11"));
        QStringList shown;
        Money shownSum;
        std::vector<WriteOffBook> chosen;
        for (const WriteOffBookRow &r : rows) {
            shown << r.counts.issuedAmount.text();
            // The shown texts are read back through Money, so the total must equal the sum of what
            // the rows display.
            shownSum += Money::fromText(shown.last());
            chosen.push_back({r.lineId, r.bookNumber});
        }
        EXPECT_EQ(shown, c.rows);
        const QString total = totalOf(rows).issuedAmount.text();
        EXPECT_EQ(total, shownSum.toText());
        EXPECT_EQ(total, c.total);

        const WriteOffResult done =
            w.post(request(QStringLiteral("11"), chosen, {false, false, true}));
        ASSERT_EQ(done.status, WriteOffResult::Posted);
        const QString number = done.number.text();
        // The record is read back by the number that post returned.
        const auto record = records.find(number);
        ASSERT_TRUE(record.has_value());
        EXPECT_EQ(record->issuedAmount.toText(), total);
        // What is stored is the very figure shown, not a part of a cent more.
        EXPECT_EQ(Money::fromVariant(value(
                      QStringLiteral("SELECT 开票金额 FROM 票据核销记录 WHERE 核销记录编号 = ?"),
                      {number})),
                  Money::fromText(total));
        // lineAmountText is the line's amount as the records list shows it; each text must read
        // back as the stored amount and match the row shown before posting.
        QStringList listed;
        for (const WriteOffRecordLine &l : records.lines(number)) {
            listed << lineAmountText(l.issuedAmount);
            EXPECT_EQ(Money::fromVariant(l.issuedAmount), Money::fromText(listed.last()));
        }
        EXPECT_EQ(listed, c.rows);
    }
}

TEST_P(WriteOffTest, OptionsDecideVoidingStateAndLine)
{
    // Each case posts one fresh book with one set of options. It then gives the expected status
    // and the book's state, the line's copies, the voided and written-off receipt counts
    // afterwards, and whether the line is marked returned.
    struct Case
    {
        const char *book;
        WriteOffOptions options;
        WriteOffResult::Status status;
        const char *state;
        int lineCopies;
        int voidedAfter;
        int writtenOffAfter;
        bool returned;
    };
    // The options are {voidBlanks, voidUnpaid, third}, and the third is the one that sets the
    // line's return date. For example, b2 with voidBlanks voids its 40 blanks, so all 50 copies go
    // on the line and all 50 receipts are written off. b1 is refused whenever voidUnpaid is unset.
    const Case cases[] = {
        // b1: 35 issued (5 unpaid), 3 voided before, 12 blank.
        {"b1", {false, false, false}, WriteOffResult::UnpaidReceipts, "领用", 0, 3, 0, false},
        {"b1", {true, false, false}, WriteOffResult::UnpaidReceipts, "领用", 0, 3, 0, false},
        {"b1", {false, false, true}, WriteOffResult::UnpaidReceipts, "领用", 0, 3, 0, false},
        {"b1", {true, false, true}, WriteOffResult::UnpaidReceipts, "领用", 0, 3, 0, false},
        {"b1", {false, true, false}, WriteOffResult::Posted, "核销", 38, 8, 37, false},
        {"b1", {true, true, false}, WriteOffResult::Posted, "核销", 50, 20, 49, false},
        {"b1", {false, true, true}, WriteOffResult::Posted, "核销", 38, 8, 37, true},
        {"b1", {true, true, true}, WriteOffResult::Posted, "核销", 50, 20, 49, true},
        // b2: 10 paid, 40 blank.
        {"b2", {false, false, false}, WriteOffResult::Posted, "在库", 10, 0, 10, false},
        {"b2", {true, false, false}, WriteOffResult::Posted, "核销", 50, 40, 50, false},
        {"b2", {false, false, true}, WriteOffResult::Posted, "核销", 10, 0, 10, true},
        {"b2", {true, false, true}, WriteOffResult::Posted, "核销", 50, 40, 50, true},
        {"b2", {false, true, false}, WriteOffResult::Posted, "核销", 10, 0, 10, false},
    };
    int n = 0;
    for (const Case &c : cases) {
        // Each case gets its own book (b1-1, b2-9 and so on) and its own issue day n.
        const QString book = QStringLiteral("%1-%2").arg(QLatin1String(c.book)).arg(++n);
        SCOPED_TRACE(book.toStdString());
        if (QLatin1String(c.book) == QLatin1String("b1")) {
            addExampleBook(book);
        } else {
            addBook(book, receipts(10, K::Paid) + receipts(40, K::Blank));
        }
        const qint64 line = issue(book, QStringLiteral("11"), at(n));
        const WriteOffResult result =
            writeOff().post(request(QStringLiteral("11"), {{line, book}}, c.options));
        // The result's message is printed on failure to show why the status differs.
        ASSERT_EQ(result.status, c.status) << result.message.toStdString();
        EXPECT_EQ(value(QStringLiteral("SELECT 状态 FROM 票据入库单 WHERE 入库单编号 = ?"), {book})
                      .toString(),
                  QString::fromUtf8(c.state));
        const QString receiptsOf = QStringLiteral(" FROM 票据 WHERE 入库单编号 = ?");
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(作废日期)") + receiptsOf, {book}),
                  c.voidedAfter);
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(核销日期)") + receiptsOf, {book}),
                  c.writtenOffAfter);
        // Receipts voided before keep their own date and reason.
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*)") + receiptsOf +
                            QStringLiteral(" AND 作废原因 = '填写错误' AND 作废日期 = ?"),
                        {book, earlier}),
                  c.book[1] == '1' ? 3 : 0);
        const QVariant lineOff =
            value(QStringLiteral("SELECT 核销日期 FROM 票据领用清单 WHERE ID = ?"), {line});
        const QVariant lineBack =
            value(QStringLiteral("SELECT 归还日期 FROM 票据领用清单 WHERE ID = ?"), {line});
        // A refused posting names the book, leaves the line unstamped and writes no 票据核销 line.
        if (c.status != WriteOffResult::Posted) {
            EXPECT_EQ(result.bookNumber, book);
            EXPECT_TRUE(lineOff.isNull());
            EXPECT_EQ(
                count(QStringLiteral("SELECT COUNT(*) FROM 票据核销 WHERE 入库单编号 = ?"), {book}),
                0);
            continue;
        }
        // A posted line carries the write-off day, and it carries the return day only when the
        // third option is set.
        EXPECT_EQ(variantToDate(lineOff), day);
        EXPECT_EQ(variantToDate(lineBack), c.returned ? day : QDate());
        // One row is expected: the book's line joined to its record's header.
        RowCursor q = db().query(
            QStringLiteral(
                "SELECT L.核销份数, L.开票份数, L.作废份数, L.未用份数, L.预开份数,"
                " L.开票金额合计, L.预开金额合计, H.核销数量, H.已开数量, H.作废数量,"
                " H.未用数, H.预开数量, H.开票金额, H.预开金额, H.核销部门代号, H.核销人,"
                " H.空白作废, H.预开作废, H.管理人ID FROM 票据核销 L INNER JOIN 票据核销记录 H"
                " ON H.核销记录编号 = L.核销记录编号 WHERE L.入库单编号 = ?"),
            {book});
        ASSERT_TRUE(q.next());
        EXPECT_EQ(q.value(0).toInt(), c.lineCopies);
        const bool example = c.book[1] == '1';
        // The line's counts are the book's figures before the options act: b1 stays at 35 issued,
        // 3 voided, 12 unused and 5 pre-issued, even when voiding changed the receipts.
        EXPECT_EQ(q.value(1).toInt(), example ? 35 : 10);
        EXPECT_EQ(q.value(2).toInt(), example ? 3 : 0);
        EXPECT_EQ(q.value(3).toInt(), example ? 12 : 40);
        EXPECT_EQ(q.value(4).toInt(), example ? 5 : 0);
        EXPECT_EQ(Money::fromVariant(q.value(5)).toText(), example ? "400.00" : "100.00");
        EXPECT_EQ(Money::fromVariant(q.value(6)).toText(), example ? "100.00" : "0.00");
        // The header's totals are those of its one line.
        EXPECT_EQ(q.value(7).toInt(), 1);
        EXPECT_EQ(q.value(8).toInt(), q.value(1).toInt());
        EXPECT_EQ(q.value(9).toInt(), q.value(2).toInt());
        EXPECT_EQ(q.value(10).toInt(), q.value(3).toInt());
        EXPECT_EQ(q.value(11).toInt(), q.value(4).toInt());
        EXPECT_EQ(Money::fromVariant(q.value(12)), Money::fromVariant(q.value(5)));
        EXPECT_EQ(Money::fromVariant(q.value(13)), Money::fromVariant(q.value(6)));
        EXPECT_EQ(q.value(14).toString(), QStringLiteral("11"));
        // The operator stored is 1002, the same code stamped on the receipts voided now.
        EXPECT_EQ(q.value(15).toString(), QStringLiteral("1002"));
        EXPECT_EQ(q.value(16).toInt(), c.options.voidBlanks ? 1 : 0);
        EXPECT_EQ(q.value(17).toInt(), c.options.voidUnpaid ? 1 : 0);
        EXPECT_EQ(q.value(18).toInt(), groupId);
        // Voided now: the write-off's date, reason, stamp and operator.
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*)") + receiptsOf +
                            QStringLiteral(" AND 作废原因 = '核销时作废' AND 作废日期 = ?"
                                           " AND 核销日期 = ? AND 核销人 = '1002'"),
                        {book, day, day}),
                  c.voidedAfter - (example ? 3 : 0));
    }
}

// A ticked book with unpaid pre-issued receipts stops the whole posting.
TEST_P(WriteOffTest, UnpaidPreIssuedReceiptsRefuseTheWholeWriteOff)
{
    // A is all paid, while B has one unpaid receipt. The options {false, false, true} leave
    // voidUnpaid unset, so B refuses the posting for both books.
    addBook(QStringLiteral("A"), receipts(50, K::Paid));
    addBook(QStringLiteral("B"), receipts(49, K::Paid) + receipts(1, K::Unpaid));
    const qint64 a = issue(QStringLiteral("A"), QStringLiteral("11"), at(1));
    const qint64 b = issue(QStringLiteral("B"), QStringLiteral("11"), at(1));
    const QStringList before = snapshot();
    const WriteOffResult r = writeOff().post(
        request(QStringLiteral("11"), {{a, QStringLiteral("A")}, {b, QStringLiteral("B")}},
                {false, false, true}));
    EXPECT_EQ(r.status, WriteOffResult::UnpaidReceipts);
    // The result names B, the book that holds the unpaid receipt.
    EXPECT_EQ(r.bookNumber, QStringLiteral("B"));
    EXPECT_EQ(r.message, QStringLiteral("存在未收款的预开票据，不能核销，请核对!"));
    EXPECT_EQ(snapshot(), before);
}

// Written off without return the book goes back in stock with its line marked,
// so issued again it is counted once, under its new line, and once written
// off with return it is a candidate for deregistration.
TEST_P(WriteOffTest, BookWrittenOffWithoutReturnAndIssuedAgainIsListedOnce)
{
    addBook(QStringLiteral("E"), receipts(10, K::Paid) + receipts(40, K::Blank));
    const qint64 first = issue(QStringLiteral("E"), QStringLiteral("11"), at(1));
    // Posted with the default options, the book goes back to 在库, like the b2 case with no options
    // set.
    ASSERT_EQ(writeOff().post(request(QStringLiteral("11"), {{first, QStringLiteral("E")}})).status,
              WriteOffResult::Posted);
    EXPECT_EQ(
        value(QStringLiteral("SELECT 状态 FROM 票据入库单 WHERE 入库单编号 = 'E'")).toString(),
        QStringLiteral("在库"));
    // The written-off line keeps the book off the list until it is issued again.
    EXPECT_TRUE(writeOff().books(groupId, QStringLiteral("11")).empty());

    const qint64 second = issue(QStringLiteral("E"), QStringLiteral("11"), at(9));
    const auto rows = writeOff().books(groupId, QStringLiteral("11"));
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].lineId, second);
    EXPECT_EQ(rows[0].requisitionDate, QDate(2026, 4, 9));
    // The 10 receipts written off under the first line still count as written off on the new row.
    EXPECT_EQ(rows[0].counts.writtenOff, 10);

    // The old line can no longer be written off; the new one can.
    const WriteOffResult stale =
        writeOff().post(request(QStringLiteral("11"), {{first, QStringLiteral("E")}}));
    // The stale first line is refused as BookChanged, and the message names the book.
    EXPECT_EQ(stale.status, WriteOffResult::BookChanged);
    EXPECT_TRUE(stale.message.contains(QStringLiteral("E")));
    WriteOffRequest back =
        request(QStringLiteral("11"), {{second, QStringLiteral("E")}}, {true, false, true});
    // The proposal is the next unprefixed number, 00002, after the first posting.
    back.number = writeOff().proposeNumber({});
    const WriteOffResult posted = writeOff().post(back);
    ASSERT_EQ(posted.status, WriteOffResult::Posted);
    EXPECT_EQ(posted.number.text(), QStringLiteral("00002"));
    // Each of the two postings left its own 票据核销 line for E.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM 票据核销 WHERE 入库单编号 = 'E'")), 2);
}

TEST_P(WriteOffTest, RightAndDepartmentAreCheckedAgainWhenPosting)
{
    addBook(QStringLiteral("A"), receipts(50, K::Paid));
    const qint64 line = issue(QStringLiteral("A"), QStringLiteral("11"), at(1));
    const QStringList before = snapshot();
    // A line of another department is not this department's to write off.
    EXPECT_EQ(writeOff().post(request(QStringLiteral("12"), {{line, QStringLiteral("A")}})).status,
              WriteOffResult::BookChanged);
    // Ending the group's membership on the fixture's day removes its right, which is checked again
    // at posting.
    db().execute(QStringLiteral("UPDATE 票据管理人员 SET 结束日期 = ? WHERE 管理人ID = ?"),
                 {day, groupId});
    const WriteOffResult r =
        writeOff().post(request(QStringLiteral("11"), {{line, QStringLiteral("A")}}));
    EXPECT_EQ(r.status, WriteOffResult::NoRight);
    // Neither refused posting changed anything.
    EXPECT_EQ(snapshot(), before);
}

TEST_P(WriteOffTest, NumbersKeepTheirPrefixAndSkipTakenSerials)
{
    auto w = writeOff();
    // On an empty table, the serial 1 is padded to five digits after the prefix.
    EXPECT_EQ(w.proposeNumber(QStringLiteral("HX")).text(), QStringLiteral("HX00001"));
    const QString header =
        QStringLiteral("INSERT INTO 票据核销记录 (核销记录编号, 流水号, 字) VALUES (?, ?, ?)");
    // A Null of string type, used for records without a prefix.
    const QVariant noPrefix(QMetaType::fromType<QString>());
    db().execute(header, {QStringLiteral("A00007"), 7, QStringLiteral("A")});
    // With only the A records present, the proposal follows them: A00007 + 1 = A00008.
    EXPECT_EQ(w.proposeNumber({}).text(), QStringLiteral("A00008"));
    db().execute(header, {QStringLiteral("00003"), 3, noPrefix});
    // The group without a prefix comes first.
    const PrefixedNumber proposed = w.proposeNumber({});
    EXPECT_EQ(proposed.text(), QStringLiteral("00004"));
    EXPECT_EQ(proposed.serial, 4);
    // Taken by typed records: the posting moves on, keeping the prefix.
    db().execute(header, {QStringLiteral("00004"), QVariant(), noPrefix});
    db().execute(header, {QStringLiteral("00005"), QVariant(), noPrefix});
    addBook(QStringLiteral("A"), receipts(50, K::Paid));
    const qint64 line = issue(QStringLiteral("A"), QStringLiteral("11"), at(1));
    WriteOffRequest r = request(QStringLiteral("11"), {{line, QStringLiteral("A")}});
    r.number = proposed;
    const WriteOffResult posted = w.post(r);
    ASSERT_EQ(posted.status, WriteOffResult::Posted);
    EXPECT_EQ(posted.number.text(), QStringLiteral("00006"));
    RowCursor q = db().query(
        QStringLiteral("SELECT 流水号, 字 FROM 票据核销记录 WHERE 核销记录编号 = '00006'"));
    ASSERT_TRUE(q.next());
    // The serial stored is 6, matching the number text.
    EXPECT_EQ(q.value(0).toInt(), 6);
    EXPECT_TRUE(q.value(1).isNull()); // an empty prefix is stored as Null
    // A six-digit serial keeps all its digits.
    EXPECT_EQ((PrefixedNumber{QStringLiteral("B"), 123456}.text()), QStringLiteral("B123456"));
}

// A failure at any statement of a write-off leaves every table as it was.
TEST_P(WriteOffTest, FailureAnywhereInTheWriteOffLeavesNothing)
{
    addExampleBook(QStringLiteral("B1"));
    addBook(QStringLiteral("B2"), receipts(10, K::Paid) + receipts(40, K::Blank));
    const qint64 l1 = issue(QStringLiteral("B1"), QStringLiteral("11"), at(1));
    const qint64 l2 = issue(QStringLiteral("B2"), QStringLiteral("11"), at(1));
    const WriteOffRequest r =
        request(QStringLiteral("11"), {{l1, QStringLiteral("B1")}, {l2, QStringLiteral("B2")}},
                {true, true, true});
    const QStringList before = snapshot();
    // Each round fails at a later statement, until the posting gets through; every failed round
    // must leave the snapshot unchanged.
    int failAt = 1;
    for (;; ++failAt) {
        test::FailingDatabase failing(db(), failAt);
        try {
            const WriteOffResult result = ReceiptWriteOff(failing).post(r);
            ASSERT_EQ(result.status, WriteOffResult::Posted);
            break;
        } catch (const DbError &) {
            ASSERT_EQ(snapshot(), before) << "failure at statement " << failAt;
        }
    }
    // The posting must have been failed at more than ten points before it went through.
    EXPECT_GT(failAt, 10);
    // After the final round posts, each of the two books has its line.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM 票据核销")), 2);
}

// The statement that stamps issued receipts runs only for a book with a
// receipt still unstamped: it is made to fail, so a posting that reaches it
// writes nothing, and one that skips it posts.
TEST_P(WriteOffTest, StampsIssuedReceiptsOnlyWhenOneIsUnstamped)
{
    // ALL leaves no receipt unstamped, while ONE leaves receipt 1000 unstamped.
    const struct
    {
        const char *book;
        int unstamped; // receipts left without a write-off date
        bool stamps;
    } cases[] = {{"ALL", 0, false}, {"ONE", 1, true}};
    for (const auto &c : cases) {
        const QString book = QString::fromLatin1(c.book);
        addBook(book, receipts(4, K::Paid) + receipts(1, K::VoidedBlank));
        const qint64 line = issue(book, QStringLiteral("11"), at(1));
        // Every receipt of the book is stamped with an earlier date, and those numbered below 1000
        // + unstamped are then cleared: none for ALL, receipt 1000 for ONE.
        db().execute(QStringLiteral("UPDATE 票据 SET 核销日期 = ?, 核销人 = '1006'"
                                    " WHERE 入库单编号 = ?"),
                     {earlier, book});
        db().execute(QStringLiteral("UPDATE 票据 SET 核销日期 = NULL, 核销人 = NULL"
                                    " WHERE 入库单编号 = ? AND 票据编号 < ?"),
                     {book, QString::number(1000 + c.unstamped)});
        const QStringList before = snapshot();
        // The connection is made to fail at the stamping statement, matched by its SET clause.
        test::FailingDatabase failing(db(), 1, QStringLiteral("SET 核销日期 = ?, 核销人 = ?"));
        const WriteOffRequest r = request(QStringLiteral("11"), {{line, book}});
        if (c.stamps) {
            EXPECT_THROW(ReceiptWriteOff(failing).post(r), DbError) << c.book;
            EXPECT_EQ(snapshot(), before) << c.book;
            // A real posting then stamps only the unstamped receipt, with operator 1002.
            ASSERT_EQ(writeOff().post(r).status, WriteOffResult::Posted);
            EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM 票据 WHERE 入库单编号 = ?"
                                           " AND 核销人 = '1002'"),
                            {book}),
                      c.unstamped);
        } else {
            EXPECT_EQ(ReceiptWriteOff(failing).post(r).status, WriteOffResult::Posted) << c.book;
        }
        // Either way, no receipt of any book is left without a write-off date.
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM 票据 WHERE 核销日期 IS NULL")), 0);
    }
}

// Two desks write off the same book at the same moment: one posts it, the
// other is told and writes nothing.
TEST_P(WriteOffTest, TwoDesksNeverWriteOffOneBookTwice)
{
    if (GetParam() != test::Kind::Postgres) {
        GTEST_SKIP() << "two desks at once are tried on the server";
    }
    addExampleBook(QStringLiteral("B1"));
    const qint64 line = issue(QStringLiteral("B1"), QStringLiteral("11"), at(1));
    const WriteOffRequest r =
        request(QStringLiteral("11"), {{line, QStringLiteral("B1")}}, {true, true, true});
    // In the first round one desk posts; in the later rounds both find the book written off and
    // neither posts.
    for (int round = 0; round < 3; ++round) {
        const auto results = atTwoDesks<WriteOffResult>(
            [&](int, Database &desk) { return ReceiptWriteOff(desk).post(r); });
        const int posted = (results[0].status == WriteOffResult::Posted) +
                           (results[1].status == WriteOffResult::Posted);
        if (round == 0) {
            EXPECT_EQ(posted, 1);
        } else {
            EXPECT_EQ(posted, 0); // written off already
        }
        // There is still one header and one line after every round.
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM 票据核销记录")), 1);
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM 票据核销")), 1);
    }
    // 17 = the 5 unpaid and the 12 blank receipts of the example book, each voided only once.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM 票据 WHERE 入库单编号 = 'B1'"
                                   " AND 作废原因 = '核销时作废'")),
              17);
}

// Two desks writing off different books with the same proposed number: both
// post, under two numbers.
TEST_P(WriteOffTest, TwoDesksWithOneProposedNumberGetTwoNumbers)
{
    if (GetParam() != test::Kind::Postgres) {
        GTEST_SKIP() << "two desks at once are tried on the server";
    }
    addBook(QStringLiteral("A"), receipts(5, K::Paid));
    addBook(QStringLiteral("B"), receipts(5, K::Paid));
    const qint64 a = issue(QStringLiteral("A"), QStringLiteral("11"), at(1));
    const qint64 b = issue(QStringLiteral("B"), QStringLiteral("11"), at(1));
    const WriteOffRequest requests[2] = {request(QStringLiteral("11"), {{a, QStringLiteral("A")}}),
                                         request(QStringLiteral("11"), {{b, QStringLiteral("B")}})};
    const auto results = atTwoDesks<WriteOffResult>(
        [&](int i, Database &desk) { return ReceiptWriteOff(desk).post(requests[i]); });
    ASSERT_EQ(results[0].status, WriteOffResult::Posted);
    ASSERT_EQ(results[1].status, WriteOffResult::Posted);
    // The second desk to post moves to another number rather than being refused.
    EXPECT_NE(results[0].number.text(), results[1].number.text());
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(DISTINCT 核销记录编号) FROM 票据核销")), 2);
}

TEST_P(WriteOffTest, RecordsListNamesEveryRecordAndTakesTheWholeLastDay)
{
    // Headers are inserted directly, so these records have no lines; each has an issued amount of
    // 1234.50.
    const QString header = QStringLiteral("INSERT INTO 票据核销记录 (管理人ID, 核销记录编号, "
                                          "核销部门代号, 核销日期, 核销数量, 开票金额,"
                                          " 核销人) VALUES (?, ?, ?, ?, 1, ?, ?)");
    auto add = [&](int group, const QString &number, const QString &dept, const QDateTime &when,
                   const QString &by) {
        db().execute(header, {group, number, dept, when, Money::fromCents(123450).toVariant(), by});
    };
    add(groupId, QStringLiteral("00001"), QStringLiteral("11"),
        QDateTime(QDate(2026, 1, 1), QTime(0, 0)), QStringLiteral("1002"));
    add(groupId, QStringLiteral("00002"), QStringLiteral("12"),
        QDateTime(QDate(2026, 12, 31), QTime(18, 30)), QStringLiteral("超级用户"));
    add(groupId, QStringLiteral("00003"), QStringLiteral("99"),
        QDateTime(QDate(2026, 6, 1), QTime(9, 0)), QStringLiteral("1006"));
    add(groupId, QStringLiteral("00004"), QStringLiteral("11"),
        QDateTime(QDate(2027, 1, 1), QTime(0, 0)), QStringLiteral("1002"));
    add(otherGroupId, QStringLiteral("00005"), QStringLiteral("11"),
        QDateTime(QDate(2026, 6, 1), QTime(9, 0)), QStringLiteral("1002"));

    WriteOffRecords records(db());
    // Three of the five fall in 2026 for groupId: 00004 lies on 1 January 2027 and 00005 belongs
    // to the other group, while 00002 at 18:30 on the last day is kept.
    const auto all = records.list(groupId, {}, QDate(2026, 1, 1), QDate(2026, 12, 31));
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[0].number, QStringLiteral("00001"));
    EXPECT_EQ(all[0].departmentName, QStringLiteral("翠湖花园管理处"));
    EXPECT_EQ(all[0].operatorName, QStringLiteral("李丽"));
    EXPECT_EQ(all[0].issuedAmount.toText(), QStringLiteral("1234.50"));
    // The last day counts whole; names that are missing show their codes.
    EXPECT_EQ(all[1].number, QStringLiteral("00002"));
    EXPECT_EQ(all[1].date, QDate(2026, 12, 31));
    EXPECT_EQ(all[1].operatorName, QStringLiteral("超级用户"));
    EXPECT_EQ(all[2].departmentName, QStringLiteral("99"));
    const auto one =
        records.list(groupId, QStringLiteral("11"), QDate(2026, 1, 1), QDate(2026, 12, 31));
    ASSERT_EQ(one.size(), 1u);
    EXPECT_EQ(one[0].number, QStringLiteral("00001"));
    // A department code containing quotes matches nothing.
    EXPECT_TRUE(
        records.list(groupId, QStringLiteral("' OR ''='"), QDate(2026, 1, 1), QDate(2026, 12, 31))
            .empty());
    ASSERT_TRUE(records.find(QStringLiteral("00002")).has_value());
    // find needs the whole number, so 0000 does not match 00001 to 00005.
    EXPECT_FALSE(records.find(QStringLiteral("0000")).has_value());
}

// The totals add the books' own counts and the amounts their rows show, in
// whole cents: books of 10.005 and 20.005 show 10.01 and 20.01 and total
// 30.02, not the 30.01 of the exact sum.
TEST(WriteOffTotals, AddTheBooksCountsAndTheCentsTheirRowsShow)
{
    // Builds a row from counts and amount texts, with writtenOff set to issued + voided.
    auto book = [](int issued, int voided, int unused, int unpaid, const char *issuedAmount,
                   const char *unpaidAmount) {
        WriteOffBookRow b;
        b.counts.issued = issued;
        b.counts.voided = voided;
        b.counts.unused = unused;
        b.counts.unpaid = unpaid;
        b.counts.writtenOff = issued + voided;
        b.counts.issuedAmount.add(QString::fromLatin1(issuedAmount));
        b.counts.unpaidAmount.add(QString::fromLatin1(unpaidAmount));
        return b;
    };
    // An empty list totals zero counts and 0.00.
    const BookCounts none = totalOf({});
    EXPECT_EQ(none.issued + none.voided + none.unused + none.unpaid + none.writtenOff, 0);
    EXPECT_EQ(none.issuedAmount.text(), QStringLiteral("0.00"));

    // Counts add plainly (28 + 48 = 76 issued); each unpaid 0.0050 shows as 0.01, so the unpaid
    // total is 0.02.
    const BookCounts sum =
        totalOf({book(28, 0, 22, 3, "10.005", "0.0050"), book(48, 2, 0, 0, "20.005", "0.0050")});
    EXPECT_EQ(sum.issued, 76);
    EXPECT_EQ(sum.voided, 2);
    EXPECT_EQ(sum.unused, 22);
    EXPECT_EQ(sum.unpaid, 3);
    // 78 = 28 + 0 + 48 + 2.
    EXPECT_EQ(sum.writtenOff, 78);
    EXPECT_EQ(sum.issuedAmount.text(), QStringLiteral("30.02"));
    EXPECT_EQ(sum.unpaidAmount.text(), QStringLiteral("0.02"));
}

TEST(TypedDates, AreReadInTheFormsUsersTypeAndRefusedOtherwise)
{
    const struct
    {
        const char *text;
        QDate date;
    } cases[] = {{"2026/01/01", QDate(2026, 1, 1)},
                 {" 2026-1-9 ", QDate(2026, 1, 9)},
                 {"2026.12.31", QDate(2026, 12, 31)},
                 {"20260228", QDate(2026, 2, 28)},
                 {"2026/02/30", QDate()},
                 {"2026/13/01", QDate()},
                 {"01/02/2026", QDate()},
                 {"2026-01/02", QDate()},
                 {"2026/01/01' OR '1'='1", QDate()},
                 {"", QDate()}};
    // Dates are read year first, with /, - or . between the parts or as eight digits, and with
    // surrounding spaces trimmed. Impossible days, day-first order, mixed separators, trailing
    // text and empty input all give a null QDate.
    for (const auto &c : cases) {
        EXPECT_EQ(parseTypedDate(QString::fromUtf8(c.text)), c.date) << c.text;
    }
}

FIN_DB_TEST_SUITE(WriteOffTest);

} // namespace
} // namespace fin
