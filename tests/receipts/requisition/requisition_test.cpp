#include "RequisitionBooks.h"
#include "receipts/requisition/BookChoice.h"
#include "receipts/requisition/BookLists.h"
#include "receipts/requisition/Requisition.h"
#include "receipts/requisition/RequisitionRecords.h"
#include "support/DemoRows.h"
#include "support/DesksAtOnce.h"
#include "support/TestDb.h"

#include <QSqlQuery>

#include <memory>

namespace fin {
namespace {

using test::addBook;

const QDateTime kNow(QDate(2026, 6, 15), QTime(9, 30));

class RequisitionTest : public test::DbTest
{
protected:
    bool loadDemo() const override { return true; }
    void SetUp() override
    {
        test::DbTest::SetUp();
        if (IsSkipped()) {
            return;
        }
        test::clearReceiptBooks(db()); // the tests' own books only
        finance = test::groupNamed(db(), QStringLiteral("财务部票据组"));
        offices = test::groupNamed(db(), QStringLiteral("管理处票据组"));
    }

    RequisitionRequest request(std::vector<StockBook> books, bool writeOff = false)
    {
        RequisitionRequest r;
        r.groupId = finance;
        r.postCode = QStringLiteral("CW04");
        r.date = QDateTime(QDate(2026, 6, 15), QTime(9, 0));
        r.departmentCode = QStringLiteral("11");
        r.recipientCode = QStringLiteral("1006");
        r.writeOffAtIssue = writeOff;
        r.books = std::move(books);
        return r;
    }

    StockBook book(const QString &number, const QString &type = {})
    {
        for (const StockBook &b : RequisitionDesk(db()).stockBooks(finance, type)) {
            if (b.bookNumber == number) {
                return b;
            }
        }
        ADD_FAILURE() << "book not in stock: " << number.toStdString();
        return {};
    }

    QString state(const QString &book)
    {
        return db()
            .scalar(QStringLiteral("SELECT 状态 FROM 票据入库单 WHERE 入库单编号 = ?"), {book})
            .toString();
    }
    int count(const QString &table)
    {
        return db().scalar(QStringLiteral("SELECT COUNT(*) FROM ") + table).toInt();
    }

