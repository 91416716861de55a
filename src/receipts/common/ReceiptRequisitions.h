#pragma once

#include "platform/db/Database.h"
#include "platform/rules/Money.h"

#include <QDate>
#include <QString>

#include <optional>
#include <vector>

namespace fin {

// A requisition's record number: "PL-" and its serial.
struct RequisitionNumber
{
    QString number;
    qint64 serial = 0;
};

// The next automatic requisition number: "PL-" followed by MAX(流水号) + 1 of
// 票据领用记录 written with eight digits (more when the serial is wider), the
// serial raised by one while a requisition already holds that number (a typed
// number can). Runs inside the posting's transaction, which holds the serial
// against a second desk until it ends.
RequisitionNumber takeRequisitionNumber(Database &db);

// One requisition (票据领用记录): books handed to a department and a recipient.
struct RequisitionHeader
{
    RequisitionNumber number;
    std::optional<qint64> groupId;  // 管理人ID of the issuing group
    QDate date;                     // 领用日期
    QString departmentCode;         // 领用部门代号
    QString recipientCode;          // 领用人代号
    int bookCount = 0;              // 领用数量
    Money faceTotal;                // 领用票面金额合计
    bool writtenOffAtIssue = false; // 领用时核销
};

// One book of a requisition (票据领用清单).
struct RequisitionLine
{
    QString bookNumber;  // 入库单编号
    qint64 copies = 0;   // 领用份数
    QString startNumber; // 起始编号
    Money amount;        // 金额
};

// Writes the header and its lines; run it inside the posting's transaction.
void insertRequisition(Database &db, const RequisitionHeader &header,
                       const std::vector<RequisitionLine> &lines);

} // namespace fin
