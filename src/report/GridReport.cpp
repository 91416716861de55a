#include "GridReport.h"

#include "PrintJob.h"
#include "platform/Clock.h"
#include "platform/FlexGrid.h"
#include "platform/PageSurface.h"
#include "platform/Prompter.h"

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

double 标题高度(PageSurface &printer, bool 副标题, const QString &Fn, double FZ)
{
    printer.setFontName(HeadingFont);
    printer.setFontSize(HeadingSize);
    printer.setFontBold(true);
    double h = printer.textHeight() + printer.textHeight() / 2;
    printer.setFontBold(false);
    h += printer.textHeight();
    if (副标题) {
        printer.setFontName(Fn);
        printer.setFontSize(FZ);
        h += printer.textHeight() + printer.textHeight();
    }
    return h;
}

double 尾部高度(PageSurface &printer, bool 财务, const QString &Fn, double FZ)
{
    printer.setFontName(Fn);
    printer.setFontSize(FZ);
    double h = printer.textHeight();
    if (财务) {
        h += printer.textHeight();
    }
    h += printer.textHeight();
    return h;
}

double 标题打印(PageSurface &printer, const QString &organisation, const QString &标题,
                const QString &副标题, const QString &Fn, double Fs, const FlexGrid &Source,
                int 忽略数, double L)
{
    printer.setFontSize(HeadingSize);
    printer.setFontName(HeadingFont);
    printer.setFontBold(true);
    const double width = printer.scaleWidth();
    printAt(printer, (width - printer.textWidth(organisation)) / 2, 0, organisation);
    printer.setFontBold(false);
    printAt(printer, (width - printer.textWidth(标题)) / 2,
            printer.currentY() + printer.textHeight() / 2, 标题);
    printer.print();
    const double y0 = printer.currentY();

    printer.setFontSize(Fs);
    printer.setFontName(Fn);
    const double rowText = printer.textHeight(QStringLiteral("的"));
    const double rowHeight = Source.rowHeight(0);
    if (!副标题.isEmpty()) {
        printAt(printer, (width - printer.textWidth(副标题)) / 2, y0, 副标题);
    }
    const double top = printer.currentY() + printer.textHeight();

    const int last = Source.cols() - 忽略数 - 1;
    double x0 = 0;
    for (int i = 0; i <= last; ++i) {
        const QString text = Source.textMatrix(0, i);
        const double w = Source.colWidth(i);
        printer.line(L + x0, top, L + x0 + w, top);
        if (i == last) {
            printer.line(L + x0 + w, top, L + x0 + w, top + rowHeight);
        }
        printer.line(L + x0, top, L + x0, top + rowHeight + Gap);
        printAt(printer, L + x0 + (w - printer.textWidth(text)) / 2,
                top + (rowHeight - rowText) / 2, text);
        x0 += w;
    }
    return top + rowHeight;
}

void 尾部打印(PageSurface &printer, const QDate &today, double ZKD, double L, bool 财务, int DQY,
              int Ys, double H1)
{
    const double lineHeight = printer.textHeight(QStringLiteral("的"));
    printer.line(L, H1, L + ZKD, H1);
    const QString date = QStringLiteral("打印日期 ") + today.toString(QStringLiteral("yyyy-MM-dd"));
    printAt(printer, L + ZKD - printer.textWidth(date), H1 + lineHeight, date);
    if (财务) {
        const QString signatures =
            QStringLiteral("审核") + QString(16, u' ') + QStringLiteral("制单") + QString(14, u' ');
        printAt(printer, (printer.scaleWidth() - printer.textWidth(signatures)) / 2.5,
                H1 + lineHeight, signatures);
    }
    const QString page = QStringLiteral("第%1页 共%2页").arg(DQY).arg(Ys);
    printAt(printer, (printer.scaleWidth() - printer.textWidth(page)) / 2,
            printer.scaleHeight() - lineHeight, page);
}

