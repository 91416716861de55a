/*
 * Widens columns first to last so that each fits the text of one row, measured in the grid's font
 * and turned into twips with cell padding and a margin; columns never shrink.
 */
#include "GridText.h"

#include "platform/FlexGrid.h"

#include <QFontMetrics>
#include <QStyle>

#include <algorithm>

namespace fin {

void growColumnsToRow(FlexGrid &grid, int row, int first, int last, int marginTwips)
{
    const QFontMetrics metrics(grid.font());
    const int padding = grid.cellTextPadding() * FlexGrid::TwipsPerPixel;
    for (int c = first; c <= std::min(last, grid.cols() - 1); ++c) {
        const int needed =
            metrics.horizontalAdvance(grid.textMatrix(row, c)) * FlexGrid::TwipsPerPixel +
            marginTwips + padding;
        if (needed > grid.colWidth(c)) {
            grid.setColWidth(c, needed);
        }
    }
}

} // namespace fin
