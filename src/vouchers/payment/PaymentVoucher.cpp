#include "PaymentVoucher.h"

#include "platform/db/Database.h"
#include "platform/rules/TextRules.h"
#include "report/ChineseCapitals.h"
#include "vouchers/layout/VoucherApprovals.h"

#include <algorithm>
#include <limits>

namespace fin {

namespace {

QString withoutLineBreaks(QString text)
{
    return text.remove(QStringLiteral("\r\n"));
}

// The sums of the lines the table shows and those it has no row for.
struct LineSums
{
    Money amount;
    Money tax;
    Money total;
    int notShown = 0;
};

// Where the header slots that other elements hang on stand (-1: none).
struct AnchorSlots
{
    int sheets = -1;
    int payee = -1;
    int total = -1;
    int approval = -1;
};

// The expense lines in the table's rows, the rows below the last line emptied.
LineSums placeExpenseLines(VoucherPage &page, const std::vector<PaymentLine> &lines)
{
    const int tableRows = paymentTableRows(*page.layout);
    LineSums sums;
    int r = 0;
    for (const PaymentLine &line : lines) {
        ++r;
        // Every figure is printed in whole cents; the line total adds the two
        // amounts as printed, and each column's total the cents above it (the
        // detail pop-up, the list and the payment add them so too).
        const Money amount = line.amount.roundedToCents();
        const Money tax = line.tax.roundedToCents();
        const Money lineTotal = amount + tax;
        sums.amount += amount;
        sums.tax += tax;
        sums.total += lineTotal;
        if (r > tableRows) {
            ++sums.notShown;
            continue;
        }
        if (page.usesColumn(1)) {
            page.placeTextCell(r, 1, line.summary);
        }
        if (page.usesColumn(2)) {
            page.placeTextCell(r, 2, line.accountCode);
        }
        if (page.usesColumn(3)) {
            page.placeTextCell(r, 3, line.accountName);
        }
        if (page.usesColumn(4)) {
            page.placeAmount(r, 4, amountText(amount));
        }
        if (page.usesColumn(6)) {
            page.placeAmount(r, 6, amountText(tax));
        }
        if (page.usesColumn(7)) {
            page.placeAmount(r, 7, amountText(lineTotal));
        }
    }
    const int shown = std::min(r, tableRows);
    for (int i = shown; i < static_cast<int>(page.rows.size()); ++i) {
        for (auto &c : page.rows[i].cells) {
            if (c) {
                c->text.clear();
                c->visible = false;
            }
        }
        for (auto &a : page.rows[i].amounts) {
            if (a) {
                a->text.clear();
                a->visible = false;
            }
        }
    }
    return sums;
}

// The header slots' texts ("label:value"); 审批 hidden, its lines drawn apart.
AnchorSlots fillSlots(VoucherPage &page, const PaymentVoucherData &data, Money total)
{
    const VoucherLayout &l = *page.layout;
    const QString colon = QStringLiteral(":");
    AnchorSlots at;
    for (std::size_t i = 0; i < l.fields.size(); ++i) {
        const QString &key = l.fields[i].key;
        const auto labelled = [&](const QString &label, const QString &value) {
            page.setSlotText(i, label + colon + value);
        };
        if (key == QStringLiteral("凭证类型")) {
            labelled(key, QStringLiteral("付款凭证"));
        } else if (key == QStringLiteral("凭证日期")) {
            labelled(QStringLiteral("报销日期"), dateTextIso(data.date));
        } else if (key == QStringLiteral("凭证编号")) {
            labelled(key, data.number);
        } else if (key == QStringLiteral("附件张数")) {
            labelled(key, data.sheets ? data.sheets->toPlainText() : QString());
            at.sheets = static_cast<int>(i);
        } else if (key == QStringLiteral("核算单位")) {
            labelled(key, data.department);
        } else if (key == QStringLiteral("收/付款方式")) {
            labelled(QStringLiteral("付款方式"), data.method);
        } else if (key == QStringLiteral("单位(个人)")) {
            labelled(data.method == QStringLiteral("现金") ? QStringLiteral("受 款 人")
                                                           : QStringLiteral("对方单位"),
                     QString());
            at.payee = static_cast<int>(i);
        } else if (key == QStringLiteral("制单人")) {
            labelled(key, data.maker);
        } else if (key == QStringLiteral("报销人")) {
            labelled(key, data.claimant);
        } else if (key == QStringLiteral("合计(大写)")) {
            labelled(key, TotalInChineseCapitals(total));
            at.total = static_cast<int>(i);
        } else if (key == QStringLiteral("审批")) {
            page.slotTexts[i].visible = false;
            at.approval = static_cast<int>(i);
        }
    }
    return at;
}

// The attachment icon beside 附件张数, when the form has sheets.
void placeAttachmentIcon(VoucherPage &page, int sheetSlot, const PaymentVoucherData &data)
{
    if (sheetSlot < 0) {
        return;
    }
    const bool hasSheets = data.sheets && !data.sheets->isZero();
    const PageElement &s = page.slotTexts[sheetSlot];
    page.iconVisible = hasSheets;
    if (hasSheets) {
        page.iconTop = s.top - 1;
        page.iconLeft = s.left + s.width + 1;
        page.iconLineId = data.iconLineId;
    }
}

// The payee beside 单位(个人): a cash payment's claimant and card, half a line
// above and below the slot, or the counterpart's name, account and bank.
void placePayee(VoucherPage &page, int payeeSlot, const PaymentVoucherData &data)
{
    for (PageElement &e : page.cashPayee) {
        e.visible = false;
    }
    for (PageElement &e : page.counterpart) {
        e.visible = false;
    }
    if (payeeSlot < 0) {
        return;
    }
    const double h = paperLineHeight();
    const PageElement &s = page.slotTexts[payeeSlot];
    const double x = s.left + s.width + 0.5;
    const auto place = [x](PageElement &e, const QString &text, double top) {
        e.text = text;
        e.left = x;
        e.top = top;
        e.visible = true;
    };
    if (data.method == QStringLiteral("现金")) {
        place(page.cashPayee[0], data.claimant, s.top - h / 2);
        place(page.cashPayee[1], data.cardNumber, s.top + h / 2);
    } else {
        place(page.counterpart[0], data.counterpartName, s.top - h);
        place(page.counterpart[1], data.counterpartAccount, s.top);
        place(page.counterpart[2], data.counterpartBank, s.top + h);
    }
}

// The approval chain under 审批 as the window shows it: within the layout's
// width, the lines below the layout's foot left to the paper (printing lays
// them out again for the sheet).
void placeApprovals(VoucherPage &page, int approvalSlot, const std::optional<QStringList> &chain)
{
    page.approvalChain = chain;
    page.approvalSlot = approvalSlot;
    placeApprovalLines(page, page.layout->width, std::numeric_limits<double>::infinity());
}

} // namespace

QString LookupDisplayName(Database &db, const QString &code, int kind, const QDate &date)
{
    if (kind == 1) {
        RowCursor q = db.query(
            QStringLiteral("SELECT 职能部门名称 FROM 职能部门new WHERE 职能部门编号 = ?"), {code});
        return q.next() ? withoutLineBreaks(variantToText(q.value(0))) : QString();
    }
    if (kind != 2) {
        return {};
    }
    if (date.isValid()) {
        RowCursor q = db.query(
            QStringLiteral(
                "SELECT e.姓名 FROM 岗位员工new p INNER JOIN 员工档案 e ON p.员工代号 = e.工号 "
                "WHERE p.岗位代号 = ? AND p.入岗日期 < ? "
                "AND (p.离岗日期 IS NULL OR p.离岗日期 >= ?) ORDER BY p.入岗日期, p.ID"),
            {code, date.addDays(1), date});
        return q.next() ? variantToText(q.value(0)) : QString();
    }
    RowCursor q =
        db.query(QStringLiteral("SELECT e.姓名 FROM 岗位员工new p INNER JOIN 员工档案 e ON "
                                "p.员工代号 = e.工号 WHERE p.岗位代号 = ? AND p.离岗日期 IS NULL "
                                "ORDER BY p.ID"),
                 {code});
    return q.next() ? variantToText(q.value(0)) : QString();
}

int paymentTableRows(const VoucherLayout &layout)
{
    const LayoutField *total = layout.lastField(QStringLiteral("合计(大写)"));
    int rows = 0;
    for (int r = 1; r + 2 <= layout.rowEdgeCount(); ++r) {
        if (total && layout.rowEdges[r + 2] > total->top) {
            break;
        }
        rows = r;
    }
    return rows;
}

PaymentVoucherData readPaymentForm(Database &db, qint64 formId)
{
    PaymentVoucherData data;
    QString formNumber;
    QString departmentCode; // named where the department has no name
    // The form and its department (LEFT JOIN: a missing one leaves the name
    // empty).
    RowCursor form = db.query(
        QStringLiteral(
            "SELECT f.报销日期, f.凭证编号, f.付款方式, f.报销人, f.银行卡号, f.对方单位名称, "
            "f.对方帐号, f.对方银行, f.制单人, d.职能部门名称, f.报销单编号, f.部门代号"
            " FROM 报销单表 f "
            "LEFT JOIN 职能部门new d ON f.部门代号 = d.职能部门编号 WHERE f.报销单ID = ?"),
        {formId});
    if (form.next()) {
        data.formFound = true;
        data.date = variantToDate(form.value(0));
        data.number = variantToText(form.value(1));
        data.method = variantToText(form.value(2));
        data.claimant = variantToText(form.value(3));
        data.cardNumber = variantToText(form.value(4));
        data.counterpartName = variantToText(form.value(5));
        data.counterpartAccount = variantToText(form.value(6));
        data.counterpartBank = variantToText(form.value(7));
        data.maker = variantToText(form.value(8));
        data.department = withoutLineBreaks(variantToText(form.value(9)));
        formNumber = variantToText(form.value(10));
        if (data.department.isEmpty()) {
            departmentCode = variantToText(form.value(11));
        }
    }
    // The attachment sheets of all its lines.
    RowCursor att = db.query(
        QStringLiteral(
            "SELECT SUM(a.附件数量), MIN(CASE WHEN a.附件数量 <> 0 THEN m.ID END) FROM 报销附件 a "
            "INNER JOIN 报销单明细 m ON a.报销单明细ID = m.ID WHERE m.报销单ID = ?"),
        {formId});
    if (att.next()) {
        if (!att.value(0).isNull()) {
            data.sheets = Money::fromVariant(att.value(0));
        }
        data.iconLineId = att.value(1).toLongLong();
    }
    // Expense lines, the unknown account's code shown with an empty name.
    RowCursor lines = db.query(
        QStringLiteral(
            "SELECT m.科目代号, m.摘要, m.金额, k.科目名称, m.税额 FROM 报销单明细 m "
            "LEFT JOIN 财务科目 k ON m.科目代号 = k.科目代号 WHERE m.报销单ID = ? ORDER BY m.ID"),
        {formId});
    while (lines.next()) {
        const auto where = [&](const char16_t *column) {
            return [&data, &formNumber, &departmentCode, column] {
                return QStringLiteral("报销单 %1（部门 %2）第 %3 行的%4")
                    .arg(formNumber, data.department.isEmpty() ? departmentCode : data.department)
                    .arg(data.lines.size() + 1)
                    .arg(QString::fromUtf16(column));
            };
        };
        const Money amount = lineAmountInCents(lines.value(2), where(u""));
        const Money tax = lineAmountInCents(lines.value(4), where(u"税额："));
        data.lines.push_back({variantToText(lines.value(0)), variantToText(lines.value(1)),
                              variantToText(lines.value(3)), amount, tax});
    }
    return data;
}

QStringList readApprovalChain(Database &db, qint64 formId)
{
    RowCursor steps =
        db.query(QStringLiteral("SELECT 审批日期, 部门代号, 岗位代号 FROM 报销单审批 "
                                "WHERE 报销单ID = ? AND 审批日期 IS NOT NULL ORDER BY ") +
                     db.dialect().orderKey(QStringLiteral("审批环节序号"), SortOrder::Descending) +
                     QStringLiteral(", ID"),
                 {formId});
    // Read the steps before the names are looked up: a second query on the
    // connection may end a result that is still being read.
    struct Step
    {
        QDate date;
        QString department;
        QString post;
    };
    std::vector<Step> read;
    while (steps.next()) {
        read.push_back({variantToDate(steps.value(0)), variantToText(steps.value(1)),
                        variantToText(steps.value(2))});
    }
    QStringList chain;
    for (const Step &st : read) {
        chain << LookupDisplayName(db, st.department, 1) + QLatin1Char(' ') +
                     LookupDisplayName(db, st.post, 2, st.date);
    }
    return chain;
}

PaymentFillResult fillPaymentPage(VoucherPage &page, const PaymentVoucherData &data)
{
    PaymentFillResult result;
    result.formFound = data.formFound;
    const LineSums sums = placeExpenseLines(page, data.lines);
    result.linesNotShown = sums.notShown;
    const AnchorSlots at = fillSlots(page, data, sums.total);
    placeAttachmentIcon(page, at.sheets, data);
    placePayee(page, at.payee, data);
    // Totals on the row of 合计(大写).
    if (at.total >= 0) {
        const PageElement &slot = page.slotTexts[at.total];
        page.placeTotal(0, 4, slot, amountText(sums.amount));
        page.placeTotal(1, 6, slot, amountText(sums.tax));
        page.placeTotal(2, 7, slot, amountText(sums.total));
    }
    placeApprovals(page, at.approval, data.approvals);
    return result;
}

PaymentFillResult fillPaymentPage(Database &db, VoucherPage &page, qint64 formId)
{
    PaymentVoucherData data = readPaymentForm(db, formId);
    try {
        data.approvals = readApprovalChain(db, formId);
    } catch (...) {
        // The form shows without approval lines, so that another form's chain
        // cannot stay on its page.
        fillPaymentPage(page, data);
        throw;
    }
    return fillPaymentPage(page, data);
}

} // namespace fin
