#pragma once

#include "platform/paint/FlexGrid.h"

#include <QStyle>
#include <QTest>

namespace fin::test {

// Every data cell of the grid is drawn whole: its text fits inside the style's
// margins left of the grid line.
inline void verifyCellsWhole(FlexGrid *grid)
{
    const int margin = grid->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, grid) + 1;
    for (int r = grid->fixedRows(); r < grid->rows(); ++r) {
        for (int c = 0; c < grid->cols(); ++c) {
            if (grid->columnWidth(c) == 0) {
                continue; // hidden
            }
            const QString text = grid->textMatrix(r, c);
            const int room = grid->columnWidth(c) - 1 - 2 * margin;
            QVERIFY2(grid->fontMetrics().horizontalAdvance(text) <= room, qPrintable(text));
        }
    }
}

} // namespace fin::test
