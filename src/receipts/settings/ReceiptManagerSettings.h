#pragma once

#include "platform/db/Database.h"

#include <QString>
#include <QStringList>

#include <array>
#include <optional>
#include <vector>

namespace fin {

struct ManagerGroup
{
    qint64 id = 0;
    QString name;
};

// The four rights of a member: 入库, 领用, 核销, 凭证审核.
using MemberRights = std::array<bool, 4>;

struct MemberListItem
{
    qint64 id = 0;
    QString text; // department name, a blank, post name, "[holder]"
};

struct MemberDetail
{
    qint64 id = 0;
    QString department; // "code name"
    QString postCode;
    QString postName;
    QString holder;
    MemberRights rights{};
    // "code name[holder]", as the post list shows it.
    QString postText() const;
};

struct ReceiptTypeItem
{
    QString code;
    QString name;
    QString category;
    bool taxControlled = false;
    bool fixedValue = false;
    // "code name", with "[定额]" after a fixed-value type's name.
    QString listText() const;
};

// One row of a group's department or receipt-type grid.
struct GroupGridRow
{
    QString id;   // the row's key, empty for a row not saved yet
    QString text; // "code name"
};

// Texts of the member editor: the post box holds "code name[holder]".
QString postCodeOfText(const QString &postText);
// The holder's name between the brackets; empty when there is none.
QString holderOfText(const QString &postText);
// The member list's text: the department's name and the post's name with its holder.
QString memberListText(const QString &departmentText, const QString &postText);

// The receipt-manager groups with their members, departments and receipt types.
class ReceiptManagerSettings
{
public:
    explicit ReceiptManagerSettings(Database &db)
        : m_db(db)
    {}

    std::vector<ManagerGroup> groups();
    // Throws DbError (a unique violation when the name is taken).
    qint64 createGroup(const QString &name);
    // False when no group has that id (deleted from another desk).
    bool renameGroup(qint64 groupId, const QString &name);
    enum class GroupDeleteResult { Deleted, HasBooks, NotFound };
    // Deletes the group with its members, departments and receipt types, all or
    // nothing. A group that still owns receipt books is kept (HasBooks): its books
    // would otherwise belong to no group and drop out of every receipt window.
    GroupDeleteResult deleteGroup(qint64 groupId);

    // The active members whose post still exists, in the order they were added.
    std::vector<MemberListItem> members(qint64 groupId);
    std::optional<MemberDetail> member(qint64 memberId);
    // The posts of a department as "code name[holder]".
    QStringList postsOfDepartment(const QString &departmentCode);
    qint64 addMember(qint64 groupId, const QString &departmentText, const QString &postText,
                     const MemberRights &rights);
    // Writes post, holder and rights; the department is never changed.
    void updateMember(qint64 memberId, const QString &postText, const MemberRights &rights);
    void deleteMember(qint64 memberId);

    // Every receipt type and every custom format offered as one (category "Z收据").
    std::vector<ReceiptTypeItem> receiptTypes();

    std::vector<GroupGridRow> groupDepartments(qint64 groupId);
    std::vector<GroupGridRow> groupReceiptTypes(qint64 groupId);
    void deleteGroupDepartment(qint64 rowId);
    void deleteGroupReceiptType(qint64 rowId);
    // Writes the grid in one transaction: saved rows are updated, new non-empty rows
    // inserted. False when there was nothing to write.
    bool saveGroupDepartments(qint64 groupId, const std::vector<GroupGridRow> &rows);
    bool saveGroupReceiptTypes(qint64 groupId, const std::vector<GroupGridRow> &rows);

private:
    bool saveGrid(const QString &table, const QString &column, qint64 groupId,
                  const std::vector<GroupGridRow> &rows);

    Database &m_db;
};

} // namespace fin
