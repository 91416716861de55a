/*
 * Tests tax deregistration of written-off receipt books: which books are offered, how a posting
 * stamps books and writes one record with its lines, that a taken number or an already
 * deregistered book writes nothing, that a failure at any statement leaves nothing, and that two
 * desks racing never both post. The fixture builds books R1 to R8 mostly through the real
 * write-off posting, so candidates reflect what posting leaves behind. A few rows are edited by
 * hand to reach states that posting alone would not give.
 */
#include "WriteOffDbTest.h"
#include "receipts/writeoff/TaxDeregistration.h"
#include "support/FailingDatabase.h"

#include <gtest/gtest.h>

namespace fin {
namespace {

using test::FixtureReceipt;
using test::receipts;
using K = FixtureReceipt;

// Helpers on the WriteOffDbTest world that drive the real write-off posting and build
// deregistration requests with fixed dates.
class DeregistrationTest : public test::WriteOffDbTest
{
protected:
    // Writes a book off on day (of April) through the real posting.
    void writeOff(const QString &book, qint64 line, const QString &department, int dayOfApril,
                  WriteOffOptions options, const QString &reason)
    {
        // request() fills group, post CW04 and operator 1002. The date, reason and number are then
        // replaced so each book gets its own day and remark.
        WriteOffRequest r = request(department, {{line, book}}, options);
        r.date = QDate(2026, 4, dayOfApril);
        r.reason = reason;
        // Asks for a proposed number each time instead of keeping the fixed one that request()
        // sets.
        r.number = ReceiptWriteOff(db()).proposeNumber({});
        // ASSERT_EQ in a void helper only leaves the helper, and the calling test carries on.
        ASSERT_EQ(ReceiptWriteOff(db()).post(r).status, WriteOffResult::Posted);
    }
    // A requisition moment on a day of April 2026, at 9 o'clock unless told otherwise.
    QDateTime at(int dayOfApril, int hour = 9)
    {
        return QDateTime(QDate(2026, 4, dayOfApril), QTime(hour, 0));
    }
    // Keeps the order candidates() returns, so the comparisons check order as well as membership.
    static QStringList books(const std::vector<DeregistrationCandidate> &list)
    {
        QStringList out;
        for (const auto &c : list) {
            out << c.bookNumber;
        }
        return out;
    }
    // Posts on 20 May with today set to 21 May; the posting test shows today landing in updatedate
    // and serial in 流水号.
    DeregistrationRequest deregister(const QString &number, const QStringList &list)
    {
        DeregistrationRequest r;
        r.number = number;
        r.serial = 1;
        r.date = QDate(2026, 5, 20);
        r.operatorCode = QStringLiteral("1002");
        r.today = QDate(2026, 5, 21);
        r.books = list;
        return r;
    }

