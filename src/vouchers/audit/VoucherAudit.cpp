#include "VoucherAudit.h"

#include "VoucherPanel.h"

#include "platform/rules/Money.h"

#include <QHash>

#include <iterator>

namespace fin {

QString VoucherAudit::rightCondition(const QString &departmentColumn)
{
    return QStringLiteral("EXISTS (SELECT 1 FROM 票据管理人员 M INNER JOIN 票据管理人管理部门 MD"
                          " ON M.管理人ID = MD.管理人ID WHERE M.岗位 = ? AND M.凭证审核 = 1"
                          " AND M.结束日期 IS NULL AND MD.部门 = %1)")
        .arg(departmentColumn);
}

namespace {

// A voucher of the tree from a row of its statement: its number with its
// amount, or with its state when withState.
AuditVoucherNode voucherNode(const ResultRow &row, bool withState)
{
    AuditVoucherNode node;
    node.id = row.integer(1);
    node.number = row.text(2);
    if (!withState) {
        // An amount that cannot be read shows as stored, marked, in its own
        // node; the tree stays.
        const QVariant amount = row.value(3);
        node.text = node.number + QStringLiteral(" 【") +
                    (amount.isNull() ? Money().toText() : listedAmount(amount)) +
                    QStringLiteral("】");
    } else if (row.value(3).isNull()) {
        node.text = node.number + QStringLiteral(" 【已交审未审批】");
    } else {
        const QVariant agreed = row.value(4);
        const bool rejected = !agreed.isNull() && agreed.toInt() == 0;
        node.text = node.number + QStringLiteral(" 【审批日期：") + row.text(3) +
                    (rejected ? QStringLiteral(" 审批未通过】") : QStringLiteral(" 审批通过】"));
    }
    return node;
}

} // namespace

std::vector<AuditDepartmentNode> VoucherAudit::tree(const QString &postCode,
                                                    const QString &voucherFilter,
                                                    const QVariantList &filterParams,
                                                    bool withState)
{
    // The post's departments that have any voucher, by name and then code: one
    // root per name, each department's vouchers after those of the code before.
    // The rights are read here once, so the vouchers' statement checks none.
    struct Department
    {
        std::size_t root = 0;
        std::vector<AuditVoucherNode> vouchers;
    };
    std::vector<AuditDepartmentNode> roots;
    std::vector<Department> departments;
    QHash<QString, std::size_t> rootOf;
    QHash<QString, std::size_t> departmentOf;
    m_db.readRows(
        QStringLiteral("SELECT D.职能部门编号, D.职能部门名称 FROM 职能部门new D WHERE EXISTS"
                       " (SELECT 1 FROM 收入凭证 V WHERE V.收款部门编号 = D.职能部门编号) AND ") +
            rightCondition(QStringLiteral("D.职能部门编号")) + QStringLiteral(" ORDER BY ") +
            m_db.dialect().orderKey(QStringLiteral("D.职能部门名称")) +
            QStringLiteral(", D.职能部门编号"),
        {postCode}, [&](const ResultRow &row) {
            const QString name = row.text(1);
            auto root = rootOf.constFind(name);
            if (root == rootOf.constEnd()) {
                root = rootOf.insert(name, roots.size());
                roots.push_back({name, {}});
            }
            departmentOf.insert(row.text(0), departments.size());
            departments.push_back({*root, {}});
        });
    if (departments.empty()) {
        return roots;
    }
    // Newest submission first; each row goes to its department. An index of
    // the filter's columns that holds the ones read gives the rows in this
    // order without a sort or a visit to the table. Both filters leave out a
    // voucher without a submission day, so where the engine puts Nulls does not
    // matter here, and PostgreSQL walks its index backwards (its DESC puts them
    // first).
    const QString state = withState ? m_db.dialect().dateTextIso(QStringLiteral("V.审批日期")) +
                                          QStringLiteral(", V.审批同意")
                                    : QStringLiteral("V.金额");
    const auto add = [&](const ResultRow &row) {
        const auto department = departmentOf.constFind(row.text(0));
        if (department == departmentOf.constEnd()) {
            return; // a department the post does not audit
        }
        departments[*department].vouchers.push_back(voucherNode(row, withState));
    };
    m_db.readRows(QStringLiteral("SELECT D.职能部门编号, V.ID, V.凭证编号, ") + state +
                      QStringLiteral(" FROM 收入凭证 V INNER JOIN 职能部门new D"
                                     " ON V.收款部门编号 = D.职能部门编号 WHERE ") +
                      voucherFilter + QStringLiteral(" ORDER BY V.交审日期 DESC, V.ID DESC"),
                  filterParams, add);
    for (Department &d : departments) {
        std::vector<AuditVoucherNode> &into = roots[d.root].vouchers;
        if (into.empty()) {
            into = std::move(d.vouchers);
        } else {
            into.insert(into.end(), std::make_move_iterator(d.vouchers.begin()),
                        std::make_move_iterator(d.vouchers.end()));
        }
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
    RowCursor q = m_db.query(QStringLiteral("SELECT 职能部门名称 FROM 职能部门new"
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
    if (request.approve) {
        const std::optional<VoucherPanelData> stored = loadVoucherPanel(m_db, request.voucherId);
        const QString refusal = stored ? stored->approvalRefusal() : QString();
        if (!refusal.isEmpty()) {
            throw ApprovalRefused(refusal); // the guard rolls back
        }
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
