#include "WriteOff.h"

#include "ReceiptTypeUnion.h"
#include "platform/rules/TextRules.h"

#include <QHash>
#include <QRegularExpression>

namespace fin {

namespace {

// The counts of a book's receipts (table alias P), in the order countsFrom reads them.
const QString CountColumns =
    QStringLiteral("COUNT(CASE WHEN P.开票日期 IS NOT NULL AND P.作废日期 IS NULL THEN 1 END),"
                   " COUNT(CASE WHEN P.作废日期 IS NOT NULL THEN 1 END),"
                   " COUNT(CASE WHEN P.开票日期 IS NULL AND P.作废日期 IS NULL THEN 1 END),"
                   " COUNT(CASE WHEN P.开票日期 IS NOT NULL AND P.作废日期 IS NULL AND P.预开 = 1"
                   " AND P.收款日期 IS NULL THEN 1 END),"
                   " COUNT(CASE WHEN P.核销日期 IS NOT NULL THEN 1 END)");

BookCounts countsFrom(const RowCursor &q, int first)
{
    BookCounts counts;
    counts.issued = q.value(first).toInt();
    counts.voided = q.value(first + 1).toInt();
    counts.unused = q.value(first + 2).toInt();
    counts.unpaid = q.value(first + 3).toInt();
    counts.writtenOff = q.value(first + 4).toInt();
    return counts;
}

// The issued and the unpaid pre-issued amounts of the receipts (alias P) that
// from (a FROM and WHERE clause, with params) chooses, per key: each receipt's
// amount in whole cents, as the receipt printed it, added by the desk (the
// billing programs write them; the engine's SUM would read a text amount by
// its leading digits). A book's row, its stored line and the record's total
// all add these cents, so that they show one figure.
using ReceiptAmounts = QHash<QString, std::pair<MoneySum, MoneySum>>;
ReceiptAmounts receiptAmounts(Database &db, const QString &key, const QString &from,
                              const QVariantList &params)
{
    ReceiptAmounts out;
    RowCursor q =
        db.query(QStringLiteral("SELECT %1, P.金额, CASE WHEN P.预开 = 1 AND"
                                " P.收款日期 IS NULL THEN 1 ELSE 0 END")
                         .arg(key) +
                     from + QStringLiteral(" AND P.开票日期 IS NOT NULL AND P.作废日期 IS NULL"),
                 params);
    while (q.next()) {
        auto &[issued, unpaid] = out[variantToText(q.value(0))];
        issued.addInCents(q.value(1));
        if (q.value(2).toInt() == 1) {
            unpaid.addInCents(q.value(1));
        }
    }
    return out;
}

void takeAmounts(BookCounts &counts, const ReceiptAmounts &amounts, const QString &key)
{
    if (const auto it = amounts.constFind(key); it != amounts.constEnd()) {
        counts.issuedAmount = it->first;
        counts.unpaidAmount = it->second;
    }
}

// A refusal inside the posting: leaves the transaction, which rolls back.
struct WriteOffRefusal
{
    WriteOffResult result;
};

} // namespace

QString PrefixedNumber::text() const
{
    return prefix + formatWithPattern(serial, QStringLiteral("00000"));
}

PrefixedNumber proposeRecordNumber(Database &db, const QString &table, const QString &defaultPrefix)
{
    static const QRegularExpression name(QStringLiteral("^\\w+$"),
                                         QRegularExpression::UseUnicodePropertiesOption);
    if (!name.match(table).hasMatch()) {
        throw DbError(QStringLiteral("bad table name"));
    }
    RowCursor q = db.query(
        QStringLiteral("SELECT 字, MAX(CASE WHEN 流水号 IS NOT NULL THEN 流水号 ELSE 0 END) + 1"
                       " FROM %1 GROUP BY 字 ORDER BY %2")
            .arg(table, db.dialect().orderKey(QStringLiteral("字"))));
    PrefixedNumber n;
    if (!q.next()) {
        n.prefix = defaultPrefix;
        n.serial = 1;
        return n;
    }
    n.prefix = variantToText(q.value(0));
    n.serial = q.value(1).toLongLong();
    return n;
}

int writtenOffCopies(const BookCounts &counts, bool voidBlanks)
{
    return counts.issued + counts.voided + (voidBlanks ? counts.unused : 0);
}

std::vector<WriteOffGroup> ReceiptWriteOff::groups(const QString &postCode)
{
    RowCursor q =
        m_db.query(QStringLiteral("SELECT G.管理人ID, G.名称 FROM 票据管理人组 G"
                                  " WHERE G.管理人ID IN (SELECT M.管理人ID FROM 票据管理人员 M"
                                  " WHERE M.岗位 = ? AND M.核销 = 1 AND M.结束日期 IS NULL)"
                                  " ORDER BY G.名称, G.管理人ID"),
                   {postCode});
    std::vector<WriteOffGroup> out;
    while (q.next()) {
        out.push_back({q.value(0).toInt(), variantToText(q.value(1))});
    }
    return out;
}

QStringList ReceiptWriteOff::typeNames(int groupId)
{
    RowCursor q =
        m_db.query(QStringLiteral("SELECT T.票据类型代号, T.票据类型 FROM 票据管理人票据类型 G"
                                  " INNER JOIN (") +
                       receiptTypeUnion() +
                       QStringLiteral(") T ON G.票据类型代号 = T.票据类型代号"
                                      " WHERE G.管理人ID = ?"
                                      " GROUP BY T.票据类型代号, T.票据类型 ORDER BY ") +
                       m_db.dialect().length(QStringLiteral("T.票据类型代号")) +
                       QStringLiteral(", T.票据类型代号"),
                   {groupId});
    QStringList out;
    while (q.next()) {
        const QString name = variantToText(q.value(1));
        if (!out.contains(name)) {
            out << name;
        }
    }
    return out;
}

std::vector<ManagedDepartment> ReceiptWriteOff::departments(int groupId, const QString &nameFilter)
{
    QString sql =
        QStringLiteral("SELECT DISTINCT D.职能部门编号, D.职能部门名称 FROM 票据管理人管理部门 M"
                       " INNER JOIN 职能部门new D ON M.部门 = D.职能部门编号 WHERE M.管理人ID = ?");
    QVariantList params{groupId};
    if (!nameFilter.isEmpty()) {
        sql += QStringLiteral(" AND D.职能部门名称 LIKE ? ESCAPE '!'");
        params << likePattern(nameFilter, true, true);
    }
    sql += QStringLiteral(" ORDER BY D.职能部门编号");
    RowCursor q = m_db.query(sql, params);
    std::vector<ManagedDepartment> out;
    while (q.next()) {
        out.push_back({variantToText(q.value(0)), variantToText(q.value(1))});
    }
    return out;
}

std::vector<WriteOffBookRow> ReceiptWriteOff::books(int groupId, const QString &departmentCode,
                                                    const QString &typeName, bool usedUpOnly)
{
    // One grouped query: the receipts' counts and, through the approved
    // vouchers (凭证编号 is unique), the receipts whose voucher is approved.
    QString from =
        QStringLiteral(" FROM 票据领用清单 L"
                       " INNER JOIN 票据领用记录 R ON R.票据领用记录编号 = L.领用记录编号"
                       " INNER JOIN 票据入库单 B ON B.入库单编号 = L.入库单编号"
                       " INNER JOIN (") +
        receiptTypeUnion() +
        QStringLiteral(") T ON T.票据类型代号 = B.票据类型编号"
                       " INNER JOIN 票据 P ON P.入库单编号 = B.入库单编号"
                       " LEFT JOIN 收入凭证 V ON V.凭证编号 = P.收款凭证编号"
                       " AND V.审批日期 IS NOT NULL AND V.审批同意 = 1"
                       " WHERE B.状态 = ? AND B.管理人ID = ? AND R.领用部门代号 = ?"
                       " AND L.归还日期 IS NULL AND L.核销日期 IS NULL");
    QVariantList params{QStringLiteral("领用"), groupId, departmentCode};
    if (!typeName.isEmpty()) {
        from += QStringLiteral(" AND T.票据类型 = ?");
        params << typeName;
    }
    const ReceiptAmounts amounts = receiptAmounts(m_db, QStringLiteral("L.ID"), from, params);
    QString sql =
        QStringLiteral("SELECT L.ID, B.入库单编号, T.票据类型代号, T.票据类型, R.领用日期,"
                       " B.起始编号, B.终止编号, B.份数, COUNT(V.凭证编号), ") +
        CountColumns + from;
    sql += QStringLiteral(" GROUP BY L.ID, B.入库单编号, T.票据类型代号, T.票据类型, R.领用日期,"
                          " B.起始编号, B.终止编号, B.份数");
    if (usedUpOnly) {
        sql += QStringLiteral(
            " HAVING COUNT(CASE WHEN P.开票日期 IS NULL AND P.作废日期 IS NULL THEN 1 END) = 0");
    }
    sql += QStringLiteral(" ORDER BY T.票据类型代号, B.入库单编号, L.ID");
    RowCursor q = m_db.query(sql, params);
    std::vector<WriteOffBookRow> out;
    while (q.next()) {
        WriteOffBookRow r;
        r.lineId = q.value(0).toLongLong();
        r.bookNumber = variantToText(q.value(1));
        r.typeCode = variantToText(q.value(2));
        r.typeName = variantToText(q.value(3));
        r.requisitionDate = variantToDate(q.value(4));
        r.firstNumber = variantToText(q.value(5));
        r.lastNumber = variantToText(q.value(6));
        r.copies = variantToText(q.value(7));
        r.approved = q.value(8).toInt();
        r.counts = countsFrom(q, 9);
        takeAmounts(r.counts, amounts, variantToText(q.value(0)));
        out.push_back(std::move(r));
    }
    return out;
}

BookCounts ReceiptWriteOff::countBook(const QString &bookNumber)
{
    const QString from = QStringLiteral(" FROM 票据 P WHERE P.入库单编号 = ?");
    RowCursor q = m_db.query(QStringLiteral("SELECT ") + CountColumns + from, {bookNumber});
    BookCounts counts = q.next() ? countsFrom(q, 0) : BookCounts{};
    takeAmounts(counts, receiptAmounts(m_db, QStringLiteral("P.入库单编号"), from, {bookNumber}),
                bookNumber);
    return counts;
}

PrefixedNumber ReceiptWriteOff::proposeNumber(const QString &defaultPrefix)
{
    return proposeRecordNumber(m_db, QStringLiteral("票据核销记录"), defaultPrefix);
}

namespace {

// The post must still hold the group's right to write off.
void refuseWithoutRight(Database &db, const WriteOffRequest &request)
{
    if (!db.exists(QStringLiteral("SELECT 1 FROM 票据管理人员 WHERE 管理人ID = ?"
                                  " AND 岗位 = ? AND 核销 = 1 AND 结束日期 IS NULL"),
                   {request.groupId, request.postCode})) {
        WriteOffResult r;
        r.status = WriteOffResult::NoRight;
        r.message = QStringLiteral("当前岗位已没有该票据管理组的核销权限，不能核销！");
        throw WriteOffRefusal{r};
    }
}

// The proposed record number, or the next serial no record holds yet.
PrefixedNumber unusedRecordNumber(Database &db, PrefixedNumber number)
{
    while (db.exists(QStringLiteral("SELECT 1 FROM 票据核销记录 WHERE 核销记录编号 = ?"),
                     {number.text()})) {
        ++number.serial;
    }
    return number;
}

// The book leaves the department's open line and its state '领用' here, or
// the posting stops: two desks never write off one book.
void takeFromDepartment(Database &db, const WriteOffRequest &request, const WriteOffBook &book,
                        const QString &state)
{
    const WriteOffOptions &options = request.options;
    const QString lineSql = QStringLiteral("UPDATE 票据领用清单 SET 核销日期 = ?") +
                            (options.returnBooks ? QStringLiteral(", 归还日期 = ?") : QString()) +
                            QStringLiteral(" WHERE ID = ? AND 入库单编号 = ? AND 归还日期 IS NULL"
                                           " AND 核销日期 IS NULL AND 领用记录编号 IN"
                                           " (SELECT 票据领用记录编号 FROM 票据领用记录"
                                           " WHERE 领用部门代号 = ?)");
    QVariantList lineParams{request.date};
    if (options.returnBooks) {
        lineParams << request.date;
    }
    lineParams << book.lineId << book.bookNumber << request.departmentCode;
    const int lineRows = db.execute(lineSql, lineParams);
    const int bookRows =
        db.execute(QStringLiteral("UPDATE 票据入库单 SET 状态 = ? WHERE 入库单编号 = ?"
                                  " AND 状态 = ? AND 管理人ID = ?"),
                   {state, book.bookNumber, QStringLiteral("领用"), request.groupId});
    if (lineRows != 1 || bookRows != 1) {
        WriteOffResult r;
        r.status = WriteOffResult::BookChanged;
        r.bookNumber = book.bookNumber;
        r.message = QStringLiteral("票据本%1已不在该部门领用中（可能已被其他用户核销），"
                                   "本次核销没有保存，请刷新列表后重试！")
                        .arg(book.bookNumber);
        throw WriteOffRefusal{r};
    }
}

// Unpaid pre-issued receipts stop the write-off unless they are to be voided.
void refuseUnpaid(const WriteOffRequest &request, const WriteOffBook &book,
                  const BookCounts &counts)
{
    if (!request.options.voidUnpaid && counts.unpaid > 0) {
        WriteOffResult r;
        r.status = WriteOffResult::UnpaidReceipts;
        r.bookNumber = book.bookNumber;
        r.message = QStringLiteral("存在未收款的预开票据，不能核销，请核对!");
        throw WriteOffRefusal{r};
    }
}

// Voids the blanks and the unpaid pre-issued receipts as chosen, and stamps
// the issued ones with the write-off.
void stampReceipts(Database &db, const WriteOffRequest &request, const WriteOffBook &book,
                   const BookCounts &counts)
{
    const WriteOffOptions &options = request.options;
    const QVariantList voidParams{request.date, QStringLiteral("核销时作废"), request.date,
                                  request.operatorCode, book.bookNumber};
    if (options.voidBlanks) {
        db.execute(QStringLiteral("UPDATE 票据 SET 作废日期 = ?,"
                                  " 作废原因 = ?, 核销日期 = ?,"
                                  " 核销人 = ? WHERE 入库单编号 = ?"
                                  " AND 开票日期 IS NULL AND 作废日期 IS NULL"),
                   voidParams);
    }
    if (options.voidUnpaid) {
        db.execute(QStringLiteral("UPDATE 票据 SET 作废日期 = ?,"
                                  " 作废原因 = ?, 核销日期 = ?,"
                                  " 核销人 = ? WHERE 入库单编号 = ?"
                                  " AND 开票日期 IS NOT NULL AND 预开 = 1"
                                  " AND 收款日期 IS NULL AND 作废日期 IS NULL"),
                   voidParams);
    }
    // A book whose every receipt carries a write-off date already
    // (its 核销数 equals its 份数) has nothing left to stamp.
    if (counts.writtenOff != counts.issued + counts.voided + counts.unused) {
        db.execute(QStringLiteral("UPDATE 票据 SET 核销日期 = ?, 核销人 = ?"
                                  " WHERE 入库单编号 = ? AND 金额 IS NOT NULL"
                                  " AND 开票日期 IS NOT NULL AND 核销日期 IS NULL"
                                  " AND 核销人 IS NULL"),
                   {request.date, request.operatorCode, book.bookNumber});
    }
}

// The book's row of 票据核销. A receipt amount the desk cannot read is named
// with its book and nothing is written off.
QVariantList writeOffLine(const QString &numberText, const WriteOffBook &book,
                          const BookCounts &counts, bool voidBlanks)
{
    const auto amount = [&](const MoneySum &sum) {
        try {
            return sum.value().toVariant();
        } catch (const AmountError &e) {
            throw AmountError(QStringLiteral("票据本 %1：").arg(book.bookNumber) + e.text());
        }
    };
    return {numberText,
            book.bookNumber,
            writtenOffCopies(counts, voidBlanks),
            counts.issued,
            counts.voided,
            counts.unused,
            amount(counts.issuedAmount),
            counts.unpaid,
            amount(counts.unpaidAmount)};
}

void addToTotal(BookCounts &total, const BookCounts &counts)
{
    total.issued += counts.issued;
    total.voided += counts.voided;
    total.unused += counts.unused;
    total.unpaid += counts.unpaid;
    total.issuedAmount.add(counts.issuedAmount);
    total.unpaidAmount.add(counts.unpaidAmount);
}

// The books' rows, then the record over them.
void insertWriteOffRecord(Database &db, const WriteOffRequest &request,
                          const PrefixedNumber &number, const std::vector<QVariantList> &lines,
                          const BookCounts &total)
{
    const WriteOffOptions &options = request.options;
    const QVariant noText(QMetaType::fromType<QString>());
    db.insertRows(QStringLiteral("票据核销"),
                  {QStringLiteral("核销记录编号"), QStringLiteral("入库单编号"),
                   QStringLiteral("核销份数"), QStringLiteral("开票份数"),
                   QStringLiteral("作废份数"), QStringLiteral("未用份数"),
                   QStringLiteral("开票金额合计"), QStringLiteral("预开份数"),
                   QStringLiteral("预开金额合计")},
                  lines);
    db.execute(
        QStringLiteral("INSERT INTO 票据核销记录 (管理人ID, 核销记录编号, 核销部门代号, 核销日期,"
                       " 核销数量, 已开数量, 作废数量, 未用数, 预开数量, 开票金额, 预开金额,"
                       " 空白作废, 预开作废, 核销人, 流水号, 字, 核销说明)"
                       " VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
        {request.groupId, number.text(), request.departmentCode, request.date,
         static_cast<int>(lines.size()), total.issued, total.voided, total.unused, total.unpaid,
         total.issuedAmount.value().toVariant(), total.unpaidAmount.value().toVariant(),
         options.voidBlanks, options.voidUnpaid, request.operatorCode, number.serial,
         number.prefix.isEmpty() ? noText : QVariant(number.prefix), request.reason});
}

} // namespace

WriteOffResult ReceiptWriteOff::post(const WriteOffRequest &request)
{
    const WriteOffOptions &options = request.options;
    const QString state = options.returnBooks || options.voidBlanks || options.voidUnpaid
                              ? QStringLiteral("核销")
                              : QStringLiteral("在库");
    WriteOffResult result;
    try {
        runPosting(m_db, [&] {
            refuseWithoutRight(m_db, request);
            const PrefixedNumber number = unusedRecordNumber(m_db, request.number);
            const QString numberText = number.text();
            BookCounts total;
            std::vector<QVariantList> lines;
            for (const WriteOffBook &book : request.books) {
                takeFromDepartment(m_db, request, book, state);
                const BookCounts counts = countBook(book.bookNumber);
                refuseUnpaid(request, book, counts);
                stampReceipts(m_db, request, book, counts);
                lines.push_back(writeOffLine(numberText, book, counts, options.voidBlanks));
                addToTotal(total, counts);
            }
            insertWriteOffRecord(m_db, request, number, lines, total);
            result = WriteOffResult{};
            result.number = number;
        });
    } catch (const WriteOffRefusal &refusal) {
        return refusal.result;
    }
    return result;
}

BookCounts totalOf(const std::vector<WriteOffBookRow> &books)
{
    BookCounts sum;
    for (const WriteOffBookRow &b : books) {
        sum.issued += b.counts.issued;
        sum.voided += b.counts.voided;
        sum.unused += b.counts.unused;
        sum.unpaid += b.counts.unpaid;
        sum.writtenOff += b.counts.writtenOff;
        sum.issuedAmount.add(b.counts.issuedAmount.inCents());
        sum.unpaidAmount.add(b.counts.unpaidAmount.inCents());
    }
    return sum;
}

} // namespace fin
