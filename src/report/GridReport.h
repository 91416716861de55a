#pragma once

#include "platform/ReportContext.h"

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
double 标题高度(PageSurface &printer, bool 副标题, const QString &Fn, double FZ);
// Height of the page footer: two report-font lines, three in finance format.
double 尾部高度(PageSurface &printer, bool 财务, const QString &Fn, double FZ);
// Draws the organisation line, title, optional subtitle and the ruled heading
// row (grid row 0, columns 0 .. cols-1-忽略数) with the table's left edge at L.
// Returns the Y where the first body row begins. Leaves the report font set.
double 标题打印(PageSurface &printer, const QString &organisation, const QString &标题,
                const QString &副标题, const QString &Fn, double Fs, const FlexGrid &Source,
                int 忽略数, double L);
// Draws the rule under the table at H1, "打印日期 yyyy-mm-dd" ending at the
// table's right edge, the signature line in finance format and "第n页 共m页".
void 尾部打印(PageSurface &printer, const QDate &today, double ZKD, double L, bool 财务, int DQY,
              int Ys, double H1);

enum class GridPrintResult {
    Printed,
    Declined,     // the paper is too narrow and the user chose to change the settings
    PageTooShort, // not one row fits on a page; the user was told
};

// Prints the grid as a paged, ruled report on printer and ends the document,
// organisation on the first heading line of every page. The heading row is
// printed again on every page; columns whose MergeCol is set print runs of equal,
// non-empty adjacent cells as one cell. A failure of the printer drops the
// document (abortDoc) and is passed on as PrintError.
GridPrintResult 网格打印(PageSurface &printer, const QString &organisation, Prompter &prompter,
                         const Clock &clock, FlexGrid &Source, int ScaleMode, const QString &标题,
                         const QString &副标题, bool 财务格式, int 忽略数);

// What a window's print button calls: asks for the printer (the print dialog)
// and prints the report there; a print failure is shown to the user.
void 网格打印(const ReportContext &report, FlexGrid &Source, int ScaleMode, const QString &标题,
              const QString &副标题, bool 财务格式, int 忽略数);

// The same routine under the name some windows know it by.
inline void PrintGridFixedHeading(const ReportContext &report, FlexGrid &Source, int ScaleMode,
                                  const QString &标题, const QString &副标题, bool 财务格式,
                                  int 忽略数)
{
    网格打印(report, Source, ScaleMode, 标题, 副标题, 财务格式, 忽略数);
}

} // namespace fin
