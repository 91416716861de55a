#pragma once

#include "platform/db/Database.h"

#include <QString>

#include <vector>

namespace fin {

// The rights a post holds in a receipt-manager group (票据管理人员).
enum class GroupRight {
    StockIn,     // 入库, only while the membership is active (结束日期 empty)
    Requisition, // 领用, only while the membership is active
    WriteOff     // 核销, whatever the membership's end
};

struct RightGroup
{
    qint64 id = 0; // 管理人ID
    QString name;  // 名称
};

// The groups in which the post holds the right, by 管理人ID; a group comes once
// per membership that grants it.
std::vector<RightGroup> groupsWithRight(Database &db, const QString &postCode, GroupRight right);

// True when the post holds the right in the group now. Postings call it inside
// their transaction, so a membership ended meanwhile stops them.
bool postHoldsGroupRight(Database &db, const QString &postCode, qint64 groupId, GroupRight right);

} // namespace fin
