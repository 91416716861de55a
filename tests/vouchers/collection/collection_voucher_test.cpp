// What the collection voucher reads: an income voucher cut into pages of seven
// lines.
#include "../VoucherFixtures.h"
#include "report/ChineseCapitals.h"
#include "support/TestDb.h"
#include "vouchers/audit/VoucherPanel.h"
#include "vouchers/collection/CollectionVoucher.h"

using namespace fin;
using namespace fin::test;

namespace {

// Parameterized by database kind: GetParam returns a Kind, which the last case compares with
// Kind::SQLite, and db() is the connection for the current kind.
class CollectionVoucherTest : public DbTest
{
protected:
    qint64 incomeVoucher(const QString &number, int lines)
    {
        const qint64 id = db().insert(
            QStringLiteral("INSERT INTO 收入凭证 (凭证编号, 收款部门编号) VALUES (?, '11')"),
            {number}, QStringLiteral("ID"));
        // With lines = 0 only the header exists, which the first case uses to show that an empty
        // voucher still gives one page.
        for (int i = 1; i <= lines; ++i) {
            db().execute(
                QStringLiteral(
                    "INSERT INTO 收入凭证明细 (凭证ID, 摘要, 科目代号, 科目名称, 借方金额, "
                    "贷方金额) VALUES (?, ?, '6001', '收入', NULL, ?)"),
                {id, QStringLiteral("第%1行").arg(i), i == 3 ? QVariant() : QVariant(i)});
        }
        return id;
    }
};

// Seven lines fit one page, eight spill into a second, and fifteen need a third page; each page
// number is the voucher number plus -01, -02 and so on.
TEST_P(CollectionVoucherTest, CollectionPagesOfSevenLines)
{
    struct Case
    {
        int lines;
        QStringList numbers;
    };
    const QList<Case> cases = {
        {0, {"305-01"}},
        {1, {"305-01"}},
        {7, {"305-01"}},
        {8, {"305-01", "305-02"}},
        {14, {"305-01", "305-02"}},
        {15, {"305-01", "305-02", "305-03"}},
    };
    for (const Case &c : cases) {
        // Details are deleted before headers, and both before each case, so readCollectionLines
        // sees only the lines of this case's voucher.
        db().execute(QStringLiteral("DELETE FROM 收入凭证明细"));
        db().execute(QStringLiteral("DELETE FROM 收入凭证"));
        const qint64 id = incomeVoucher(QStringLiteral("305"), c.lines);
        const auto pages = cutCollectionPages(QStringLiteral("305"), readCollectionLines(db(), id));
        QStringList numbers;
        for (const auto &p : pages) {
            numbers << p.number;
        }
        EXPECT_EQ(numbers, c.numbers) << c.lines;
        if (c.lines == 15) {
            ASSERT_EQ(pages[2].lines.size(), 1u);
            EXPECT_EQ(pages[2].lines[0].summary, QStringLiteral("第15行"));
            // NULL amounts read as zero.
            EXPECT_EQ(pages[0].lines[2].credit.toText(), QStringLiteral("0.00"));
            EXPECT_EQ(pages[0].lines[0].debit.toText(), QStringLiteral("0.00"));
        }
    }
    // An empty line list still yields one page, and a number that already holds a hyphen gets -01
    // appended.
    EXPECT_EQ(cutCollectionPages(QStringLiteral("12-345"), {}).front().number,
              QStringLiteral("12-345-01"));
}

// Stored amounts with parts of a cent, printed as the audit window prints
// them: on every page the sums under the 借方, 贷方 and 合计 columns and the
// capitals add the cents the cells print, and the 借方总计 and 贷方总计 lines
// add the cells of all pages.
TEST_P(CollectionVoucherTest, PrintedTotalsAddTheCentsTheCellsPrint)
{
    struct Case
    {
        QStringList amounts; // each line's debit and credit
        // The credit-column total each page prints, in page order.
        QStringList pageTotals;
    };
    // Thirteen lines split into pages of 7 and 6; each 10.005 prints 10.01, so the pages print
    // 70.07 and 60.06.
    const QStringList thirteen(13, QStringLiteral("10.005"));
    // For example, 100.005 + 100.005 + 0 stored sums to 200.01, but the cells print 100.01, 100.01
    // and 0.00, so the page total must read 200.02; three 33.3333 lines print 33.33 each and total
    // 99.99.
    const Case cases[] = {
        {{"100.005", "100.005", "0"}, {"200.02"}},
        {{"0.005", "0.005", "0.005"}, {"0.03"}},
        {{"0.004"}, {"0.00"}},
        {{"-0.005", "0.005"}, {"0.00"}},
        {{"33.3333", "33.3333", "33.3333"}, {"99.99"}},
        {{"33.3333", "33.3333", "33.3334"}, {"99.99"}},
        {{"10.004", "10.004", "10.004"}, {"30.00"}},
        {{"8480.0049", "100.005"}, {"8580.01"}},
        {{"10.125", "0.333"}, {"10.46"}},
        {thirteen, {"70.07", "60.06"}},
        {{"-0.03"}, {"-0.03"}},
    };
    const auto layout = demoLikeLayout();
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.amounts.join(QLatin1Char(' ')).toStdString());
        // Numbers SK-1, SK-2 and so on stay distinct because the vouchers of earlier cases are not
        // deleted.
        const QString number = QStringLiteral("SK-%1").arg(++n);
        const qint64 id = db().insert(
            QStringLiteral("INSERT INTO 收入凭证 (凭证编号, 收款部门编号) VALUES (?, '11')"),
            {number}, QStringLiteral("ID"));
        // Each amount string is bound to both debit and credit, so the two columns hold the same
        // values.
        for (const QString &amount : c.amounts) {
            db().execute(QStringLiteral("INSERT INTO 收入凭证明细 (凭证ID, 摘要, 科目代号, "
                                        "科目名称, 借方金额, 贷方金额) VALUES (?, '收费', '6001', "
                                        "'收入', ?, ?)"),
                         {id, amount, amount});
        }
        const auto panel = loadVoucherPanel(db(), id);
        ASSERT_TRUE(panel);
        const CollectionVoucherEntry entry = panel->collectionEntry(QStringLiteral("0"));
        const auto pages = cutCollectionPages(number, readCollectionLines(db(), id));
        QStringList debitCells;
        QStringList creditCells;
        QStringList pageTotals;
        QString debitLine;
        QString creditLine;
        for (const CollectionPage &data : pages) {
            VoucherPage page(layout, VoucherKind::Collection);
            fillCollectionPage(page, data, entry);
            RecordingPageSurface rec;
            printVoucherPage(page, rec);
            // Columns 4, 5 and 7 are the 借方, 贷方 and 合计 columns; 4 feeds the debit cells and 5
            // feeds the credit cells and page totals.
            auto columns = printedAmounts(rec, *layout, 96);
            for (const int k : {4, 5, 7}) {
                EXPECT_EQ(columns[k].total, printedSum(columns[k].cells))
                    << data.number.toStdString() << k;
            }
            // Zero in words too ("零圆整"), and a total below zero with its sign.
            const QString capitals = printedAfter(rec, QStringLiteral("合计(大写):"));
            EXPECT_EQ(capitals, TotalInChineseCapitals(Money::fromText(columns[5].total)))
                << data.number.toStdString();
            EXPECT_FALSE(capitals.isEmpty());
            EXPECT_EQ(capitals.startsWith(QStringLiteral("负")),
                      columns[5].total.startsWith(QLatin1Char('-')));
            debitCells << columns[4].cells;
            creditCells << columns[5].cells;
            pageTotals << columns[5].total;
            // Both lines are overwritten on each page, so only the last page's 借方总计 and 贷方总计 lines
            // are compared with the sums of the cells of all pages.
            debitLine = printedAfter(rec, QStringLiteral("借方总计："));
            creditLine = printedAfter(rec, QStringLiteral("贷方总计："));
        }
        EXPECT_EQ(pageTotals, c.pageTotals);
        EXPECT_EQ(debitLine, printedSum(debitCells) + QStringLiteral("元"));
        EXPECT_EQ(creditLine, printedSum(creditCells) + QStringLiteral("元"));
    }
}

