#include "platform/paint/GridDesign.h"

#include <QFontMetrics>

#include <gtest/gtest.h>

namespace fin {
namespace {

// A design format string read column by column: the alignment marks, the
// blanks that widen a column, and an empty last column after a trailing "|".
TEST(GridDesign, AFormatStringGivesEachColumnItsHeadingAlignmentAndBlanks)
{
    const std::vector<GridColumn> columns =
        gridDesignOfFormat(QStringLiteral("序  |^选择|<编号      |>金额|状态 名称|"));
    const struct
    {
        const char *heading;
        int alignment;
        int blanks;
    } expected[] = {{"序", FlexGrid::General, 2},        {"选择", FlexGrid::CenterCenter, 0},
                    {"编号", FlexGrid::LeftCenter, 6},   {"金额", FlexGrid::RightCenter, 0},
                    {"状态 名称", FlexGrid::General, 0}, {"", FlexGrid::General, 0}};
    ASSERT_EQ(columns.size(), std::size(expected));
    for (std::size_t c = 0; c < columns.size(); ++c) {
        EXPECT_EQ(columns[c].heading, QString::fromUtf8(expected[c].heading)) << c;
        EXPECT_EQ(columns[c].alignment, expected[c].alignment) << c;
        EXPECT_EQ(columns[c].headingAlignment, FlexGrid::CenterCenter) << c;
        EXPECT_EQ(columns[c].blanks, expected[c].blanks) << c;
    }
}

// Each column starts as wide as its heading and blanks measured as the fit
// says, narrower than before too; a column with neither is hidden. The
// alignments are the columns' own, and the data rows stay.
TEST(GridDesign, ColumnsStartAsWideAsTheirHeadingsWithTheirBlanks)
{
    FlexGrid grid;
    grid.setCols(3);
    grid.setDataRows({{QStringLiteral("1"), QStringLiteral("一段很长很长的文字"), QString()}});
    for (int c = 0; c < 3; ++c) {
        grid.setColWidth(c, 99999);
    }
    const std::vector<GridColumn> columns = {{.heading = QStringLiteral("序"), .blanks = 2},
                                             {.heading = QStringLiteral("摘要"),
                                              .alignment = FlexGrid::LeftCenter,
                                              .headingAlignment = FlexGrid::RightCenter},
                                             {.heading = QString()}};
    const int margin = 150;
    applyGridDesign(grid, columns, FlexGrid::headingFit(margin));

    const QFontMetrics metrics(grid.font());
    ASSERT_EQ(grid.cols(), 3);
    EXPECT_EQ(grid.rows(), 2);
    EXPECT_EQ(grid.textMatrix(0, 0), QStringLiteral("序"));
    EXPECT_EQ(grid.colWidth(0),
              metrics.horizontalAdvance(QStringLiteral("序  ")) * FlexGrid::TwipsPerPixel + margin);
    EXPECT_EQ(grid.colWidth(1),
              metrics.horizontalAdvance(QStringLiteral("摘要")) * FlexGrid::TwipsPerPixel + margin);
    EXPECT_EQ(grid.colWidth(2), 0);
    EXPECT_EQ(grid.colAlignment(0), FlexGrid::General);
    EXPECT_EQ(grid.fixedAlignment(0), FlexGrid::CenterCenter);
    EXPECT_EQ(grid.colAlignment(1), FlexGrid::LeftCenter);
    EXPECT_EQ(grid.fixedAlignment(1), FlexGrid::RightCenter);
    EXPECT_EQ(grid.textMatrix(1, 1), QStringLiteral("一段很长很长的文字"));

    // Measured as the cells' texts are, with the view's padding and no margin.
    applyGridDesign(grid, columns, FlexGrid::ColumnFit{});
    EXPECT_EQ(grid.colWidth(0),
              (metrics.horizontalAdvance(QStringLiteral("序  ")) + grid.cellTextPadding()) *
                  FlexGrid::TwipsPerPixel);
}

} // namespace
} // namespace fin