    int finance = 0;
    int offices = 0;
};

// The stock list counts a book's free receipts (no issuing department, no issue
// date, no void date), their lowest number as a whole number and their face
// total; books of custom formats are listed; spent books, books of other
// groups and books not in stock are not.
TEST_P(RequisitionTest, StockListSummarisesFreeReceipts)
{
    addBook(db(), finance, "B-0002", "04", 51, 60, 6);
    db().execute("UPDATE 票据 SET 开票日期 = ? WHERE 入库单编号 = 'B-0002' AND 票据编号 IN "
                 "('000051', '000052')",
                 {kNow});
    db().execute("UPDATE 票据 SET 作废日期 = ? WHERE 入库单编号 = 'B-0002' AND 票据编号 = '000053'",
                 {kNow});
    db().execute("UPDATE 票据 SET 开票部门编号 = '11' WHERE 入库单编号 = 'B-0002' AND 票据编号 = "
                 "'000054'");
    addBook(db(), finance, "B-0001", "03", 1, 10, 4, 10);
    db().execute("UPDATE 票据 SET 金额 = 2.5 WHERE 入库单编号 = 'B-0001' AND 票据编号 = '0010'");
    addBook(db(), finance, "B-0003", "ZS01", 7, 9, 1);
    addBook(db(), finance, "B-0004", "04", 1, 2, 1);
    db().execute("UPDATE 票据 SET 开票日期 = ? WHERE 入库单编号 = 'B-0004'", {kNow});
    addBook(db(), finance, "B-0005", "04", 1, 2, 1, -1, {}, "领用");
    addBook(db(), offices, "B-0006", "04", 1, 2, 1);
    addBook(db(), finance, "B-0007", "01", 1, 5, 8, -1, "1");
    addBook(db(), finance, "B-10", "04", 1, 1, 1);
    // A number that is not all digits fails no list and is not the lowest.
    db().execute("INSERT INTO 票据 (入库单编号, 票据编号) VALUES ('B-0003', '00X1')");

    RequisitionDesk desk(db());
    const auto all = desk.stockBooks(finance, {});
    QStringList numbers;
    for (const StockBook &b : all) {
        numbers << b.bookNumber;
    }
    // Every type but the tax-controlled one, by book number as text.
    EXPECT_EQ(numbers, QStringList({"B-0001", "B-0002", "B-0003", "B-10"}));

    const StockBook &fixed = all[0];
    EXPECT_EQ(fixed.freeCount, 10);
    EXPECT_EQ(fixed.lowestFree, "1");
    EXPECT_EQ(fixed.faceTotal.toText(), "92.50");
    EXPECT_TRUE(fixed.fixedValue);
    EXPECT_EQ(fixed.range(), "0001-0010");
    EXPECT_EQ(fixed.stockInDate, "2026-03-02");
    const StockBook &receipt = all[1];
    EXPECT_EQ(receipt.freeCount, 6);
    EXPECT_EQ(receipt.lowestFree, "55");
    EXPECT_TRUE(receipt.faceTotal.isZero());
    EXPECT_FALSE(receipt.fixedValue);
    EXPECT_EQ(all[2].typeName, "停车费收据");
    EXPECT_EQ(all[2].lowestFree, "7");

    // One type: shorter book numbers first.
    numbers.clear();
    for (const StockBook &b : desk.stockBooks(finance, "04")) {
        numbers << b.bookNumber;
    }
    EXPECT_EQ(numbers, QStringList({"B-10", "B-0002"}));
    // A tax-controlled type by machine.
    EXPECT_EQ(desk.stockBooks(finance, "01", "1").size(), 1u);
    EXPECT_TRUE(desk.stockBooks(finance, "01", "2").empty());
}

TEST_P(RequisitionTest, LowestFreeNumberIsAWholeNumber)
{
    struct Case
    {
        QVariant value;
        QString text;
    } cases[] = {{QVariant(qlonglong(51)), "51"},
                 {QVariant(QStringLiteral("51")), "51"},
                 {QVariant(51.0), "51"},
                 {QVariant(QStringLiteral("51.0000")), "51"},
                 {QVariant(QStringLiteral("123456789012345")), "123456789012345"},
                 {QVariant(), ""}};
    for (const Case &c : cases) {
        EXPECT_EQ(wholeNumberText(c.value), c.text) << c.value.toString().toStdString();
    }
    addBook(db(), finance, "B-1", "04", 51, 52, 6);
    EXPECT_EQ(book("B-1").lowestFree, "51");
}

// The posting writes the header with the chosen list's count and total, one
// line per book and the books' state; with 领用时核销 only the free receipts of
// fixed-value books are marked issued and collected.
TEST_P(RequisitionTest, PostsWithAndWithoutWriteOffAtIssue)
{
    for (const bool writeOff : {false, true}) {
        SCOPED_TRACE(writeOff ? "领用时核销" : "领用时不核销");
        const QString fixedBook = writeOff ? "F-2" : "F-1";
        const QString plainBook = writeOff ? "P-2" : "P-1";
        addBook(db(), finance, fixedBook, "03", 1, 5, 3, 10);
        addBook(db(), finance, plainBook, "04", 51, 53, 6, 1.255);
        const QDateTime earlier(QDate(2026, 6, 1), QTime(8, 0));
        db().execute("UPDATE 票据 SET 开票日期 = ?, 开票部门编号 = '12' WHERE 入库单编号 = ? AND "
                     "票据编号 = '001'",
                     {earlier, fixedBook});
        db().execute("UPDATE 票据 SET 作废日期 = ? WHERE 入库单编号 = ? AND 票据编号 = '002'",
                     {earlier, fixedBook});
        RequisitionDesk desk(db());
        const auto r = desk.post(request({book(fixedBook), book(plainBook)}, writeOff), kNow);
        ASSERT_TRUE(r.posted) << r.message.toStdString();
        EXPECT_EQ(r.number, writeOff ? "PL-00000002" : "PL-00000001");

        RowCursor h = db().query("SELECT 流水号, 管理人ID, 领用部门代号, 领用人代号, 领用数量,"
                                 " 领用票面金额合计, 领用时核销, 领用日期 FROM 票据领用记录"
                                 " WHERE 票据领用记录编号 = ?",
                                 {r.number});
        ASSERT_TRUE(h.next());
        EXPECT_EQ(h.value(0).toInt(), writeOff ? 2 : 1);
        EXPECT_EQ(h.value(1).toInt(), finance);
        EXPECT_EQ(h.value(2).toString(), "11");
        EXPECT_EQ(h.value(3).toString(), "1006");
        EXPECT_EQ(h.value(4).toInt(), 2);
        // 30 and the plain book's three receipts of 1.255, each printed 1.26,
        // shown as 3.78: the total of the cents shown.
        EXPECT_EQ(Money::fromVariant(h.value(5)).toPlainText(), "33.78");
        EXPECT_EQ(h.value(6).toInt(), writeOff ? 1 : 0);
        EXPECT_EQ(variantToDateTime(h.value(7)), QDateTime(QDate(2026, 6, 15), QTime(9, 0)));

        RowCursor l = db().query("SELECT 入库单编号, 领用份数, 起始编号, 金额 FROM 票据领用清单"
                                 " WHERE 领用记录编号 = ? ORDER BY 入库单编号",
                                 {r.number});
        ASSERT_TRUE(l.next());
        EXPECT_EQ(l.value(0).toString(), fixedBook);
        EXPECT_EQ(l.value(1).toInt(), 3);
        EXPECT_EQ(l.value(2).toString(), "3");
        EXPECT_EQ(Money::fromVariant(l.value(3)).toPlainText(), "30");
        ASSERT_TRUE(l.next());
        EXPECT_EQ(l.value(2).toString(), "51");
        EXPECT_EQ(state(fixedBook), "领用");
        EXPECT_EQ(state(plainBook), "领用");

        // Receipts marked issued and collected now, by the requisitioning office.
        const int marked =
            db().scalar("SELECT COUNT(*) FROM 票据 WHERE 入库单编号 = ? AND 开票日期 = ?"
                        " AND 收款日期 = ? AND 开票部门编号 = '11'",
                        {fixedBook, kNow, kNow})
                .toInt();
        EXPECT_EQ(marked, writeOff ? 3 : 0);
        // The issued and the void receipt keep what they had.
        EXPECT_EQ(
            variantToDateTime(db().scalar("SELECT 开票日期 FROM 票据 WHERE 入库单编号 = ? AND "
                                          "票据编号 = '001'",
                                          {fixedBook})),
            earlier);
        EXPECT_TRUE(
            db().scalar("SELECT 开票日期 FROM 票据 WHERE 入库单编号 = ? AND 票据编号 = '002'",
                        {fixedBook})
                .isNull());
        // An ordinary book's receipts are never touched.
        EXPECT_EQ(db().scalar("SELECT COUNT(*) FROM 票据 WHERE 入库单编号 = ? AND (开票日期 IS NOT "
                              "NULL OR 收款日期 IS NOT NULL OR 开票部门编号 IS NOT NULL)",
                              {plainBook})
                      .toInt(),
                  0);
    }
}

// Typed numbers keep serial 0 and never advance the serial; a taken, empty or
// placeholder number is refused with nothing written; an automatic number steps
// past a typed one.
TEST_P(RequisitionTest, RecordNumbers)
{
    for (int i = 1; i <= 4; ++i) {
        addBook(db(), finance, QStringLiteral("N-%1").arg(i), "04", 1, 1, 1);
    }
    RequisitionDesk desk(db());
    auto typed = [&](const QString &number, const QString &bookNumber) {
        auto r = request({book(bookNumber)});
        r.autoNumber = false;
        r.typedNumber = number;
        return desk.post(r, kNow);
    };
    EXPECT_EQ(desk.post(request({book("N-1")}), kNow).number, "PL-00000001");
    const auto t = typed("PL-00000002", "N-2");
    ASSERT_TRUE(t.posted);
    EXPECT_EQ(db().scalar("SELECT 流水号 FROM 票据领用记录 WHERE 票据领用记录编号 = 'PL-00000002'")
                  .toInt(),
              0);
    for (const QString &bad :
         {QString("PL-00000002"), QString(), QString("  "), QString("<保存时自动生成>")}) {
        SCOPED_TRACE(bad.toStdString());
        const auto r = typed(bad, "N-3");
        EXPECT_FALSE(r.posted);
        EXPECT_TRUE(r.numberTaken);
        EXPECT_EQ(r.message, bad == "PL-00000002" ? "领用记录编号已经存在，请输入新的编号"
                                                  : "请输入领用记录编号");
    }
    EXPECT_EQ(count("票据领用记录"), 2);
    EXPECT_EQ(state("N-3"), "在库");
    const auto next = desk.post(request({book("N-3")}), kNow);
    EXPECT_EQ(next.number, "PL-00000003");
    EXPECT_EQ(
        db().scalar("SELECT 流水号 FROM 票据领用记录 WHERE 票据领用记录编号 = ?", {next.number})
            .toInt(),
        3);
}

// The posting checks the post's membership again and issues only books still in
// stock: a refusal leaves nothing behind.
TEST_P(RequisitionTest, RefusesWithoutRightOrWhenABookLeftTheStock)
{
    addBook(db(), finance, "R-1", "04", 1, 2, 1);
    addBook(db(), finance, "R-2", "03", 1, 2, 1, 10);
    RequisitionDesk desk(db());
    const auto books = std::vector<StockBook>{book("R-1"), book("R-2")};

    db().execute("UPDATE 票据管理人员 SET 结束日期 = ? WHERE 岗位 = 'CW04'", {kNow});
    auto r = desk.post(request(books, true), kNow);
    EXPECT_FALSE(r.posted);
    EXPECT_EQ(r.message, "您没有该票据管理组的领用权限，不能领用票据");
    db().execute("UPDATE 票据管理人员 SET 结束日期 = NULL WHERE 岗位 = 'CW04'");

    // Another desk issued R-2 after this desk loaded its list.
    db().execute("UPDATE 票据入库单 SET 状态 = '领用' WHERE 入库单编号 = 'R-2'");
    r = desk.post(request(books, true), kNow);
    EXPECT_FALSE(r.posted);
    EXPECT_EQ(r.message,
              "所选票据本中有已被领用或已不在库的票据本，本次领用未保存，请重新选择票据本");
    EXPECT_EQ(count("票据领用记录"), 0);
    EXPECT_EQ(count("票据领用清单"), 0);
    EXPECT_EQ(state("R-1"), "在库");
    EXPECT_EQ(db().scalar("SELECT COUNT(*) FROM 票据 WHERE 开票日期 IS NOT NULL").toInt(), 0);
}

// Two desks issue the same book at the same moment, each on its own
// connection: one posts, the other is refused, and nothing is half-posted.
TEST_P(RequisitionTest, TwoDesksOneBook)
{
    addBook(db(), finance, "C-1", "03", 1, 20, 2, 10);
    const StockBook shared = book("C-1");
    std::vector<RequisitionResult> results(2);
    const std::vector<std::exception_ptr> thrown =
        test::raceDesks(scratch(), 2, [&](Database &conn, int i) -> test::DeskPosting {
            auto desk = std::make_shared<RequisitionDesk>(conn);
            auto r = request({shared}, true);
            r.departmentCode = i == 0 ? "11" : "12";
            return [&results, desk, r, i] { results[i] = desk->post(r, kNow); };
        });
    int posted = 0;
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(test::thrownText(thrown[i]).toStdString(), "");
        posted += results[i].posted ? 1 : 0;
    }
    EXPECT_EQ(posted, 1);
    EXPECT_EQ(count("票据领用记录"), 1);
    EXPECT_EQ(count("票据领用清单"), 1);
    EXPECT_EQ(state("C-1"), "领用");
    const QString winner = results[0].posted ? "11" : "12";
    EXPECT_EQ(db().scalar("SELECT COUNT(*) FROM 票据 WHERE 开票部门编号 = ?", {winner}).toInt(),
              20);
    EXPECT_EQ(db().scalar("SELECT COUNT(*) FROM 票据 WHERE 开票部门编号 IS NOT NULL").toInt(), 20);
}

// The look-up names the latest requisition of the group that holds a receipt
// or a book.
TEST_P(RequisitionTest, HolderLookUpShowsTheLatestRequisition)
{
    addBook(db(), finance, "H-1", "04", 1, 3, 4);
    addBook(db(), offices, "H-2", "04", 1, 3, 4);
    RequisitionDesk desk(db());
    auto first = request({book("H-1")});
    first.date = QDateTime(QDate(2026, 5, 1), QTime(9, 0));
    ASSERT_TRUE(desk.post(first, kNow).posted);
    // Returned and issued again, to an office whose recipient has no staff row.
    db().execute("UPDATE 票据入库单 SET 状态 = '在库' WHERE 入库单编号 = 'H-1'");
    auto second = request({book("H-1")});
    second.departmentCode = "13";
    second.recipientCode = "9999";
    second.date = QDateTime(QDate(2026, 6, 2), QTime(14, 5));
    ASSERT_TRUE(desk.post(second, kNow).posted);
    // A later number with an earlier date does not win.
    db().execute("UPDATE 票据入库单 SET 状态 = '在库' WHERE 入库单编号 = 'H-1'");
    auto third = request({book("H-1")});
    third.date = QDateTime(QDate(2026, 4, 1), QTime(9, 0));
    ASSERT_TRUE(desk.post(third, kNow).posted);
    // Nor does one without a date, on any back end.
    db().execute("UPDATE 票据入库单 SET 状态 = '在库' WHERE 入库单编号 = 'H-1'");
    ASSERT_TRUE(desk.post(request({book("H-1")}), kNow).posted);
    db().execute("UPDATE 票据领用记录 SET 领用日期 = NULL"
                 " WHERE ID = (SELECT MAX(ID) FROM 票据领用记录)");

    for (const auto &found :
         {desk.holderOfReceipt(finance, "0002"), desk.holderOfBook(finance, "H-1")}) {
        ASSERT_TRUE(found.has_value());
        EXPECT_EQ(found->department, "滨江苑管理处");
        EXPECT_EQ(found->recipient, "");
        EXPECT_EQ(found->date, second.date);
    }
    EXPECT_FALSE(desk.holderOfReceipt(finance, "2").has_value()); // leading zeros count
    EXPECT_FALSE(desk.holderOfBook(offices, "H-1").has_value());
    EXPECT_FALSE(desk.holderOfBook(finance, "H-2").has_value());
    EXPECT_FALSE(desk.holderOfBook(finance, "x' OR '1'='1").has_value());
}

// The records list runs to the end of its last day, shows codes where a name
// is missing, and the detail shows each line's type, amount and state.
TEST_P(RequisitionTest, RecordsListAndDetail)
{
    addBook(db(), finance, "L-1", "03", 1, 2, 1, 10);
    addBook(db(), finance, "L-2", "ZS01", 1, 2, 1);
    addBook(db(), finance, "L-3", "04", 1, 2, 1);
    RequisitionDesk desk(db());
    auto lastDay = request({book("L-1"), book("L-2")});
    lastDay.date = QDateTime(QDate(2026, 12, 31), QTime(23, 30));
    ASSERT_TRUE(desk.post(lastDay, kNow).posted);
    auto unknown = request({book("L-3")});
    unknown.departmentCode = "99";
    unknown.recipientCode = "9999";
    unknown.date = QDateTime(QDate(2026, 1, 1), QTime(0, 0));
    ASSERT_TRUE(desk.post(unknown, kNow).posted);
    db().execute("UPDATE 票据领用清单 SET 核销日期 = ?, 归还日期 = ? WHERE 入库单编号 = 'L-2'",
                 {kNow, kNow});

    RequisitionRecords records(db());
    const auto year = records.list(finance, QDate(2026, 1, 1), QDate(2026, 12, 31));
    ASSERT_EQ(year.size(), 2u);
    EXPECT_EQ(year[0].number, "PL-00000001");
    EXPECT_EQ(year[0].date, QDate(2026, 12, 31));
    EXPECT_EQ(year[0].departmentName, "翠湖花园管理处");
    EXPECT_EQ(year[0].recipient, "赵磊");
    EXPECT_EQ(year[0].count, 2);
    EXPECT_EQ(year[0].total.toText(), "20.00");
    EXPECT_EQ(year[1].departmentName, "99");
    EXPECT_EQ(year[1].recipient, "9999");
    EXPECT_EQ(records.list(finance, QDate(2026, 12, 31), QDate(2026, 12, 31)).size(), 1u);
    EXPECT_TRUE(records.list(finance, QDate(2026, 1, 2), QDate(2026, 12, 30)).empty());
    EXPECT_EQ(records.list(finance, QDate(2026, 1, 1), QDate(2026, 12, 31), "99").size(), 1u);
    EXPECT_TRUE(records.list(offices, QDate(2026, 1, 1), QDate(2026, 12, 31)).empty());

    const auto lines = records.lines("PL-00000001");
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].typeName, "定额发票(10元)");
    EXPECT_EQ(lines[0].range, "1-2");
    EXPECT_EQ(lines[0].amount.toPlainText(), "20");
    EXPECT_EQ(lines[0].stateText(), "使用中");
    EXPECT_EQ(lines[1].typeName, "停车费收据");
    EXPECT_EQ(lines[1].amount.toPlainText(), "0");
    EXPECT_EQ(lines[1].stateText(), "已核销并归还");
    ASSERT_TRUE(records.record("PL-00000002").has_value());
    EXPECT_FALSE(records.record("PL-00000009").has_value());
}

