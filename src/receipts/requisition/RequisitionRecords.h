#pragma once

#include "Requisition.h"

#include <QDate>

#include <array>
#include <vector>

namespace fin {

// One requisition as the records window lists it.
struct RequisitionRecordRow
{
    QString number;
    QDate date;
    QString departmentCode;
    QString departmentName; // the code when no department has it
    QString recipient;      // the name, or the code when no employee has one
    int count = 0;
    Money total; // 领用票面金额合计 in whole cents, as listed
};

// One book of a requisition.
struct RequisitionLineRow
{
    QString typeName;
    QString bookNumber;
    QString stockInDate;
    QString range;
    int count = 0;
    QString startNumber;
    Money amount;     // in whole cents, as listed and printed
    bool open = true; // neither written off nor returned

    QString stateText() const;
};

// The queries of the requisition records window.
class RequisitionRecords
{
public:
    explicit RequisitionRecords(Database &db)
        : m_db(db)
    {}

    // The group's requisitions from the start of first to the end of last (the
    // whole last day), of one department or (empty code) of all, by number.
    std::vector<RequisitionRecordRow> list(int groupId, const QDate &first, const QDate &last,
                                           const QString &departmentCode = {});
    // The record's header read again by its number; nullopt when it is gone.
    std::optional<RequisitionRecordRow> record(const QString &number);
    // The books of a record by book number; lines whose book or type is missing
    // are left out.
    std::vector<RequisitionLineRow> lines(const QString &number);
    std::vector<CodeAndName> departments(int groupId);

private:
    Database &m_db;
};

} // namespace fin
