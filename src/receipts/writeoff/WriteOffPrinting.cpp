#include "WriteOffPrinting.h"

#include "platform/paint/PageSurface.h"
#include "platform/rules/TextRules.h"

#include <cmath>

namespace fin {

namespace {

const QString SongTi = QStringLiteral("宋体");

// Prints text with its top-left corner at (x, y); the position then stands one
// line below y, at the left edge.
void printAt(PageSurface &p, double x, double y, const QString &text)
{
    p.setCurrentX(x);
    p.setCurrentY(y);
    p.print(text);
}

// Prints text at (x, y) like printAt, in a smaller size where the current one
// would run into the column that starts at limit (a long receipt type name);
// the size is set back afterwards.
void printClearOf(PageSurface &p, double x, double y, const QString &text, double limit)
{
    const double size = p.fontSize();
    const double room = limit - x - p.textWidth(QStringLiteral(" "));
    double fitting = size;
    while (fitting > 6 && p.textWidth(text) > room) {
        fitting -= 1;
        p.setFontSize(fitting);
    }
    printAt(p, x, y, text);
    p.setFontSize(size);
}

// A horizontal rule at y from x1 to x2; the position then stands on it.
void rule(PageSurface &p, double y, double x1, double x2)
{
    p.line(x1, y, x2, y);
    p.setCurrentX(x2);
    p.setCurrentY(y);
}

double whole(double v)
{
    return std::trunc(v);
}

// --- the write-off list of the window -----------------------------------------

const QString ListTitle = QStringLiteral("票据核销清单");
const QString LastHeading = QStringLiteral("未收款金额合计");
const QString HeaderTemplate = QStringLiteral("  核销部门：") + QString(76, QLatin1Char(' ')) +
                               QStringLiteral("日期：") + QString(34, QLatin1Char(' ')) +
                               QStringLiteral("编号：");
const QString CounterHeading = QStringLiteral("  序 ");

struct ListLayout
{
    const WriteOffListSheet &sheet;
    std::array<double, 12> x{};
    double h = 0;
    double left = 0;
    double right = 0;

    // The headings between rules 1 (drawn by the caller) and 2.
    void headings(PageSurface &p) const
    {
        const double hr = std::round(h);
        const double y = p.currentY() + hr / 3;
        printAt(p, 0, y, CounterHeading);
        for (int i = 0; i < 12; ++i) {
            printAt(p, x[i], y, sheet.headings[i]);
        }
        rule(p, p.currentY() + hr / 3, left, right);
    }