// Receipts of parts of a cent: each book's face total is shown in cents, the
// window's 合计 box adds the books shown, and the record stores and lists
// those same figures, its total and its lines.
TEST_P(RequisitionTest, FaceTotalsShownStoredAndListedAreOneFigure)
{
    struct Case
    {
        std::vector<double> books; // one free receipt each
        QString total;
    };
    const Case cases[] = {
        {{0.004}, "0.00"},
        {{0.005}, "0.01"},
        {{0.005, 0.005, 0.005}, "0.03"},
        {{100.005, 100.005}, "200.02"},
        {{33.3333, 33.3333, 33.3333}, "99.99"},
        {{33.3333, 33.3333, 33.3334}, "99.99"},
        {{10.004, 10.004, 10.004}, "30.00"},
        {{8480.0049}, "8480.00"},
        {{10.125, 0.333}, "10.46"},
    };
    RequisitionDesk desk(db());
    RequisitionRecords records(db());
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.total.toStdString());
        for (const double amount : c.books) {
            addBook(db(), finance, QStringLiteral("V-%1").arg(++n, 2, 10, QLatin1Char('0')), "04",
                    1, 1, 1, amount);
        }
        BookChoice choice;
        choice.loadStock(desk.stockBooks(finance, "04"));
        ASSERT_EQ(choice.stock().size(), c.books.size());
        for (int r = 1; r <= static_cast<int>(c.books.size()); ++r) {
            choice.click(r, false);
        }
        ASSERT_TRUE(choice.moveMarked());
        QStringList shown;
        Money shownSum;
        int row = 0;
        for (const StockBook &b : choice.chosen()) {
            shown << bookListRow(++row, b, b.typeName)[7];
            shownSum += Money::fromText(shown.last());
        }
        const QString box = choice.totalBox().toText();
        EXPECT_EQ(box, shownSum.toText());
        EXPECT_EQ(box, c.total);

        const auto posted = desk.post(request(choice.chosen()), kNow);
        ASSERT_TRUE(posted.posted) << posted.message.toStdString();
        // Stored as shown, not a part of a cent more.
        EXPECT_EQ(Money::fromVariant(db().scalar(
                      "SELECT 领用票面金额合计 FROM 票据领用记录 WHERE 票据领用记录编号 = ?",
                      {posted.number})),
                  Money::fromText(box));
        const auto record = records.record(posted.number);
        ASSERT_TRUE(record.has_value());
        EXPECT_EQ(record->total.toText(), box);
        QStringList listed;
        for (const RequisitionLineRow &l : records.lines(posted.number)) {
            listed << l.amount.toText();
            EXPECT_EQ(l.amount, Money::fromText(listed.last()));
        }
        EXPECT_EQ(listed, shown);
    }
}