    // R1 returned; R2 returned once, issued again and written off without
    // return; R3 issued directly (recipient 电脑自动, no staff row) and
    // returned; R4 written off twice, the later time with return; R5
    // deregistered; R6 '核销' with a returned line but no write-off; R7
    // returned, of type 03; R8 two lines on its latest day, both returned.
    void addCandidates()
    {
        const WriteOffOptions returned{false, false, true};
        // Every book but R7 holds five paid type 04 receipts, so each candidate counts 5 copies.
        for (const char *b : {"R1", "R2", "R3", "R4", "R5", "R6", "R8"}) {
            addBook(QString::fromLatin1(b), receipts(5, K::Paid));
        }
        addBook(QStringLiteral("R7"), receipts(5, K::Paid), QStringLiteral("03"));
        writeOff(QStringLiteral("R1"), issue(QStringLiteral("R1"), QStringLiteral("11"), at(1)),
                 QStringLiteral("11"), 10, returned, QStringLiteral("已用完"));
        writeOff(QStringLiteral("R2"), issue(QStringLiteral("R2"), QStringLiteral("11"), at(1)),
                 QStringLiteral("11"), 2, returned, QStringLiteral("旧"));
        // Puts R2 back in stock by hand so it can be issued a second time, to department 12.
        db().execute(QStringLiteral("UPDATE 票据入库单 SET 状态 = '在库' WHERE 入库单编号 = 'R2'"));
        // This latest line is written off on 11 April without being returned, which keeps R2 out
        // of the candidates even though its first line was returned.
        writeOff(QStringLiteral("R2"), issue(QStringLiteral("R2"), QStringLiteral("12"), at(5)),
                 QStringLiteral("12"), 11, {true, false, false}, QStringLiteral("审计"));
        // Recipient 电脑自动 has no staff row, so the candidate shows the code as the name.
        writeOff(
            QStringLiteral("R3"),
            issue(QStringLiteral("R3"), QStringLiteral("11"), at(1), QStringLiteral("电脑自动")),
            QStringLiteral("11"), 12, returned, QStringLiteral("税控"));
        // R4's first write-off, on 3 April, is not returned. The later one, on 13 April, is
        // returned, so the candidate takes its remark 第二次 and department 12.
        writeOff(QStringLiteral("R4"), issue(QStringLiteral("R4"), QStringLiteral("11"), at(1)),
                 QStringLiteral("11"), 3, {}, QStringLiteral("第一次"));
        writeOff(QStringLiteral("R4"), issue(QStringLiteral("R4"), QStringLiteral("12"), at(6)),
                 QStringLiteral("12"), 13, returned, QStringLiteral("第二次"));
        writeOff(QStringLiteral("R5"), issue(QStringLiteral("R5"), QStringLiteral("11"), at(1)),
                 QStringLiteral("11"), 14, returned, QStringLiteral("已用完"));
        // Stamped as deregistered by hand, so R5 must not be offered again.
        db().execute(
            QStringLiteral("UPDATE 票据入库单 SET 税务注销日期 = ? WHERE 入库单编号 = 'R5'"),
            {QDate(2026, 4, 20)});
        // R6 gets its line dates and the '核销' state by hand only, with no write-off posted, and it
        // is not offered.
        const qint64 r6 = issue(QStringLiteral("R6"), QStringLiteral("11"), at(1));
        db().execute(
            QStringLiteral("UPDATE 票据领用清单 SET 核销日期 = ?, 归还日期 = ? WHERE ID = ?"),
            {QDate(2026, 4, 15), QDate(2026, 4, 15), r6});
        db().execute(QStringLiteral("UPDATE 票据入库单 SET 状态 = '核销' WHERE 入库单编号 = 'R6'"));
        writeOff(QStringLiteral("R7"), issue(QStringLiteral("R7"), QStringLiteral("11"), at(1)),
                 QStringLiteral("11"), 16, returned, QStringLiteral("定额"));
        // Two lines of R8 issued at the same moment. Line a is closed by hand on 17 April and line
        // b by posting on 18 April, yet R8 must be offered only once.
        const qint64 a = issue(QStringLiteral("R8"), QStringLiteral("11"), at(7, 9));
        const qint64 b = issue(QStringLiteral("R8"), QStringLiteral("11"), at(7, 9));
        db().execute(
            QStringLiteral("UPDATE 票据领用清单 SET 核销日期 = ?, 归还日期 = ? WHERE ID = ?"),
            {QDate(2026, 4, 17), QDate(2026, 4, 17), a});
        writeOff(QStringLiteral("R8"), b, QStringLiteral("11"), 18, returned,
                 QStringLiteral("两行"));
    }
};

// R4 and R8 each have two lines but appear once each. The order is type 03 (R7) first, then type
// 04 by book number.
TEST_P(DeregistrationTest, CandidatesAreReturnedWrittenOffBooksOnceEach)
{
    addCandidates();
    TaxDeregistration d(db());
    const auto all = d.candidates();
    // Type 03 first, then 04 by number; R2 (latest line not returned), R5
    // (deregistered) and R6 (never written off) are not offered.
    EXPECT_EQ(books(all), QStringList({"R7", "R1", "R3", "R4", "R8"}));
    auto find = [&](const QString &book) {
        for (const auto &c : all) {
            if (c.bookNumber == book) {
                return c;
            }
        }
        return DeregistrationCandidate{};
    };
    const DeregistrationCandidate r1 = find(QStringLiteral("R1"));
    EXPECT_EQ(r1.typeName, QStringLiteral("收款收据"));
    EXPECT_EQ(r1.departmentName, QStringLiteral("翠湖花园管理处"));
    // Recipient 1006 resolves through 员工档案 to a name.
    EXPECT_EQ(r1.recipientName, QStringLiteral("赵磊"));
    EXPECT_EQ(r1.requisitionDate, QDate(2026, 4, 1));
    // Return and write-off were both posted on 10 April, so the two dates match.
    EXPECT_EQ(r1.returnDate, QDate(2026, 4, 10));
    EXPECT_EQ(r1.writeOffDate, QDate(2026, 4, 10));
    EXPECT_EQ(r1.copies, QStringLiteral("5"));
    EXPECT_EQ(r1.remark, QStringLiteral("已用完"));
    EXPECT_EQ(find(QStringLiteral("R3")).recipientName, QStringLiteral("电脑自动"));
    const DeregistrationCandidate r4 = find(QStringLiteral("R4"));
    EXPECT_EQ(r4.remark, QStringLiteral("第二次"));
    EXPECT_EQ(r4.departmentName, QStringLiteral("金桥大厦管理处"));
    EXPECT_EQ(books(d.candidates(QStringLiteral("03"))), QStringList({"R7"}));
    // A type code shaped like a quoted SQL condition must match no type instead of widening the
    // filter.
    EXPECT_TRUE(d.candidates(QStringLiteral("' OR ''='")).empty());
    // Entries are the code and name, ordered by code; ZS01 does not appear.
    EXPECT_EQ(d.typeEntries(), QStringList({"03 定额发票", "04 收款收据"}));
}

TEST_P(DeregistrationTest, PostingStampsTheBooksUnderOneRecord)
{
    addCandidates();
    TaxDeregistration d(db());
    // With no records yet the proposal is the first five-digit number.
    EXPECT_EQ(d.proposeNumber().text(), QStringLiteral("00001"));
    // Books are given as R1, R7, R4, but recordLines below returns them as R1, R4, R7.
    DeregistrationRequest r = deregister(QStringLiteral("00001"), {"R1", "R7", "R4"});
    r.remark = QStringLiteral("已申报");
    const DeregistrationResult result = d.post(r);
    ASSERT_EQ(result.status, DeregistrationResult::Posted) << result.message.toStdString();
    EXPECT_EQ(result.books, 3);
    EXPECT_EQ(books(d.candidates()), QStringList({"R3", "R8"}));
    // The three books carry the posting date and the state '核销'.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM 票据入库单 WHERE 税务注销日期 = ?"
                                   " AND 状态 = '核销' AND 入库单编号 IN ('R1', 'R4', 'R7')"),
                    {QDate(2026, 5, 20)}),
              3);
    RowCursor q = db().query(QStringLiteral("SELECT 注销日期, 注销数量, 注销人, 流水号, 注销说明,"
                                            " CzyDH, updatedate, 字 FROM 票据税务注销记录"));
    ASSERT_TRUE(q.next());
    EXPECT_EQ(variantToDate(q.value(0)), QDate(2026, 5, 20));
    // 注销数量 counts books (3), while the line sum below counts copies: 3 books × 5 = 15.
    EXPECT_EQ(q.value(1).toInt(), 3);
    EXPECT_EQ(q.value(2).toString(), QStringLiteral("1002"));
    EXPECT_EQ(q.value(3).toInt(), 1);
    EXPECT_EQ(q.value(4).toString(), QStringLiteral("已申报"));
    EXPECT_EQ(q.value(5).toString(), QStringLiteral("1002"));
    EXPECT_EQ(variantToDate(q.value(6)), QDate(2026, 5, 21));
    // The request sets no 字, so the column stays null.
    EXPECT_TRUE(q.value(7).isNull());
    EXPECT_EQ(count(QStringLiteral(
                  "SELECT SUM(注销份数) FROM 票据税务注销清单 WHERE 注销记录编号 = '00001'")),
              15);
    EXPECT_EQ(d.proposeNumber().text(), QStringLiteral("00002"));

    // The records: the whole last day, the operator's name or code.
    const auto records = d.records(QDate(2026, 1, 1), QDate(2026, 5, 20));
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].operatorName, QStringLiteral("李丽"));
    EXPECT_EQ(records[0].books, QStringLiteral("3"));
    EXPECT_TRUE(d.records(QDate(2026, 1, 1), QDate(2026, 5, 19)).empty());
    const auto lines = d.recordLines(QStringLiteral("00001"));
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].bookNumber, QStringLiteral("R1"));
    EXPECT_EQ(lines[2].typeName, QStringLiteral("定额发票"));
    EXPECT_EQ(lines[2].copies, QStringLiteral("5"));
}

