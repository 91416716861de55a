/*
 * Turns one income voucher into printable collection pages. readCollectionLines reads the
 * voucher's detail lines joined to its header, and cutCollectionPages splits them seven to a page
 * and numbers each page. fillCollectionPage then writes one page into a VoucherPage in three
 * steps: the header slot texts (which also report where the 审批 and 合计(大写) slots sit), the entry's
 * total lines under the approval slot, and the seven detail rows with the page sums aligned on the
 * total slot. The page sums and the capitals total both add cents rounded the way the cells print
 * them.
 */
#include "CollectionVoucher.h"

#include "platform/db/Database.h"
#include "platform/rules/TextRules.h"
#include "report/ChineseCapitals.h"

namespace fin {

std::vector<CollectionLine> readCollectionLines(Database &db, qint64 voucherId)
{
    // Rows come in m.ID order, so the lines keep their entry order. Columns 5 and 6 are read only
    // to name the voucher and department in amount error texts.
    RowCursor q =
        db.query(QStringLiteral("SELECT m.摘要, m.科目代号, m.科目名称, m.贷方金额, m.借方金额,"
                                " v.凭证编号, v.收款部门编号"
                                " FROM 收入凭证明细 m INNER JOIN 收入凭证 v ON m.凭证ID = v.ID"
                                " WHERE m.凭证ID = ? ORDER BY m.ID"),
                 {voucherId});
    std::vector<CollectionLine> out;
    while (q.next()) {
        CollectionLine l;
        l.summary = variantToText(q.value(0));
        l.accountCode = variantToText(q.value(1));
        l.accountName = variantToText(q.value(2));
        // Builds a callable for one side rather than the text itself, so the message is only
        // produced when it is invoked. It captures q and out by reference, so it names the row
        // being read: out.size() + 1 is that row's 1-based number, because the row has not been
        // pushed yet.
        const auto where = [&](const char16_t *side) {
            // side is captured by value; it points at a string literal, which outlives the
            // callable.
            return [&q, &out, side] {
                return QStringLiteral("收款凭证 %1（收款部门 %2）第 %3 行的%4")
                    .arg(variantToText(q.value(5)), variantToText(q.value(6)))
                    .arg(out.size() + 1)
                    .arg(QString::fromUtf16(side));
            };
        };
        // Credit is read from column 3 (贷方金额) and debit from column 4 (借方金额); the query's column
        // order must stay in step with these indexes.
        l.credit = lineAmountInCents(q.value(3), where(u"贷方"));
        l.debit = lineAmountInCents(q.value(4), where(u"借方"));
        out.push_back(std::move(l));
    }
    return out;
}

std::vector<CollectionPage> cutCollectionPages(const QString &number,
                                               const std::vector<CollectionLine> &lines)
{
    std::vector<CollectionPage> pages;
    // Pads the page number to at least two digits: number "A12", page 3 gives "A12-03", and page
    // 100 gives "A12-100".
    const auto pageNumber = [&number](int p) {
        return number + QLatin1Char('-') + QStringLiteral("%1").arg(p, 2, 10, QLatin1Char('0'));
    };
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i % 7 == 0) {
            pages.push_back({pageNumber(static_cast<int>(pages.size()) + 1), {}});
        }
        pages.back().lines.push_back(lines[i]);
    }
    // With no lines the loop opens no page, so one empty page is added. Callers can therefore
    // always show page 1.
    if (pages.empty()) {
        pages.push_back({pageNumber(1), {}});
    }
    return pages;
}

