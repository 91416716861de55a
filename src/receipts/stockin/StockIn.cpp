/*
 * Stocks receipt books in and manages them while untouched: lists a group's books with each book's
 * latest requisition, checks an entry, creates a book with one 票据 row per receipt number, edits or
 * deletes a book still in stock, and requisitions one directly. Every write runs inside
 * runPosting; a refusal found there is thrown as Refused, caught by the public method and shown
 * through m_prompter. The stock-in right is checked inside each posting, and edits, deletions and
 * direct requisitions test the book's state in the statement that changes it, so a book taken
 * meanwhile is refused.
 */
#include "receipts/stockin/StockIn.h"

#include "platform/db/RecordNumbers.h"
#include "platform/rules/TextRules.h"
#include "receipts/common/PostedText.h"
#include "receipts/common/ReceiptRequisitions.h"
#include "receipts/stockin/ReceiptNumbers.h"

#include <QRegularExpression>

namespace fin {

namespace {

// More receipts than this in one book are refused: the range is surely mistyped.
constexpr qint64 kMostReceiptsPerBook = 1000000;

// A refusal found inside a posting: the posting rolls back and the text is shown.
struct Refused
{
    QString text;
    // focus names the entry field the window should move to and icon the message's icon; both
    // default to none.
    BookField focus = BookField::None;
    MsgIcon icon = MsgIcon::None;
};

// Thrown whenever the post lacks the stock-in right on the book's group.
const QString kNoRight = QStringLiteral("当前岗位已没有该票据管理组的入库权限，不能处理");

// For every book that was ever requisitioned: the line of its requisition with
// the greatest 领用日期 (two lines when two requisitions share that date), with
// that date and the line's 核销日期.
const QString kLatestRequisition = QStringLiteral(
    "SELECT L.入库单编号, R.领用日期, L.核销日期 FROM 票据领用记录 R "
    "INNER JOIN 票据领用清单 L ON R.票据领用记录编号 = L.领用记录编号 "
    "INNER JOIN (SELECT L2.入库单编号, MAX(R2.领用日期) AS 最近领用日期 FROM 票据领用记录 R2 "
    "INNER JOIN 票据领用清单 L2 ON R2.票据领用记录编号 = L2.领用记录编号 "
    "GROUP BY L2.入库单编号) C "
    "ON L.入库单编号 = C.入库单编号 AND R.领用日期 = C.最近领用日期");

// The list's columns, in the order rowFromQuery reads them; typeColumn is the
// type name's column, or NULL when the caller names the type.
QString listSelect(const QString &typeColumn)
{
    // rowFromQuery reads these by position 0 to 14, so a column added or moved here must move
    // there too; B is the latest-requisition join, NULL for a book never requisitioned.
    return QStringLiteral("SELECT K.入库单编号, K.票据类型编号, K.份数, K.起始编号, K.终止编号, "
                          "K.税控机编号, K.使用, K.入库时间, B.领用日期, B.核销日期, K.状态, "
                          "K.备注, K.税务注销日期, K.ID, ") +
           typeColumn;
}

QString dayText(const QVariant &v)
{
    // An empty or unreadable value gives empty text.
    const QDate d = variantToDate(v);
    return d.isValid() ? dateTextIso(d) : QString();
}

QString dayTimeText(const QVariant &v)
{
    const QDateTime dt = variantToDateTime(v);
    if (!dt.isValid()) {
        return {};
    }
    // A time of exactly 00:00 shows as the day alone; any other time adds hours, minutes and
    // seconds.
    if (dt.time() == QTime(0, 0)) {
        return dateTextIso(dt.date());
    }
    return dt.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

bool isTrueFlag(const QVariant &v)
{
    // NULL counts as false; otherwise the text's value must be non-zero.
    return !v.isNull() && v.isValid() && valueOfText(v.toString()) != 0;
}

BookListRow rowFromQuery(const RowCursor &q, const QString &typeName)
{
    BookListRow r;
    r.bookNumber = variantToText(q.value(0));
    r.typeCode = variantToText(q.value(1));
    r.copies = variantToText(q.value(2));
    r.start = variantToText(q.value(3));
    r.end = variantToText(q.value(4));
    r.machine = variantToText(q.value(5));
    r.inUse = isTrueFlag(q.value(6));
    r.stockInDate = dayTimeText(q.value(7));
    r.requisitionDate = dayText(q.value(8));
    r.writeOffDate = dayText(q.value(9));
    r.state = variantToText(q.value(10));
    r.remark = variantToText(q.value(11));
    r.deregistrationDate = dayText(q.value(12));
    // "税务注销" is never stored: a written-off book with a deregistration date shows it, and
    // addBookFilters reads it back the same way.
    if (r.state == QStringLiteral("核销") && !r.deregistrationDate.isEmpty()) {
        r.state = QStringLiteral("税务注销");
    }
    r.id = q.value(13).toLongLong();
    // Column 14 is NULL when the list is by type, so the caller's type name is used; by receipt it
    // comes from 票据类型.
    r.typeName = q.value(14).isNull() ? typeName : variantToText(q.value(14));
    return r;
}

bool allDigits(const QString &text)
{
    // The + needs at least one digit, so empty text fails.
    static const QRegularExpression digits(QStringLiteral("^[0-9]+$"));
    return digits.match(text).hasMatch();
}

// The copies box: empty is 0; otherwise a whole number of at most nine digits.
std::optional<int> copiesValue(const QString &text)
{
    const QString t = text.trimmed();
    if (t.isEmpty()) {
        return 0;
    }
    // Nine digits keep the value within int, 999999999 being the largest.
    if (!allDigits(t) || t.size() > 9) {
        return std::nullopt;
    }
    return t.toInt();
}

QVariant nullText()
{
    // Stands for a column left empty: textOrNull and a zero face value bind it instead of empty
    // text or 0.
    return QVariant(QMetaType::fromType<QString>());
}

QVariant textOrNull(const QString &text)
{
    // An empty remark or machine is stored as NULL, not as empty text.
    return text.isEmpty() ? nullText() : QVariant(text);
}

// The book's group and ID, once the post is known to hold the stock-in right
// there; run inside the posting.
struct OwnedBook
{
    qint64 group = 0;
    qint64 id = 0;
};

OwnedBook requireBookRight(Database &db, const QString &bookNumber, const QString &postCode)
{
    // 管理人ID is the book's own group, so the right is checked where the book belongs, not on a
    // group chosen in the window.
    RowCursor q = db.query(
        QStringLiteral("SELECT 管理人ID, ID FROM 票据入库单 WHERE 入库单编号 = ?"), {bookNumber});
    if (!q.next()) {
        // The book may have been deleted since the list was read.
        throw Refused{QStringLiteral("票据本") + bookNumber + QStringLiteral("已经不存在")};
    }
    const OwnedBook book{q.value(0).toLongLong(), q.value(1).toLongLong()};
    if (!postHoldsGroupRight(db, postCode, book.group, GroupRight::StockIn)) {
        throw Refused{kNoRight};
    }
    return book;
}

} // namespace

// The list grid's cells in order: a row number first, the range as "start - end", a "…" cell, the
// use flag as "True" or "False", then start, end, type code and ID once more.
QStringList BookListRow::cells(int rowNumber) const
{
    return {QString::number(rowNumber),
            typeName,
            bookNumber,
            machine,
            copies,
            start + QStringLiteral(" - ") + end,
            stockInDate,
            requisitionDate,
            writeOffDate,
            deregistrationDate,
            QStringLiteral("…"),
            remark,
            state,
            inUse ? QStringLiteral("True") : QStringLiteral("False"),
            start,
            end,
            typeCode,
            QString::number(id)};
}

bool BookListRow::isUntouched() const
{
    // The row-level form of the conditions saveEdit and deleteBook test again in the database when
    // they write.
    return requisitionDate.isEmpty() && state == QStringLiteral("在库") && !inUse;
}

QString StockIn::cannotDeleteText(const QString &requisitionDate)
{
    // With an empty date, as for a book in use but never requisitioned, the text simply lacks the
    // date.
    return QStringLiteral("已经") + requisitionDate + QStringLiteral("或者已经使用，不能删除");
}

std::vector<RightGroup> StockIn::groups(const QString &postCode)
{
    return groupsWithRight(m_db, postCode, GroupRight::StockIn);
}

std::vector<StockInType> StockIn::receiptTypes(qint64 groupId)
{
    return groupReceiptTypes(m_db, groupId);
}

std::vector<StockInMachine> StockIn::machines(qint64 groupId)
{
    return groupMachinesInUse(m_db, groupId, m_clock.today());
}

QString StockIn::proposedTypedNumber()
{
    // Only a proposal for a typed number: the value after the highest 流水号, eight digits wide, so
    // highest 41 gives "00000042" and an empty table "00000001". Typed books store no serial, so
    // they do not raise it.
    const QVariant max = m_db.scalar(QStringLiteral("SELECT MAX(流水号) FROM 票据入库单"));
    const qint64 next = max.isNull() ? 1 : static_cast<qint64>(valueOfText(max.toString())) + 1;
    return formatWithPattern(next, QStringLiteral("00000000"));
}

namespace {

// The chosen date range, machine, number range and state of a book list by
// type; false when a machine is to be chosen by an empty entry.
bool addBookFilters(const BookQuery &query, QString &sql, QVariantList &params)
{
    if (query.byDate) {
        // Whole days: from the first day's start to the day after the last.
        sql += QStringLiteral(" AND K.入库时间 >= ? AND K.入库时间 < ?");
        // Example: from and to on the same day bind that day's 00:00 and the next day's 00:00, so
        // every time on that day matches.
        params << QDateTime(query.from, QTime(0, 0)) << QDateTime(query.to.addDays(1), QTime(0, 0));
    }
    if (query.byMachine) {
        if (query.machineText.isEmpty()) {
            // Returns false without a message; listBooks then returns none.
            return false;
        }
        sql += QStringLiteral(" AND K.税控机编号 = ?");
        params << codeOfEntry(query.machineText);
    }
    if (query.byRange) {
        // Both ends must match exactly as text, so "0001" does not find a book stored as "1".
        sql += QStringLiteral(" AND K.起始编号 = ? AND K.终止编号 = ?");
        params << query.rangeStart << query.rangeEnd;
    }
    if (query.byState) {
        if (query.stateText == QStringLiteral("税务注销")) {
            // The displayed "税务注销" maps back to stored 核销 with a deregistration date, matching
            // rowFromQuery.
            sql += QStringLiteral(" AND K.状态 = ? AND K.税务注销日期 IS NOT NULL");
            params << QStringLiteral("核销");
        } else {
            sql += QStringLiteral(" AND K.状态 = ?");
            params << query.stateText;
        }
    }
    return true;
}

// The list's order: ascending, books never requisitioned (no dates) first.
QString bookListOrder(const SqlDialect &d, BookQuery::Order order)
{
    const QString stockedIn = d.orderKey(QStringLiteral("K.入库时间"));
    switch (order) {
    case BookQuery::Order::BookNumber:
        // By length first, so "99" sorts before "100" although it is greater as text.
        return QStringLiteral(" ORDER BY ") + d.length(QStringLiteral("K.入库单编号")) +
               QStringLiteral(", K.入库单编号, ") + stockedIn;
    case BookQuery::Order::StockInDate:
        return QStringLiteral(" ORDER BY ") + stockedIn + QStringLiteral(", K.入库单编号");
    case BookQuery::Order::RequisitionDate:
        return QStringLiteral(" ORDER BY ") + d.orderKey(QStringLiteral("B.领用日期")) +
               QStringLiteral(", ") + stockedIn + QStringLiteral(", K.入库单编号");
    case BookQuery::Order::WriteOffDate:
        return QStringLiteral(" ORDER BY ") + d.orderKey(QStringLiteral("B.核销日期")) +
               QStringLiteral(", ") + stockedIn + QStringLiteral(", ") +
               d.orderKey(QStringLiteral("B.领用日期")) + QStringLiteral(", K.入库单编号");
    }
    // Reached only with an Order value outside the enum; no ORDER BY is added then.
    return {};
}

} // namespace

std::optional<std::vector<BookListRow>> StockIn::listBooks(qint64 groupId, const BookQuery &query)
{
    // A type is demanded even for a search by receipt number, whose SQL does not use it.
    if (query.typeCode.isEmpty()) {
        m_prompter.message(QStringLiteral("请选择票据类型！"), {}, MsgIcon::None);
        return std::nullopt;
    }
    QString sql;
    QVariantList params;
    // A search by receipt ignores the type and every other filter; the INNER JOIN on 票据 gives one
    // row per book holding that number.
    if (query.byReceipt) {
        if (query.receiptNumber.isEmpty()) {
            m_prompter.message(QStringLiteral("请输入查询的票据编号"), {}, MsgIcon::None);
            return std::nullopt;
        }
        // Every book of the group holding that receipt number, of any type with a
        // 票据类型 row.
        sql = listSelect(QStringLiteral("T.票据类型")) +
              QStringLiteral(" FROM 票据入库单 K "
                             "INNER JOIN 票据类型 T ON K.票据类型编号 = T.票据类型代号 "
                             "INNER JOIN 票据 P ON K.入库单编号 = P.入库单编号 LEFT JOIN (") +
              kLatestRequisition +
              QStringLiteral(") B ON K.入库单编号 = B.入库单编号 "
                             "WHERE P.票据编号 = ? AND K.管理人ID = ?");
        params << query.receiptNumber << groupId;
    } else {
        // NULL in the type column makes rowFromQuery take query.typeName.
        sql = listSelect(QStringLiteral("NULL")) +
              QStringLiteral(" FROM 票据入库单 K LEFT JOIN (") + kLatestRequisition +
              QStringLiteral(") B ON K.入库单编号 = B.入库单编号 "
                             "WHERE K.票据类型编号 = ? AND K.管理人ID = ?");
        params << query.typeCode << groupId;
        if (!addBookFilters(query, sql, params)) {
            return std::nullopt;
        }
    }
    sql += bookListOrder(m_db.dialect(), query.order);
    RowCursor q = m_db.query(sql, params);
    std::vector<BookListRow> rows;
    while (q.next()) {
        rows.push_back(rowFromQuery(q, query.typeName));
    }
    // None means the search was refused; an empty list means nothing matched.
    return rows;
}

std::optional<BookListRow> StockIn::readRow(qint64 id, const QString &typeName)
{
    // One book by its ID, with the same columns and join as the list.
    RowCursor q =
        m_db.query(listSelect(QStringLiteral("NULL")) +
                       QStringLiteral(" FROM 票据入库单 K LEFT JOIN (") + kLatestRequisition +
                       QStringLiteral(") B ON K.入库单编号 = B.入库单编号 WHERE K.ID = ?"),
                   {id});
    if (!q.next()) {
        return std::nullopt;
    }
    return rowFromQuery(q, typeName);
}

BookListRow StockIn::rowAfterSave(qint64 id, const BookEntry &e, const QString &number)
{
    // The posting has committed: a failure to read the row back must not make
    // the save look failed, so the row is then drawn from the entry.
    try {
        if (auto row = readRow(id, e.typeName)) {
            return *row;
        }
    } catch (const DbError &) {
    }
    BookListRow r;
    r.typeName = e.typeName;
    r.bookNumber = number;
    r.machine = e.machine;
    // Copies the box could not read become 0 here.
    r.copies = QString::number(copiesValue(e.copies).value_or(0));
    r.stockInDate = dateTextIso(e.date);
    r.remark = e.remark;
    // A freshly saved book is in stock with no requisition, write-off or deregistration date.
    r.state = QStringLiteral("在库");
    r.start = e.start;
    r.end = e.end;
    r.typeCode = e.typeCode;
    r.id = id;
    return r;
}

bool StockIn::checkEntry(const BookEntry &e, bool newBook, BookField &focus, qint64 &count)
{
    // Shows the message, names the field to focus and stops the checks; the order of the checks
    // decides which message the user sees first.
    const auto refuse = [&](const QString &text, BookField field, MsgIcon icon) {
        m_prompter.message(text, {}, icon);
        focus = field;
        return false;
    };
    if (!e.typeChosen || e.typeCode.isEmpty()) {
        return refuse(QStringLiteral("请选择票据类型！"), BookField::Type, MsgIcon::Information);
    }
    // The placeholder of an automatic number is never taken for a typed one.
    if (!e.autoNumber && (e.number.trimmed().isEmpty() || e.number == kAutoBookNumber)) {
        return refuse(QStringLiteral("请输入入库单编号"), BookField::Number, MsgIcon::Information);
    }
    if (e.start.isEmpty()) {
        return refuse(QStringLiteral("请输入起始编号"), BookField::Start, MsgIcon::Information);
    }
    if (e.end.isEmpty()) {
        return refuse(QStringLiteral("请输入终止编号"), BookField::End, MsgIcon::Information);
    }
    // A new tax-controlled book needs a real machine; an edit does not write it.
    if (e.taxControlled && (!e.machineChosen || (newBook && e.machine.isEmpty()))) {
        return refuse(QStringLiteral("请选择对应的税控机"), BookField::Machine, MsgIcon::None);
    }
    const auto copies = copiesValue(e.copies);
    if (!copies) {
        // Example: "12.5" or a ten-digit number is refused; empty copies pass as 0.
        return refuse(QStringLiteral("请输入整数！"), BookField::Copies, MsgIcon::Information);
    }
    // Receipt numbers are digits only (a paste can bring anything).
    if (!allDigits(e.start)) {
        return refuse(QStringLiteral("只能输入数字"), BookField::Start, MsgIcon::None);
    }
    if (!allDigits(e.end)) {
        return refuse(QStringLiteral("只能输入数字"), BookField::End, MsgIcon::None);
    }
    // An edit never regenerates receipts, so its range is not counted.
    if (!newBook) {
        return true;
    }
    const auto n = CountReceiptNumbers(e.start, e.end);
    // Either number has more than 18 significant digits.
    if (!n) {
        return refuse(QStringLiteral("票据号码超过18位，不能生成票据"), BookField::Start,
                      MsgIcon::Information);
    }
    if (*n > kMostReceiptsPerBook) {
        return refuse(
            QStringLiteral("票据号码范围超过%1张，请核对起始和终止号码").arg(kMostReceiptsPerBook),
            BookField::End, MsgIcon::Information);
    }
    // A range far larger than the copies per book is most likely a typing slip.
    if (*n > std::max<qint64>(10 * qint64(*copies), 100) &&
        !m_prompter.ask(QStringLiteral("票据号码范围共%1张，远多于每本份数%2，是否继续生成？")
                            .arg(*n)
                            .arg(*copies))) {
        // Declining leaves focus on the end number with no further message.
        focus = BookField::End;
        return false;
    }
    // Set only when every check passes; saveNew expands the same range itself.
    count = *n;
    return true;
}

SaveOutcome StockIn::saveNew(const BookEntry &e, const QString &postCode)
{
    SaveOutcome out;
    qint64 count = 0;
    if (!checkEntry(e, true, out.focus, count)) {
        return out;
    }
    // A zero face value stores NULL in each receipt's 金额.
    const QVariant amount = e.faceValue.isZero() ? nullText() : e.faceValue.toVariant();
    // Expanded before the posting opens; checkEntry has limited the range to a million numbers.
    const QStringList numbers = ExpandReceiptNumbers(e.start, e.end);
    // checkEntry has already accepted the copies, so the value is present.
    const int copies = *copiesValue(e.copies);
    qint64 id = 0;
    QString saved;
    // Only Refused is caught below; a database error thrown inside the posting leaves this method.
    try {
        runPosting(m_db, [&] {
            // Checked on the group chosen in the entry, inside the posting so it holds when the
            // rows are written.
            if (!postHoldsGroupRight(m_db, postCode, e.groupId, GroupRight::StockIn)) {
                throw Refused{kNoRight};
            }
            QString number = e.number;
            QVariant serial(QMetaType::fromType<qint64>());
            const QString probe = QStringLiteral("SELECT 1 FROM 票据入库单 WHERE 入库单编号 = ?");
            if (e.autoNumber) {
                const QString year = QString::number(m_clock.today().year()) + QLatin1Char('-');
                qint64 n = nextSerial(m_db, QStringLiteral("票据入库单"), QStringLiteral("流水号"));
                // Starts at nextSerial and steps past any number already used, for example by a
                // typed book that happens to match.
                while (m_db.exists(probe, {formatRecordNumber(year, {}, n, 8)})) {
                    ++n;
                }
                number = formatRecordNumber(year, {}, n, 8);
                // Only an automatic number stores its serial; a typed one leaves 流水号 without a
                // value.
                serial = n;
            } else if (m_db.exists(probe, {number})) {
                throw Refused{number + QStringLiteral("入库单编号已经存在，请输入新的编号"),
                              BookField::Number};
            }
            // Returns the new row's ID column, used afterwards to read the row back.
            id = m_db.insert(
                QStringLiteral(
                    "INSERT INTO 票据入库单 (管理人ID, 入库单编号, 票据类型编号, 份数, "
                    "起始编号, 终止编号, 入库时间, 备注, 税控机编号, 状态, 流水号, 税控) "
                    "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                {e.groupId, number, e.typeCode, copies, e.start, e.end, e.date,
                 textOrNull(e.remark), textOrNull(e.machine), QStringLiteral("在库"), serial,
                 e.taxControlled ? 1 : 0},
                QStringLiteral("ID"));
            const QVariant book = number;
            m_db.insertRows(
                QStringLiteral("票据"),
                {QStringLiteral("入库单编号"), QStringLiteral("票据编号"), QStringLiteral("金额")},
                numbers.size(), [&](qsizetype r, QVariant *v) {
                    v[0] = book;
                    v[1] = numbers[r];
                    v[2] = amount;
                });
            saved = number;
        });
    } catch (const Refused &r) {
        m_prompter.message(r.text, {}, r.icon);
        out.focus = r.focus;
        return out;
    }
    out.saved = true;
    // Built after the commit, so a failure to read back still counts as saved.
    out.row = rowAfterSave(id, e, saved);
    return out;
}

SaveOutcome StockIn::saveEdit(const BookEntry &e, const QString &postCode)
{
    SaveOutcome out;
    qint64 count = 0;
    if (!checkEntry(e, false, out.focus, count)) {
        return out;
    }
    qint64 id = 0;
    try {
        runPosting(m_db, [&] {
            // In an edit e.number is the existing book's number; it cannot be renamed, and the
            // machine is not written.
            id = requireBookRight(m_db, e.number, postCode).id;
            // The state, use flag and absence of requisition lines are tested by the UPDATE
            // itself, so a book requisitioned since the list was read changes no row.
            const int changed = m_db.execute(
                QStringLiteral("UPDATE 票据入库单 SET 票据类型编号 = ?, 份数 = ?, 起始编号 = ?, "
                               "终止编号 = ?, 入库时间 = ?, 备注 = ? "
                               "WHERE 入库单编号 = ? AND 状态 = ? AND COALESCE(使用, 0) = 0 "
                               "AND NOT EXISTS (SELECT 1 FROM 票据领用清单 L "
                               "WHERE L.入库单编号 = ?)"),
                {e.typeCode, *copiesValue(e.copies), e.start, e.end, e.date, textOrNull(e.remark),
                 e.number, QStringLiteral("在库"), e.number});
            // Any count other than one refuses; only the book row changes, and the 票据 rows made at
            // creation keep their numbers.
            if (changed != 1) {
                throw Refused{QStringLiteral("票据本") + e.number +
                              QStringLiteral("已经领用或者已经使用，不能修改")};
            }
        });
    } catch (const Refused &r) {
        m_prompter.message(r.text, {}, r.icon);
        out.focus = r.focus;
        return out;
    }
    out.saved = true;
    out.row = rowAfterSave(id, e, e.number);
    return out;
}

bool StockIn::requisitionDirect(const QString &bookNumber, const QString &machine,
                                const QDate &date, const QString &copies, const QString &start,
                                const QString &postCode)
{
    QString requisition;
    try {
        runPosting(m_db, [&] {
            const OwnedBook book = requireBookRight(m_db, bookNumber, postCode);
            // The machine in service now, with a using department.
            const QDateTime now = m_clock.now();
            const QVariant department = m_db.scalar(
                QStringLiteral("SELECT 使用单位 FROM 票据税控机 WHERE 启用日期 IS NOT NULL "
                               "AND 启用日期 <= ? AND (终止日期 IS NULL OR 终止日期 > ?) "
                               "AND 税控机编号 = ? AND 使用单位 IS NOT NULL"),
                {now, now, machine});
            // An empty machine or a machine without a using department refuses.
            if (machine.isEmpty() || department.isNull() || !department.isValid()) {
                throw Refused{QStringLiteral("没有设置使用单位，不能作领用处理？")};
            }
            // The book's face total: each receipt read through Money and added
            // in whole cents, as the requisition window and the records show
            // it (never the engine's SUM, which reads a text by its leading
            // digits). An amount that cannot be read refuses the requisition.
            MoneySum faceSum;
            {
                RowCursor amounts = m_db.query(
                    QStringLiteral("SELECT 金额 FROM 票据 WHERE 入库单编号 = ?"), {bookNumber});
                while (amounts.next()) {
                    faceSum.addInCents(amounts.value(0));
                }
            }
            // One unreadable 金额 refuses the whole requisition, with the reason MoneySum gives.
            if (!faceSum.isReadable()) {
                throw Refused{QStringLiteral("票据本 %1 中的").arg(bookNumber) + faceSum.refusal() +
                              QStringLiteral("，不能作领用处理")};
            }
            const Money face = faceSum.value();
            RequisitionHeader header;
            header.number = takeRequisitionNumber(m_db);
            // Kept for the message shown once the posting commits.
            requisition = header.number.number;
            header.groupId = book.group;
            header.date = date;
            header.departmentCode = variantToText(department);
            // The recipient is fixed text and exactly one book is recorded.
            header.recipientCode = QStringLiteral("电脑自动");
            header.bookCount = 1;
            header.faceTotal = face;
            insertRequisition(
                m_db, header,
                {{bookNumber, static_cast<qint64>(valueOfText(copies)), start, face}});
            // The book leaves stock only if still 在库; otherwise the refusal rolls back the
            // requisition just inserted with it.
            if (m_db.execute(QStringLiteral("UPDATE 票据入库单 SET 状态 = ? "
                                            "WHERE 入库单编号 = ? AND 状态 = ?"),
                             {QStringLiteral("领用"), bookNumber, QStringLiteral("在库")}) != 1) {
                throw Refused{QStringLiteral("票据本") + bookNumber +
                              QStringLiteral("已经不在库，不能作领用处理")};
            }
        });
    } catch (const Refused &r) {
        m_prompter.message(r.text, {}, r.icon);
        return false;
    }
    // Shown only after the commit, naming the requisition number and the book.
    m_prompter.message(postedText(QStringLiteral("直接领用处理完成"), QStringLiteral("领用编号"),
                                  requisition, {bookNumber}),
                       {}, MsgIcon::None);
    return true;
}

bool StockIn::deleteBook(const QString &bookNumber, const QString &postCode)
{
    try {
        runPosting(m_db, [&] {
            // Its result is not needed: the call refuses a missing book or a post without the
            // right.
            requireBookRight(m_db, bookNumber, postCode);
            // The book goes only while it is untouched, tested as it is deleted.
            const int deleted = m_db.execute(
                QStringLiteral("DELETE FROM 票据入库单 WHERE 入库单编号 = ? AND 状态 = ? "
                               "AND COALESCE(使用, 0) = 0 AND NOT EXISTS (SELECT 1 FROM "
                               "票据领用清单 L WHERE L.入库单编号 = ?)"),
                {bookNumber, QStringLiteral("在库"), bookNumber});
            if (deleted != 1) {
                // Finds the latest requisition date only to explain the refusal; dayText leaves it
                // empty when there is none.
                const QVariant latest = m_db.scalar(
                    QStringLiteral(
                        "SELECT MAX(R.领用日期) FROM 票据领用记录 R INNER JOIN 票据领用清单 L "
                        "ON R.票据领用记录编号 = L.领用记录编号 WHERE L.入库单编号 = ?"),
                    {bookNumber});
                throw Refused{cannotDeleteText(dayText(latest)), BookField::None, MsgIcon::Warning};
            }
            // The book's receipts go after the book row, in the same posting, so a refused delete
            // leaves them in place.
            m_db.execute(QStringLiteral("DELETE FROM 票据 WHERE 入库单编号 = ?"), {bookNumber});
        });
    } catch (const Refused &r) {
        m_prompter.message(r.text, {}, r.icon);
        return false;
    }
    return true;
}

} // namespace fin
