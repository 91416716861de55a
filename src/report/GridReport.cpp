/*
 * Prints a FlexGrid as a paged, ruled report on a PageSurface. printReport measures the heading
 * and footer to work out how many row slots fit on a page. It then walks data rows 1..N, printing
 * the heading (organisation, title, optional subtitle, ruled grid row 0) at each page's top and
 * each row through ReportRowPrinter. A footer with the date, an optional signature line and the
 * page count follows whenever a page fills or the rows end. ReportRowPrinter keeps per-column run
 * state so merged columns print equal texts as one cell, and that state is reset at every new
 * page.
 */
#include "GridReport.h"

#include "PrintJob.h"
#include "platform/base/Clock.h"
#include "platform/base/Prompter.h"
#include "platform/paint/FlexGrid.h"
#include "platform/paint/PageSurface.h"

#include <cmath>
#include <vector>

namespace fin {

namespace {

const QString HeadingFont = QStringLiteral("宋体");
constexpr double HeadingSize = 16;
// Distance of a cell's text from its ruled edge, and the extra length of the
// heading row's left rules.
constexpr double Gap = 45;

struct GridFont
{
    QString name;
    double size = 9;
};

GridFont gridFont(const FlexGrid &grid)
{
    const QFont f = grid.font();
    GridFont g;
    g.name = f.family();
    if (f.pointSizeF() > 0) {
        g.size = f.pointSizeF();
    } else if (f.pixelSize() > 0) {
        // Pixels are taken as 1/96 inch: a 12-pixel font becomes 9 points.
        g.size = f.pixelSize() * 0.75;
    }
    return g;
}

void printAt(PageSurface &printer, double x, double y, const QString &text)
{
    printer.setCurrentX(x);
    printer.setCurrentY(y);
    printer.print(text);
}

} // namespace

// Switches the printer's font to measure each part, so the caller must set its own font again
// afterwards.
double headingHeight(PageSurface &printer, bool withSubtitle, const QString &fontName,
                     double fontSize)
{
    printer.setFontName(HeadingFont);
    printer.setFontSize(HeadingSize);
    printer.setFontBold(true);
    double h = printer.textHeight() + printer.textHeight() / 2;
    printer.setFontBold(false);
    h += printer.textHeight();
    if (withSubtitle) {
        printer.setFontName(fontName);
        printer.setFontSize(fontSize);
        h += printer.textHeight() + printer.textHeight();
    }
    return h;
}

double footerHeight(PageSurface &printer, bool finance, const QString &fontName, double fontSize)
{
    printer.setFontName(fontName);
    printer.setFontSize(fontSize);
    double h = printer.textHeight();
    if (finance) {
        h += printer.textHeight();
    }
    h += printer.textHeight();
    return h;
}

double printHeading(PageSurface &printer, const QString &organisation, const QString &title,
                    const QString &subtitle, const QString &fontName, double fontSize,
                    const FlexGrid &grid, int hiddenColumns, double left)
{
    printer.setFontSize(HeadingSize);
    printer.setFontName(HeadingFont);
    printer.setFontBold(true);
    const double width = printer.scaleWidth();
    printAt(printer, (width - printer.textWidth(organisation)) / 2, 0, organisation);
    printer.setFontBold(false);
    printAt(printer, (width - printer.textWidth(title)) / 2,
            printer.currentY() + printer.textHeight() / 2, title);
    printer.print();
    const double y0 = printer.currentY();

    printer.setFontSize(fontSize);
    printer.setFontName(fontName);
    // Height of a CJK glyph in the report font, used to centre the heading texts vertically in the
    // row.
    const double rowText = printer.textHeight(QStringLiteral("的"));
    const double rowHeight = grid.rowHeight(0);
    if (!subtitle.isEmpty()) {
        printAt(printer, (width - printer.textWidth(subtitle)) / 2, y0, subtitle);
    }
    const double top = printer.currentY() + printer.textHeight();

    const int last = grid.cols() - hiddenColumns - 1;
    double x0 = 0;
    for (int i = 0; i <= last; ++i) {
        const QString text = grid.textMatrix(0, i);
        const double w = grid.colWidth(i);
        printer.line(left + x0, top, left + x0 + w, top);
        // Each cell draws its top and left rules, and the last cell also its right rule. The left
        // rules reach Gap below the row. The row's bottom rule comes from the first body row's top
        // rule or from the footer's rule.
        if (i == last) {
            printer.line(left + x0 + w, top, left + x0 + w, top + rowHeight);
        }
        printer.line(left + x0, top, left + x0, top + rowHeight + Gap);
        printAt(printer, left + x0 + (w - printer.textWidth(text)) / 2,
                top + (rowHeight - rowText) / 2, text);
        x0 += w;
    }
    return top + rowHeight;
}

void printFooter(PageSurface &printer, const QDate &today, double tableWidth, double left,
                 bool finance, int pageNumber, int pages, double bottom)
{
    const double lineHeight = printer.textHeight(QStringLiteral("的"));
    printer.line(left, bottom, left + tableWidth, bottom);
    const QString date = QStringLiteral("打印日期 ") + today.toString(QStringLiteral("yyyy-MM-dd"));
    printAt(printer, left + tableWidth - printer.textWidth(date), bottom + lineHeight, date);
    if (finance) {
        const QString signatures =
            QStringLiteral("审核") + QString(16, u' ') + QStringLiteral("制单") + QString(14, u' ');
        // Dividing by 2.5 rather than 2 puts the signatures left of centre: on a 12000-wide page,
        // a 2000-wide text starts at 4000 instead of 5000.
        printAt(printer, (printer.scaleWidth() - printer.textWidth(signatures)) / 2.5,
                bottom + lineHeight, signatures);
    }
    const QString page = QStringLiteral("第%1页 共%2页").arg(pageNumber).arg(pages);
    printAt(printer, (printer.scaleWidth() - printer.textWidth(page)) / 2,
            printer.scaleHeight() - lineHeight, page);
}

namespace {

// The printed columns up to last, their widths as in the grid, and the table's width.
struct ReportColumns
{
    int last = -1;
    std::vector<double> widths;
    double tableWidth = 0;
};

ReportColumns reportColumns(const FlexGrid &grid, int hiddenColumns)
{
    ReportColumns columns;
    columns.last = grid.cols() - 1 - hiddenColumns;
    for (int c = 0; c <= columns.last; ++c) {
        columns.widths.push_back(grid.colWidth(c));
        columns.tableWidth += columns.widths.back();
    }
    return columns;
}

// Prints the cells of the data rows, a row at a time in slots of rowHeight: a
// merged column's run of equal texts is one cell, closed at its last row or at
// the page's last slot.
class ReportRowPrinter
{
public:
    // Slots are numbered from 1. For each printed column, m_open and m_start record whether a run
    // of a merged column is open and the slot where it began.
    ReportRowPrinter(PageSurface &printer, const FlexGrid &grid, const ReportColumns &columns,
                     double left, int rowHeight, double textHeight)
        : m_printer(printer)
        , m_grid(grid)
        , m_columns(columns)
        , m_left(left)
        , m_rowHeight(rowHeight)
        , m_textHeight(textHeight)
        , m_open(std::max(0, columns.last + 1), false)
        , m_start(std::max(0, columns.last + 1), 0)
    {}

