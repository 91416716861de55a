// platform/paint: grids and printed pages: the grid, page surfaces, fonts.
#pragma once

#include "platform/paint/FlexGrid.h"

#include <QString>

#include <vector>

namespace fin {

// One column of a grid as its design lays it out: the heading, how the
// column's cells and its heading are aligned, and the blanks written after the
// heading, which widen the column.
struct GridColumn
{
    QString heading;
    int alignment = FlexGrid::General;
    int headingAlignment = FlexGrid::CenterCenter;
    int blanks = 0;
};

// The columns of a design format string such as "序  |^选择|<编号      |": "|"
// separates the columns; a heading's leading "<", ">" or "^" aligns the
// column's cells left, right or centred (without one they keep the general
// alignment); the blanks around a heading widen its column. Every heading is
// centred.
std::vector<GridColumn> gridDesignOfFormat(const QString &format);

// Gives the grid these columns: their count, their headings in row 0, the
// alignments of their cells and headings, and each column's first width, its
// heading with its blanks measured as fit says (its columns, rows and blanks
// are set here, and the width is set exactly). A column with neither heading
// nor blanks gets width 0. The data rows are left as they are.
void applyGridDesign(FlexGrid &grid, const std::vector<GridColumn> &columns,
                     FlexGrid::ColumnFit fit);

} // namespace fin
