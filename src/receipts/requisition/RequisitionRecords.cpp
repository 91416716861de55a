/*
 * Reads requisition data for the records window: headers from 票据领用记录 with department and employee
 * names joined in, and each record's book lines from 票据领用清单 joined to their stock-in book and
 * type. list and record share one column list and one row reader, so both return the same header
 * fields. departments is handed over to RequisitionDesk.
 */
#include "RequisitionRecords.h"

#include "platform/rules/TextRules.h"

namespace fin {

namespace {

// LEFT JOINs keep records whose department or recipient row is missing. readHeader then shows
// their codes instead.
const QString kHeaderColumns = QStringLiteral(
    "SELECT r.票据领用记录编号, r.领用日期, r.领用部门代号, d.职能部门名称, r.领用人代号,"
    " e.姓名, r.领用数量, r.领用票面金额合计 FROM 票据领用记录 r"
    " LEFT JOIN 员工档案 e ON r.领用人代号 = e.工号"
    " LEFT JOIN 职能部门new d ON r.领用部门代号 = d.职能部门编号");

RequisitionRecordRow readHeader(const RowCursor &q)
{
    RequisitionRecordRow row;
    row.number = variantToText(q.value(0));
    row.date = variantToDate(q.value(1));
    row.departmentCode = variantToText(q.value(2));
    const QString department = variantToText(q.value(3));
    row.departmentName = department.isEmpty() ? row.departmentCode : department;
    const QString name = variantToText(q.value(5));
    // An empty name means no employee row was joined, so the 领用人代号 code is shown instead.
    row.recipient = name.isEmpty() ? variantToText(q.value(4)) : name;
    row.count = q.value(6).toInt();
    row.total = Money::fromVariantInCents(q.value(7));
    return row;
}

} // namespace

QString RequisitionLineRow::stateText() const
{
    return open ? QStringLiteral("使用中") : QStringLiteral("已核销并归还");
}

std::vector<RequisitionRecordRow> RequisitionRecords::list(int groupId, const QDate &first,
                                                           const QDate &last,
                                                           const QString &departmentCode)
{
    QString sql = kHeaderColumns +
                  QStringLiteral(" WHERE r.管理人ID = ? AND r.领用日期 >= ? AND r.领用日期 < ?");
    // The upper bound is the day after last with <, so records made at any time on the last day
    // are included.
    QVariantList params{groupId, first, last.addDays(1)};
    if (!departmentCode.isEmpty()) {
        sql += QStringLiteral(" AND r.领用部门代号 = ?");
        params << departmentCode;
    }
    // Ordering by number gives the listed records a stable order for the grid's 序 numbering.
    sql += QStringLiteral(" ORDER BY r.票据领用记录编号");
    std::vector<RequisitionRecordRow> out;
    RowCursor q = m_db.query(sql, params);
    while (q.next()) {
        out.push_back(readHeader(q));
    }
    return out;
}

std::optional<RequisitionRecordRow> RequisitionRecords::record(const QString &number)
{
    RowCursor q =
        m_db.query(kHeaderColumns + QStringLiteral(" WHERE r.票据领用记录编号 = ?"), {number});
    if (!q.next()) {
        return std::nullopt;
    }
    return readHeader(q);
}

std::vector<RequisitionLineRow> RequisitionRecords::lines(const QString &number)
{
    std::vector<RequisitionLineRow> out;
    // The INNER JOINs drop lines whose stock-in book or type row is missing. The types come from
    // the requisitionTypeUnion subquery.
    RowCursor q = m_db.query(
        QStringLiteral("SELECT t.票据类型, l.入库单编号, b.入库时间, b.起始编号, b.终止编号,"
                       " l.领用份数, l.起始编号, l.金额, l.核销日期, l.归还日期"
                       " FROM 票据领用清单 l"
                       " INNER JOIN 票据入库单 b ON l.入库单编号 = b.入库单编号"
                       " INNER JOIN (%1) t ON b.票据类型编号 = t.票据类型代号"
                       " WHERE l.领用记录编号 = ? ORDER BY l.入库单编号")
            .arg(requisitionTypeUnion()),
        {number});
    while (q.next()) {
        RequisitionLineRow row;
        row.typeName = variantToText(q.value(0));
        row.bookNumber = variantToText(q.value(1));
        const QDate stocked = variantToDate(q.value(2));
        row.stockInDate = stocked.isValid() ? dateTextIso(stocked) : QString();
        row.range = variantToText(q.value(3)) + QLatin1Char('-') + variantToText(q.value(4));
        row.count = q.value(5).toInt();
        row.startNumber = variantToText(q.value(6));
        row.amount = Money::fromVariantInCents(q.value(7));
        // A line is open only while both 核销日期 and 归还日期 are NULL. Either date alone marks it
        // closed.
        row.open = q.value(8).isNull() && q.value(9).isNull();
        out.push_back(std::move(row));
    }
    return out;
}

std::vector<CodeAndName> RequisitionRecords::departments(int groupId)
{
    return RequisitionDesk(m_db).departments(groupId);
}

} // namespace fin
