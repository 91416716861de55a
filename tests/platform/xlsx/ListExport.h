#pragma once

#include "platform/files/Workbook.h"
#include "platform/paint/FlexGrid.h"
#include "support/QtPrinters.h"
#include "support/WorkbookFixture.h"

#include <QDate>

#include <algorithm>
#include <vector>

// A list put into a workbook the way the desk's list export lays it out, so
// that the workbook code is tried on the sheets it is given in use: the title,
// subtitle and date lines merged across the table, the grid's heading rows
// from row 4 (with two heading rows their equal cells merged), the rows below
// them streamed, the table bordered.
namespace fin::test {

struct ListLayout
{
    std::vector<int> columns; // the grid's columns, in order
    QString title;
    QString subtitle;
    QDate today;
};

// Fills sheet with the lines and heading rows; returns the rows below them.
inline StreamedRows fillListSheet(Sheet &sheet, const FlexGrid &grid, const ListLayout &layout)
{
    constexpr int headingRow = 3;
    const int k = static_cast<int>(layout.columns.size());
    sheet.clear();
    const CellStyle lineLooks[] = {CellStyle::aligned(14, 3, 5), CellStyle::aligned(10, 3, 5),
                                   CellStyle::aligned(10, 4, 5)};
    const CellStyle body = CellStyle::aligned(10.5, 0, 0, true);
    const QString lines[] = {layout.title, layout.subtitle,
                             QStringLiteral("打印日期：") +
                                 layout.today.toString(QStringLiteral("yyyy年MM月dd日"))};
    for (int r = 0; r < 3; ++r) {
        sheet.setRowStyle(r, lineLooks[r]);
        sheet.setText(r, 0, lines[r]);
        for (int c = 0; c < std::max(k, 1); ++c) {
            sheet.setStyle(r, c, lineLooks[r]);
        }
    }
    sheet.setRowStyle(headingRow, CellStyle::aligned(0, 3, 5));
    for (int n = 0; n < k; ++n) {
        sheet.setColumnWidth(n, grid.colWidth(layout.columns[n]) / 100.0);
    }
    const int headRows = std::min(grid.rows(), std::max(grid.fixedRows(), 1));
    for (int r = 0; r < headRows; ++r) {
        for (int n = 0; n < k; ++n) {
            sheet.setText(headingRow + r, n, grid.textMatrix(r, layout.columns[n]));
            sheet.setStyle(headingRow + r, n, r == 0 ? CellStyle::aligned(10.5, 3, 5, true) : body);
        }
    }
    for (int r = 0; r < 3; ++r) {
        sheet.merge({r, 0, r, k - 1});
    }
    if (grid.fixedRows() == 2) {
        // Runs of equal headings across the first row, then each column down.
        const int top = headingRow;
        for (int i = 0; i < k; ++i) {
            int last = i;
            while (last + 1 < k && sheet.text(top, last + 1) == sheet.text(top, i)) {
                ++last;
            }
            if (last > i) {
                for (int j = last; j > i; --j) {
                    sheet.setText(top, j, {});
                }
                sheet.merge({top, i, top, last});
                i = last;
            }
            if (sheet.text(top, i) == sheet.text(top + 1, i)) {
                sheet.setText(top + 1, i, {});
                sheet.merge({top, i, top + 1, i});
            }
        }
    }
    StreamedRows rows;
    rows.firstRow = headingRow + headRows;
    rows.rows = grid.rows() - headRows;
    rows.columns = k;
    rows.style = body;
    rows.text = [&grid, &layout, headRows](int r, int n) {
        return grid.textMatrix(headRows + r, layout.columns[n]);
    };
    return rows;
}

// Puts the list into the sheet named sheetName of the workbook at path.
inline void exportList(const FlexGrid &grid, const ListLayout &layout, const QString &path,
                       const QString &sheetName)
{
    Sheet sheet(sheetName);
    const StreamedRows rows = fillListSheet(sheet, grid, layout);
    saveSheetToWorkbook(path, sheet, rows);
}

// Lists put into workbooks that are read back with openpyxl.
using ListWorkbookTest = WorkbookFixture<ListLayout>;

} // namespace fin::test
