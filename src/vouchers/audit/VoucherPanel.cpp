/*
 * Builds the audit panel's view of one income voucher, and derives from it the paging, totals,
 * status texts and the reasons it may not be approved or printed. loadVoucherPanel reads the
 * voucher and its lines in one joined query. It fills the header from the first row and appends
 * lines in line ID order, summing cents into the totals. An amount that cannot be read marks its
 * line and sets unreadable; otherwise a separate VoucherBalance over the stored values decides
 * unbalanced. The member functions only read the loaded data, and approvalRefusal turns it into
 * the text that decide throws as ApprovalRefused.
 */
#include "VoucherPanel.h"

#include "platform/rules/TextRules.h"

namespace fin {

int VoucherPanelData::pageCount() const
{
    // Ceiling division: 15 lines give (15 + 6) / 7 = 3 pages, and a voucher without lines has 0
    // pages.
    return int((lines.size() + SlotsPerPage - 1) / SlotsPerPage);
}

VoucherPanelPage VoucherPanelData::page(int n) const
{
    VoucherPanelPage p;
    // Out of range, which includes every n for a voucher without lines, gives an empty page with
    // zero totals.
    if (n < 1 || n > pageCount()) {
        return p;
    }
    // Page 3 of 15 lines starts at index 14 and holds just that line; the page totals add only the
    // page's own lines.
    const std::size_t first = std::size_t(n - 1) * SlotsPerPage;
    for (std::size_t i = first; i < lines.size() && i < first + SlotsPerPage; ++i) {
        p.lines.push_back(lines[i]);
        p.debit += lines[i].debit;
        p.credit += lines[i].credit;
    }
    return p;
}

QString VoucherPanelData::pageNumber(int n) const
{
    // Pads to at least two digits, so page 3 of voucher number N gives "N-03".
    return number + QLatin1Char('-') + QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0'));
}

QString VoucherPanelData::resultText() const
{
    if (!decided) {
        return {};
    }
    return rejected ? QStringLiteral("未通过审核") : QStringLiteral("通过审核");
}

QString VoucherPanelData::kindText() const
{
    return transfer ? QStringLiteral("该凭证为：转帐凭证") : QStringLiteral("该凭证为：收入凭证");
}

namespace {

// What the auditor is to do with a voucher that cannot be approved.
QString sendBack()
{
    return QStringLiteral("请点“不同意”退回，由制单人改正金额后重新交审。");
}

} // namespace

QString VoucherPanelData::approvalRefusal() const
{
    // An unreadable amount takes precedence, and its message is the same one printRefusal gives;
    // loadVoucherPanel fills unbalanced only when every amount read.
    if (!unreadable.isEmpty()) {
        return printRefusal();
    }
    if (!unbalanced.isEmpty()) {
        return unbalanced + QStringLiteral("。这张凭证上传时会被拒绝，不能同意；") + sendBack();
    }
    return {};
}

QString VoucherPanelData::printRefusal() const
{
    return unreadable.isEmpty()
               ? QString()
               : unreadable + QStringLiteral("。这张凭证不能同意，也不能打印；") + sendBack();
}

CollectionVoucherEntry VoucherPanelData::collectionEntry(const QString &attachments) const
{
    CollectionVoucherEntry entry;
    entry.voucherId = id;
    entry.number = number;
    entry.date = date;
    entry.department = departmentName;
    entry.method = transfer ? QString() : method;
    entry.submitted = dateTextIso(submitted);
    entry.attachments = attachments;
    entry.maker = QStringLiteral("制单人：") + maker;
    entry.creditTotalLine =
        QStringLiteral("贷方总计：") + creditTotal.toText() + QStringLiteral("元");
    entry.debitTotalLine =
        QStringLiteral("借方总计：") + debitTotal.toText() + QStringLiteral("元");
    return entry;
}

std::optional<VoucherPanelData> loadVoucherPanel(Database &db, qint64 voucherId)
{
    // The department subquery keeps one name per code, so a code with several name rows does not
    // repeat the lines. The join to lines gives one row with a null line ID for a voucher without
    // lines, and no rows at all for an unknown ID.
    RowCursor q = db.query(
        QStringLiteral(
            "SELECT V.凭证编号, V.收款部门编号, D.职能部门名称, V.凭证日期, V.收款方式,"
            " V.交审日期, V.制单人, V.作废日期, V.审批日期, V.审批同意, V.转帐,"
            " L.ID, L.摘要, L.科目代号, L.科目名称, L.借方金额, L.贷方金额"
            " FROM 收入凭证 V LEFT JOIN (SELECT 职能部门编号, MIN(职能部门名称) AS 职能部门名称"
            " FROM 职能部门new GROUP BY 职能部门编号) D ON V.收款部门编号 = D.职能部门编号"
            " LEFT JOIN 收入凭证明细 L ON L.凭证ID = V.ID"
            " WHERE V.ID = ? ORDER BY L.ID"),
        {voucherId});
    std::optional<VoucherPanelData> out;
    // The lines as the upload holds them: stored, not in cents.
    VoucherBalance balance;
    QString balanceUnread;
    while (q.next()) {
        // The header is taken from the first row only; every later row repeats the same header
        // columns.
        if (!out) {
            VoucherPanelData v;
            v.id = voucherId;
            v.number = variantToText(q.value(0)).trimmed();
            v.departmentName =
                q.value(2).isNull() ? variantToText(q.value(1)) : variantToText(q.value(2));
            v.date = variantToDate(q.value(3));
            v.transfer = !q.value(10).isNull() && q.value(10).toInt() != 0;
            if (!v.transfer) {
                v.method = variantToText(q.value(4));
            }
            v.submitted = variantToDate(q.value(5));
            v.maker = variantToText(q.value(6));
            v.voided = !q.value(7).isNull();
            v.decided = !q.value(8).isNull();
            v.rejected = v.decided && !q.value(9).isNull() && q.value(9).toInt() == 0;
            out = std::move(v);
        }
        if (q.value(11).isNull()) {
            continue; // a voucher without lines
        }
        VoucherPanelLine line{variantToText(q.value(12)),
                              variantToText(q.value(13)),
                              variantToText(q.value(14)),
                              {},
                              {},
                              {},
                              {}};
        // An amount that cannot be read marks its line and the voucher, which
        // is still shown (and can be rejected), never the whole panel.
        // A line readable on its own that would carry the total beyond the
        // range is marked the same way.
        const auto read = [&](int column, Money &amount, QString &mark, const char16_t *side,
                              Money &total) {
            try {
                // If the conversion throws, amount keeps its zero and the mark shows the stored
                // value; if the total cannot hold it instead, amount is already set and the mark
                // shows it after "有误：".
                amount = Money::fromVariantInCents(q.value(column));
                total += amount;
            } catch (const AmountError &e) {
                // Marked as a list marks a value it cannot read, also where
                // the value reads but the total cannot hold it.
                mark = amount.isZero() ? listedAmount(q.value(column))
                                       : QStringLiteral("有误：") + amount.toText();
                // The failed amount then adds zero to the line and to every page sum.
                amount = Money();
                // Only the first failure is named; lines.size() + 1 is the current line's number
                // counted from 1, because it is not pushed yet.
                if (out->unreadable.isEmpty()) {
                    out->unreadable = QStringLiteral("%1 %2（收款部门 %3）第 %4 行的%5%6")
                                          .arg(out->transfer ? QStringLiteral("转帐凭证")
                                                             : QStringLiteral("收款凭证"),
                                               out->number, out->departmentName)
                                          .arg(out->lines.size() + 1)
                                          .arg(QString::fromUtf16(side), e.text());
                }
            }
        };
        // Debit is read before credit, so when both fail on the first bad line, the debit is the
        // one named.
        read(15, line.debit, line.debitMark, u"借方", out->debitTotal);
        read(16, line.credit, line.creditMark, u"贷方", out->creditTotal);
        out->lines.push_back(std::move(line));
        // The balance check takes the stored values separately and stops adding after its first
        // error, whose text then becomes the reason.
        if (balanceUnread.isEmpty()) {
            try {
                balance.add(q.value(15), q.value(16));
            } catch (const AmountError &e) {
                balanceUnread = e.text();
            }
        }
    }
    // unbalanced is derived only when every amount read, so it never stands beside unreadable.
    if (out && out->unreadable.isEmpty()) {
        const QString why =
            !balanceUnread.isEmpty()
                ? balanceUnread
                : balance.uploadImbalance(out->transfer ? IncomeVoucherKind::Transfer
                                                        : IncomeVoucherKind::Collection);
        if (!why.isEmpty()) {
            out->unbalanced =
                QStringLiteral("%1 %2（收款部门 %3）%4")
                    .arg(out->transfer ? QStringLiteral("转帐凭证") : QStringLiteral("收款凭证"),
                         out->number, out->departmentName, why);
        }
    }
    return out;
}

} // namespace fin
