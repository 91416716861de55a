#pragma once

#include "platform/base/Clock.h"
#include "platform/base/Prompter.h"
#include "platform/db/Database.h"
#include "platform/rules/Money.h"
#include "receipts/common/ReceiptManagerRights.h"
#include "receipts/stockin/StockInLists.h"

#include <QDate>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace fin {

// What the number box shows while the book number is made at saving; never a
// book number.
inline const QString kAutoBookNumber = QStringLiteral("<保存时自动生成>");

// One book of the list; cells() gives the grid row.
struct BookListRow
{
    QString typeName;
    QString bookNumber;
    QString machine;
    QString copies;
    QString stockInDate;     // yyyy-MM-dd, with the time when it is not midnight
    QString requisitionDate; // of the latest requisition, yyyy-MM-dd
    QString writeOffDate;    // of that requisition's line
    QString deregistrationDate;
    QString remark;
    QString state; // 在库, 领用, 核销, or 税务注销 for a deregistered book
    bool inUse = false;
    QString start;
    QString end;
    QString typeCode;
    qint64 id = 0;

    // The 18 cells of a grid row: the row number, type name, book number,
    // machine, copies, "start - end", the three dates, the deregistration date,
    // "…", remark, state, then the hidden 使用 ("True"/"False"), start, end,
    // type code and ID.
    QStringList cells(int rowNumber) const;
    // True while the book may still be edited or deleted: in stock (在库), in use
    // by nobody and never requisitioned.
    bool isUntouched() const;
};

// The book grid's columns other code reads.
namespace bookcol {
constexpr int TypeName = 1, BookNumber = 2, Machine = 3, Copies = 4, Range = 5, StockInDate = 6,
              RequisitionDate = 7, WriteOffDate = 8, Deregistered = 9, Detail = 10, Remark = 11,
              State = 12, InUse = 13, Start = 14, End = 15, TypeCode = 16, Id = 17, Count = 18;
}

// The query panel's conditions.
struct BookQuery
{
    enum class Order { BookNumber, StockInDate, RequisitionDate, WriteOffDate };

    QString typeCode; // the chosen type; empty when none is chosen
    QString typeName; // shown in column 1
    bool byDate = false;
    QDate from, to; // both days included
    bool byMachine = false;
    QString machineText; // the machine list's text: number, blank, department
    bool byRange = false;
    QString rangeStart, rangeEnd;
    bool byReceipt = false;
    QString receiptNumber;
    bool byState = false;
    QString stateText; // 在库, 领用, 核销, 税务注销, or empty
    Order order = Order::BookNumber;
};

// The edit panel's entries for a save.
struct BookEntry
{
    qint64 groupId = 0;
    bool typeChosen = false;
    QString typeCode;
    QString typeName;
    bool taxControlled = false;
    Money faceValue;
    bool autoNumber = false;
    QString number;
    QString copies;
    QString start;
    QString end;
    QDate date;
    QString remark;
    bool machineChosen = false; // an item of the machine list is selected
    QString machine;            // its machine number; empty for "[无]"
};

// The field a refused save points the user to.
enum class BookField { None, Type, Number, Copies, Start, End, Machine };

struct SaveOutcome
{
    bool saved = false;
    BookField focus = BookField::None;
    BookListRow row; // the book as the database holds it after the save
};

// Stock-in of single receipt books for one receipt-manager group: the lists the
// window offers, the book list, and the postings that save, issue and delete a
// book. Refusals and results are said through the prompter; a database error is
// thrown (the posting has rolled back).
class StockIn
{
public:
    StockIn(Database &db, Prompter &prompter, Clock &clock)
        : m_db(db)
        , m_prompter(prompter)
        , m_clock(clock)
    {}

    // The groups in which the post may stock in.
    std::vector<RightGroup> groups(const QString &postCode);
    // The group's receipt types: 票据类型 rows, then custom formats.
    std::vector<StockInType> receiptTypes(qint64 groupId);
    // Machines in service today whose using department the group serves.
    std::vector<StockInMachine> machines(qint64 groupId);
    // The number box's proposal for a typed number: the next serial, eight digits.
    QString proposedTypedNumber();

    // The book list; none when the query stopped (with its message, or silently
    // when the machine condition has no machine).
    std::optional<std::vector<BookListRow>> listBooks(qint64 groupId, const BookQuery &query);

    // Saves a new book with its receipts, all in one posting. With autoNumber the
    // number is the year, "-" and the next free serial; a typed number that exists
    // is refused.
    SaveOutcome saveNew(const BookEntry &entry, const QString &postCode);
    // Saves the type, copies, range, date and remark of the book entry.number
    // while it is in stock, in use by nobody and never requisitioned; its
    // receipts stay as they are.
    SaveOutcome saveEdit(const BookEntry &entry, const QString &postCode);

    // Issues the book at once to the using department of its tax-control machine
    // under a new "PL-" requisition with one line. True when it was issued.
    // The book's own group is the requisition's; copies and start are the panel's
    // texts as the save left them.
    bool requisitionDirect(const QString &bookNumber, const QString &machine, const QDate &date,
                           const QString &copies, const QString &start, const QString &postCode);

    // Deletes the book with its receipts while it is in stock, not in use and
    // never requisitioned (tested in the deleting statement itself).
    bool deleteBook(const QString &bookNumber, const QString &postCode);

    // The refusal of a delete: "已经" + the latest requisition date + "或者已经使用，不能删除".
    static QString cannotDeleteText(const QString &requisitionDate);

private:
    bool checkEntry(const BookEntry &entry, bool newBook, BookField &focus, qint64 &count);
    std::optional<BookListRow> readRow(qint64 id, const QString &typeName);
    BookListRow rowAfterSave(qint64 id, const BookEntry &entry, const QString &number);

    Database &m_db;
    Prompter &m_prompter;
    Clock &m_clock;
};

} // namespace fin