// A book's face value adds its free receipts one by one, each in the cents it
// prints, never the engine's SUM (SQLite's reads '1,500.25' as 1). One amount
// that cannot be read marks its book alone: the row shows it, the book adds
// nothing to the 合计 box, and issuing it is refused with nothing saved.
TEST_P(RequisitionTest, FaceValuesAddEachReceiptInCentsOrMarkTheirBook)
{
    addBook(db(), finance, "F-1", "04", 1, 3, 1, 0.005); // 0.01 each as printed
    addBook(db(), finance, "F-2", "04", 1, 2, 1, 10.004);
    addBook(db(), finance, "F-3", "04", 1, 2, 1, 1);
    const bool sqlite = GetParam() == test::Kind::SQLite;
    const QString bad = sqlite ? QStringLiteral("abc") : QStringLiteral("999999999999999.9999");
    db().execute("UPDATE 票据 SET 金额 = ? WHERE 入库单编号 = 'F-3' AND 票据编号 = '2'", {bad});
    if (sqlite) {
        db().execute("UPDATE 票据 SET 金额 = '1,500.25' WHERE 入库单编号 = 'F-2'"
                     " AND 票据编号 = '2'");
    }

    RequisitionDesk desk(db());
    BookChoice choice;
    choice.loadStock(desk.stockBooks(finance, "04"));
    ASSERT_EQ(choice.stock().size(), 3u);
    QStringList shown;
    for (int r = 1; r <= 3; ++r) {
        shown << bookListRow(r, choice.stock()[r - 1], {})[7];
        choice.click(r, false);
    }
    EXPECT_EQ(shown,
              QStringList({"0.03", sqlite ? "1510.25" : "20.00", QStringLiteral("有误：") + bad}));
    ASSERT_TRUE(choice.moveMarked());
    EXPECT_EQ(choice.totalBox().toText(), sqlite ? "1510.28" : "20.03");

    const int records = count("票据领用记录");
    const auto refused = desk.post(request(choice.chosen()), kNow);
    EXPECT_FALSE(refused.posted);
    EXPECT_TRUE(refused.message.startsWith(QStringLiteral("票据本 F-3 中的金额“")))
        << refused.message.toStdString();
    EXPECT_TRUE(refused.message.endsWith(QStringLiteral("，本次领用未保存")))
        << refused.message.toStdString();
    EXPECT_EQ(count("票据领用记录"), records);
    EXPECT_EQ(state("F-3"), "在库");

    // The readable books are issued at the figures their rows showed.
    std::vector<StockBook> readable(choice.chosen().begin(), choice.chosen().begin() + 2);
    const auto posted = desk.post(request(readable), kNow);
    ASSERT_TRUE(posted.posted) << posted.message.toStdString();
    const auto record = RequisitionRecords(db()).record(posted.number);
    ASSERT_TRUE(record.has_value());
    EXPECT_EQ(record->total.toText(), sqlite ? "1510.28" : "20.03");
}

