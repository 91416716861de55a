// Loading the voucher layout: the lowest ID, the grid of ruled lines, and the
// refusal of layouts the pages cannot be drawn on.
#include "../VoucherFixtures.h"
#include "support/TestDb.h"
#include "vouchers/layout/VoucherLayout.h"

using namespace fin;
using namespace fin::test;

namespace {

// Each helper writes rows straight into the tables that loadVoucherLayout reads, so each test
// builds only the layout it needs and then loads it or asks why it is refused.
class VoucherLayoutTest : public DbTest
{
protected:
    // The layout's code is made from its ID, "F5" for 5, and the ID is returned so the caller can
    // hand it on to line, text and field.
    qint64 layout(qint64 id, double h, double w)
    {
        db().execute(QStringLiteral("INSERT INTO 凭证自定义格式 (ID, 格式代号, 格式名称, 高, 宽) "
                                    "VALUES (?, ?, ?, ?, ?)"),
                     {id, QStringLiteral("F%1").arg(id), QStringLiteral("格式"), h, w});
        return id;
    }
    // The QVariant parameters let a test store a number, a null or a text in any coordinate; the
    // pen width defaults to 1.
    void line(qint64 f, QVariant x1, QVariant y1, QVariant x2, QVariant y2, QVariant w = 1)
    {
        db().execute(QStringLiteral("INSERT INTO 凭证自定义格式线 (格式ID, X1, Y1, X2, Y2, W) "
                                    "VALUES (?, ?, ?, ?, ?, ?)"),
                     {f, x1, y1, x2, y2, w});
    }
    void text(qint64 f, const QString &t, bool bold = false)
    {
        db().execute(QStringLiteral("INSERT INTO 凭证自定义格式文字 (格式ID, 内容, L, T, 字体, "
                                    "字号, 粗体) VALUES (?, ?, 5, 6, '宋体', 12, ?)"),
                     {f, t, bold ? 1 : 0});
    }
    // The generated ID is returned so a test can later update or delete this row, or find it in a
    // refusal message; passing QVariant() as the size stores a null 字号.
    qint64 field(qint64 f, const QString &key, QVariant size = 10)
    {
        return db().insert(
            QStringLiteral("INSERT INTO 凭证自定义格式内容 (格式ID, 内容, L, T, W, 行, 字体, 字号, "
                           "粗体) VALUES (?, ?, 20, 32, 25, 1, '宋体', ?, 0)"),
            {f, key, size}, QStringLiteral("ID"));
    }
    // Vertical lines at the given x, horizontal ones at the given y.
    void grid(qint64 f, const std::vector<double> &xs, const std::vector<double> &ys)
    {
        // Vertical lines run from y 30 to 102 and horizontal ones from x 10 to 184, so each x
        // becomes a column edge and each y a row edge.
        for (double x : xs) {
            line(f, x, 30, x, 102);
        }
        for (double y : ys) {
            line(f, 10, y, 184, y);
        }
    }
    // Gives an empty string when the layout loads, and the LayoutRefused message otherwise; any
    // other exception still propagates to the test.
    QString refusal(VoucherKind kind = VoucherKind::Collection)
    {
        try {
            loadVoucherLayout(db(), kind);
        } catch (const LayoutRefused &e) {
            return e.message();
        }
        return {};
    }
};

// Layout 5 is inserted first, yet layout 3 wins on its lower ID, and no line, text or field of
// layout 5 may come with it.
TEST_P(VoucherLayoutTest, TakesTheLowestIdWithOnlyItsElements)
{
    layout(5, 150, 210);
    layout(3, 140, 200);
    line(5, 1, 1, 1, 50);
    line(3, 10, 10, 10, 30);
    line(3, 30, 10, 30, 30);
    text(5, QStringLiteral("五"));
    text(3, QStringLiteral("三"), true);
    text(3, QStringLiteral("普通"));
    field(5, QStringLiteral("凭证编号"));
    const qint64 slot = field(3, QStringLiteral("凭证类型"));

    const VoucherLayout l = loadVoucherLayout(db(), VoucherKind::Payment);
    EXPECT_EQ(l.id, 3);
    EXPECT_EQ(l.height, 140);
    EXPECT_EQ(l.width, 200);
    ASSERT_EQ(l.lines.size(), 2u);
    ASSERT_EQ(l.texts.size(), 2u);
    EXPECT_EQ(l.texts[0].text, QStringLiteral("三"));
    EXPECT_TRUE(l.texts[0].bold);
    EXPECT_FALSE(l.texts[1].bold);
    ASSERT_EQ(l.fields.size(), 1u);
    EXPECT_EQ(l.fields[0].id, slot);
    EXPECT_EQ(l.fields[0].key, QStringLiteral("凭证类型"));
    EXPECT_EQ(l.fields[0].width, 25);
    // The edges are a leading 0 and then each vertical x. Width i is edge i+1 minus edge i for i
    // from 1, and entry 0 stays 0: 30 - 10 = 20.
    EXPECT_EQ(l.columnEdges, (std::vector<double>{0, 10, 30}));
    EXPECT_EQ(l.columnWidths, (std::vector<double>{0, 20}));
}

// Any line with equal x ends adds an edge, even a repeated x or a zero-length line, which counts
// as vertical and horizontal at once; a diagonal line adds no edge.
TEST_P(VoucherLayoutTest, GridFollowsEveryRuledLine)
{
    struct Case
    {
        const char *name;
        std::vector<LayoutLine> lines;
        std::vector<double> columns, widths, rows;
    };
    const std::vector<Case> cases = {
        {"duplicate edges",
         {{0, 30, 0, 30, 9, 1}, {0, 10, 0, 10, 9, 1}, {0, 10, 5, 10, 9, 1}},
         {0, 10, 10, 30},
         {0, 0, 20},
         {0}},
        {"one vertical line", {{0, 10, 0, 10, 9, 1}}, {0, 10}, {0}, {0}},
        {"no line", {}, {0}, {0}, {0}},
        {"diagonal", {{0, 0, 0, 20, 20, 1}, {0, 5, 7, 50, 7, 1}}, {0}, {0}, {0, 7}},
        {"zero length", {{0, 12, 8, 12, 8, 1}}, {0, 12}, {0}, {0, 8}},
    };
    for (const Case &c : cases) {
        VoucherLayout l;
        l.lines = c.lines;
        l.buildGrid();
        EXPECT_EQ(l.columnEdges, c.columns) << c.name;
        EXPECT_EQ(l.columnWidths, c.widths) << c.name;
        EXPECT_EQ(l.rowEdges, c.rows) << c.name;
    }
    // The same through the database, with a layout of lines only.
    layout(1, 100, 100);
    line(1, 30, 0, 30, 9);
    line(1, 10, 0, 10, 9);
    line(1, 10, 5, 10, 9);
    // The diagonal from (0, 0) to (20, 20) must leave the columns as the three verticals alone
    // make them.
    line(1, 0, 0, 20, 20);
    const VoucherLayout l = loadVoucherLayout(db(), VoucherKind::Collection);
    EXPECT_EQ(l.columnEdges, (std::vector<double>{0, 10, 10, 30}));
    EXPECT_EQ(l.columnWidths, (std::vector<double>{0, 0, 20}));
    EXPECT_TRUE(l.texts.empty());
    EXPECT_TRUE(l.fields.empty());
}

TEST_P(VoucherLayoutTest, MissingTableOrLayoutIsRefused)
{
    // When the tables exist but hold no layout, one message is given; once the table itself is
    // dropped, a different message names the missing table.
    EXPECT_EQ(refusal(),
              QStringLiteral("您还没有设置凭证自定义格式!\r\n请先进行凭证自定义格式设置!"));
    db().execute(QStringLiteral("DROP TABLE 凭证自定义格式"));
    EXPECT_EQ(refusal(),
              QStringLiteral(
                  "数据库中【凭证自定义格式】表没有建立!\r\n请先创建凭证自定义格式的相关数据表!"));
}

TEST_P(VoucherLayoutTest, EmptyOrNonNumericColumnIsRefusedByTableRowAndColumn)
{
    layout(1, 140, 200);
    grid(1, {10, 40}, {30, 38, 46, 54, 62, 70, 78, 86});
    field(1, QStringLiteral("摘要"));
    ASSERT_EQ(refusal(), QString());

    const qint64 badLine =
        db().insert(QStringLiteral("INSERT INTO 凭证自定义格式线 (格式ID, X1, Y1, X2, Y2, W) "
                                   "VALUES (1, 1, NULL, 1, 5, 1)"),
                    {}, QStringLiteral("ID"));
    // The message names the table, the row's ID and the column, so the clerk can find the bad
    // value.
    EXPECT_EQ(refusal(),
              QStringLiteral("【凭证自定义格式线】中 ID 为 %1 的行, Y1 列没有数值或不是数值!\r\n"
                             "请先修正凭证自定义格式设置!")
                  .arg(badLine));
    // The bad line is removed so that the following checks reach the field rows.
    db().execute(QStringLiteral("DELETE FROM 凭证自定义格式线 WHERE ID = ?"), {badLine});

    const qint64 badField = field(1, QStringLiteral("凭证编号"), QVariant());
    EXPECT_TRUE(refusal().startsWith(
        QStringLiteral("【凭证自定义格式内容】中 ID 为 %1 的行, 字号 列").arg(badField)));
    // Repairing the size while emptying the font shows that the font column is checked on its own.
    db().execute(
        QStringLiteral("UPDATE 凭证自定义格式内容 SET 字号 = 10, 字体 = NULL WHERE ID = ?"),
        {badField});
    EXPECT_TRUE(refusal().contains(QStringLiteral("字体 列")));
    if (GetParam() == Kind::SQLite) {
        // SQLite keeps a text typed into a number column.
        db().execute(
            QStringLiteral("UPDATE 凭证自定义格式内容 SET 字体 = '宋体', L = '左边' WHERE ID = ?"),
            {badField});
        EXPECT_TRUE(refusal().contains(QStringLiteral("L 列没有数值或不是数值")));
    }
}

// With the leading 0 edge, x 10, 40, 60 and 92 are edges 1 to 4, so column 4, which spans edges 4
// to 5, has no right edge.
TEST_P(VoucherLayoutTest, TooFewRuledLinesAreRefused)
{
    layout(1, 140, 200);
    // Columns 1 to 3 have their edges, 借方金额 (column 4) lacks edge 5.
    grid(1, {10, 40, 60, 92}, {30, 38, 46, 54, 62, 70, 78, 86, 94});
    field(1, QStringLiteral("摘要"));
    ASSERT_EQ(refusal(), QString());
    const qint64 debit = field(1, QStringLiteral("借方金额"));
    EXPECT_EQ(refusal(),
              QStringLiteral("【凭证自定义格式线】中格式 1 缺少第 5 条竖线(借方金额栏)!\r\n"
                             "请先修正凭证自定义格式设置!"));
    // The collection voucher never fills 税额: its slot asks for nothing there.
    db().execute(QStringLiteral("UPDATE 凭证自定义格式内容 SET 内容 = '税额' WHERE ID = ?"),
                 {debit});
    EXPECT_EQ(refusal(VoucherKind::Collection), QString());
    EXPECT_TRUE(refusal(VoucherKind::Payment).contains(QStringLiteral("第 6、7 条竖线(税额栏)")));
    db().execute(QStringLiteral("DELETE FROM 凭证自定义格式内容 WHERE ID = ?"), {debit});

    // 合计(大写) needs the edges of its total columns.
    field(1, QStringLiteral("合计(大写)"));
    EXPECT_TRUE(refusal().contains(QStringLiteral("合计(大写)行的借方金额栏")));
    // These add edges 5 to 8, which are the right edges of the 借方金额, 贷方金额 and total columns.
    grid(1, {118, 144, 164, 184}, {});
    EXPECT_EQ(refusal(), QString());

    // Seven collection rows need horizontal lines 2 to 8.
    db().execute(QStringLiteral("DELETE FROM 凭证自定义格式线 WHERE X1 <> X2 AND Y1 >= 86"));
    EXPECT_EQ(refusal(VoucherKind::Collection),
              QStringLiteral("【凭证自定义格式线】中格式 1 缺少第 8 条横线(七行凭证明细的行线)!\r\n"
                             "请先修正凭证自定义格式设置!"));
    // The payment voucher asks for fewer detail rows, so the same layout still loads for it.
    EXPECT_EQ(refusal(VoucherKind::Payment), QString());
}

} // namespace

FIN_DB_TEST_SUITE(VoucherLayoutTest);
