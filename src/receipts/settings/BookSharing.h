#pragma once

#include "platform/db/Database.h"

#include <QStringList>

namespace fin {

// Which departments share the receipt books of a requisitioning department.
class BookSharing
{
public:
    explicit BookSharing(Database &db)
        : m_db(db)
    {}

    // Departments that requisition receipt books (发票领用 = 1), as "code name" by code.
    QStringList requisitioningDepartments();
    // The sharing departments of one requisitioning department, as "code name", in
    // the order they were saved; rows naming no department are left out.
    QStringList sharingDepartments(const QString &departmentCode);
    // Replaces the department's sharing rows by the codes given, all or nothing.
    void save(const QString &departmentCode, const QStringList &sharingCodes);

private:
    Database &m_db;
};

} // namespace fin
