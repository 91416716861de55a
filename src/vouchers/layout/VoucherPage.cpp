/*
 * Measures texts in millimetres, fills a VoucherPage's slots, table cells, amounts and totals from
 * its layout, and replays the page onto a PageSurface. Font metrics come from
 * PageSurface::fontFor, are cached per font, size and weight, and are divided by twips per
 * millimetre. Filling goes through row(), which creates cells only for the columns usesColumn
 * allows. The place methods then position those cells from the layout's grid arrays, which
 * checkLayoutEdges has vetted. printVoucherPage switches the surface to millimetres, prints in a
 * fixed order and ends the document.
 */
#include "VoucherPage.h"

#include "platform/paint/PageSurface.h"

#include <QFontMetricsF>
#include <QHash>
#include <QTextBoundaryFinder>

#include <cmath>

namespace fin {

namespace {

// 1440 twips per inch over 25.4 mm per inch, about 56.69 twips per millimetre.
constexpr double TwipsPerMillimetre = 1440.0 / 25.4;

const QFontMetricsF &metrics(const QString &font, double points, bool bold)
{
    // Entries are never removed; a key looks like "宋体|9|r". Each entry is held through a
    // shared_ptr, so the returned reference points at a heap object that stays in place when the
    // hash grows.
    static QHash<QString, std::shared_ptr<QFontMetricsF>> cache;
    const QString key = font + QLatin1Char('|') + QString::number(points) +
                        (bold ? QLatin1String("|b") : QLatin1String("|r"));
    auto it = cache.find(key);
    if (it == cache.end()) {
        it = cache.insert(
            key, std::make_shared<QFontMetricsF>(PageSurface::fontFor(font, points, bold)));
    }
    return *it.value();
}

const QString PaperFont = QStringLiteral("宋体");

} // namespace

double measureTextWidth(const QString &text, const QString &font, double points, bool bold)
{
    return metrics(font, points, bold).horizontalAdvance(text) / TwipsPerMillimetre;
}

double measureTextHeight(const QString &font, double points, bool bold)
{
    return metrics(font, points, bold).height() / TwipsPerMillimetre;
}

double paperTextWidth(const QString &text)
{
    return measureTextWidth(text, PaperFont, 9, false);
}

double paperLineHeight()
{
    return measureTextHeight(PaperFont, 9, false);
}

std::vector<qsizetype> characterEnds(const QString &text)
{
    std::vector<qsizetype> ends;
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, text);
    // Each end is the UTF-16 offset after one grapheme. toNextBoundary gives -1 past the end,
    // which stops the loop, and an empty text gives no ends. "a", a combining accent, then "b"
    // gives {2, 3}.
    for (qsizetype end = graphemes.toNextBoundary(); end > 0; end = graphemes.toNextBoundary()) {
        ends.push_back(end);
    }
    return ends;
}

QString fittingStart(const QString &text, double width,
                     const std::function<double(const QString &)> &measure)
{
    // A text that fits whole is returned without being split.
    if (measure(text) <= width) {
        return text;
    }
    qsizetype fits = 0;
    // Prefix widths grow, so the loop stops at the first prefix that is too wide. With width 10
    // and prefixes measuring 4, 8 and 12, the first two characters are returned.
    for (const qsizetype end : characterEnds(text)) {
        if (measure(text.left(end)) > width) {
            break;
        }
        fits = end;
    }
    return text.left(fits);
}

VoucherPage::VoucherPage(std::shared_ptr<const VoucherLayout> l, VoucherKind k)
    : layout(std::move(l))
    , kind(k)
{
    // There is one slot per field, in the same order, so a slot's index equals its field's index.
    // Each slot starts visible and shows its own key.
    for (const LayoutField &f : layout->fields) {
        PageElement e;
        e.text = f.key;
        e.left = f.left;
        e.top = f.top;
        e.width = f.width; // a fresh slot is W wide
        e.font = f.font;
        e.size = f.size;
        e.bold = f.bold;
        e.visible = true;
        slotTexts.push_back(e);
    }
}

