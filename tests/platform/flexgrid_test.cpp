#include "platform/paint/FlexGrid.h"

#include <QApplication>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLineEdit>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <functional>

namespace fin {
namespace {

// A list as the windows fill it: one heading row, data rows below.
struct ListGrid
{
    ListGrid()
    {
        grid.setCols(4);
        grid.setHeadings({QStringLiteral("编号"), QStringLiteral("名称"), QStringLiteral("金额"),
                          QStringLiteral("状态")});
        grid.setDataRows({{QStringLiteral("0012"), QStringLiteral("收据"),
                           QStringLiteral("1200.50"), QStringLiteral("在库")},
                          {QStringLiteral("0013"), QStringLiteral("发票 甲"),
                           QStringLiteral("-7.25"), QString()}});
    }

    Qt::Alignment alignment(int row, int col) const
    {
        return grid.model()
            ->data(grid.model()->index(row - grid.fixedRows(), col), Qt::TextAlignmentRole)
            .value<Qt::Alignment>();
    }
    QList<int> markedRows() const
    {
        QList<int> out;
        for (const QModelIndex &i : grid.selectionModel()->selectedRows()) {
            out << i.row() + grid.fixedRows();
        }
        return out;
    }

    FlexGrid grid;
};

// A long list's rows made by a source: each row's texts are made when the row
// is read, a cell set afterwards keeps its row's texts, and the rows go with
// the next fill.
TEST(FlexGrid, RowsFromASourceAreMadeWhenReadAndKeepTheCellsSetLater)
{
    FlexGrid grid;
    grid.setCols(3);
    grid.setHeadings({QStringLiteral("序"), QStringLiteral("选择"), QStringLiteral("编号")});
    QList<int> made;
    grid.setDataRows(100000, [&](int r) {
        made << r;
        return QStringList{QString::number(r + 1), QStringLiteral("□"),
                           QStringLiteral("BX-%1").arg(r)};
    });
    EXPECT_EQ(grid.rows(), 100001);
    EXPECT_EQ(grid.model()->rowCount(), 100000);
    EXPECT_TRUE(made.size() < 100) << made.size(); // only what the view asked for
    made.clear();
    EXPECT_EQ(grid.textMatrix(0, 2), QStringLiteral("编号"));
    EXPECT_EQ(grid.rowTexts(50000), (QStringList{QStringLiteral("50000"), QStringLiteral("□"),
                                                 QStringLiteral("BX-49999")}));
    EXPECT_EQ(grid.model()->index(99999, 2).data().toString(), QStringLiteral("BX-99999"));
    EXPECT_EQ(made, (QList<int>{49999, 99999})); // a row is made once for its cells

    grid.setTextMatrix(7, 1, QStringLiteral("√"));
    made.clear();
    EXPECT_EQ(grid.rowTexts(7),
              (QStringList{QStringLiteral("7"), QStringLiteral("√"), QStringLiteral("BX-6")}));
    EXPECT_EQ(grid.textMatrix(8, 1), QStringLiteral("□"));
    EXPECT_EQ(made, (QList<int>{7})); // row 7 keeps its texts; row 8 is made

    grid.setRows(11);
    EXPECT_EQ(grid.textMatrix(10, 2), QStringLiteral("BX-9"));
    grid.setRows(13); // rows added past the source are empty
    EXPECT_EQ(grid.textMatrix(12, 2), QString());
    grid.setDataRows({{QStringLiteral("1"), QString(), QStringLiteral("BX-A")}});
    EXPECT_EQ(grid.rows(), 2);
    EXPECT_EQ(grid.textMatrix(1, 2), QStringLiteral("BX-A"));
    grid.setRows(3);
    EXPECT_EQ(grid.textMatrix(2, 2), QString());
}

TEST(FlexGrid, HeadingRowsShowInTheHeaderAndDataRowsKeepTheGridsNumbering)
{
    ListGrid g;
    EXPECT_EQ(g.grid.rows(), 3);
    EXPECT_EQ(g.grid.model()->rowCount(), 2);
    EXPECT_EQ(g.grid.textMatrix(0, 1), QStringLiteral("名称"));
    EXPECT_EQ(g.grid.textMatrix(2, 1), QStringLiteral("发票 甲"));
    EXPECT_EQ(g.grid.model()->headerData(2, Qt::Horizontal, Qt::DisplayRole).toString(),
              QStringLiteral("金额"));
    EXPECT_EQ(g.grid.rowTexts(1), (QStringList{QStringLiteral("0012"), QStringLiteral("收据"),
                                               QStringLiteral("1200.50"), QStringLiteral("在库")}));
}

// A column's first width comes from its heading alone: the heading, and the
// blanks asked for after it, in the grid's font plus the margin. Wider data
// texts do not widen it, and a wider column is set back to it.
// A clicked row names a record only when it is a data row and the window holds
// a record for it: the heading row, a row past the grid and a row the window's
// list is shorter than name none.
TEST(FlexGrid, ARowNamesARecordOnlyBelowTheHeadingsAndWithinTheList)
{
    ListGrid g; // one heading row, two data rows (grid rows 1 and 2)
    struct Case
    {
        int row;
        std::size_t records;
        std::optional<std::size_t> expected;
    };
    const Case cases[] = {{0, 2, std::nullopt},
                          {1, 2, 0},
                          {2, 2, 1},
                          {3, 2, std::nullopt},
                          {-1, 2, std::nullopt},
                          {2, 1, std::nullopt},
                          {1, 0, std::nullopt}};
    for (const Case &c : cases) {
        EXPECT_EQ(g.grid.recordAt(c.row, c.records), c.expected)
            << "row " << c.row << ", " << c.records << " records";
    }
    g.grid.setRow(2);
    EXPECT_EQ(g.grid.currentRecord(2), std::optional<std::size_t>(1));
}

TEST(FlexGrid, AHeadingFitSizesEachColumnFromItsHeadingAlone)
{
    struct Case
    {
        int margin;
        int blanks;
    };
    for (const Case c : {Case{0, 0}, Case{90, 0}, Case{150, 2}, Case{120, 23}}) {
        SCOPED_TRACE(testing::Message() << "margin " << c.margin << ", blanks " << c.blanks);
        ListGrid list;
        const QFontMetrics metrics(list.grid.font());
        ASSERT_GT(metrics.horizontalAdvance(QStringLiteral("发票 甲")),
                  metrics.horizontalAdvance(QStringLiteral("名称")));
        list.grid.setColWidth(1, 99999);
        FlexGrid::ColumnFit fit = FlexGrid::headingFit(c.margin);
        fit.blanksAfter = c.blanks;
        list.grid.fitColumnsToTexts(fit);
        for (int col = 0; col < list.grid.cols(); ++col) {
            const QString sized =
                list.grid.textMatrix(0, col) + QString(c.blanks, QLatin1Char(' '));
            EXPECT_EQ(list.grid.colWidth(col),
                      metrics.horizontalAdvance(sized) * FlexGrid::TwipsPerPixel + c.margin)
                << col;
        }
    }
}

TEST(FlexGrid, GeneralAlignmentPutsNumbersRightAndTextLeft)
{
    ListGrid g;
    EXPECT_TRUE(g.alignment(1, 0) & Qt::AlignRight);
    EXPECT_TRUE(g.alignment(1, 2) & Qt::AlignRight);
    EXPECT_TRUE(g.alignment(2, 2) & Qt::AlignRight);
    EXPECT_TRUE(g.alignment(1, 1) & Qt::AlignLeft);
    g.grid.setColAlignment(2, FlexGrid::CenterCenter);
    EXPECT_TRUE(g.alignment(1, 2) & Qt::AlignHCenter);
}

TEST(FlexGrid, TheRowButtonsActOnIsTheRowTheClerkSeesMarked)
{
    ListGrid g;
    // Filled: the first data row is current and marked.
    EXPECT_EQ(g.grid.row(), 1);
    EXPECT_EQ(g.markedRows(), QList<int>{1});
    g.grid.setRow(2);
    EXPECT_EQ(g.markedRows(), QList<int>{2});
    EXPECT_EQ(g.grid.text(), QStringLiteral("0013"));
    // Refilled, and filled row by row after clearing.
    g.grid.setDataRows({{QStringLiteral("9")}});
    EXPECT_EQ(g.grid.row(), 1);
    EXPECT_EQ(g.markedRows(), QList<int>{1});
    g.grid.clearData();
    EXPECT_TRUE(g.markedRows().isEmpty());
    g.grid.addRow({QStringLiteral("a")});
    g.grid.addRow({QStringLiteral("b")});
    EXPECT_EQ(g.markedRows(), QList<int>{1});
    EXPECT_EQ(g.grid.text(), QStringLiteral("a"));
}

TEST(FlexGrid, RowsAreTallEnoughForTheirChineseText)
{
    for (const double points : {9.0, 10.5, 12.0, 15.0}) {
        ListGrid g;
        QFont font(QStringLiteral("宋体"));
        font.setPointSizeF(points);
        g.grid.setFont(font);
        const int text = QFontMetrics(font).boundingRect(QStringLiteral("翠湖花园")).height();
        EXPECT_GE(g.grid.rowHeight(1) / FlexGrid::TwipsPerPixel, text) << points;
        EXPECT_GE(g.grid.rowHeight(1), 300) << points;
    }
}

TEST(FlexGrid, TabLeavesTheGridForTheNextControl)
{
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    ListGrid g;
    auto *next = new QLineEdit;
    layout->addWidget(&g.grid);
    layout->addWidget(next);
    window.show();
    QApplication::setActiveWindow(&window);
    g.grid.setFocus();
    ASSERT_EQ(QApplication::focusWidget(), &g.grid);

    QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
    QApplication::sendEvent(&g.grid, &down);
    EXPECT_EQ(g.grid.row(), 2);
    QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
    QApplication::sendEvent(&g.grid, &tab);
    EXPECT_EQ(QApplication::focusWidget(), next);
    EXPECT_EQ(g.grid.row(), 2);
}

TEST(FlexGrid, ACellColourShowsUntilTheDataRowsAreReplaced)
{
    ListGrid g;
    const QColor yellow(255, 255, 0);
    auto background = [&](int row, int col) {
        return g.grid.model()
            ->data(g.grid.model()->index(row - g.grid.fixedRows(), col), Qt::BackgroundRole)
            .value<QColor>();
    };
    g.grid.setCellBackColor(2, 1, yellow);
    g.grid.setCellBackColor(0, 1, yellow); // a heading cell keeps the header's look
    EXPECT_EQ(background(2, 1), yellow);
    EXPECT_EQ(g.grid.cellBackColor(2, 1), yellow);
    EXPECT_FALSE(background(1, 1).isValid());
    EXPECT_FALSE(g.grid.cellBackColor(0, 1).isValid());

    // New rows in the same place start plain, whichever way the list is refilled.
    g.grid.clearData();
    g.grid.addRow({QStringLiteral("0014"), QStringLiteral("收据")});
    g.grid.addRow({QStringLiteral("0015"), QStringLiteral("收据")});
    EXPECT_FALSE(background(2, 1).isValid());
    g.grid.setCellBackColor(2, 1, yellow);
    g.grid.setDataRows({{QStringLiteral("0016")}, {QStringLiteral("0017")}});
    EXPECT_FALSE(background(2, 1).isValid());
    g.grid.setCellBackColor(2, 1, yellow);
    g.grid.setRows(2);
    g.grid.setRows(3);
    EXPECT_FALSE(background(2, 1).isValid());
}

TEST(FlexGrid, RowStripesColourEveryOtherDataRowOfTheirColumnsUnderTheCellsOwnColours)
{
    ListGrid g;
    const QColor blue(208, 248, 255);
    const QColor yellow(255, 255, 0);
    auto background = [&](int row, int col) {
        return g.grid.model()
            ->data(g.grid.model()->index(row - g.grid.fixedRows(), col), Qt::BackgroundRole)
            .value<QColor>();
    };
    g.grid.setRowStripe(blue, 1, 2);
    g.grid.setDataRows({{QStringLiteral("a")},
                        {QStringLiteral("b")},
                        {QStringLiteral("c")},
                        {QStringLiteral("d")}});
    g.grid.setCellBackColor(3, 2, yellow);
    // Grid rows 1 and 3 (the first data row and every second one), columns 1..2.
    const struct
    {
        int row;
        int col;
        QColor expected;
    } cases[] = {{1, 1, blue},     {1, 2, blue},     {3, 1, blue},     {3, 2, yellow},
                 {1, 0, QColor()}, {1, 3, QColor()}, {2, 1, QColor()}, {4, 2, QColor()},
                 {0, 1, QColor()}, {5, 1, QColor()}};
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "row " << c.row << " col " << c.col);
        EXPECT_EQ(g.grid.cellBackColor(c.row, c.col), c.expected);
        if (c.row >= 1 && c.row <= 4) {
            EXPECT_EQ(background(c.row, c.col), c.expected);
        }
    }

