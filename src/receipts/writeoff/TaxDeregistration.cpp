/*
 * Reads and posts the tax deregistration of receipt books through the Database handle. typeEntries
 * and candidates feed a type list and a book list, proposeNumber gives the next record number,
 * post writes one record inside runPosting, and records and recordLines read stored records back.
 * Type names come from receiptTypeUnion, so custom formats kept as types are named too, and
 * missing names fall back to codes through nameOrCode. post refuses by throwing Refusal inside the
 * posting and catching it outside, so the refusal becomes the returned result.
 */
#include "TaxDeregistration.h"

#include "ReceiptTypeUnion.h"

namespace fin {

namespace {

// Carries a refusal out of the posting lambda as an exception; post catches only this type and
// returns its result.
struct Refusal
{
    DeregistrationResult result;
};

// Falls back to the code only when the name is SQL NULL, as from an unmatched LEFT JOIN; an empty
// but non-null name stays empty.
QString nameOrCode(const QVariant &name, const QVariant &code)
{
    return name.isNull() ? variantToText(code) : variantToText(name);
}

} // namespace

// Reads only 票据类型, not receiptTypeUnion, so custom formats kept as types appear in candidates but
// not among these entries.
QStringList TaxDeregistration::typeEntries()
{
    RowCursor q = m_db.query(
        QStringLiteral("SELECT 票据类型代号, 票据类型 FROM 票据类型 ORDER BY 票据类型代号"));
    QStringList out;
    while (q.next()) {
        out << variantToText(q.value(0)) + QLatin1Char(' ') + variantToText(q.value(1));
    }
    return out;
}

std::vector<DeregistrationCandidate> TaxDeregistration::candidates(const QString &typeCode)
{
    // The latest requisition line of a book: the greatest 领用日期, of several
    // lines on that day the last one written. The latest write-off: the
    // greatest 核销日期, of several records on that day the last one written.
    QString sql =
        QStringLiteral(
            "SELECT B.ID, B.入库单编号, B.票据类型编号, T.票据类型, B.起始编号, B.终止编号,"
            " B.份数, B.入库时间, R.领用日期, R.领用部门代号, D.职能部门名称, R.领用人代号,"
            " E.姓名, L.归还日期, L.核销日期,"
            " (SELECT H.核销说明 FROM 票据核销记录 H WHERE H.ID ="
            "  (SELECT MAX(H2.ID) FROM 票据核销 W2"
            "   INNER JOIN 票据核销记录 H2 ON H2.核销记录编号 = W2.核销记录编号"
            "   WHERE W2.入库单编号 = B.入库单编号 AND H2.核销日期 ="
            "   (SELECT MAX(H3.核销日期) FROM 票据核销 W3"
            "    INNER JOIN 票据核销记录 H3 ON H3.核销记录编号 = W3.核销记录编号"
            "    WHERE W3.入库单编号 = B.入库单编号)))"
            " FROM 票据入库单 B"
            " INNER JOIN 票据领用清单 L ON L.入库单编号 = B.入库单编号"
            " INNER JOIN 票据领用记录 R ON R.票据领用记录编号 = L.领用记录编号"
            " LEFT JOIN (") +
        receiptTypeUnion() +
        QStringLiteral(") T ON T.票据类型代号 = B.票据类型编号"
                       " LEFT JOIN 职能部门new D ON D.职能部门编号 = R.领用部门代号"
                       " LEFT JOIN 员工档案 E ON E.工号 = R.领用人代号"
                       " WHERE B.状态 = ? AND B.税务注销日期 IS NULL"
                       " AND L.归还日期 IS NOT NULL AND L.核销日期 IS NOT NULL"
                       " AND L.ID = (SELECT MAX(L2.ID) FROM 票据领用清单 L2"
                       "  INNER JOIN 票据领用记录 R2 ON R2.票据领用记录编号 = L2.领用记录编号"
                       "  WHERE L2.入库单编号 = B.入库单编号 AND R2.领用日期 ="
                       "  (SELECT MAX(R3.领用日期) FROM 票据领用清单 L3"
                       "   INNER JOIN 票据领用记录 R3 ON R3.票据领用记录编号 = L3.领用记录编号"
                       "   WHERE L3.入库单编号 = B.入库单编号))"
                       " AND EXISTS (SELECT 1 FROM 票据核销 W"
                       "  INNER JOIN 票据核销记录 H4 ON H4.核销记录编号 = W.核销记录编号"
                       "  WHERE W.入库单编号 = B.入库单编号)");
    // The state binds the first placeholder; a type code appends its own condition and placeholder
    // after it, keeping parameters in placeholder order.
    QVariantList params{QStringLiteral("核销")};
    if (!typeCode.isEmpty()) {
        sql += QStringLiteral(" AND B.票据类型编号 = ?");
        params << typeCode;
    }
    // Sorting by the length of 入库单编号 before the number itself puts "99" (2 characters) before
    // "100" (3), which a plain text sort would reverse.
    sql += QStringLiteral(" ORDER BY ") +
           m_db.dialect().orderKey(QStringLiteral("B.票据类型编号")) + QStringLiteral(", ") +
           m_db.dialect().length(QStringLiteral("B.入库单编号")) + QStringLiteral(", B.入库单编号");
    RowCursor q = m_db.query(sql, params);
    std::vector<DeregistrationCandidate> out;
    while (q.next()) {
        DeregistrationCandidate c;
        // Column indexes follow the SELECT list; 15 is the remark subquery, NULL for a book whose
        // latest write-off record has none.
        c.bookId = q.value(0).toLongLong();
        c.bookNumber = variantToText(q.value(1));
        c.typeCode = variantToText(q.value(2));
        c.typeName = nameOrCode(q.value(3), q.value(2));
        c.firstNumber = variantToText(q.value(4));
        c.lastNumber = variantToText(q.value(5));
        c.copies = variantToText(q.value(6));
        c.stockInDate = variantToDate(q.value(7));
        c.requisitionDate = variantToDate(q.value(8));
        // Department and recipient fall back to the codes in columns 9 and 11 when their LEFT
        // JOINs find no row.
        c.departmentName = nameOrCode(q.value(10), q.value(9));
        c.recipientName = nameOrCode(q.value(12), q.value(11));
        c.returnDate = variantToDate(q.value(13));
        c.writeOffDate = variantToDate(q.value(14));
        c.remark = variantToText(q.value(15));
        out.push_back(std::move(c));
    }
    return out;
}

PrefixedNumber TaxDeregistration::proposeNumber()
{
    // The empty second argument is passed as the prefix; the window keeps the returned serial and
    // adds one after each posting.
    return proposeRecordNumber(m_db, QStringLiteral("票据税务注销记录"), QString());
}

DeregistrationResult TaxDeregistration::post(const DeregistrationRequest &request)
{
    // A null QVariant of type QString, so 注销说明 and 字 are written as typed NULLs rather than empty
    // strings.
    const QVariant noText(QMetaType::fromType<QString>());
    DeregistrationResult result;
    try {
        runPosting(m_db, [&] {
            // The number is checked within the posting, so a number taken after it was proposed is
            // refused before any book is updated.
            if (m_db.exists(QStringLiteral("SELECT 1 FROM 票据税务注销记录 WHERE 注销记录编号 = ?"),
                            {request.number})) {
                DeregistrationResult r;
                r.status = DeregistrationResult::NumberTaken;
                r.message = QStringLiteral("你输入的注销记录编号已经存在，请输入新的编号");
                throw Refusal{r};
            }
            std::vector<QVariantList> lines;
            for (const QString &book : request.books) {
                // The update repeats the candidate conditions, so a book deregistered or moved out
                // of 核销 since the list was read updates no row; any count other than 1 refuses the
                // whole posting and names that book.
                const int rows = m_db.execute(
                    QStringLiteral("UPDATE 票据入库单 SET 税务注销日期 = ? WHERE 入库单编号 = ?"
                                   " AND 状态 = ? AND 税务注销日期 IS NULL"),
                    {request.date, book, QStringLiteral("核销")});
                if (rows != 1) {
                    DeregistrationResult r;
                    r.status = DeregistrationResult::BookChanged;
                    r.bookNumber = book;
                    r.message = QStringLiteral("票据本%1已经注销或不在核销状态（可能已被其他用户"
                                               "处理），本次注销没有保存，请刷新列表后重试！")
                                    .arg(book);
                    throw Refusal{r};
                }
                // 份数 is read per book and stored as the line's 注销份数.
                const QVariant copies = m_db.scalar(
                    QStringLiteral("SELECT 份数 FROM 票据入库单 WHERE 入库单编号 = ?"), {book});
                lines.push_back({request.number, book, copies});
            }
            // Lines are inserted in one call only after every book has been updated.
            m_db.insertRows(QStringLiteral("票据税务注销清单"),
                            {QStringLiteral("注销记录编号"), QStringLiteral("入库单编号"),
                             QStringLiteral("注销份数")},
                            lines);
            // 注销数量 is the count of lines, one per book; the operator code fills both 注销人 and
            // CzyDH, and request.today fills updatedate.
            m_db.execute(
                QStringLiteral("INSERT INTO 票据税务注销记录 (注销记录编号, 注销日期, 注销数量,"
                               " 注销人, 流水号, 注销说明, CzyDH, updatedate, 字)"
                               " VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                {request.number, request.date, static_cast<int>(lines.size()), request.operatorCode,
                 request.serial, request.remark.isEmpty() ? noText : QVariant(request.remark),
                 request.operatorCode, request.today, noText});
            // result is set only when the posting lambda finishes, so a refusal never leaves a
            // partly filled success.
            result = DeregistrationResult{};
            result.books = static_cast<int>(lines.size());
        });
    } catch (const Refusal &refusal) {
        // Only refusals become results; other exceptions from the database leave post to its
        // caller.
        return refusal.result;
    }
    return result;
}

std::vector<DeregistrationRecordRow> TaxDeregistration::records(const QDate &from, const QDate &to)
{
    // The upper bound is the day after the last date with "<", so records at any time on the last
    // day are included.
    RowCursor q = m_db.query(
        QStringLiteral("SELECT H.注销记录编号, H.注销日期, H.注销人, E.姓名, H.注销数量"
                       " FROM 票据税务注销记录 H LEFT JOIN 员工档案 E ON E.工号 = H.注销人"
                       " WHERE H.注销日期 >= ? AND H.注销日期 < ? ORDER BY H.注销记录编号"),
        {from, to.addDays(1)});
    std::vector<DeregistrationRecordRow> out;
    while (q.next()) {
        DeregistrationRecordRow r;
        r.number = variantToText(q.value(0));
        r.date = variantToDate(q.value(1));
        // The operator name falls back to the 注销人 code when no staff row matches.
        r.operatorName = nameOrCode(q.value(3), q.value(2));
        r.books = variantToText(q.value(4));
        out.push_back(std::move(r));
    }
    return out;
}

std::vector<DeregistrationRecordLine> TaxDeregistration::recordLines(const QString &number)
{
    // LEFT JOINs keep a line listed even when its book or type row is missing; lines sort by book
    // number, then by line ID.
    RowCursor q = m_db.query(
        QStringLiteral("SELECT T.票据类型, B.票据类型编号, W.入库单编号, B.入库时间, B.起始编号,"
                       " B.终止编号, W.注销份数 FROM 票据税务注销清单 W"
                       " LEFT JOIN 票据入库单 B ON B.入库单编号 = W.入库单编号"
                       " LEFT JOIN (") +
            receiptTypeUnion() +
            QStringLiteral(") T ON T.票据类型代号 = B.票据类型编号"
                           " WHERE W.注销记录编号 = ? ORDER BY W.入库单编号, W.ID"),
        {number});
    std::vector<DeregistrationRecordLine> out;
    while (q.next()) {
        DeregistrationRecordLine l;
        l.typeName = nameOrCode(q.value(0), q.value(1));
        l.bookNumber = variantToText(q.value(2));
        l.stockInDate = variantToDate(q.value(3));
        l.firstNumber = variantToText(q.value(4));
        l.lastNumber = variantToText(q.value(5));
        l.copies = variantToText(q.value(6));
        out.push_back(std::move(l));
    }
    return out;
}

} // namespace fin