    // A new page: no run goes on from the last one.
    void closeRuns() { std::fill(m_open.begin(), m_open.end(), false); }

    // Row i of the grid's n data rows in slot slot of the page whose rows start
    // at top; a page has slotCount slots.
    void printRow(int i, int n, long long slot, long long slotCount, double top)
    {
        const int last = m_columns.last;
        double x = 0;
        for (int c = 0; c <= last; ++c) {
            const QString text = m_grid.textMatrix(i, c);
            if (!m_grid.mergeCol(c)) {
                drawRun(c, x, top, slot, slot, text);
            } else {
                // A run goes on only if this is not the last data row, the text is non-empty, and
                // the next row shows the same text.
                const bool continues =
                    i < n && !text.isEmpty() && m_grid.textMatrix(i + 1, c) == text;
                if (continues) {
                    if (!m_open[c]) {
                        m_open[c] = true;
                        m_start[c] = slot;
                    }
                    // The page's last slot closes an open run, so a run never crosses a page; the
                    // next page starts a new run and prints the text again.
                    if (slot + 1 >= slotCount) {
                        drawRun(c, x, top, m_start[c], slot, text);
                    }
                } else if (m_open[c]) {
                    drawRun(c, x, top, m_start[c], slot, text);
                } else {
                    drawRun(c, x, top, slot, slot, text);
                }
            }
            x += m_columns.widths[c];
        }
    }

private:
    // The cell of column c (at x in the table) over slots s..e.
    void drawRun(int c, double x, double top, long long s, long long e, const QString &text)
    {
        const int P = m_rowHeight;
        const double x0 = m_left + x;
        const double x1 = x0 + m_columns.widths[c];
        // Slot s spans top + (s-1)·P to top + s·P. With top 1000 and P 300, slots 2..4 run from
        // 1300 to 2200, and the text is centred in those 900.
        const double ys = top + static_cast<double>(s - 1) * P;
        const double ye = top + static_cast<double>(e) * P;
        // Only top and left rules are drawn. A cell's bottom is the next cell's top rule or the
        // footer's rule, and its right edge is the next column's left rule, except in the last
        // column.
        m_printer.line(x0, ys, x1, ys);
        m_printer.line(x0, ys, x0, ye);
        if (c == m_columns.last) {
            m_printer.line(x1, ys, x1, ye);
        }
        m_printer.setCurrentY(ys + (static_cast<double>(e - s + 1) * P - m_textHeight) / 2);
        if (m_grid.colAlignment(c) == FlexGrid::RightCenter) {
            m_printer.setCurrentX(x1 - m_printer.textWidth(text) - Gap);
        } else {
            m_printer.setCurrentX(x0 + Gap);
        }
        m_printer.print(text);
        m_open[c] = false;
    }

