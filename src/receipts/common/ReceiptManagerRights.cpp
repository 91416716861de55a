/*
 * Answers from 票据管理人员 memberships which receipt-manager groups grant a post a right, and whether
 * one given group does. rightCondition supplies the membership filter for each right with one
 * placeholder for the post. The list query joins groups to memberships; the check tests
 * memberships of one group.
 */
#include "ReceiptManagerRights.h"

namespace fin {

namespace {

// The membership condition on 票据管理人员 M; the post is the one bound value.
QString rightCondition(GroupRight right)
{
    switch (right) {
    case GroupRight::StockIn:
        return QStringLiteral("M.结束日期 IS NULL AND M.岗位 = ? AND M.入库 = 1");
    case GroupRight::Requisition:
        return QStringLiteral("M.结束日期 IS NULL AND M.岗位 = ? AND M.领用 = 1");
    case GroupRight::WriteOff:
        return QStringLiteral("M.岗位 = ? AND M.核销 = 1");
    }
    return {};
}

} // namespace

std::vector<RightGroup> groupsWithRight(Database &db, const QString &postCode, GroupRight right)
{
    RowCursor q = db.query(QStringLiteral("SELECT G.管理人ID, G.名称 FROM 票据管理人组 G "
                                          "INNER JOIN 票据管理人员 M ON G.管理人ID = M.管理人ID "
                                          "WHERE ") +
                               rightCondition(right) + QStringLiteral(" ORDER BY G.管理人ID, M.ID"),
                           {postCode});
    std::vector<RightGroup> out;
    while (q.next()) {
        out.push_back({q.value(0).toLongLong(), variantToText(q.value(1))});
    }
    return out;
}

bool postHoldsGroupRight(Database &db, const QString &postCode, qint64 groupId, GroupRight right)
{
    return db.exists(QStringLiteral("SELECT 1 FROM 票据管理人员 M WHERE M.管理人ID = ? AND ") +
                         rightCondition(right),
                     {groupId, postCode});
}

} // namespace fin