    // The stripes stay for the next rows; the cell's own colour goes with its row.
    g.grid.setDataRows({{QStringLiteral("e")}, {QStringLiteral("f")}, {QStringLiteral("g")}});
    EXPECT_EQ(background(3, 2), blue);
    EXPECT_FALSE(background(2, 2).isValid());
    g.grid.setRowStripe(QColor(), 1, 2);
    EXPECT_FALSE(background(1, 1).isValid());
    EXPECT_FALSE(g.grid.cellBackColor(1, 1).isValid());
}

// Runs of equal, non-empty neighbouring cells of a merged column show as one
// cell (the data rows in the view's numbering, each run "row:span"); the second
// merged column splits wherever the first does; unmerged columns never merge.
TEST(FlexGrid, MergedColumnsShowRunsOfEqualCellsAsOneCell)
{
    // Book, receipt and amount of each data row.
    const std::vector<QStringList> rows = {
        {"B1", "001", "5"}, {"B1", "001", "5"}, {"B1", "001", "5"}, // one receipt, three lines
        {"B1", "002", "5"},                                         // the next receipt
        {"B2", "002", "5"}, // same number, other book: not merged with the row above
        {"合计", "", "15"}, {"", "", ""},       {"", "", ""}, // empty cells stay apart
    };
    FlexGrid grid;
    grid.setCols(3);
    grid.setHeadings({QStringLiteral("票据簿"), QStringLiteral("票据"), QStringLiteral("金额")});
    grid.setMergeCol(0, true);
    grid.setMergeCol(1, true);
    auto runs = [&](int col) {
        QStringList out;
        for (int r = 0; r < grid.model()->rowCount();) {
            const int span = grid.rowSpan(r, col);
            if (span > 1) {
                out << QStringLiteral("%1:%2").arg(r).arg(span);
            }
            r += std::max(span, 1);
        }
        return out.join(QLatin1Char(' '));
    };
    const struct
    {
        const char *how;
        std::function<void()> fill;
    } fills[] = {
        {"all at once", [&] { grid.setDataRows(rows); }},
        {"from a row source",
         [&] {
             grid.setDataRows(static_cast<int>(rows.size()),
                              [&](int r) { return rows[static_cast<size_t>(r)]; });
         }},
        {"row by row",
         [&] {
             grid.clearData();
             for (const QStringList &r : rows) {
                 grid.addRow(r);
             }
         }},
        {"cell by cell",
         [&] {
             grid.setRows(1 + static_cast<int>(rows.size()));
             for (int r = 0; r < static_cast<int>(rows.size()); ++r) {
                 for (int c = 0; c < 3; ++c) {
                     grid.setTextMatrix(r + 1, c, rows[static_cast<size_t>(r)][c]);
                 }
             }
         }},
    };
    for (const auto &f : fills) {
        grid.setDataRows({});
        f.fill();
        EXPECT_EQ(runs(0), QStringLiteral("0:4")) << f.how;
        EXPECT_EQ(runs(1), QStringLiteral("0:3")) << f.how;
        EXPECT_EQ(runs(2), QString()) << f.how;
    }
    // A changed cell splits its run; clearing the rows removes the runs.
    grid.setTextMatrix(2, 1, QStringLiteral("009"));
    EXPECT_EQ(runs(1), QString());
    grid.clearData();
    grid.addRow({QStringLiteral("B1"), QStringLiteral("001")});
    EXPECT_EQ(grid.rowSpan(0, 0), 1);
}

} // namespace
} // namespace fin
