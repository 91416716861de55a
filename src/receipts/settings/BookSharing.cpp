/*
 * Lists the departments that requisition receipt books and reads or rewrites the 票据共用设置 rows
 * pairing one requisitioning department with the departments sharing its books; department names
 * come from 职能部门new.
 */
#include "BookSharing.h"

#include "platform/rules/TextRules.h"

namespace fin {

QStringList BookSharing::requisitioningDepartments()
{
    RowCursor q = m_db.query(QStringLiteral("SELECT 职能部门编号, 职能部门名称 FROM 职能部门new"
                                            " WHERE 发票领用 = 1 ORDER BY 职能部门编号"));
    QStringList out;
    while (q.next()) {
        out << entryText(variantToText(q.value(0)), variantToText(q.value(1)));
    }
    return out;
}

QStringList BookSharing::sharingDepartments(const QString &departmentCode)
{
    // The inner join drops sharing rows whose code matches no department, and rows come ordered by
    // the sharing department's code.
    RowCursor q =
        m_db.query(QStringLiteral("SELECT s.共用部门编号, d.职能部门名称 FROM 票据共用设置 s"
                                  " INNER JOIN 职能部门new d ON s.共用部门编号 = d.职能部门编号"
                                  " WHERE s.领用部门编号 = ? ORDER BY s.共用部门编号"),
                   {departmentCode});
    QStringList out;
    while (q.next()) {
        out << entryText(variantToText(q.value(0)).trimmed(), variantToText(q.value(1)));
    }
    return out;
}

void BookSharing::save(const QString &departmentCode, const QStringList &sharingCodes)
{
    // The old rows are deleted and the new ones inserted under one transaction that is committed
    // only after every insert has run; an empty list just removes all of the department's rows.
    Transaction tx(m_db);
    m_db.execute(QStringLiteral("DELETE FROM 票据共用设置 WHERE 领用部门编号 = ?"),
                 {departmentCode});
    for (const QString &code : sharingCodes) {
        m_db.execute(
            QStringLiteral("INSERT INTO 票据共用设置 (领用部门编号, 共用部门编号) VALUES (?, ?)"),
            {departmentCode, code});
    }
    tx.commit();
}

} // namespace fin