void VoucherPage::setSlotText(std::size_t index, const QString &text)
{
    PageElement &s = slotTexts.at(index);
    s.text = text;
    // The width is re-measured in the slot's own font, size and weight.
    s.width = measureTextWidth(text, s.font, s.size, s.bold);
}

int VoucherPage::lastSlot(const QString &key) const
{
    // Field indices equal slot indices, so the last matching field gives the slot.
    for (int i = static_cast<int>(layout->fields.size()) - 1; i >= 0; --i) {
        if (layout->fields[i].key == key) {
            return i;
        }
    }
    return -1;
}

bool VoucherPage::usesColumn(int k) const
{
    if (k < 1 || k > 7 || !layout->hasField(voucherColumnKeys()[k - 1])) {
        return false;
    }
    if (k <= 3) {
        return true;
    }
    const std::vector<int> a = amountColumns(kind);
    return std::find(a.begin(), a.end(), k) != a.end();
}

double VoucherPage::columnFontSize(int k) const
{
    const LayoutField *f = layout->lastField(voucherColumnKeys()[k - 1]);
    return f ? f->size : 9;
}

PageRow &VoucherPage::row(int r)
{
    // Missing rows up to r are appended. Columns that are not used keep empty optionals, and the
    // place methods skip them.
    while (static_cast<int>(rows.size()) < r) {
        PageRow pr;
        for (int k = 1; k <= 7; ++k) {
            if (!usesColumn(k)) {
                continue;
            }
            if (k <= 3) {
                pr.cells[k - 1] = PageElement();
            } else {
                pr.amounts[k - 4] = PageElement();
            }
        }
        rows.push_back(std::move(pr));
    }
    return rows[r - 1];
}

void VoucherPage::placeTextCell(int r, int k, const QString &text, double twoLineOffset)
{
    std::optional<PageElement> &slot = row(r).cells[k - 1];
    if (!slot) {
        return;
    }
    PageElement &c = *slot;
    const VoucherLayout &l = *layout;
    c.size = columnFontSize(k);
    // The cell starts 1 mm right of its left edge and 2 mm below row edge r + 1, and is 1.25 mm
    // narrower than the column.
    c.left = l.columnEdges[k] + 1;
    c.top = l.rowEdges[r + 1] + 2;
    c.width = l.columnWidths[k] - 1.25;
    c.text = text;
    // The width is measured with one extra "宽" as margin. For a 30 mm column, a text of 28 mm plus
    // about 3 mm for 宽 overflows, so the cell becomes two paper lines high at 9 pt.
    if (paperTextWidth(QStringLiteral("宽") + text) > l.columnWidths[k]) {
        c.top = l.rowEdges[r + 1] + twoLineOffset;
        c.height = 2 * paperLineHeight();
        c.size = 9;
    }
    // A blank text leaves the cell hidden, although it keeps its place.
    c.visible = !text.trimmed().isEmpty();
}

void VoucherPage::placeAmount(int r, int k, const QString &text)
{
    std::optional<PageElement> &slot = row(r).amounts[k - 4];
    if (!slot) {
        return;
    }
    PageElement &a = *slot;
    const VoucherLayout &l = *layout;
    a.size = columnFontSize(k);
    a.top = l.rowEdges[r + 1] + 2.25;
    a.text = text;
    // Right-aligned: the text ends on the column's right edge.
    a.width = measureTextWidth(text, a.font, a.size, a.bold);
    // With a right edge at 150 and a text 12.3 mm wide, the label starts at 137.7.
    a.left = l.columnEdges[k + 1] - a.width;
    a.visible = true;
}

void VoucherPage::placeTotal(int i, int k, const PageElement &slot, const QString &text)
{
    PageElement &t = totals[i];
    const VoucherLayout &l = *layout;
    // A total takes its line and size from the 合计(大写) slot but keeps its own font.
    t.top = slot.top;
    t.size = slot.size;
    t.text = text;
    t.width = measureTextWidth(text, t.font, t.size, t.bold);
    t.left = l.columnEdges[k + 1] - t.width;
    t.visible = true;
}