FIN_DB_TEST_SUITE(RequisitionTest);

// --- choosing books ---------------------------------------------------------------

std::vector<StockBook> books(std::initializer_list<double> amounts)
{
    std::vector<StockBook> out;
    int n = 0;
    for (double a : amounts) {
        StockBook b;
        b.bookNumber = QStringLiteral("B%1").arg(++n);
        b.faceTotal = Money::fromDouble(a);
        b.fixedValue = n % 2 == 1;
        out.push_back(b);
    }
    return out;
}

QString marks(const BookChoice &c)
{
    QString out;
    for (int r = 1; r <= static_cast<int>(c.stock().size()); ++r) {
        out += c.isMarked(r) ? QLatin1Char('x') : QLatin1Char('.');
    }
    return out;
}

TEST(BookChoiceTest, MarkingRules)
{
    struct Click
    {
        int row; // 0: right click
        bool modifier;
    };
    struct Case
    {
        const char *what;
        std::vector<Click> clicks;
        QString marks;
        int anchor;
    } cases[] = {
        {"plain click marks and anchors", {{4, false}}, "...x....", 4},
        {"modifier marks from the anchor down", {{4, false}, {7, true}}, "...xxxx.", 4},
        {"then up, anchor kept", {{4, false}, {7, true}, {2, true}}, ".xxxxxx.", 4},
        {"modifier without anchor marks from row 1", {{5, true}}, "xxxxx...", 0},
        {"plain click on a marked row unmarks it", {{4, false}, {4, false}}, "........", 0},
        {"right click clears every mark", {{3, false}, {6, true}, {0, false}}, "........", 3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        BookChoice choice;
        choice.loadStock(books({1, 2, 3, 4, 5, 6, 7, 8}));
        for (const Click &k : c.clicks) {
            if (k.row == 0) {
                choice.clearMarks();
            } else {
                choice.click(k.row, k.modifier);
            }
        }
        EXPECT_EQ(marks(choice), c.marks);
        EXPECT_EQ(choice.anchor(), c.anchor);
    }
}

TEST(BookChoiceTest, MovingAndTheBoxes)
{
    BookChoice choice;
    choice.loadStock(books({30, 100, 50, 12.345}));
    choice.click(1, false);
    ASSERT_TRUE(choice.moveMarked());
    choice.click(1, false);
    choice.click(2, false);
    EXPECT_EQ(choice.countBox(), 2);
    EXPECT_EQ(choice.totalBox().toText(), "150.00");
    // A right click leaves the boxes as they were.
    choice.clearMarks();
    EXPECT_EQ(choice.totalBox().toText(), "150.00");
    choice.click(1, false);
    choice.click(2, true);
    ASSERT_TRUE(choice.moveMarked());
    EXPECT_EQ(choice.countBox(), 3);
    EXPECT_EQ(choice.totalBox().toText(), "180.00");
    ASSERT_EQ(choice.stock().size(), 1u);
    EXPECT_EQ(choice.stock()[0].bookNumber, "B4");
    EXPECT_EQ(choice.anchor(), 0);

    // "<" puts the book back at the end, unmarked, with its fixed-value flag.
    choice.moveBack(1);
    ASSERT_EQ(choice.stock().size(), 2u);
    EXPECT_EQ(choice.stock()[1].bookNumber, "B1");
    EXPECT_TRUE(choice.stock()[1].fixedValue);
    EXPECT_FALSE(choice.isMarked(2));
    EXPECT_EQ(choice.countBox(), 2);
    EXPECT_EQ(choice.totalBox().toText(), "150.00");
    choice.click(2, false);
    choice.click(1, true);
    EXPECT_EQ(choice.totalBox().toText(), "42.35"); // 12.35 as shown + 30.00
    ASSERT_TRUE(choice.moveMarked());
    EXPECT_TRUE(choice.stock().empty());
    EXPECT_EQ(choice.chosen().size(), 4u);
    EXPECT_TRUE(choice.chosen()[3].fixedValue);
    EXPECT_FALSE(choice.moveMarked());
}

// Another type chosen while the chosen list is kept: the new stock list leaves
// out the books already chosen, so no book is listed, moved or posted twice.
TEST(BookChoiceTest, StockLeavesOutChosenBooks)
{
    BookChoice choice;
    choice.loadStock(books({10, 20, 30}));
    choice.click(2, false);
    ASSERT_TRUE(choice.moveMarked());
    choice.loadStock(books({10, 20, 30, 40}));
    QStringList listed;
    for (const StockBook &b : choice.stock()) {
        listed << b.bookNumber;
    }
    EXPECT_EQ(listed, QStringList({"B1", "B3", "B4"}));
    choice.click(1, false);
    choice.click(3, true);
    ASSERT_TRUE(choice.moveMarked());
    QStringList chosen;
    for (const StockBook &b : choice.chosen()) {
        chosen << b.bookNumber;
    }
    EXPECT_EQ(chosen, QStringList({"B2", "B1", "B3", "B4"}));
    EXPECT_EQ(choice.totalBox().toText(), "100.00");
}

} // namespace
} // namespace fin
