/*
 * Reads posted write-off records and their book lines through the session database, with queries
 * only. list and find share one column list and one row mapper, so a record reads the same from
 * either. lines joins each write-off line to its stock-in book and to the receipt type union to
 * get the type name. Where a department, staff or type row is missing, the stored code is shown
 * instead of a blank.
 */
#include "WriteOffRecords.h"

#include "ReceiptTypeUnion.h"

namespace fin {

namespace {

// The column order here fixes the indexes recordFrom reads, from 0 for the number to 7 for the
// amount. Both joins are LEFT, so a record whose department or operator row is gone still appears,
// with Null names.
const QString RecordColumns = QStringLiteral(
    "SELECT H.核销记录编号, H.核销日期, H.核销部门代号, D.职能部门名称, H.核销人, E.姓名,"
    " H.核销数量, H.开票金额 FROM 票据核销记录 H"
    " LEFT JOIN 职能部门new D ON D.职能部门编号 = H.核销部门代号"
    " LEFT JOIN 员工档案 E ON E.工号 = H.核销人");

// Maps one cursor row by column index. A Null name falls back to its code, so a record whose staff
// row has gone still shows who posted it.
WriteOffRecordRow recordFrom(const RowCursor &q)
{
    WriteOffRecordRow r;
    r.number = variantToText(q.value(0));
    r.date = variantToDate(q.value(1));
    r.departmentCode = variantToText(q.value(2));
    r.departmentName = q.value(3).isNull() ? r.departmentCode : variantToText(q.value(3));
    r.operatorCode = variantToText(q.value(4));
    r.operatorName = q.value(5).isNull() ? r.operatorCode : variantToText(q.value(5));
    r.books = variantToText(q.value(6));
    r.issuedAmount = Money::fromVariantInCents(q.value(7));
    return r;
}

} // namespace

// Null and invalid variants are both caught before conversion, so an empty amount shows as the
// plain "0" and not as a two-decimal text.
QString lineAmountText(const QVariant &amount)
{
    if (amount.isNull() || !amount.isValid()) {
        return QStringLiteral("0");
    }
    return Money::fromVariantInCents(amount).toText();
}

std::vector<WriteOffRecordRow> WriteOffRecords::list(int groupId, const QString &departmentCode,
                                                     const QDate &from, const QDate &to)
{
    QString sql = RecordColumns + QStringLiteral(" WHERE H.管理人ID = ?"
                                                 " AND H.核销日期 >= ? AND H.核销日期 < ?");
    // The upper bound is strict and one day past to. A to of day D gives the bound D+1, so records
    // timed at any hour on D are still kept.
    QVariantList params{groupId, from, to.addDays(1)};
    // An empty code adds no condition, so every department of the group is listed. The parameter
    // is appended after the two dates, matching its placeholder's place.
    if (!departmentCode.isEmpty()) {
        sql += QStringLiteral(" AND H.核销部门代号 = ?");
        params << departmentCode;
    }
    sql += QStringLiteral(" ORDER BY H.核销记录编号");
    RowCursor q = m_db.query(sql, params);
    std::vector<WriteOffRecordRow> out;
    while (q.next()) {
        out.push_back(recordFrom(q));
    }
    return out;
}

std::optional<WriteOffRecordRow> WriteOffRecords::find(const QString &number)
{
    // Only the first matching row is read; nullopt means no record has that number.
    RowCursor q = m_db.query(RecordColumns + QStringLiteral(" WHERE H.核销记录编号 = ?"), {number});
    if (!q.next()) {
        return std::nullopt;
    }
    return recordFrom(q);
}

std::vector<WriteOffRecordLine> WriteOffRecords::lines(const QString &number)
{
    // The type union is spliced in as a derived table. Ordering by book number and then W.ID keeps
    // several lines of one book in the order they were stored.
    RowCursor q = m_db.query(
        QStringLiteral("SELECT T.票据类型, B.票据类型编号, W.入库单编号, B.入库时间, B.起始编号,"
                       " B.终止编号, W.核销份数, W.开票份数, W.作废份数, W.未用份数, W.预开份数,"
                       " W.预开金额合计, W.开票金额合计 FROM 票据核销 W"
                       " LEFT JOIN 票据入库单 B ON B.入库单编号 = W.入库单编号"
                       " LEFT JOIN (") +
            receiptTypeUnion() +
            QStringLiteral(") T ON T.票据类型代号 = B.票据类型编号"
                           " WHERE W.核销记录编号 = ? ORDER BY W.入库单编号, W.ID"),
        {number});
    std::vector<WriteOffRecordLine> out;
    while (q.next()) {
        WriteOffRecordLine l;
        // Falls back to the book's type code when the union has no row for it.
        l.typeName = q.value(0).isNull() ? variantToText(q.value(1)) : variantToText(q.value(0));
        l.bookNumber = variantToText(q.value(2));
        l.stockInDate = variantToDate(q.value(3));
        l.firstNumber = variantToText(q.value(4));
        l.lastNumber = variantToText(q.value(5));
        l.copies = variantToText(q.value(6));
        l.issued = variantToText(q.value(7));
        l.voided = variantToText(q.value(8));
        l.unused = variantToText(q.value(9));
        l.unpaid = variantToText(q.value(10));
        // The two amounts stay as raw variants, so a Null still reaches lineAmountText and shows
        // as "0".
        l.unpaidAmount = q.value(11);
        l.issuedAmount = q.value(12);
        out.push_back(std::move(l));
    }
    return out;
}

} // namespace fin