    // A new page that continues the list under its headings.
    void continueOnNewPage(PageSurface &p) const
    {
        p.newPage();
        rule(p, h / 3, left, right);
        headings(p);
    }
};

// --- a write-off record -----------------------------------------------------

const QString RecordHeader = QStringLiteral("核销部门：") + QString(32, QLatin1Char(' ')) +
                             QStringLiteral("核销人：") + QString(9, QLatin1Char(' ')) +
                             QStringLiteral("核销日期：") + QString(15, QLatin1Char(' ')) +
                             QStringLiteral("编号：");
const QString RecordHeading = QStringLiteral(
    "序  票据类型       入库编号   入库时间   编号范围            核销份数  开票份数 "
    "        金额");
const QString MeasuringTemplate =
    QStringLiteral("序  票据类型          入库编号        入库时间       编号范围                  "
                   "核销份数   开票份数          金额");
const QString TotalTemplate = QStringLiteral(
    "序  票据类型           入库编号        入库时间       编号范围                  "
    "份数          开票份数        金额");
const QString TotalDrawn = QStringLiteral("合计") + QString(13, QLatin1Char(' '));
const QString TotalMeasured = QStringLiteral("合计") + QString(31, QLatin1Char(' '));

QString footerText(const QDate &printDate)
{
    return QStringLiteral("打印日期 ") + dateTextIso(printDate) + QString(24, QLatin1Char(' ')) +
           QStringLiteral("签字：");
}

// The width of text up to (and including when through is set) the first
// occurrence of part.
double widthUpTo(const PageSurface &p, const QString &text, const QString &part, bool through)
{
    const qsizetype at = text.indexOf(part);
    return p.textWidth(text.left(at + (through ? part.size() : 0)));
}

// Title, header line, rule 1, column heading and rule 2; returns the line height.
double recordHead(PageSurface &p, const WriteOffRecordSheet &s, const QString &title, double top)
{
    p.setFontName(SongTi);
    p.setFontSize(18);
    printAt(p, (p.scaleWidth() - p.textWidth(title)) / 2, top, title);
    p.print();
    const double y0 = std::round(p.currentY());
    p.setFontSize(12);
    const double lh = p.textHeight(RecordHeading);
    printAt(p, 0, y0, RecordHeader);
    const WriteOffRecordRow &h = s.header;
    printAt(p, p.textWidth(QStringLiteral("核销部门：")), y0, h.departmentName);
    printAt(p, widthUpTo(p, RecordHeader, QStringLiteral("核销人："), true), y0, h.operatorName);
    printAt(p, widthUpTo(p, RecordHeader, QStringLiteral("核销日期："), true), y0,
            dateTextSlash(h.date));
    printAt(p, p.textWidth(RecordHeader), y0, h.number);
    rule(p, p.currentY() + p.textHeight(RecordHeader) / 3, 0, p.scaleWidth());
    const double hr = std::round(lh);
    printAt(p, 0, p.currentY() + hr / 3, RecordHeading);
    rule(p, p.currentY() + hr / 3, 0, p.scaleWidth());
    p.print();
    return lh;
}

// Rule 3, the total line (its x from the drawn text), rule 4 and the footer.
void recordTail(PageSurface &p, const WriteOffRecordSheet &s, double lh,
                const std::function<double(const QString &)> &totalX, double footerX)
{
    const double hr = std::round(lh);
    rule(p, p.currentY() + lh / 4, 0, p.scaleWidth());
    const QString total = TotalDrawn + s.header.issuedAmount.toText();
    printAt(p, totalX(total), std::round(p.currentY() + lh / 4), total);
    rule(p, p.currentY() + hr / 3, 0, p.scaleWidth());
    printAt(p, footerX, std::round(p.currentY() + lh / 4), footerText(s.printDate));
}

// The most lines a page of the record printout takes.
constexpr int RecordLinesPerPage = 50;

// The height rules, total and footer take below the last line.
double tailHeight(double lh)
{
    return lh / 4 + lh / 4 + lh + std::round(lh) / 3 + lh / 4 + lh;
}

} // namespace

void drawWriteOffList(PageSurface &p, const WriteOffListSheet &s)
{
    ListLayout layout{s};
    for (int i = 0; i < 12; ++i) {
        layout.x[i] = s.columnLeft[i] + 100 + 95 * i;
    }
    p.setFontName(SongTi);
    p.setFontSize(18);
    const double titleRight = layout.x[11] + p.textWidth(LastHeading);
    printAt(p, (titleRight - p.textWidth(ListTitle)) / 2, 0, ListTitle);
    p.print();
    const double y0 = whole(p.currentY());

    p.setFontSize(9);
    const double h = p.textHeight();
    layout.h = h;
    layout.left = p.textWidth(QStringLiteral("  "));
    layout.right = layout.x[11] + p.textWidth(LastHeading);
    printAt(p, 0, y0, HeaderTemplate);
    printAt(p, p.textWidth(QStringLiteral("  核销部门：")), y0, s.department);
    printAt(p, widthUpTo(p, HeaderTemplate, QStringLiteral("日期："), true), y0,
            dateTextSlash(s.date));
    printAt(p, p.textWidth(HeaderTemplate), y0, s.number);
    rule(p, p.currentY() + h / 3, layout.left, layout.right);
    layout.headings(p);

    const double bottom = p.scaleHeight();
    int counter = 1;
    for (const auto &row : s.rows) {
        if (whole(p.currentY() + h / 4) + h > bottom) {
            layout.continueOnNewPage(p);
        }
        const double y = whole(p.currentY() + h / 4);
        printAt(p, p.textWidth(QStringLiteral(" ")), y, QString::number(counter));
        for (int i = 0; i < 12; ++i) {
            const double x = i <= 4
                                 ? layout.x[i]
                                 : layout.x[i] + p.textWidth(s.headings[i]) - p.textWidth(row[i]);
            printAt(p, x, y, row[i]);
        }
        ++counter;
    }

    if (p.currentY() + h / 3 + h / 4 + h + h / 3 + h / 4 + h > bottom) {
        layout.continueOnNewPage(p);
    }
    rule(p, p.currentY() + h / 3, layout.left, layout.right);
    const double ty = whole(p.currentY() + h / 4);
    for (int k = 6; k < 12; ++k) {
        const QString &text = s.totals[k - 6];
        printAt(p, layout.x[k] + p.textWidth(s.headings[k]) - p.textWidth(text), ty, text);
    }
    rule(p, p.currentY() + h / 3, layout.left, layout.right);
    printAt(p, (p.scaleWidth() - p.textWidth(CounterHeading)) / 2, whole(p.currentY() + h / 4),
            footerText(s.printDate));
}

void drawWriteOffRecordPreview(PageSurface &p, const WriteOffRecordSheet &s)
{
    const double lh = recordHead(p, s, QStringLiteral("票据核销记录"), 0);
    // Columns stand where the leading characters of the measuring template end,
    // measured in the window font (宋体 9 point); texts are drawn in 12 point.
    p.setFontSize(9);
    auto at = [&](int n) { return p.textWidth(MeasuringTemplate.left(n)); };
    const double cx[] = {0, at(3), at(17), at(29), at(39), at(67), at(73), at(85)};
    p.setFontSize(12);
    for (const WriteOffRecordLine &l : s.lines) {
        const double y = std::round(p.currentY() + lh / 4);
        const QString n = QString::number(&l - s.lines.data() + 1);
        printAt(p, cx[0], y, n);
        printClearOf(p, cx[1], y, l.typeName, cx[2]);
        printAt(p, cx[2], y, l.bookNumber);
        printAt(p, cx[3], y, dateTextIso(l.stockInDate));
        printAt(p, cx[4], y, l.firstNumber + QLatin1Char('-') + l.lastNumber);
        printAt(p, cx[5] - p.textWidth(l.copies), y, l.copies);
        printAt(p, cx[6], y, l.issued);
        printAt(p, cx[7], y, Money::fromVariantInCents(l.issuedAmount).toText());
    }
    const double templateWidth = p.textWidth(TotalTemplate);
    const QString amount = s.header.issuedAmount.toText();
    recordTail(
        p, s, lh,
        [&](const QString &) { return templateWidth - p.textWidth(TotalMeasured + amount); },
        (p.scaleWidth() - p.textWidth(RecordHeading)) / 2);
}

void drawWriteOffRecordPrintout(PageSurface &p, const WriteOffRecordSheet &s)
{
    const double lh = recordHead(p, s, QStringLiteral("票据核销清单"), 500);
    const double x0 = (p.scaleWidth() - p.textWidth(RecordHeading)) / 2;
    auto start = [&](const QString &part) { return x0 + widthUpTo(p, RecordHeading, part, false); };
    const double typeX = x0 + p.textWidth(QStringLiteral("序  "));
    const double bookX = start(QStringLiteral("入库编号"));
    const double dateX = start(QStringLiteral("入库时间"));
    const double rangeX = start(QStringLiteral("编号范围"));
    const double copiesRight = x0 + widthUpTo(p, RecordHeading, QStringLiteral("核销份数"), true);
    const double issuedX = start(QStringLiteral("开票份数"));
    const double amountRight = x0 + p.textWidth(RecordHeading);
    // A page takes at most RecordLinesPerPage lines, fewer where its bottom
    // edge comes first. The totals and the footer follow the last line; where
    // they would not stand under it on its page (no room left, or the page
    // already full of lines), the last line goes over with them, so the signed
    // total never stands alone.
    const double bottom = p.scaleHeight();
    int i = 0;
    int onPage = 0; // lines on the current page
    for (const WriteOffRecordLine &l : s.lines) {
        const double lineBottom = std::round(p.currentY() + lh / 4) + lh;
        const bool pageFull = onPage == RecordLinesPerPage || lineBottom > bottom;
        const bool strandsTotals =
            &l == &s.lines.back() && onPage > 0 &&
            (onPage + 1 == RecordLinesPerPage || lineBottom + tailHeight(lh) > bottom);
        if (pageFull || strandsTotals) {
            p.newPage();
            onPage = 0;
        }
        ++onPage;
        const double y = std::round(p.currentY() + lh / 4);
        const QString amount = Money::fromVariantInCents(l.issuedAmount).toText();
        printAt(p, x0, y, QString::number(++i));
        printClearOf(p, typeX, y, l.typeName, bookX);
        printAt(p, bookX, y, l.bookNumber);
        printAt(p, dateX, y, dateTextIso(l.stockInDate));
        printAt(p, rangeX, y, l.firstNumber + QLatin1Char('-') + l.lastNumber);
        printAt(p, copiesRight - p.textWidth(l.copies), y, l.copies);
        printAt(p, issuedX, y, l.issued);
        printAt(p, amountRight - p.textWidth(amount), y, amount);
    }
    if (p.currentY() + tailHeight(lh) > bottom) {
        p.newPage();
    }
    const double headingWidth = p.textWidth(RecordHeading);
    recordTail(
        p, s, lh, [&](const QString &total) { return headingWidth - p.textWidth(total); }, x0);
}

} // namespace fin