    PageSurface &m_printer;
    const FlexGrid &m_grid;
    const ReportColumns &m_columns;
    double m_left;
    int m_rowHeight;
    double m_textHeight;
    std::vector<bool> m_open;
    std::vector<long long> m_start;
};

GridPrintResult printReport(PageSurface &printer, const QString &organisation, Prompter &prompter,
                            const Clock &clock, FlexGrid &grid, int scaleMode, const QString &title,
                            const QString &subtitle, bool financeFormat, int hiddenColumns)
{
    const ReportColumns columns = reportColumns(grid, hiddenColumns);
    const int last = columns.last; // last printed column
    // The scale mode is set first because the page size and every measurement below are in its
    // unit.
    printer.setScaleMode(scaleMode);
    const double pageHeight = printer.scaleHeight();
    const double pageWidth = printer.scaleWidth();
    const double tableWidth = columns.tableWidth;
    const double left = (pageWidth - tableWidth) / 2;
    // Only a yes ends the print; a no goes on with left negative, so the table overhangs the
    // page's left edge.
    if (left < 0 &&
        prompter.ask(QStringLiteral("纸张宽度不够，请设置更宽的纸张或把纸张改成横向打印\n"
                                    "是否要修改打印设置？"),
                     {}, MsgIcon::None)) {
        return GridPrintResult::Declined;
    }

    const double T0 = printer.textHeight(QStringLiteral("的"));
    const int P = grid.rowHeight(0);
    const GridFont font = gridFont(grid);
    const double HH = headingHeight(printer, !subtitle.isEmpty(), font.name, font.size);
    const double FH = footerHeight(printer, financeFormat, font.name, font.size);
    // headingHeight and footerHeight leave their own fonts set, so the report font is restored
    // before T1 is measured.
    printer.setFontName(font.name);
    printer.setFontSize(font.size);
    const double T1 = printer.textHeight(QStringLiteral("的"));
    // Slots per page; a page holds R - 1 rows. rint rounds halves to even.
    const long long R =
        static_cast<long long>(std::rint(pageHeight - HH - FH - 4 * T1)) / (P + 45LL);
    // Example for R: a page 15840 high with HH 1200, FH 900 and T1 240 leaves 12780; with P 300
    // that is 12780 / 345 = 37 slots, or 36 rows a page. N counts the grid rows after heading row
    // 0.
    const int N = grid.rows() - 1;

    // This is checked before the page height, so a grid without data rows prints its heading even
    // on paper too short for a row.
    if (N <= 0) {
        // No data rows: the heading page with its footer.
        const double top = printHeading(printer, organisation, title, subtitle, font.name,
                                        font.size, grid, hiddenColumns, left);
        printFooter(printer, clock.today(), tableWidth, left, financeFormat, 1, 1, top);
        printer.endDoc();
        return GridPrintResult::Printed;
    }
    if (R < 2) {
        prompter.message(QStringLiteral("纸张高度不够，一页打印不下一行表格，请设置更高的纸张"), {},
                         MsgIcon::Information);
        return GridPrintResult::PageTooShort;
    }
    const long long perPage = R - 1;
    // Pages round up: 80 rows at 36 a page give (80 + 35) / 36 = 3.
    const int pages = static_cast<int>(N <= perPage ? 1 : (N + perPage - 1) / perPage);

    ReportRowPrinter rows(printer, grid, columns, left, P, T0);
    int page = 0;
    long long J = 0;
    double Ytop = 0;
    for (int i = 1; i <= N; ++i) {
        // A page starts at the first row and after each page that filled all R - 1 rows. J then
        // restarts at slot 1, and no run carries over.
        if (J == R || i == 1) {
            Ytop = printHeading(printer, organisation, title, subtitle, font.name, font.size, grid,
                                hiddenColumns, left);
            ++page;
            J = 1;
            rows.closeRuns();
        }
        rows.printRow(i, N, J, R, Ytop);
        ++J;
        // A full page gets its footer under its last row. A new page begins only if rows remain,
        // so no blank page follows.
        if (J == R) {
            printFooter(printer, clock.today(), tableWidth, left, financeFormat, page, pages,
                        Ytop + static_cast<double>(J - 1) * P);
            if (i < N) {
                printer.newPage();
            }
        }
    }
    if (J != R) {
        printFooter(printer, clock.today(), tableWidth, left, financeFormat, page, pages,
                    Ytop + static_cast<double>(J - 1) * P);
    }
    printer.endDoc();
    if (last >= 0) {
        grid.setRow(N);
        grid.setCol(last);
    }
    return GridPrintResult::Printed;
}

} // namespace

GridPrintResult printGridReport(PageSurface &printer, const QString &organisation,
                                Prompter &prompter, const Clock &clock, FlexGrid &grid,
                                const GridReportLayout &layout)
{
    // Any exception, not only a printer's, aborts the document and is rethrown unchanged.
    try {
        return printReport(printer, organisation, prompter, clock, grid, layout.scaleMode,
                           layout.title, layout.subtitle, layout.financeFormat,
                           layout.hiddenColumns);
    } catch (...) {
        printer.abortDoc();
        throw;
    }
}

void printGridReport(const ReportContext &report, FlexGrid &grid, const GridReportLayout &layout)
{
    try {
        // The grid's window is the dialog's parent. No orientation is forced, and an empty title
        // falls back to that window's title. Only PrintError is caught here.
        runPrintJob(
            grid.window(), report.prompter,
            [&](PageSurface &printer) {
                printGridReport(printer, report.organisation, report.prompter, report.clock, grid,
                                layout);
            },
            std::nullopt, layout.title);
    } catch (const PrintError &e) {
        showPrintFailure(report.prompter, e.message());
    }
}

} // namespace fin
