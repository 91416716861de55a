#pragma once

#include "platform/db/Database.h"
#include "platform/rules/Money.h"

#include <QDate>
#include <QString>

#include <vector>

namespace fin {

// What the stock-in window and the batch dialog offer a receipt-manager group:
// its receipt types and the tax-control machines of its departments.

// A receipt type a group handles: a 票据类型 row or a custom receipt format
// (票据自定义格式 with 票据管理 = 1), which is never tax-controlled and has no
// face value.
struct StockInType
{
    QString code;
    QString name;
    QString kind; // 类别; "Z收据" for a custom format
    bool taxControlled = false;
    int copies = 0;           // default copies per book, 0 when none
    Money faceValue;          // 0 when none
    QString nodeText() const; // "code name"
};

// A tax-control machine in service for one of the group's departments.
struct StockInMachine
{
    QString number;
    QString departmentName;
    // The machine number, a blank and the department's name ("无使用单位" when empty).
    QString itemText() const;
};

// The group's receipt types by code, then its custom receipt formats by code.
std::vector<StockInType> groupReceiptTypes(Database &db, qint64 groupId);

// Machines in use on day (started on or before it, not stopped by it) whose
// using department the group serves, shorter numbers first.
std::vector<StockInMachine> groupMachinesInUse(Database &db, qint64 groupId, const QDate &day);

} // namespace fin
