#include "AccountSeals.h"

#include "platform/db/SavedProbeRead.h"

namespace fin {

std::vector<AccountSealRow> AccountSeals::list(const QString &departmentCode)
{
    std::vector<AccountSealRow> rows;
    RowCursor q = m_db.query(
        QStringLiteral(
            "SELECT S.ID, S.职能部门代号, D.职能部门名称, S.封帐日期, E.姓名, S.封帐人 FROM 封帐 S"
            " LEFT JOIN 员工档案 E ON S.封帐人 = E.工号"
            " LEFT JOIN 职能部门new D ON S.职能部门代号 = D.职能部门编号"
            " WHERE S.职能部门代号 = ? OR S.职能部门代号 IN"
            " (SELECT 职能部门编号 FROM 上级部门new WHERE 上级部门编号 = ?)"
            " ORDER BY S.封帐日期 DESC, S.ID DESC"),
        {departmentCode, departmentCode});
    while (q.next()) {
        rows.push_back({q.value(0).toLongLong(), variantToText(q.value(1)),
                        variantToText(q.value(2)), variantToText(q.value(3)),
                        variantToText(q.value(4)), variantToText(q.value(5))});
    }
    return rows;
}

int AccountSeals::seal(const QStringList &departmentCodes, const QDate &date,
                       const QString &userCode)
{
    const QString day = date.toString(QStringLiteral("yyyy-MM-dd"));
    const QString month = date.toString(QStringLiteral("yyyyMM"));
    QStringList added;
    // The seals it added stand or fall together: one tells, by the row's own
    // key (a key is never handed out again, even when its row is undone), so
    // a seal another desk added for the same department and day meanwhile is
    // never taken for this one.
    QVariant firstId;
    const SavedProbe stored = [&](Database &db) {
        return added.isEmpty() ||
               db.exists(QStringLiteral("SELECT 1 FROM 封帐%1 WHERE ID = ? AND 职能部门代号 = ?"
                                        " AND 封帐日期 = ? AND 封帐人 = ?")
                             .arg(lockingRead(db)),
                         {firstId, added.first(), day, userCode});
    };
    // A unique violation means another desk sealed one of them meanwhile: the
    // whole posting runs again and skips it.
    runPosting(m_db, stored, [&] {
        added.clear();
        firstId.clear();
        for (const QString &code : departmentCodes) {
            const int rows = m_db.execute(
                QStringLiteral("INSERT INTO 封帐 (职能部门代号, 封帐年月, 封帐日期, 封帐人)"
                               " SELECT ?, ?, ?, ? WHERE NOT EXISTS"
                               " (SELECT 1 FROM 封帐 WHERE 职能部门代号 = ? AND 封帐日期 = ?)"),
                {code.trimmed(), month, day, userCode, code.trimmed(), day});
            if (rows > 0) {
                added << code.trimmed();
            }
        }
        if (!added.isEmpty()) {
            firstId = m_db.scalar(
                QStringLiteral("SELECT ID FROM 封帐 WHERE 职能部门代号 = ? AND 封帐日期 = ?"),
                {added.first(), day});
        }
    });
    return int(added.size());
}

bool AccountSeals::unseal(qint64 sealId)
{
    Transaction tx(m_db);
    const int rows = m_db.execute(QStringLiteral("DELETE FROM 封帐 WHERE ID = ?"), {sealId});
    tx.commit();
    return rows == 1;
}

} // namespace fin
