/*
 * Draws a requisition list on a PageSurface from values already read: a centred title, a header
 * line of labels with their values, a ruled column heading, the rows, and a closing total and
 * footer. DrawRequisitionList runs the numbered steps in order. Each step prints from the
 * surface's current Y and leaves it below what it printed, so the steps must keep that order. A
 * cell's X is the width of its layout placement text in the current font plus its column's shift
 * from columnShifts. The heading, the rows and the total all move by the same shifts. Only paged
 * layouts break pages and end the document.
 */
#include "RequisitionList.h"

#include "platform/paint/PageSurface.h"
#include "platform/rules/Money.h"

#include <cmath>

namespace fin {

namespace {

const QString kFont = QStringLiteral("宋体");
const QString kTitle = QStringLiteral("票据领用清单");
// A value is printed where the text up to and including its own label ends, so the blanks in this
// line set how much room each value has; the number goes after the whole line.
const QString kLabels = QStringLiteral(
    "领用部门：                                领用人：         领用日期：               编号：");
const QString kDepartmentLabel = QStringLiteral("领用部门：");
// Prefixes of kLabels: their widths put the recipient and date values just after their labels.
const QString kRecipientLabel =
    QStringLiteral("领用部门：                                领用人：");
const QString kDateLabel =
    QStringLiteral("领用部门：                                领用人：         领用日期：");
const QString kTotalPrefix = QStringLiteral("合计             ");
// Counted over the whole list, not per page: after an overflow break at row 30, the next forced
// break still comes after row 50.
constexpr int RowsPerPage = 50;

// The heading words of columns 1 to 7 (column 0's word 序 opens the heading).
const QStringList &headingWords()
{
    // words[c - 1] is column c's word. placementsUnder and printHeading find these in the heading,
    // and printHeading prints the heading whole when they are missing or out of order.
    static const QStringList words = {QStringLiteral("票据类型"), QStringLiteral("入库编号"),
                                      QStringLiteral("入库时间"), QStringLiteral("编号范围"),
                                      QStringLiteral("份数"),     QStringLiteral("可用票据起始号"),
                                      QStringLiteral("金额")};
    return words;
}

// 份数 and 金额 are right-aligned: their cells end where their word ends.
bool endsAtPlacement(int column)
{
    return column == 5 || column == 7;
}

// The parts of a heading before each column's word; 份数 and 金额 end where
// their word ends.
std::array<QString, 8> placementsUnder(const QString &heading)
{
    // For the window heading, column 1's placement is "序  " (the text before 票据类型), while column
    // 5's runs to the end of 份数, because that cell ends there.
    const QStringList &words = headingWords();
    std::array<QString, 8> p;
    p[0] = QString();
    for (int c = 1; c <= 7; ++c) {
        const int at = heading.indexOf(words[c - 1]);
        p[c] = heading.left(endsAtPlacement(c) ? at + words[c - 1].size() : at);
    }
    return p;
}

// The cells and the total both use this rounding, so the total is the sum of the amounts as the
// rows show them.
Money printedAmount(const QString &cell)
{
    return Money::fromText(cell).roundedToCents();
}

using RowCells = std::array<QString, 8>;

// How far each column moves right so that no cell runs into the next one (a
// blank apart), each column moving the ones after it along. All zero when the
// texts fit the layout's placements, as they were made for.
std::array<double, 8> columnShifts(const PageSurface &p, const RequisitionListLayout &layout,
                                   const std::vector<RowCells> &rows)
{
    std::array<double, 8> shift{};
    // The blank that must stay between one cell's end and the next cell's start.
    const double gap = p.textWidth(QStringLiteral(" "));
    auto start = [&](int c, const QString &text, double by) {
        const double at = p.textWidth(layout.placement[c]) + by;
        return endsAtPlacement(c) ? at - p.textWidth(text) : at;
    };
    for (int c = 1; c < 8; ++c) {
        double extra = 0;
        for (const RowCells &row : rows) {
            const double previousEnd =
                start(c - 1, row[c - 1], shift[c - 1]) + p.textWidth(row[c - 1]);
            // This cell's start uses only the previous column's shift, so extra is how far column
            // c must move beyond the columns before it. Because extra starts at 0, a column never
            // moves left, and the shifts never decrease from one column to the next.
            extra = std::max(extra, previousEnd + gap - start(c, row[c], shift[c - 1]));
        }
        // Texts that meet within a twip already fit.
        shift[c] = shift[c - 1] + (extra >= 1 ? extra : 0);
    }
    return shift;
}

// The column heading: as one text, or where columns moved, each column's word
// (with the blanks after it) moved along with its column.
void printHeading(PageSurface &p, const QString &heading, const std::array<double, 8> &shift)
{
    // from[0] stays 0, so a missing word (indexOf gives -1) or a word found before the previous
    // one makes found false.
    const double y = p.currentY();
    std::array<int, 9> from{};
    bool found = true;
    for (int c = 1; c < 8; ++c) {
        from[c] = heading.indexOf(headingWords()[c - 1]);
        found = found && from[c] > from[c - 1];
    }
    from[8] = heading.size();
    // The shifts never decrease, so shift[7] == 0 means that no column moved.
    if (shift[7] == 0 || !found) {
        p.print(heading);
        return;
    }
    // Piece c runs from its word to the next column's word, blanks included. Y is reset for each
    // piece because print moves to the next line.
    for (int c = 0; c < 8; ++c) {
        p.setCurrentY(y);
        p.setCurrentX(p.textWidth(heading.left(from[c])) + shift[c]);
        p.print(heading.mid(from[c], from[c + 1] - from[c]));
    }
}

} // namespace

// The window printout: placements measured from its own heading, the total ending where the
// heading ends, and paged.
RequisitionListLayout RequisitionListLayout::window()
{
    RequisitionListLayout l;
    l.titleTop = 10;
    l.heading = QStringLiteral("序  票据类型       入库编号   入库时间   编号范围            份数  "
                               "可用票据起始号           金额");
    l.placement = placementsUnder(l.heading);
    l.totalEdge = l.heading;
    l.paged = true;
    return l;
}

// The record printout: same as the window's, but with its title lower on the page and its own
// heading spacing.
RequisitionListLayout RequisitionListLayout::record()
{
    RequisitionListLayout l;
    l.titleTop = 500;
    l.heading =
        QStringLiteral("序  票据类型       入库编号        入库时间     编号范围            "
                       "份数  可用票据起始号        金额");
    l.placement = placementsUnder(l.heading);
    l.totalEdge = l.heading;
    l.paged = true;
    return l;
}

// The record preview: placements given as texts rather than taken from its heading, a separate
// total edge, and one unbroken page with no endDoc.
RequisitionListLayout RequisitionListLayout::preview()
{
    RequisitionListLayout l;
    l.titleTop = 0;
    l.heading =
        QStringLiteral("序  票据类型       入库编号      入库时间      编号范围         份数"
                       "     可用票据起始号        金额");
    l.placement = {
        QString(),
        QStringLiteral("序  "),
        QStringLiteral("序  票据类型       "),
        QStringLiteral("序  票据类型       入库编号     "),
        QStringLiteral("序  票据类型       入库编号     入库时间   "),
        QStringLiteral("序  票据类型       入库编号     入库时间   编号范围           份数"),
        QStringLiteral("序  票据类型       入库编号     入库时间   编号范围           份数       "),
        QStringLiteral("序  票据类型       入库编号     入库时间   编号范围           份数        "
                       "可用票据起始号           金额")};
    l.totalEdge =
        QStringLiteral("序  票据类型       入库编号     入库时间   编号范围            份数"
                       "    可用票据起始号           金额");
    l.paged = false;
    return l;
}

// Sums column 7 after the same rounding printedRows applies, so the printout's total matches the
// amounts printed above it.
QString printedAmountTotal(const std::vector<std::array<QString, 8>> &rows)
{
    Money sum;
    for (const auto &row : rows) {
        sum += printedAmount(row[7]);
    }
    return sum.toText();
}

namespace {

// 1. The title, centred at the layout's top; returns the header's top.
double printTitle(PageSurface &p, const RequisitionListLayout &layout)
{
    // The title is centred at (W - its width) / 2 in size 18. print() ends the line, so the
    // rounded Y returned is below the title.
    const double W = p.scaleWidth();
    p.setFontName(kFont);
    p.setFontSize(18);
    p.setCurrentX((W - p.textWidth(kTitle)) / 2);
    p.setCurrentY(layout.titleTop);
    p.print(kTitle);
    p.print();
    return std::round(p.currentY());
}

// 2. The header's labels from y0, each value after its label; returns the
// line under the labels.
double printHeader(PageSurface &p, const RequisitionListValues &v, double y0)
{
    // The labels line is printed first to find the Y below it. Each value is then printed back on
    // y0 at the width of its label prefix. An empty department is skipped.
    p.setCurrentX(0);
    p.setCurrentY(y0);
    p.print(kLabels);
    const double belowHeader = p.currentY();
    auto value = [&](const QString &label, const QString &text) {
        p.setCurrentX(p.textWidth(label));
        p.setCurrentY(y0);
        p.print(text);
    };
    if (!v.department.isEmpty()) {
        value(kDepartmentLabel, v.department);
    }
    value(kRecipientLabel, v.recipient);
    value(kDateLabel, v.date);
    value(kLabels, v.number);
    return belowHeader;
}

// The cells as printed: the amount as "#0.00".
std::vector<RowCells> printedRows(const RequisitionListValues &v)
{
    // Only the amount changes; the other cells are copied as they came.
    std::vector<RowCells> rows;
    rows.reserve(v.rows.size());
    for (const auto &row : v.rows) {
        RowCells cells = row;
        cells[7] = printedAmount(row[7]).toText();
        rows.push_back(std::move(cells));
    }
    return rows;
}

// 6. Rows, a line and a quarter apart; the amount last.
void printRows(PageSurface &p, const RequisitionListLayout &layout,
               const std::vector<RowCells> &rows, const std::array<double, 8> &shift, double T)
{
    // Each row starts a quarter line below the previous one. With paging, a row that would cross
    // the bottom goes to a new page at round(T/4). The top > round(T/4) test keeps a row that is
    // already at a page's top from breaking again and again.
    const double bottom = p.scaleHeight();
    const auto &at = layout.placement;
    int n = 0;
    for (const RowCells &row : rows) {
        double top = std::round(p.currentY() + T / 4);
        if (layout.paged && top + T > bottom && top > std::round(T / 4)) {
            p.newPage();
            top = std::round(T / 4);
        }
        // Y is set again for each cell because print moves down. After the last cell, Y is below
        // the row, and the next row starts from there.
        for (int c = 0; c < 8; ++c) {
            const double x = p.textWidth(at[c]) + shift[c];
            p.setCurrentY(top);
            // Right-aligned cells (份数, 金额) start at their end position minus their own width.
            p.setCurrentX(endsAtPlacement(c) ? x - p.textWidth(row[c]) : x);
            p.print(row[c]);
        }
        ++n;
        if (layout.paged && n % RowsPerPage == 0) {
            p.newPage();
        }
    }
}

// 7-10. Rule, total, rule and footer: kept together on one page.
void printClosing(PageSurface &p, const RequisitionListLayout &layout,
                  const RequisitionListValues &v, const std::array<double, 8> &shift, double T,
                  double H)
{
    const double W = p.scaleWidth();
    const double bottom = p.scaleHeight();
    if (layout.paged) {
        // The heights of everything printed below: gap, rule gap, total line, H/3, gap, footer
        // line. If they do not fit, a new page starts so that the total and footer stay together.
        const double closing = T / 4 + T / 4 + T + H / 3 + T / 4 + T;
        if (p.currentY() + closing > bottom && p.currentY() > 0) {
            p.newPage();
        }
    }
    const double y3 = p.currentY() + T / 4;
    p.line(0, y3, W, y3);
    const QString total = kTotalPrefix + v.total;
    p.setCurrentY(std::round(y3 + T / 4));
    // The total ends at totalEdge's width plus column 7's shift, so it lines up with the 金额 cells.
    p.setCurrentX(p.textWidth(layout.totalEdge) + shift[7] - p.textWidth(total));
    p.print(total);
    const double y4 = p.currentY() + H / 3;
    p.line(0, y4, W, y4);
    p.setCurrentY(std::round(y4 + T / 4));
    // The footer's X is half the room left beside the heading widened by the shifts.
    p.setCurrentX((W - p.textWidth(layout.heading) - shift[7]) / 2);
    p.print(QStringLiteral("打印日期 ") + v.printDate +
            QStringLiteral("                        签字："));
}

} // namespace

void DrawRequisitionList(PageSurface &p, const RequisitionListLayout &layout,
                         const RequisitionListValues &v)
{
    const double W = p.scaleWidth();
    // printTitle sets the font name, and it stays set. Only the size changes below.
    const double y0 = printTitle(p, layout);

    p.setFontSize(10.5);
    // All later widths (placements, shifts) and spacings are measured in size 10.5. T is the
    // heading's line height, and H is T rounded.
    const double T = p.textHeight(layout.heading);
    const double H = std::round(T);
    const double belowHeader = printHeader(p, v, y0);
    const std::vector<RowCells> rows = printedRows(v);
    // The shifts are worked out before the heading is printed, because the heading moves with them
    // too.
    const std::array<double, 8> shift = columnShifts(p, layout, rows);

    // 3-5. Rule, column heading, rule.
    const double y1 = belowHeader + T / 3;
    p.line(0, y1, W, y1);
    p.setCurrentX(0);
    p.setCurrentY(y1 + H / 3);
    printHeading(p, layout.heading, shift);
    const double y2 = p.currentY() + H / 3;
    p.line(0, y2, W, y2);
    p.setCurrentX(0);
    p.setCurrentY(y2);

    printRows(p, layout, rows, shift, T);
    printClosing(p, layout, v, shift, T, H);

    // 11.
    if (layout.paged) {
        p.endDoc();
    }
}

} // namespace fin