namespace {

GridPrintResult printReport(PageSurface &printer, const QString &organisation, Prompter &prompter,
                            const Clock &clock, FlexGrid &Source, int ScaleMode,
                            const QString &标题, const QString &副标题, bool 财务格式, int 忽略数)
{
    const int last = Source.cols() - 1 - 忽略数; // last printed column
    printer.setScaleMode(ScaleMode);
    const double pageHeight = printer.scaleHeight();
    const double pageWidth = printer.scaleWidth();
    std::vector<double> widths;
    double ZKD = 0;
    for (int c = 0; c <= last; ++c) {
        widths.push_back(Source.colWidth(c));
        ZKD += widths.back();
    }
    const double L = (pageWidth - ZKD) / 2;
    if (L < 0 && prompter.ask(QStringLiteral("纸张宽度不够，请设置更宽的纸张或把纸张改成横向打印\n"
                                             "是否要修改打印设置？"),
                              {}, MsgIcon::None)) {
        return GridPrintResult::Declined;
    }

    const double T0 = printer.textHeight(QStringLiteral("的"));
    const int P = Source.rowHeight(0);
    const GridFont font = gridFont(Source);
    const double HH = 标题高度(printer, !副标题.isEmpty(), font.name, font.size);
    const double FH = 尾部高度(printer, 财务格式, font.name, font.size);
    printer.setFontName(font.name);
    printer.setFontSize(font.size);
    const double T1 = printer.textHeight(QStringLiteral("的"));
    // Slots per page; a page holds R - 1 rows. rint rounds halves to even.
    const long long R =
        static_cast<long long>(std::rint(pageHeight - HH - FH - 4 * T1)) / (P + 45LL);
    const int N = Source.rows() - 1;

    if (N <= 0) {
        // No data rows: the heading page with its footer.
        const double top =
            标题打印(printer, organisation, 标题, 副标题, font.name, font.size, Source, 忽略数, L);
        尾部打印(printer, clock.today(), ZKD, L, 财务格式, 1, 1, top);
        printer.endDoc();
        return GridPrintResult::Printed;
    }
    if (R < 2) {
        prompter.message(QStringLiteral("纸张高度不够，一页打印不下一行表格，请设置更高的纸张"), {},
                         MsgIcon::Information);
        return GridPrintResult::PageTooShort;
    }
    const long long perPage = R - 1;
    const int Ys = static_cast<int>(N <= perPage ? 1 : (N + perPage - 1) / perPage);

    std::vector<bool> open(std::max(0, last + 1), false);
    std::vector<long long> start(std::max(0, last + 1), 0);
    int DQY = 0;
    long long J = 0;
    double Ytop = 0;
    double X = 0;

    auto drawRun = [&](int c, long long s, long long e, const QString &text) {
        const double x0 = L + X;
        const double x1 = x0 + widths[c];
        const double ys = Ytop + static_cast<double>(s - 1) * P;
        const double ye = Ytop + static_cast<double>(e) * P;
        printer.line(x0, ys, x1, ys);
        printer.line(x0, ys, x0, ye);
        if (c == last) {
            printer.line(x1, ys, x1, ye);
        }
        printer.setCurrentY(ys + (static_cast<double>(e - s + 1) * P - T0) / 2);
        if (Source.colAlignment(c) == FlexGrid::RightCenter) {
            printer.setCurrentX(x1 - printer.textWidth(text) - Gap);
        } else {
            printer.setCurrentX(x0 + Gap);
        }
        printer.print(text);
        open[c] = false;
    };

    for (int i = 1; i <= N; ++i) {
        if (J == R || i == 1) {
            Ytop = 标题打印(printer, organisation, 标题, 副标题, font.name, font.size, Source,
                            忽略数, L);
            ++DQY;
            J = 1;
            std::fill(open.begin(), open.end(), false);
        }
        X = 0;
        for (int c = 0; c <= last; ++c) {
            const QString text = Source.textMatrix(i, c);
            if (!Source.mergeCol(c)) {
                drawRun(c, J, J, text);
            } else {
                const bool continues =
                    i < N && !text.isEmpty() && Source.textMatrix(i + 1, c) == text;
                if (continues) {
                    if (!open[c]) {
                        open[c] = true;
                        start[c] = J;
                    }
                    if (J + 1 >= R) {
                        drawRun(c, start[c], J, text);
                    }
                } else if (open[c]) {
                    drawRun(c, start[c], J, text);
                } else {
                    drawRun(c, J, J, text);
                }
            }
            X += widths[c];
        }
        ++J;
        if (J == R) {
            尾部打印(printer, clock.today(), ZKD, L, 财务格式, DQY, Ys,
                     Ytop + static_cast<double>(J - 1) * P);
            if (i < N) {
                printer.newPage();
            }
        }
    }
    if (J != R) {
        尾部打印(printer, clock.today(), ZKD, L, 财务格式, DQY, Ys,
                 Ytop + static_cast<double>(J - 1) * P);
    }
    printer.endDoc();
    if (last >= 0) {
        Source.setRow(N);
        Source.setCol(last);
    }
    return GridPrintResult::Printed;
}

} // namespace

GridPrintResult 网格打印(PageSurface &printer, const QString &organisation, Prompter &prompter,
                         const Clock &clock, FlexGrid &Source, int ScaleMode, const QString &标题,
                         const QString &副标题, bool 财务格式, int 忽略数)
{
    try {
        return printReport(printer, organisation, prompter, clock, Source, ScaleMode, 标题, 副标题,
                           财务格式, 忽略数);
    } catch (...) {
        printer.abortDoc();
        throw;
    }
}

void 网格打印(const ReportContext &report, FlexGrid &Source, int ScaleMode, const QString &标题,
              const QString &副标题, bool 财务格式, int 忽略数)
{
    try {
        runPrintJob(Source.window(), [&](PageSurface &printer) {
            网格打印(printer, report.organisation, report.prompter, report.clock, Source, ScaleMode,
                     标题, 副标题, 财务格式, 忽略数);
        });
    } catch (const PrintError &e) {
        report.prompter.message(QStringLiteral("打印失败：") + e.message(), {},
                                MsgIcon::Information);
    }
}

} // namespace fin
