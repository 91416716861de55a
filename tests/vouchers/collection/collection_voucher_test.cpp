// What the collection voucher reads: an income voucher cut into pages of seven
// lines.
#include "support/TestDb.h"
#include "vouchers/collection/CollectionVoucher.h"

using namespace fin;
using namespace fin::test;

namespace {

class CollectionVoucherTest : public DbTest
{
protected:
    qint64 incomeVoucher(const QString &number, int lines)
    {
        const qint64 id = db().insert(
            QStringLiteral("INSERT INTO 收入凭证 (凭证编号, 收款部门编号) VALUES (?, '11')"),
            {number}, QStringLiteral("ID"));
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
    EXPECT_EQ(cutCollectionPages(QStringLiteral("12-345"), {}).front().number,
              QStringLiteral("12-345-01"));
}

} // namespace

FIN_DB_TEST_SUITE(CollectionVoucherTest);