int firstLineCharacters(double columnWidth, double textWidth, int characters)
{
    if (characters <= 0 || textWidth <= 0) {
        return 0;
    }
    // This is the column width in average characters, less one. A 30 mm column and a 40 mm text of
    // 10 characters give 30 / 4 - 1 = 6.5, which rounds to 6; the clamp keeps the result between 0
    // and the character count.
    const float n = static_cast<float>(columnWidth / (textWidth / characters) - 1.0);
    // Rounded to the nearest whole number, a half to the even neighbour.
    const float m = std::nearbyint(n);
    return static_cast<int>(std::clamp(m, 0.0f, static_cast<float>(characters)));
}

namespace {

void setWholeFont(PageSurface &s, const PageElement &e)
{
    s.setFontBold(e.bold);
    s.setFontName(e.font);
    s.setFontSize(e.size);
}

void printAt(PageSurface &s, const PageElement &e)
{
    s.setCurrentY(e.top);
    s.setCurrentX(e.left);
    s.print(e.text);
}

void printCell(PageSurface &s, const PageElement &c, double columnWidth)
{
    const QString &text = c.text;
    // The test uses the font the surface holds at that moment; a text that fits is printed on one
    // line in the cell's own size.
    if (s.textWidth(text) <= columnWidth) {
        s.setFontSize(c.size);
        printAt(s, c);
        return;
    }
    s.setFontSize(9);
    // Characters as a reader sees them, not UTF-16 units or code points: a
    // rare character of a name, a combined emoji, a letter with its accents
    // are never cut in two.
    const std::vector<qsizetype> ends = characterEnds(text);
    const int m =
        firstLineCharacters(columnWidth, s.textWidth(text), static_cast<int>(ends.size()));
    // The cut is the end of the m-th character; m = 0 puts the whole text on the second line.
    const qsizetype cut = m > 0 ? ends[static_cast<std::size_t>(m) - 1] : 0;
    // Both lines sit 0.5 mm lower than the cell's top, and the second is one "高" height below the
    // first.
    const double h = s.textHeight(QStringLiteral("高"));
    s.setCurrentY(c.top + 0.5);
    s.setCurrentX(c.left);
    s.print(text.left(cut));
    s.setCurrentY(c.top + h + 0.5);
    s.setCurrentX(c.left);
    s.print(text.mid(cut));
}

// Where the text of e, a line height high, must stop: the left edge of the
// nearest shown slot to its right on the same line (their lines overlap), or
// nothing.
std::optional<double> nextSlotOnTheLine(const VoucherPage &page, const PageElement &e,
                                        double height)
{
    std::optional<double> next;
    for (const PageElement &o : page.slotTexts) {
        // The loop skips e itself (by address), hidden or empty slots, and slots that do not start
        // strictly to its right.
        if (&o == &e || !o.visible || o.text.isEmpty() || o.left <= e.left) {
            continue;
        }
        const double otherHeight = measureTextHeight(o.font, o.size, o.bold);
        // Two slots share a line when their vertical spans overlap; of those, the one furthest
        // left is kept.
        if (o.top < e.top + height && e.top < o.top + otherHeight && (!next || o.left < *next)) {
            next = o.left;
        }
    }
    return next;
}

// The text of e, a line height high, as far as it fits before the next field
// on its line, so that both stay readable.
QString upToTheNextField(const PageSurface &s, const VoucherPage &page, const PageElement &e,
                         double height)
{
    const std::optional<double> next = nextSlotOnTheLine(page, e, height);
    // The room is the gap from e's left edge to the next slot's left edge.
    return next ? fittingStart(e.text, *next - e.left,
                               [&s](const QString &t) { return s.textWidth(t); })
                : e.text;
}

} // namespace

