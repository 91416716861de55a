#include "PaymentVoucher.h"

#include "platform/Database.h"
#include "platform/TextRules.h"
#include "report/ChineseCapitals.h"

#include <QSqlQuery>

namespace fin {

namespace {

QString withoutLineBreaks(QString text)
{
    return text.remove(QStringLiteral("\r\n"));
}

} // namespace

QString LookupDisplayName(Database &db, const QString &code, int kind, const QDate &date)
{
    if (kind == 1) {
        QSqlQuery q = db.query(
            QStringLiteral("SELECT 职能部门名称 FROM 职能部门new WHERE 职能部门编号 = ?"), {code});
        return q.next() ? withoutLineBreaks(variantToText(q.value(0))) : QString();
    }
    if (kind != 2) {
        return {};
    }
    if (date.isValid()) {
        QSqlQuery q = db.query(
            QStringLiteral(
                "SELECT e.姓名 FROM 岗位员工new p INNER JOIN 员工档案 e ON p.员工代号 = e.工号 "
                "WHERE p.岗位代号 = ? AND p.入岗日期 < ? "
                "AND (p.离岗日期 IS NULL OR p.离岗日期 >= ?) ORDER BY p.入岗日期, p.ID"),
            {code, date.addDays(1), date});
        return q.next() ? variantToText(q.value(0)) : QString();
    }
    QSqlQuery q =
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

PaymentFillResult fillPaymentPage(Database &db, VoucherPage &page, qint64 formId)
{
    PaymentFillResult result;
    const VoucherLayout &l = *page.layout;
    const QString colon = QStringLiteral(":");
    const double h = paperLineHeight();

    // 1. The form, its department (LEFT JOIN: a missing one leaves the name
    // empty) and the attachment sheets of all its lines.
    QSqlQuery form = db.query(
        QStringLiteral(
            "SELECT f.报销日期, f.凭证编号, f.付款方式, f.报销人, f.银行卡号, f.对方单位名称, "
            "f.对方帐号, f.对方银行, f.制单人, d.职能部门名称 FROM 报销单表 f "
            "LEFT JOIN 职能部门new d ON f.部门代号 = d.职能部门编号 WHERE f.报销单ID = ?"),
        {formId});
    QVariantList v(10);
    if (form.next()) {
        result.formFound = true;
        for (int i = 0; i < 10; ++i) {
            v[i] = form.value(i);
        }
    }
    const QDate formDate = variantToDate(v[0]);
    const QString method = variantToText(v[2]);
    QSqlQuery att = db.query(
        QStringLiteral(
            "SELECT SUM(a.附件数量), MIN(CASE WHEN a.附件数量 <> 0 THEN m.ID END) FROM 报销附件 a "
            "INNER JOIN 报销单明细 m ON a.报销单明细ID = m.ID WHERE m.报销单ID = ?"),
        {formId});
    QVariant sheets;
    qint64 iconLine = 0;
    if (att.next()) {
        sheets = att.value(0);
        iconLine = att.value(1).toLongLong();
    }
    const QString sheetsText =
        sheets.isNull() ? QString() : Money::fromVariant(sheets).toPlainText();
    const bool hasSheets = !sheets.isNull() && !Money::fromVariant(sheets).isZero();

    // 5. Expense lines, the unknown account's code shown with an empty name.
    QSqlQuery lines = db.query(
        QStringLiteral(
            "SELECT m.科目代号, m.摘要, m.金额, k.科目名称, m.税额 FROM 报销单明细 m "
            "LEFT JOIN 财务科目 k ON m.科目代号 = k.科目代号 WHERE m.报销单ID = ? ORDER BY m.ID"),
        {formId});
    const int tableRows = paymentTableRows(l);
    Money amountSum;
    Money taxSum;
    Money totalSum;
    int r = 0;
    while (lines.next()) {
        ++r;
        const Money amount = Money::fromVariant(lines.value(2));
        const Money tax = Money::fromVariant(lines.value(4));
        // The line total adds the two amounts as shown.
        const Money lineTotal = amount.roundedToCents() + tax.roundedToCents();
        amountSum += amount;
        taxSum += tax;
        totalSum += lineTotal;
        if (r > tableRows) {
            ++result.linesNotShown;
            continue;
        }
        if (page.usesColumn(1)) {
            page.placeTextCell(r, 1, variantToText(lines.value(1)));
        }
        if (page.usesColumn(2)) {
            page.placeTextCell(r, 2, variantToText(lines.value(0)));
        }
        if (page.usesColumn(3)) {
            page.placeTextCell(r, 3, variantToText(lines.value(3)));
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
    // 6. Rows below the form's last line show nothing.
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

    // 2. Field slotTexts.
    int sheetSlot = -1;
    int payeeSlot = -1;
    int totalSlot = -1;
    int approvalSlot = -1;
    for (std::size_t i = 0; i < l.fields.size(); ++i) {
        const QString &key = l.fields[i].key;
        const auto labelled = [&](const QString &label, const QString &value) {
            page.setSlotText(i, label + colon + value);
        };
        if (key == QStringLiteral("凭证类型")) {
            labelled(key, QStringLiteral("付款凭证"));
        } else if (key == QStringLiteral("凭证日期")) {
            labelled(QStringLiteral("报销日期"), dateTextIso(formDate));
        } else if (key == QStringLiteral("凭证编号")) {
            labelled(key, variantToText(v[1]));
        } else if (key == QStringLiteral("附件张数")) {
            labelled(key, sheetsText);
            sheetSlot = static_cast<int>(i);
        } else if (key == QStringLiteral("核算单位")) {
            labelled(key, withoutLineBreaks(variantToText(v[9])));
        } else if (key == QStringLiteral("收/付款方式")) {
            labelled(QStringLiteral("付款方式"), method);
        } else if (key == QStringLiteral("单位(个人)")) {
            labelled(method == QStringLiteral("现金") ? QStringLiteral("受 款 人")
                                                      : QStringLiteral("对方单位"),
                     QString());
            payeeSlot = static_cast<int>(i);
        } else if (key == QStringLiteral("制单人")) {
            labelled(key, variantToText(v[8]));
        } else if (key == QStringLiteral("报销人")) {
            labelled(key, variantToText(v[3]));
        } else if (key == QStringLiteral("合计(大写)")) {
            labelled(key, AmountToChineseCapitals(amountText(totalSum)));
            totalSlot = static_cast<int>(i);
        } else if (key == QStringLiteral("审批")) {
            page.slotTexts[i].visible = false;
            approvalSlot = static_cast<int>(i);
        }
    }

    // 3. Attachment icon beside 附件张数.
    if (sheetSlot >= 0) {
        const PageElement &s = page.slotTexts[sheetSlot];
        page.iconVisible = hasSheets;
        if (hasSheets) {
            page.iconTop = s.top - 1;
            page.iconLeft = s.left + s.width + 1;
            page.iconLineId = iconLine;
        }
    }

    // 4. Payee lines beside 单位(个人).
    for (PageElement &e : page.cashPayee) {
        e.visible = false;
    }
    for (PageElement &e : page.counterpart) {
        e.visible = false;
    }
    if (payeeSlot >= 0) {
        const PageElement &s = page.slotTexts[payeeSlot];
        const double x = s.left + s.width + 0.5;
        const auto place = [x](PageElement &e, const QVariant &value, double top) {
            e.text = variantToText(value);
            e.left = x;
            e.top = top;
            e.visible = true;
        };
        if (method == QStringLiteral("现金")) {
            place(page.cashPayee[0], v[3], s.top - h / 2);
            place(page.cashPayee[1], v[4], s.top + h / 2);
        } else {
            place(page.counterpart[0], v[5], s.top - h);
            place(page.counterpart[1], v[6], s.top);
            place(page.counterpart[2], v[7], s.top + h);
        }
    }

    // 7. Totals on the row of 合计(大写).
    if (totalSlot >= 0) {
        const PageElement &slot = page.slotTexts[totalSlot];
        page.placeTotal(0, 4, slot, amountText(amountSum));
        page.placeTotal(1, 6, slot, amountText(taxSum));
        page.placeTotal(2, 7, slot, amountText(totalSum));
    }

    // 8. The approval chain, highest step first; lines of 108 mm or wider close.
    // The previous form's lines go first, so that a failing look-up cannot
    // leave another form's approvals on this page.
    for (PageElement &e : page.approvals) {
        e.visible = false;
    }
    QSqlQuery steps = db.query(QStringLiteral("SELECT 审批日期, 部门代号, 岗位代号 FROM 报销单审批 "
                                              "WHERE 报销单ID = ? AND 审批日期 IS NOT NULL "
                                              "ORDER BY 审批环节序号 DESC, ID"),
                               {formId});
    // Read the steps before the names are looked up: a second query on the
    // connection may end a result that is still being read.
    struct Step
    {
        QDate date;
        QString department;
        QString post;
    };
    std::vector<Step> chain;
    while (steps.next()) {
        chain.push_back({variantToDate(steps.value(0)), variantToText(steps.value(1)),
                         variantToText(steps.value(2))});
    }
    QStringList display;
    QString current;
    for (const Step &st : chain) {
        const QString step = LookupDisplayName(db, st.department, 1) + QLatin1Char(' ') +
                             LookupDisplayName(db, st.post, 2, st.date);
        current = current.isEmpty() ? step : current + QStringLiteral(" / ") + step;
        if (paperTextWidth(current) >= 108) {
            display << current;
            current.clear();
        }
    }
    display << current;
    // Lines beyond three join the third.
    for (int j = 3; j < display.size(); ++j) {
        if (!display[j].isEmpty()) {
            display[2] += QStringLiteral(" / ") + display[j];
        }
    }
    while (display.size() > 3) {
        display.removeLast();
    }
    if (approvalSlot >= 0) {
        const PageElement &s = page.slotTexts[approvalSlot];
        for (int j = 0; j < display.size(); ++j) {
            PageElement &e = page.approvals[j];
            e.left = s.left;
            e.top = s.top + j * h * 2.8;
            e.text = j == 0 ? QStringLiteral("审批:") + display[j] : display[j];
            e.visible = true;
        }
    }
    return result;
}

} // namespace fin