TEST_P(DeregistrationTest, TakenNumberOrDeregisteredBookWritesNothing)
{
    addCandidates();
    TaxDeregistration d(db());
    ASSERT_EQ(d.post(deregister(QStringLiteral("00001"), {"R1"})).status,
              DeregistrationResult::Posted);
    // Taken after the first posting, so both refused posts below are compared against it.
    const QStringList before = snapshot();
    const DeregistrationResult taken = d.post(deregister(QStringLiteral("00001"), {"R3"}));
    EXPECT_EQ(taken.status, DeregistrationResult::NumberTaken);
    EXPECT_EQ(taken.message, QStringLiteral("你输入的注销记录编号已经存在，请输入新的编号"));
    // R3 alone would post, but R1 is already deregistered. The whole request is refused with R1
    // named, and R3 stays unstamped.
    const DeregistrationResult again = d.post(deregister(QStringLiteral("00002"), {"R3", "R1"}));
    EXPECT_EQ(again.status, DeregistrationResult::BookChanged);
    EXPECT_EQ(again.bookNumber, QStringLiteral("R1"));
    EXPECT_EQ(snapshot(), before);
}

TEST_P(DeregistrationTest, FailureAnywhereInTheDeregistrationLeavesNothing)
{
    addCandidates();
    const DeregistrationRequest r = deregister(QStringLiteral("00001"), {"R1", "R3", "R7"});
    const QStringList before = snapshot();
    // FailingDatabase makes statement failAt throw. The loop raises failAt until the posting
    // completes, and each earlier failure must leave the tables unchanged.
    int failAt = 1;
    for (;; ++failAt) {
        test::FailingDatabase failing(db(), failAt);
        try {
            ASSERT_EQ(TaxDeregistration(failing).post(r).status, DeregistrationResult::Posted);
            break;
        } catch (const DbError &) {
            // snapshot() reads through db(), the real connection, not the failing one.
            ASSERT_EQ(snapshot(), before) << "failure at statement " << failAt;
        }
    }
    // The first run that posts needed more than six statements, so at least six failure points
    // were tried.
    EXPECT_GT(failAt, 6);
}

