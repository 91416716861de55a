/*
 * Builds lists of paid forms for one department over a date range by running SQL through Database
 * and reading RowCursor rows. kPaidForms is a shared FROM/WHERE tail whose four placeholders
 * paidParams fills in order, and callers may append one extra condition with its parameter after
 * it. Per-form totals come from lineAmounts, which reuses the same filter as a subquery, and are
 * looked up by form ID while the form rows are read. Online forms then get their contract numbers
 * through one further query per form.
 */
#include "PaymentList.h"

#include <QHash>
#include <QMap>

namespace fin {

namespace {

// Placeholder order is department, method, start, end, with the end bound exclusive; any text
// appended after this must add its parameters after these four.
const QString kPaidForms =
    QStringLiteral(" FROM 报销单表 f WHERE f.部门代号 = ? AND f.付款方式 = ? AND f.报销日期 >= ? "
                   "AND f.报销日期 < ?"
                   " AND f.作废日期 IS NULL AND f.审批日期 IS NOT NULL AND f.审批通过 = 1"
                   " AND f.财务支付确认日期 IS NOT NULL");

QVariantList paidParams(const QString &department, const QString &method, const QDate &from,
                        const QDate &to)
{
    // The end bound is midnight after `to`, so the whole `to` day is included; from == to gives
    // the window from 00:00 that day up to 00:00 the next.
    return {department, method, QDateTime(from, QTime(0, 0)),
            QDateTime(to.addDays(1), QTime(0, 0))};
}

// The amounts of the lines of the forms that where (with params) chooses from
// kPaidForms, each in whole cents and added up per form by the desk.
QHash<qint64, MoneySum> lineAmounts(Database &db, const QString &where, const QVariantList &params)
{
    QHash<qint64, MoneySum> sums;
    // The extra condition goes inside the subquery, before the closing parenthesis, so all params
    // belong to the subquery.
    RowCursor q =
        db.query(QStringLiteral("SELECT m.报销单ID, m.金额 FROM 报销单明细 m WHERE m.报销单ID IN"
                                " (SELECT f.报销单ID") +
                     kPaidForms + where + QLatin1Char(')'),
                 params);
    while (q.next()) {
        // operator[] starts each form at a default MoneySum, so a form without lines never gets an
        // entry.
        sums[q.value(0).toLongLong()].addInCents(q.value(1));
    }
    return sums;
}

} // namespace

std::vector<Claimant> departmentClaimants(Database &db, const QString &department)
{
    // The inner join drops rows with no matching employee, and a person appears once per matching
    // position row.
    RowCursor q =
        db.query(QStringLiteral("SELECT e.工号, e.姓名 FROM 岗位信息new p INNER JOIN 员工档案 e"
                                " ON e.工号 = p.工号 WHERE p.职能部门代号 = ? ORDER BY p.岗位代号"),
                 {department});
    std::vector<Claimant> out;
    while (q.next()) {
        out.push_back({variantToText(q.value(0)), variantToText(q.value(1))});
    }
    return out;
}

std::vector<PaidCashForm> paidCashForms(Database &db, const QString &department,
                                        const QString &claimant, const QDate &from, const QDate &to)
{
    QVariantList params = paidParams(department, QStringLiteral("现金"), from, to);
    // The claimant goes last to match the fifth placeholder in claimantOnly, so one params list
    // serves both queries.
    params << claimant;
    const QString claimantOnly = QStringLiteral(" AND f.报销人 = ?");
    const QHash<qint64, MoneySum> amounts = lineAmounts(db, claimantOnly, params);
    // The fourth column is the summary of the form's line with the smallest ID, and is null when
    // the form has no lines.
    RowCursor q = db.query(
        QStringLiteral("SELECT f.凭证编号, f.报销单ID,"
                       " f.制单人, f.报销日期, (SELECT fl.摘要 FROM 报销单明细 fl WHERE fl.ID ="
                       " (SELECT MIN(m.ID) FROM 报销单明细 m WHERE m.报销单ID = f.报销单ID)),"
                       " f.财务支付确认日期, f.报销人, f.银行卡号") +
            kPaidForms + claimantOnly + QStringLiteral(" ORDER BY f.报销日期, f.报销单ID"),
        params);
    std::vector<PaidCashForm> out;
    while (q.next()) {
        // value() yields a default MoneySum for forms that lineAmounts never saw.
        out.push_back({variantToText(q.value(0)), amounts.value(q.value(1).toLongLong()),
                       variantToText(q.value(2)), variantToDate(q.value(3)),
                       variantToText(q.value(4)), variantToDate(q.value(5)),
                       variantToText(q.value(6)), variantToText(q.value(7))});
    }
    return out;
}

std::vector<PaidOnlineForm> paidOnlineForms(Database &db, const QString &department,
                                            const QDate &from, const QDate &to)
{
    const QVariantList params = paidParams(department, QStringLiteral("银行-网上银行"), from, to);
    const QHash<qint64, MoneySum> amounts = lineAmounts(db, QString(), params);
    RowCursor q = db.query(
        QStringLiteral(
            "SELECT f.报销单ID, f.凭证编号, f.对方单位名称, f.制单人, f.财务支付确认日期") +
            kPaidForms + QStringLiteral(" ORDER BY f.报销日期, f.报销单ID"),
        params);
    std::vector<PaidOnlineForm> out;
    // ids[i] holds the form ID of out[i], which the contract lookup below needs.
    std::vector<qint64> ids;
    while (q.next()) {
        PaidOnlineForm f;
        ids.push_back(q.value(0).toLongLong());
        f.voucherNo = variantToText(q.value(1));
        f.payee = variantToText(q.value(2));
        f.amount = amounts.value(ids.back());
        f.maker = variantToText(q.value(3));
        f.paidDate = variantToDate(q.value(4));
        out.push_back(f);
    }
    // Runs one query per form after the form cursor is fully read.
    for (size_t i = 0; i < out.size(); ++i) {
        RowCursor c = db.query(
            QStringLiteral("SELECT DISTINCT a.合同编号 FROM 报销单明细 m INNER JOIN 报销附件 a"
                           " ON a.报销单明细ID = m.ID WHERE m.报销单ID = ?"
                           " AND a.合同编号 IS NOT NULL AND a.合同编号 <> ''"
                           " ORDER BY a.合同编号"),
            {ids[i]});
        QStringList contracts;
        while (c.next()) {
            contracts << variantToText(c.value(0));
        }
        // A form without contract numbers gets an empty string.
        out[i].contracts = contracts.join(QLatin1Char(','));
    }
    return out;
}

} // namespace fin