// A line whose amount a sibling stored as no number (or beyond what Money
// holds) is never printed as zero: reading the voucher's lines fails naming
// the voucher, its department, the line and the value, so that no page
// prints it.
TEST_P(CollectionVoucherTest, AnUnreadableAmountIsNeverPrinted)
{
    // The text "abc" and 1e300 are tried only on SQLite; every kind tries the decimal with fifteen
    // integer digits and four decimals.
    const bool sqlite = GetParam() == Kind::SQLite;
    QVariantList bad{QStringLiteral("999999999999999.9999")};
    if (sqlite) {
        bad << QStringLiteral("abc") << 1e300;
    }
    for (const char *column : {"借方金额", "贷方金额"}) {
        for (const QVariant &value : bad) {
            SCOPED_TRACE(column + value.toString().toStdString());
            const qint64 id = incomeVoucher(QStringLiteral("SK-X"), 2);
            db().execute(
                QStringLiteral("UPDATE 收入凭证明细 SET %1 = ? WHERE 凭证ID = ? AND 摘要 = "
                               "'第2行'")
                    .arg(column),
                {value, id});
            // Returning from readCollectionLines at all is a failure; the message shows what the
            // bad line would have read as.
            try {
                const auto lines = readCollectionLines(db(), id);
                ADD_FAILURE() << "read as " << lines.back().debit.toText().toStdString() << "/"
                              << lines.back().credit.toText().toStdString();
            } catch (const AmountError &e) {
                EXPECT_TRUE(
                    e.text().startsWith(QStringLiteral("收款凭证 SK-X（收款部门 11）第 2 行的%1“")
                                            .arg(QString::fromUtf8(column))))
                    << e.text().toStdString();
            }
            // Emptied after each value so that the next SK-X voucher is the only one in the
            // tables.
            db().execute(QStringLiteral("DELETE FROM 收入凭证明细"));
            db().execute(QStringLiteral("DELETE FROM 收入凭证"));
        }
    }
}

} // namespace

FIN_DB_TEST_SUITE(CollectionVoucherTest);