// Two desks deregister the same book, and two desks use the same number: each
// time one posts and the other is told, nothing twice.
TEST_P(DeregistrationTest, TwoDesksAtOnce)
{
    // Only the server back end takes part, because the race needs two live connections.
    if (GetParam() != test::Kind::Postgres) {
        GTEST_SKIP() << "two desks at once are tried on the server";
    }
    addCandidates();
    auto race = [&](const DeregistrationRequest &a, const DeregistrationRequest &b) {
        // Desk i posts requests[i].
        const DeregistrationRequest *requests[2] = {&a, &b};
        const auto results = atTwoDesks<DeregistrationResult>(
            [&](int i, Database &desk) { return TaxDeregistration(desk).post(*requests[i]); });
        return std::vector<DeregistrationResult::Status>{results[0].status, results[1].status};
    };
    // Which desk wins is not fixed, so the statuses are sorted before comparing; Posted sorts
    // first, as the expected vectors show.
    auto sorted = [](std::vector<DeregistrationResult::Status> s) {
        std::sort(s.begin(), s.end());
        return s;
    };
    // Both desks deregister R1 under different numbers.
    EXPECT_EQ(sorted(race(deregister(QStringLiteral("A1"), {"R1"}),
                          deregister(QStringLiteral("A2"), {"R1"}))),
              (std::vector{DeregistrationResult::Posted, DeregistrationResult::BookChanged}));
    // Both desks use number B1 for different books.
    EXPECT_EQ(sorted(race(deregister(QStringLiteral("B1"), {"R3"}),
                          deregister(QStringLiteral("B1"), {"R4"}))),
              (std::vector{DeregistrationResult::Posted, DeregistrationResult::NumberTaken}));
    // One record and one line from each race, so two of each in total.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM 票据税务注销记录")), 2);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM 票据税务注销清单")), 2);
}

// Registers the parameterised suite; GetParam() tells the back ends apart.
FIN_DB_TEST_SUITE(DeregistrationTest);

} // namespace
} // namespace fin
