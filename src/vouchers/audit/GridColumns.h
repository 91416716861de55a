#pragma once

#include "app/WindowUtils.h"
#include "platform/FlexGrid.h"

#include <QStyle>

#include <algorithm>

namespace fin {

// Fits the aligned columns to their texts (AutoFitGridColumns) and adds the room
// the view takes around a text: the style's margins on both sides and the grid
// line. Without it a fitted text comes out cut short ("物业服…").
inline void fitGridColumns(FlexGrid &grid, const QWidget &window)
{
    AutoFitGridColumns(grid, window);
    const QStyle *style = grid.style();
    const int cell = grid.cellTextPadding() + 1;
    const int heading = 2 * style->pixelMetric(QStyle::PM_HeaderMargin, nullptr, &grid) + 1;
    const int room = std::max(cell, heading) * FlexGrid::TwipsPerPixel;
    for (int c = 0; c < grid.cols(); ++c) {
        if (grid.fixedAlignment(c) != FlexGrid::General) {
            grid.setColWidth(c, grid.colWidth(c) + room);
        }
    }
}

} // namespace fin