namespace {

// The layout's own texts, each in its font.
void printLayoutTexts(const VoucherLayout &l, PageSurface &s)
{
    for (const LayoutText &t : l.texts) {
        s.setFontBold(t.bold);
        s.setFontName(t.font);
        s.setFontSize(t.size);
        s.setCurrentY(t.top);
        s.setCurrentX(t.left);
        s.print(t.text);
    }
}

// The filled fields, each up to the next field on its line, and a payment's
// approvals.
void printSlotTexts(const VoucherPage &page, PageSurface &s)
{
    for (const PageElement &e : page.slotTexts) {
        // Font and position are set even for a hidden slot, but only a visible one prints.
        setWholeFont(s, e);
        s.setCurrentY(e.top);
        s.setCurrentX(e.left);
        if (e.visible) {
            s.print(upToTheNextField(s, page, e, measureTextHeight(e.font, e.size, e.bold)));
        }
    }
    if (page.kind == VoucherKind::Payment) {
        for (const PageElement &e : page.approvals) {
            setWholeFont(s, e);
            s.setCurrentY(e.top);
            s.setCurrentX(e.left);
            if (e.visible) {
                s.print(e.text);
            }
        }
    }
}

// The rows' text cells, column by column, then their amounts.
void printRowCells(const VoucherPage &page, PageSurface &s)
{
    const VoucherLayout &l = *page.layout;
    // A column is printed only when its right edge k + 1 exists, so that columnWidths[k] is
    // defined.
    for (int k = 1; k <= 3; ++k) {
        for (const PageRow &r : page.rows) {
            if (r.cells[k - 1] && k <= l.columnEdgeCount() - 1) {
                printCell(s, *r.cells[k - 1], l.columnWidths[k]);
            }
        }
    }
    for (int k : amountColumns(page.kind)) {
        for (const PageRow &r : page.rows) {
            if (r.amounts[k - 4]) {
                printAt(s, *r.amounts[k - 4]);
            }
        }
    }
}

void printLayoutLines(const VoucherLayout &l, PageSurface &s)
{
    for (const LayoutLine &line : l.lines) {
        // The pen width is the line's W, in device pixels.
        s.setPenWidth(line.w);
        s.line(line.x1, line.y1, line.x2, line.y2);
    }
}

// A payment's payee: the claimant when paid in cash, else the counterpart.
void printPayees(const VoucherPage &page, PageSurface &s)
{
    if (page.kind != VoucherKind::Payment) {
        return;
    }
    // A long payee (a claimant's or an organisation's name) stops where a
    // field on its line starts, as the slots do; in the font they inherit.
    const auto printPayee = [&](const PageElement &e) {
        if (e.visible) {
            s.setCurrentY(e.top);
            s.setCurrentX(e.left);
            s.print(upToTheNextField(s, page, e, s.textHeight()));
        }
    };
    // The first cash payee line decides the choice: when it is shown, the cash lines print and the
    // counterpart lines are skipped.
    if (page.cashPayee[0].visible) {
        for (const PageElement &e : page.cashPayee) {
            printPayee(e);
        }
    } else {
        for (const PageElement &e : page.counterpart) {
            printPayee(e);
        }
    }
}

} // namespace

void printVoucherPage(const VoucherPage &page, PageSurface &s)
{
    const VoucherLayout &l = *page.layout;
    // Millimetre scale lets the layout's coordinates be used as they are.
    s.setScaleMode(PageSurface::Millimetres);
    printLayoutTexts(l, s);
    printSlotTexts(page, s);
    printRowCells(page, s);
    // The ruled lines are drawn after the texts, fields and cells, so they lie over them.
    printLayoutLines(l, s);
    const auto printShown = [&s](const PageElement &e) {
        if (e.visible) {
            printAt(s, e);
        }
    };
    printPayees(page, s);
    for (const PageElement &e : page.totals) {
        printShown(e);
    }
    if (page.kind == VoucherKind::Collection) {
        for (const PageElement &e : page.totalLines) {
            printShown(e);
        }
    }
    // endDoc closes the document, so each call prints one page as one job.
    s.endDoc();
}

Money lineAmountInCents(const QVariant &stored, const std::function<QString()> &where)
{
    try {
        return Money::fromVariantInCents(stored);
    } catch (const AmountError &e) {
        // where() runs only on failure, and its text prefixes the original reason.
        throw AmountError(where() + e.text());
    }
}

} // namespace fin
