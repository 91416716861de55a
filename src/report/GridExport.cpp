/*
 * Builds the worksheet for a grid export. The title, subtitle and date lines are merged across the
 * chosen columns, and the grid's heading rows go into the sheet with equal heading cells merged.
 * The data rows come back as a StreamedRows whose callback reads each cell from the grid while the
 * workbook is saved. exportGridToWorkbook checks its input, fills the sheet, then passes the sheet
 * and the streamed rows together to saveSheetToWorkbook.
 */
#include "GridExport.h"

#include "platform/files/Workbook.h"
#include "platform/paint/FlexGrid.h"

namespace fin {

namespace {

// Rows of the sheet, 0-based.
constexpr int TitleRow = 0;
constexpr int SubtitleRow = 1;
constexpr int DateRow = 2;
constexpr int FirstGridRow = 3;

} // namespace

void mergeHeadingRows(Sheet &sheet, int k)
{
    const int top = FirstGridRow;
    const int below = FirstGridRow + 1;
    for (int i = 0; i < k; ++i) {
        // Example: top headings 金额, 金额, 备注 over 借方, 贷方, 备注. At i = 0 the run reaches column 1;
        // that cell is cleared before the merge across, and i jumps to 1. At i = 2 no run forms,
        // but 备注 equals the cell below, so the lower cell is cleared and the two rows merge down.
        int lastEqual = i;
        while (lastEqual + 1 < k && sheet.text(top, lastEqual + 1) == sheet.text(top, i)) {
            ++lastEqual;
        }
        if (lastEqual > i) {
            for (int j = lastEqual; j > i; --j) {
                sheet.setText(top, j, {});
            }
            sheet.merge({top, i, top, lastEqual});
            i = lastEqual;
        }
        if (sheet.text(top, i) == sheet.text(below, i)) {
            sheet.setText(below, i, {});
            sheet.merge({top, i, below, i});
        }
    }
}

StreamedRows fillExportSheet(Sheet &sheet, const FlexGrid &grid, const GridExportLayout &layout)
{
    const int k = static_cast<int>(layout.columns.size());
    const int rows = grid.rows();
    sheet.clear();
    // Amounts, counts and dates go in as the spreadsheet makes them of the
    // grid's texts: numbers that add up, shown as the grid showed them.
    sheet.setTypedEntry(true);

    const CellStyle titleStyle = CellStyle::aligned(14, 3, 5);
    const CellStyle subtitleStyle = CellStyle::aligned(10, 3, 5);
    const CellStyle dateStyle = CellStyle::aligned(10, 4, 5);
    const CellStyle headingStyle = CellStyle::aligned(10.5, 3, 5, true);
    const CellStyle bodyStyle = CellStyle::aligned(10.5, 0, 0, true);
    sheet.setRowStyle(TitleRow, titleStyle);
    sheet.setRowStyle(SubtitleRow, subtitleStyle);
    sheet.setRowStyle(DateRow, dateStyle);
    sheet.setRowStyle(FirstGridRow, CellStyle::aligned(0, 3, 5));

    const QString date =
        QStringLiteral("打印日期：") + layout.today.toString(QStringLiteral("yyyy年MM月dd日"));
    const QString lines[] = {layout.title, layout.subtitle, date};
    const CellStyle lineStyles[] = {titleStyle, subtitleStyle, dateStyle};
    for (int r = 0; r < 3; ++r) {
        sheet.setText(r, 0, lines[r]);
        // At least column 0 is styled, so the three lines keep their style even when k is 0.
        for (int c = 0; c < std::max(k, 1); ++c) {
            sheet.setStyle(r, c, lineStyles[r]);
        }
    }

    for (int n = 0; n < k; ++n) {
        sheet.setColumnWidth(n, grid.colWidth(layout.columns[n]) / 100.0);
    }
    // The heading rows go into the sheet (their equal cells merge); the rows
    // below them are read from the grid as the workbook is written.
    const int headRows = std::min(rows, std::max(grid.fixedRows(), 1));
    // headRows is at least one unless the grid has no rows. A grid with no fixed rows still puts
    // row 0 in as the heading, and an empty grid puts in none.
    for (int r = 0; r < headRows; ++r) {
        const CellStyle &s = r == 0 ? headingStyle : bodyStyle;
        for (int n = 0; n < k; ++n) {
            sheet.setText(FirstGridRow + r, n, grid.textMatrix(r, layout.columns[n]));
            sheet.setStyle(FirstGridRow + r, n, s);
        }
    }
    for (int r = TitleRow; r <= DateRow; ++r) {
        sheet.merge({r, 0, r, k - 1});
    }
    // Only a grid with exactly two fixed rows gets its heading cells merged.
    if (grid.fixedRows() == 2) {
        mergeHeadingRows(sheet, k);
    }
    StreamedRows body;
    body.firstRow = FirstGridRow + headRows;
    body.rows = rows - headRows;
    body.columns = k;
    body.style = bodyStyle;
    // Streamed row r is grid row headRows + r. grid and layout are captured by reference, so both
    // must outlive the returned rows.
    body.text = [&grid, &layout, headRows](int r, int n) {
        return grid.textMatrix(headRows + r, layout.columns[n]);
    };
    return body;
}

void exportGridToWorkbook(const FlexGrid &grid, const GridExportLayout &layout, const QString &path,
                          const QString &sheetName)
{
    // An empty column choice is rejected before the sheet name is checked or any workbook is
    // touched.
    if (layout.columns.empty()) {
        throw WorkbookError(QStringLiteral("没有选择要输出的列"));
    }
    checkSheetName(sheetName);
    Sheet sheet(sheetName);
    const StreamedRows body = fillExportSheet(sheet, grid, layout);
    saveSheetToWorkbook(path, sheet, body);
}

} // namespace fin
