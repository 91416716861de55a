#pragma once

#include "platform/db/Database.h"
#include "platform/rules/Money.h"

#include <QDateTime>
#include <QHash>
#include <QString>

#include <optional>
#include <vector>

namespace fin {

// A receipt type a group handles: a row of 票据类型 or a custom receipt format
// (票据自定义格式 with 票据管理 = 1, never tax-controlled, no face value).
struct RequisitionType
{
    QString code;
    QString name;
    bool taxControlled = false;
    Money faceValue;
};

struct CodeAndName
{
    QString code;
    QString name;
};

// One book of the group's stock that still has free receipts (no issuing
// department, no issue date, no void date), with the summary of those receipts.
struct StockBook
{
    QString typeCode;
    QString typeName; // the type's name from the type union
    QString bookNumber;
    QString stockInDate; // yyyy-MM-dd
    QString startNumber;
    QString endNumber;
    int freeCount = 0;
    QString lowestFree; // the lowest free receipt number as a whole number ("51")
    // The free receipts' amounts added, each in whole cents as the receipt
    // prints it, as every list shows it and the requisition stores it; 0 when
    // none has one.
    Money faceTotal;
    // A free receipt's amount that cannot be read marks the book: faceListed
    // is what its row shows ("有误：" and the value as stored), faceRefusal
    // names the value; the book is left out of the totals and not issued.
    // Both empty when every amount can be read.
    QString faceListed;
    QString faceRefusal;
    bool fixedValue = false;

    QString range() const { return startNumber + QLatin1Char('-') + endNumber; }
};

// Who holds a receipt or a book, from the latest requisition that covers it.
struct HolderInfo
{
    QString department;
    QString recipient;
    QDateTime date;
};

// What the number box shows until a posting takes an automatic number.
inline const QString RequisitionAutoNumberText = QStringLiteral("<保存时自动生成>");

// What the requisition window posts.
struct RequisitionRequest
{
    int groupId = 0;
    QString postCode; // the log-in post; its membership is checked again
    bool autoNumber = true;
    QString typedNumber; // with autoNumber off
    QDateTime date;      // 领用日期
    QString departmentCode;
    QString recipientCode;
    bool writeOffAtIssue = false; // 领用时核销
    std::vector<StockBook> books;
};

// The outcome of a posting: posted under number, or refused with a message
// (nothing written).
struct RequisitionResult
{
    bool posted = false;
    QString number;
    QString message;
    bool numberTaken = false; // a typed number that exists: the box gets the focus
};

// The queries and the posting of the requisition window: the groups a post may
// issue from, their types, machines, departments and recipients, the stock list,
// the posting and the holder look-up.
class RequisitionDesk
{
public:
    RequisitionDesk(Database &db)
        : m_db(db)
    {}

    // Groups in which the post is an active member with the right 领用.
    std::vector<std::pair<int, QString>> groupsForPost(const QString &postCode);
    std::vector<RequisitionType> receiptTypes(int groupId);
    // Machines in use at now whose using department the group serves, as
    // "number name" ("number 无使用单位" without a department name).
    QStringList machines(int groupId, const QDateTime &now);
    // The using department of a machine in use at now; nullopt when none.
    std::optional<QString> machineDepartment(const QString &machineNumber, const QDateTime &now);
    std::vector<CodeAndName> departments(int groupId);
    // Current post holders of a department (a name may be empty).
    std::vector<CodeAndName> recipients(const QString &departmentCode);

    // The group's in-stock books with free receipts: of one type (typeCode; a
    // tax-controlled type also by machine), or with typeCode empty of every type
    // that is not tax-controlled.
    std::vector<StockBook> stockBooks(int groupId, const QString &typeCode,
                                      const QString &machineNumber = {});

    // Posts the requisition in one transaction; see RequisitionResult.
    RequisitionResult post(const RequisitionRequest &request, const QDateTime &now);

    // The latest requisition of the group (by 领用日期) that holds the receipt
    // number or the book number, compared exactly as typed.
    std::optional<HolderInfo> holderOfReceipt(int groupId, const QString &receiptNumber);
    std::optional<HolderInfo> holderOfBook(int groupId, const QString &bookNumber);

private:
    // The free receipts' amounts of the group's books in stock (of the type when
    // one is given), per book.
    QHash<QString, MoneySum> freeFaceValues(int groupId, const QString &typeCode);
    std::optional<HolderInfo> holder(const QString &sql, const QVariantList &params);

    Database &m_db;
};

// Why a department offers no recipient, for the requisition window: books are
// issued only to an employee holding a post of the department that takes them.
QString noRecipientText(const QString &departmentName);

// The receipt-type union the requisition queries join books to.
QString requisitionTypeUnion();
// A number read from the database as a whole number text: 51, never 51.0.
QString wholeNumberText(const QVariant &value);

} // namespace fin
