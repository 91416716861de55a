#pragma once

#include <QDate>
#include <QString>

#include <vector>

namespace fin {

class FlexGrid;
class Sheet;
struct StreamedRows;

// What goes into the worksheet: the grid's columns to export (in order), the
// title (A1), the subtitle (A2) and the date of the date line (A3).
struct GridExportLayout
{
    std::vector<int> columns;
    QString title;
    QString subtitle;
    QDate today;
};

// Writes the titled, bordered table into a cleared sheet: title, subtitle and
// date rows merged across the table, every grid row (heading rows included)
// from row 4 on as typed entry (see typedValue: numbers and dates where they
// read as the grid shows them, all else text), column widths as twips / 100, and with two heading
// rows their equal cells merged. The sheet itself gets the rows down to the
// headings; the grid rows below them come back as rows to write after the
// sheet's, read from grid (which must outlive them) as they are written.
StreamedRows fillExportSheet(Sheet &sheet, const FlexGrid &grid, const GridExportLayout &layout);

// Merges equal cells of the two heading rows (sheet rows 4 and 5, columns
// 1..k): runs across row 4, then each column down rows 4-5.
void mergeHeadingRows(Sheet &sheet, int k);

// Exports into the sheet named sheetName of the workbook at path: a missing
// workbook is created, an existing one keeps everything but that sheet's old
// content (see saveSheetToWorkbook). Throws WorkbookError.
void exportGridToWorkbook(const FlexGrid &grid, const GridExportLayout &layout, const QString &path,
                          const QString &sheetName);

} // namespace fin
