#pragma once

#include "platform/db/Database.h"

#include <QString>
#include <QStringList>

#include <utility>
#include <vector>

namespace fin {

// A receipt type as the statistics windows show it.
struct ReceiptTypeColumn
{
    QString code;
    QString name;
    bool taxControlled = false;
    QString heading() const; // "code name"
};

// A department ticked for the held-books count.
struct DepartmentPick
{
    QString code;
    QString name;
};

// What the look-up of one receipt found.
struct ReceiptLookup
{
    enum Outcome { NoBookNumber, NoReceiptNumber, NotFound, Found };
    Outcome outcome = NotFound;
    // The result box's whole text: "票据信息：" and, when found, one block per
    // department that drew the book, then the receipt's issue; lines end in CR LF.
    QString text;
};

// The read-only receipt queries and statistics. A book a department holds is on
// an open line (核销日期 and 归还日期 empty) of one of the department's
// requisitions and is itself in state '领用'.
class ReceiptQueries
{
public:
    explicit ReceiptQueries(Database &db)
        : m_db(db)
    {}

    // The departments that may draw receipt books (发票领用 = 1), ended ones
    // too, by code: (code, name).
    std::vector<std::pair<QString, QString>> requisitioningDepartments();

    // The books the department holds, by type code then book number, one row
    // per open line: 序, type name (its code when the type is unknown), book,
    // stocked on, drawn on (yyyy-MM-dd), "first-last", copies.
    std::vector<QStringList> heldBooks(const QString &departmentCode);

    // Looks up one receipt by its book and receipt numbers (blanks at both ends
    // ignored). The departments' blocks come in department-code order, a block
    // without a known department ("无") first.
    ReceiptLookup lookUpReceipt(const QString &bookNumber, const QString &receiptNumber);

    // Every receipt type by the length of its code, then the code (2 before 10).
    std::vector<ReceiptTypeColumn> typesByCodeLength();
    // Every receipt type in the text order of its code (10 before 2).
    std::vector<ReceiptTypeColumn> typesByCode();

    // The books of the given types by state, deregistered books left out: the
    // rows 在库, 领用, 核销 ("1".."3", state, one count per type, "0" for none)
    // and the total row ("", "合计", the column sums).
    std::vector<QStringList> stockByState(const QStringList &typeCodes);

    // The books each department holds of the given types: one row per
    // department in the given order ("n", name, one count per type; "-" in
    // every type column when it holds no book at all, of any type), then the
    // total row ("", "合计：", the sums of the numeric cells). No rows for no
    // departments.
    std::vector<QStringList> heldByDepartment(const std::vector<DepartmentPick> &departments,
                                              const QStringList &typeCodes);

    // The three states the stock table counts, in its order.
    static const QStringList &states();

private:
    std::vector<ReceiptTypeColumn> types(const QString &orderBy);

    Database &m_db;
};

} // namespace fin
