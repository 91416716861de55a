/*
 * Reads a "|"-separated design format into one GridColumn per heading, taking an optional leading
 * alignment mark and counting the blanks around the trimmed heading; applyGridDesign then gives a
 * FlexGrid those columns and fits each width to its heading alone.
 */
#include "GridDesign.h"

namespace fin {

std::vector<GridColumn> gridDesignOfFormat(const QString &format)
{
    std::vector<GridColumn> columns;
    for (QString heading : format.split(QLatin1Char('|'))) {
        GridColumn column;
        if (!heading.isEmpty()) {
            const QChar lead = heading.front();
            if (lead == QLatin1Char('<')) {
                column.alignment = FlexGrid::LeftCenter;
            } else if (lead == QLatin1Char('>')) {
                column.alignment = FlexGrid::RightCenter;
            } else if (lead == QLatin1Char('^')) {
                column.alignment = FlexGrid::CenterCenter;
            }
            if (column.alignment != FlexGrid::General) {
                heading.remove(0, 1);
            }
        }
        column.heading = heading.trimmed();
        // Blanks on both sides count once the mark is removed: "^选择  " gives heading "选择", centred
        // cells and 2 blanks.
        column.blanks = static_cast<int>(heading.size() - column.heading.size());
        columns.push_back(column);
    }
    return columns;
}

void applyGridDesign(FlexGrid &grid, const std::vector<GridColumn> &columns,
                     FlexGrid::ColumnFit fit)
{
    grid.setCols(static_cast<int>(columns.size()));
    fit.firstRow = 0;
    fit.lastRow = 0;
    fit.setExactly = true;
    for (int c = 0; c < static_cast<int>(columns.size()); ++c) {
        const GridColumn &column = columns[static_cast<std::size_t>(c)];
        grid.setTextMatrix(0, c, column.heading);
        grid.setColAlignment(c, column.alignment);
        grid.setFixedAlignment(c, column.headingAlignment);
        // Only a column with neither heading nor blanks is hidden; "   " keeps the width of three
        // blanks.
        if (column.heading.isEmpty() && column.blanks == 0) {
            grid.setColWidth(c, 0);
            continue;
        }
        // The fit is narrowed to this one column and row 0, so the data rows do not widen it.
        fit.firstCol = fit.lastCol = c;
        fit.blanksAfter = column.blanks;
        grid.fitColumnsToTexts(fit);
    }
}

} // namespace fin
