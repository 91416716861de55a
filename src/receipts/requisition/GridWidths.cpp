#include "GridWidths.h"

#include "platform/FlexGrid.h"

#include <QFontMetrics>
#include <QStyle>

#include <cmath>

namespace fin {

void widenColumnsToText(FlexGrid &grid, int marginTwips)
{
    const QFontMetrics metrics(grid.font());
    // The cell's own padding on both sides comes on top of the margin.
    const int padding = grid.cellTextPadding() * FlexGrid::TwipsPerPixel;
    for (int c = 0; c < grid.cols(); ++c) {
        int widest = 0;
        for (int r = 0; r < grid.rows(); ++r) {
            widest = std::max(widest, metrics.horizontalAdvance(grid.textMatrix(r, c)));
        }
        const int needed = widest * FlexGrid::TwipsPerPixel + marginTwips + padding;
        if (needed > grid.colWidth(c)) {
            grid.setColWidth(c, needed);
        }
    }
}

} // namespace fin
