/*
 * Reads posted bonus payouts back from the database at three levels: the payouts paid in a date
 * range, the sheets each payout paid, and the lines of those sheets. Each BonusHistory method runs
 * one parameterized query on the shared Database and turns every result row into a row struct. The
 * sheet query also works out a funding-source text through bonusFundingSource. lineFrom fills the
 * line fields shared by names and roster, which select the same first seven columns in the same
 * order.
 */
#include "payroll/BonusHistory.h"

#include "platform/rules/TextRules.h"

namespace fin {

namespace {

// A flag counts as set only when it holds a value whose integer reading is nonzero, so Null, an
// invalid variant and 0 all read as false.
bool flag(const QVariant &v)
{
    return !v.isNull() && v.isValid() && v.toInt() != 0;
}

// Reads columns 0 to 6 of the current row, so a query passed here must select employee, name, post
// number and name, department number and name, then amount, in that order.
BonusSheetLineRow lineFrom(const RowCursor &q)
{
    BonusSheetLineRow r;
    r.employee = variantToText(q.value(0));
    r.name = variantToText(q.value(1));
    r.post = entryText(variantToText(q.value(2)), variantToText(q.value(3)));
    r.department = entryText(variantToText(q.value(4)), variantToText(q.value(5)));
    r.amount.add(q.value(6));
    return r;
}

} // namespace

QString bonusFundingSource(const QVariant &budget, const QVariant &budgetDepartment,
                           const QVariant &ownDepartment)
{
    // The checks run in priority order. Without the budget flag the sheet is non-budget, whatever
    // else it holds. Any non-Null budget department then wins over the own-department flag, and
    // only after that does the flag choose between the employee's department and the issuing
    // department.
    if (!flag(budget)) {
        return QStringLiteral("非预算");
    }
    if (!budgetDepartment.isNull() && budgetDepartment.isValid()) {
        return QStringLiteral("指定部门预算");
    }
    return flag(ownDepartment) ? QStringLiteral("员工所在部门预算")
                               : QStringLiteral("制单部门预算");
}

std::vector<BonusPayoutRow> BonusHistory::payouts(const QDate &first, const QDate &last)
{
    std::vector<BonusPayoutRow> rows;
    if (!first.isValid() || !last.isValid()) {
        return rows;
    }
    // The upper bound is the day after last, with a strict less-than, so payments at any time on
    // the last day match: for last day D, rows dated before D+1 are returned.
    RowCursor q = m_db.query(QStringLiteral("SELECT 发放编号, 发放日期, 经办人, 支付方式"
                                            " FROM 奖金出纳记录 WHERE 发放日期 >= ?"
                                            " AND 发放日期 < ? ORDER BY 发放日期, 发放编号"),
                             {first, last.addDays(1)});
    while (q.next()) {
        rows.push_back({variantToText(q.value(0)), variantToDate(q.value(1)),
                        variantToText(q.value(2)), variantToText(q.value(3))});
    }
    return rows;
}

std::vector<BonusPaidSheetRow> BonusHistory::sheets(const QString &payout)
{
    std::vector<BonusPaidSheetRow> rows;
    // The inner join on the issuing department drops sheets whose department is not found. The
    // left joins keep sheets that have no pay item or account, and give those names as empty text.
    RowCursor q = m_db.query(
        QStringLiteral(
            "SELECT S.编号, S.标题, D.职能部门名称, S.日期, S.总金额, S.总人数, I.项目名称,"
            " S.预算, S.预算部门, S.所在部门预算, S.额度, S.基数, S.计税方式, S.审批日期,"
            " A.科目名称 FROM 奖金出纳记录详细 P"
            " INNER JOIN 奖金单 S ON S.编号 = P.奖金单编号"
            " INNER JOIN 职能部门new D ON D.职能部门编号 = S.制单部门"
            " LEFT JOIN 财务科目 A ON A.科目代号 = S.预算科目"
            " LEFT JOIN 工资项目 I ON I.项目编号 = S.奖金项目"
            " WHERE P.发放编号 = ? ORDER BY S.编号"),
        {payout});
    while (q.next()) {
        BonusPaidSheetRow r;
        r.number = variantToText(q.value(0));
        r.title = variantToText(q.value(1));
        r.department = variantToText(q.value(2));
        r.date = variantToDate(q.value(3));
        r.total.add(q.value(4));
        r.headCount = variantToText(q.value(5));
        r.item = variantToText(q.value(6));
        // Columns 7 to 9 are the budget flag, budget department and own-department flag, in the
        // order bonusFundingSource takes them.
        r.funding = bonusFundingSource(q.value(7), q.value(8), q.value(9));
        r.quota.add(q.value(10));
        r.base.add(q.value(11));
        r.taxation = variantToText(q.value(12));
        r.approved = variantToDate(q.value(13));
        r.account = variantToText(q.value(14));
        rows.push_back(r);
    }
    return rows;
}

std::vector<BonusSheetLineRow> BonusHistory::names(const QString &sheet)
{
    std::vector<BonusSheetLineRow> rows;
    RowCursor q = m_db.query(QStringLiteral("SELECT 员工编号, 姓名, 岗位编号, 岗位名称, 部门编号,"
                                            " 部门名称, 金额 FROM 奖金单详细"
                                            " WHERE 奖金单编号 = ? ORDER BY ID"),
                             {sheet});
    while (q.next()) {
        rows.push_back(lineFrom(q));
    }
    return rows;
}

std::vector<BonusSheetLineRow> BonusHistory::roster(const QStringList &sheets)
{
    std::vector<BonusSheetLineRow> rows;
    // Returns early because an IN clause with no placeholders would not be valid SQL.
    if (sheets.isEmpty()) {
        return rows;
    }
    QVariantList params;
    for (const QString &s : sheets) {
        params << s;
    }
    RowCursor q = m_db.query(
        QStringLiteral("SELECT L.员工编号, L.姓名, L.岗位编号, L.岗位名称, L.部门编号, L.部门名称,"
                       " L.金额, E.员工类别, E.身份证号码 FROM 奖金单详细 L"
                       " LEFT JOIN 员工档案 E ON E.工号 = L.员工编号"
                       " WHERE L.奖金单编号 IN (%1) ORDER BY L.奖金单编号, L.ID")
            .arg(placeholderList(sheets.size())),
        params);
    while (q.next()) {
        // lineFrom reads the first seven columns. The staff record adds category and identity card
        // as columns 7 and 8, which are empty when the left join finds no record.
        BonusSheetLineRow r = lineFrom(q);
        r.category = variantToText(q.value(7));
        r.idCard = variantToText(q.value(8));
        rows.push_back(r);
    }
    return rows;
}

} // namespace fin