namespace {

// The slots whose place the lines under them take.
struct CollectionSlots
{
    // -1 means the layout has no field with that key; a duplicated key leaves the last matching
    // index.
    int approval = -1;
    int total = -1;
};

// The layout's texts filled from the entry and the page, credit the page's
// credits in capitals.
CollectionSlots fillSlotTexts(VoucherPage &page, const CollectionPage &data,
                              const CollectionVoucherEntry &entry, const Money &credit)
{
    const VoucherLayout &l = *page.layout;
    // An ASCII colon joins label and value. 制单人 is written without a label because the entry's
    // maker text already carries its own.
    const QString colon = QStringLiteral(":");
    CollectionSlots found;
    for (std::size_t i = 0; i < l.fields.size(); ++i) {
        const QString &key = l.fields[i].key;
        const auto labelled = [&](const QString &label, const QString &value) {
            page.setSlotText(i, label + colon + value);
        };
        if (key == QStringLiteral("凭证类型")) {
            labelled(key, QStringLiteral("收款凭证"));
        } else if (key == QStringLiteral("凭证日期")) {
            labelled(key, dateTextIso(entry.date));
        } else if (key == QStringLiteral("凭证编号")) {
            labelled(key, data.number);
        } else if (key == QStringLiteral("附件张数")) {
            labelled(key, entry.attachments);
        } else if (key == QStringLiteral("核算单位")) {
            labelled(key, entry.department);
        } else if (key == QStringLiteral("单位(个人)")) {
            // The 单位(个人) slot is relabelled 收款方式 and shows the entry's method, which is empty for
            // a transfer voucher.
            labelled(QStringLiteral("收款方式"), entry.method);
        } else if (key == QStringLiteral("制单人")) {
            page.setSlotText(i, entry.maker);
        } else if (key == QStringLiteral("审批")) {
            labelled(key, entry.approver);
            found.approval = static_cast<int>(i);
        } else if (key == QStringLiteral("收/付款方式") || key == QStringLiteral("报销人")) {
            // These slots are hidden rather than given empty text.
            page.slotTexts[i].visible = false;
        } else if (key == QStringLiteral("合计(大写)")) {
            // The capitals come from this page's rounded credit sum, not from the whole voucher's
            // total.
            labelled(key, TotalInChineseCapitals(credit));
            found.total = static_cast<int>(i);
        }
    }
    return found;
}

// The entry's debit and credit total lines, under the approval slot.
void placeTotalLines(VoucherPage &page, const CollectionVoucherEntry &entry, int approvalSlot)
{
    // The debit line sits one line height plus 1 below the approval slot's top, and the credit
    // line a further line height plus 1 below that. For example, h = 5 and slot top 100 put them
    // at 106 and 112. totalLines must hold at least two elements.
    const double h = paperLineHeight();
    if (approvalSlot >= 0) {
        const PageElement &slot = page.slotTexts[approvalSlot];
        PageElement &debitLine = page.totalLines[0];
        PageElement &creditLine = page.totalLines[1];
        debitLine.text = entry.debitTotalLine;
        debitLine.left = slot.left;
        debitLine.top = slot.top + h + 1;
        debitLine.visible = true;
        creditLine.text = entry.creditTotalLine;
        creditLine.left = slot.left;
        creditLine.top = debitLine.top + h + 1;
        creditLine.visible = true;
    }
}

// The page's lines in the seven rows of the columns the layout uses.
void placeDetailRows(VoucherPage &page, const CollectionPage &data)
{
    // All seven rows are always written, and rows past the page's lines get empty text. Because
    // the window refills one VoucherPage for every page, this clears what a fuller page left
    // behind.
    for (int r = 1; r <= 7; ++r) {
        const CollectionLine *line =
            r <= static_cast<int>(data.lines.size()) ? &data.lines[r - 1] : nullptr;
        if (page.usesColumn(1)) {
            page.placeTextCell(r, 1, line ? line->summary : QString());
        }
        if (page.usesColumn(2)) {
            page.placeTextCell(r, 2, line ? line->accountCode : QString());
        }
        if (page.usesColumn(3)) {
            page.placeTextCell(r, 3, line ? line->accountName : QString(), 0.3);
        }
        if (page.usesColumn(4)) {
            page.placeAmount(r, 4, line ? amountText(line->debit) : QString());
        }
        if (page.usesColumn(5)) {
            page.placeAmount(r, 5, line ? amountText(line->credit) : QString());
        }
        if (page.usesColumn(7)) {
            // Unlike columns 4 and 5, column 7 prints the amount text of a zero Money for rows
            // that have no line.
            page.placeAmount(r, 7, amountText(line ? line->credit : Money()));
        }
    }
}

} // namespace

void fillCollectionPage(VoucherPage &page, const CollectionPage &data,
                        const CollectionVoucherEntry &entry)
{
    // Page sums add the cents the page's cells print.
    Money debit;
    // Each line is rounded before it is added. Two lines of 1.004 print as 1.00 each and sum to
    // 2.00, where rounding the raw sum 2.008 would give 2.01.
    Money credit;
    for (const CollectionLine &line : data.lines) {
        debit += line.debit.roundedToCents();
        credit += line.credit.roundedToCents();
    }
    // The credit sum has to exist before the slot texts are filled, because the 合计(大写) slot prints
    // it in capitals.
    const CollectionSlots filled = fillSlotTexts(page, data, entry, credit);
    const int approvalSlot = filled.approval;
    const int totalSlot = filled.total;
    if (approvalSlot >= 0) {
        placeTotalLines(page, entry, approvalSlot);
    }
    placeDetailRows(page, data);
    if (totalSlot >= 0) {
        const PageElement &slot = page.slotTexts[totalSlot];
        // Total rows 0, 1 and 2 go in columns 4, 5 and 7, aligned on the capitals slot. Column 7
        // repeats the credit sum, as the detail rows do.
        page.placeTotal(0, 4, slot, amountText(debit));
        page.placeTotal(1, 5, slot, amountText(credit));
        page.placeTotal(2, 7, slot, amountText(credit));
    }
}

} // namespace fin
