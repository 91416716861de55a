#pragma once

#include "platform/base/ReportContext.h"

#include <QDate>
#include <QString>

class QWidget;

namespace fin {

class Clock;
class FlexGrid;
class PageSurface;
class Prompter;

// The fixed parts of a grid report page. Coordinates are in the printer's
// current scale; the grid's twips go in unconverted (scale mode 1).

// Height of the page heading: organisation line, half a line, title line, and
// with a subtitle two report-font lines. Leaves the printer in 宋体 16 regular,
// or in the report font with a subtitle.
double headingHeight(PageSurface &printer, bool withSubtitle, const QString &fontName,
                     double fontSize);
// Height of the page footer: two report-font lines, three in finance format.
double footerHeight(PageSurface &printer, bool finance, const QString &fontName, double fontSize);
// Draws the organisation line, title, optional subtitle and the ruled heading
// row (grid row 0, columns 0 .. cols-1-hiddenColumns) with the table's left edge
// at left.
// Returns the Y where the first body row begins. Leaves the report font set.
double printHeading(PageSurface &printer, const QString &organisation, const QString &title,
                    const QString &subtitle, const QString &fontName, double fontSize,
                    const FlexGrid &grid, int hiddenColumns, double left);
// Draws the rule under the table at bottom, "打印日期 yyyy-mm-dd" ending at the
// table's right edge, the signature line in finance format and "第n页 共m页".
void printFooter(PageSurface &printer, const QDate &today, double tableWidth, double left,
                 bool finance, int pageNumber, int pages, double bottom);

enum class GridPrintResult {
    Printed,
    Declined,     // the paper is too narrow and the user chose to change the settings
    PageTooShort, // not one row fits on a page; the user was told
};

// How a grid prints as a report.
struct GridReportLayout
{
    QString title{};
    // The line under the title; none when empty.
    QString subtitle{};
    // The last columns of the grid, left off the paper.
    int hiddenColumns = 0;
    // The footer carries the signature line of the finance office (every
    // window's list does).
    bool financeFormat = true;
    // The surface's unit (1: twips, as every window's list prints).
    int scaleMode = 1;
};

// Prints the grid as a paged, ruled report on printer and ends the document,
// organisation on the first heading line of every page. The heading row is
// printed again on every page; columns whose MergeCol is set print runs of equal,
// non-empty adjacent cells as one cell. A failure of the printer drops the
// document (abortDoc) and is passed on as PrintError.
GridPrintResult printGridReport(PageSurface &printer, const QString &organisation,
                                Prompter &prompter, const Clock &clock, FlexGrid &grid,
                                const GridReportLayout &layout);

// What a window's print button calls: asks for the printer (the print dialog)
// and prints the report there; a print failure is shown to the user.
void printGridReport(const ReportContext &report, FlexGrid &grid, const GridReportLayout &layout);

} // namespace fin
