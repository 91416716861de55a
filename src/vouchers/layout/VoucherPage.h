#pragma once

#include "VoucherLayout.h"

#include "platform/rules/Money.h"

#include <QString>
#include <QStringList>

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace fin {

class PageSurface;

// Measures texts the way every page surface does (PageSurface::fontFor), in
// millimetres. The paper's own font, which measures cell texts and line
// heights, is 宋体 regular 9 pt.
double measureTextWidth(const QString &text, const QString &font, double points, bool bold);
double measureTextHeight(const QString &font, double points, bool bold);
double paperTextWidth(const QString &text);
// The height of "高" in the paper's font.
double paperLineHeight();

// Where each character of text ends as a reader sees it (a combined emoji, a
// letter with its accents, a surrogate pair count as one), in UTF-16 units.
std::vector<qsizetype> characterEnds(const QString &text);

// The longest start of text that measure finds no wider than width, cut
// between characters as a reader sees them (a combined emoji, a letter with
// its accents, a surrogate pair stay whole). Empty when not even the first
// such character fits.
QString fittingStart(const QString &text, double width,
                     const std::function<double(const QString &)> &measure);

// One element of a voucher page: a text at left, top (mm from the paper's
// corner) in a font, shown or hidden.
struct PageElement
{
    QString text;
    double left = 0;
    double top = 0;
    double width = 0;
    double height = 0;
    QString font = QStringLiteral("宋体");
    double size = 9;
    bool bold = false;
    bool visible = false;
};

// The cells of one table row, created the first time a fill needs them.
struct PageRow
{
    // Text cells of columns 1 to 3 (摘要, 科目代码, 科目名称); absent when the
    // layout has no slot for the column.
    std::array<std::optional<PageElement>, 3> cells;
    // Amount labels of columns 4 to 7 (index column - 4).
    std::array<std::optional<PageElement>, 4> amounts;
};

// A voucher page: the layout's elements as the loader made them, and what a
// fill wrote into them. Printing replays it (printVoucherPage); the paper on
// screen paints that replay.
struct VoucherPage
{
    VoucherPage(std::shared_ptr<const VoucherLayout> layout, VoucherKind kind);

    std::shared_ptr<const VoucherLayout> layout;
    VoucherKind kind;
    // One per layout slot, in the layout's order: the slot's text, font, place.
    std::vector<PageElement> slotTexts;
    std::vector<PageRow> rows;
    // Total figures on the row of 合计(大写): columns 4, 5 or 6, and 7.
    std::array<PageElement, 3> totals;
    // Collection: the debit total line (printed first), then the credit one.
    std::array<PageElement, 2> totalLines;
    // Payment: the approval chain (absent when not read) and the 审批 slot it
    // goes under (-1: none), laid out for a sheet by placeApprovalLines.
    std::optional<QStringList> approvalChain;
    int approvalSlot = -1;
    // Payment: the approval lines (three, more when a chain needs them), the
    // cash payee lines, the counterpart lines.
    std::vector<PageElement> approvals = std::vector<PageElement>(3);
    std::array<PageElement, 2> cashPayee;
    std::array<PageElement, 3> counterpart;
    // Payment: the attachment icon (never printed) and its expense line.
    bool iconVisible = false;
    double iconLeft = 0;
    double iconTop = 0;
    qint64 iconLineId = 0;

    // Sets a slot's text; the slot sizes itself to it.
    void setSlotText(std::size_t index, const QString &text);
    // The last slot with the key, or -1.
    int lastSlot(const QString &key) const;
    // Row r (from 1), created with the cells of the columns the layout uses.
    PageRow &row(int r);

    // Rule 3-5: a text cell of column k (1-3) in table row r.
    void placeTextCell(int r, int k, const QString &text, double twoLineOffset = 0.5);
    // Rule 6: an amount label of column k (4-7) in table row r.
    void placeAmount(int r, int k, const QString &text);
    // Rule 8: total figure i (0-2) in column k on the row of slot.
    void placeTotal(int i, int k, const PageElement &slot, const QString &text);
    // Whether the layout fills column k (1-7) for this kind.
    bool usesColumn(int k) const;
    double columnFontSize(int k) const;
};

// "#0.00" of an amount.
inline QString amountText(Money m)
{
    return m.toText();
}

// A stored amount of a voucher's line, in whole cents as every voucher shows
// it. One that cannot be read (a text that is no number, a value beyond the
// range) throws AmountError naming where it stands, where() giving the record,
// its department and its line ("收款凭证 SK-1（收款部门 11）第 2 行的
// 贷方"), then the amount and why.
Money lineAmountInCents(const QVariant &stored, const std::function<QString()> &where);

// Replays the page on a surface in the print order and ends the document:
// fixed texts, slotTexts, (payment) approval lines, text cells by the print cell
// rule, amounts, ruled lines with their pen width, (payment) payee lines, total
// figures, (collection) total lines.
void printVoucherPage(const VoucherPage &page, PageSurface &surface);

// The print cell rule's split: how many characters of a text c characters long
// and w mm wide at 9 pt go on the first line of a column W mm wide.
int firstLineCharacters(double columnWidth, double textWidth, int characters);

} // namespace fin
