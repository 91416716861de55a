#include "VoucherAudit.h"

#include "platform/Money.h"

#include <QHash>
#include <QSqlQuery>

namespace fin {

QString VoucherAudit::rightCondition(const QString &departmentColumn)
{
    return QStringLiteral("EXISTS (SELECT 1 FROM 票据管理人员 M INNER JOIN 票据管理人管理部门 MD"
                          " ON M.管理人ID = MD.管理人ID WHERE M.岗位 = ? AND M.凭证审核 = 1"
                          " AND M.结束日期 IS NULL AND MD.部门 = %1)")
        .arg(departmentColumn);
}

std::vector<AuditDepartmentNode> VoucherAudit::tree(const QString &postCode,
                                                    const QString &voucherFilter,
                                                    const QVariantList &filterParams,
                                                    bool withState)
{
    std::vector<AuditDepartmentNode> roots;
    QHash<QString, std::size_t> rootOf;
    // Departments with any voucher, each looked up once by its index.
    QSqlQuery names = m_db.query(
        QStringLiteral("SELECT DISTINCT D.职能部门名称 FROM 职能部门new D WHERE EXISTS"
                       " (SELECT 1 FROM 收入凭证 V WHERE V.收款部门编号 = D.职能部门编号) AND ") +
            rightCondition(QStringLiteral("D.职能部门编号")) + QStringLiteral(" ORDER BY ") +
            m_db.dialect().orderKey(QStringLiteral("D.职能部门名称")),
        {postCode});
    while (names.next()) {
        const QString name = variantToText(names.value(0));
        rootOf.insert(name, roots.size());
        roots.push_back({name, {}});
    }
    const QString right = rightCondition(QStringLiteral("V.收款部门编号"));
    QVariantList params{postCode};
    params += filterParams;
    QSqlQuery q = m_db.query(
        QStringLiteral("SELECT V.ID, V.凭证编号, D.职能部门名称, V.金额, ") +
            m_db.dialect().dateTextIso(QStringLiteral("V.审批日期")) +
            QStringLiteral(", V.审批同意 FROM 收入凭证 V INNER JOIN 职能部门new D"
                           " ON V.收款部门编号 = D.职能部门编号 WHERE ") +
            right + QStringLiteral(" AND ") + voucherFilter + QStringLiteral(" ORDER BY ") +
            m_db.dialect().orderKey(QStringLiteral("D.职能部门名称")) +
            QStringLiteral(", V.收款部门编号, ") +
            m_db.dialect().orderKey(QStringLiteral("V.交审日期"), SortOrder::Descending) +
            QStringLiteral(", V.ID DESC"),
        params);
    while (q.next()) {
        const auto root = rootOf.constFind(variantToText(q.value(2)));
        if (root == rootOf.constEnd()) {
            continue;
        }
        AuditVoucherNode node;
        node.id = q.value(0).toLongLong();
        node.number = variantToText(q.value(1));
        if (!withState) {
            node.text = node.number + QStringLiteral(" 【") +
                        Money::fromVariant(q.value(3)).toText() + QStringLiteral("】");
        } else if (q.value(4).isNull()) {
            node.text = node.number + QStringLiteral(" 【已交审未审批】");
        } else {
            const bool rejected = !q.value(5).isNull() && q.value(5).toInt() == 0;
            node.text =
                node.number + QStringLiteral(" 【审批日期：") + variantToText(q.value(4)) +
                (rejected ? QStringLiteral(" 审批未通过】") : QStringLiteral(" 审批通过】"));
        }
        roots[*root].vouchers.push_back(std::move(node));
    }
    return roots;
}

std::vector<AuditDepartmentNode> VoucherAudit::pendingTree(const QString &postCode)
{
    return tree(postCode, QStringLiteral("V.交审日期 IS NOT NULL AND V.审批日期 IS NULL"), {},
                false);
}

std::vector<AuditDepartmentNode> VoucherAudit::queriedTree(const QString &postCode,
                                                           const QDate &from, const QDate &to)
{
    return tree(postCode, QStringLiteral("V.交审日期 >= ? AND V.交审日期 < ? AND V.预算转账 = 0"),
                {QDateTime(from, QTime(0, 0)), QDateTime(to.addDays(1), QTime(0, 0))}, true);
}

QStringList VoucherAudit::departmentsLike(const QString &keyword)
{
    QStringList names;
    QSqlQuery q = m_db.query(QStringLiteral("SELECT 职能部门名称 FROM 职能部门new"
                                            " WHERE 职能部门名称 LIKE ? ESCAPE '!'"
                                            " ORDER BY 职能部门编号"),
                             {likePattern(keyword, true, true)});
    while (q.next()) {
        names << variantToText(q.value(0));
    }
    return names;
}

AuditDecisionResult VoucherAudit::decide(const AuditDecisionRequest &request)
{
    const QString shownState = request.shown == ShownAuditState::Pending
                                   ? QStringLiteral("审批日期 IS NULL")
                                   : QStringLiteral("审批日期 IS NOT NULL"
                                                    " AND (审批同意 = 1 OR 审批同意 IS NULL)");
    const QDateTime decidedAt =
        request.approve ? request.now : QDateTime(request.now.date(), QTime(0, 0));
    m_db.ensureOpen();
    Transaction tx(m_db);
    const int rows = m_db.execute(
        QStringLiteral(
            "UPDATE 收入凭证 SET 审批日期 = ?, 审批同意 = ? WHERE ID = ? AND 凭证编号 = ?"
            " AND 作废日期 IS NULL AND 交审日期 IS NOT NULL AND ") +
            shownState + QStringLiteral(" AND ") +
            rightCondition(QStringLiteral("收入凭证.收款部门编号")),
        {decidedAt, request.approve ? 1 : 0, request.voucherId, request.voucherNumber,
         request.postCode});
    if (rows != 1) {
        return AuditDecisionResult::Changed; // the guard rolls back
    }
    if (!request.approve) {
        for (const char *column :
             {"收款凭证编号", "退票凭证编号", "内换凭证编号", "税额凭证编号"}) {
            const QString c = QString::fromUtf8(column);
            m_db.execute(QStringLiteral("UPDATE 票据 SET %1 = NULL WHERE %1 = ?").arg(c),
                         {request.voucherNumber});
        }
    }
    tx.commit();
    return AuditDecisionResult::Decided;
}

} // namespace fin
