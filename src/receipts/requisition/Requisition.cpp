/*
 * Implements RequisitionDesk's queries and the requisition posting against the database. The list
 * queries read rows through RowCursor and convert them with variantToText and Money. stockBooks
 * first sums each book's free amounts through freeFaceValues, then matches that per-book result to
 * its own rows by book number. post checks the typed number, then inside runPosting rechecks the
 * right, takes or checks the number, writes the record, its lines and the book states, and throws
 * Refused to give up the whole posting with a message. The two holder look-ups build a one-row
 * query, newest requisition first, and share holder() to read it.
 */
#include "Requisition.h"

#include "platform/rules/TextRules.h"
#include "receipts/common/ReceiptManagerRights.h"
#include "receipts/common/ReceiptRequisitions.h"

namespace fin {

namespace {

// A refusal inside the posting: the transaction rolls back, the text is shown.
struct Refused
{
    RequisitionResult result;
};

// Reads a database flag loosely: null, an empty text, "0", "f" and "false" are false, and any
// other text is true, so 1, "t", "true" and "-1" all count as set.
bool truthOf(const QVariant &v)
{
    return !v.isNull() && v.toString() != QLatin1String("0") &&
           v.toString() != QLatin1String("f") && v.toString() != QLatin1String("false") &&
           !v.toString().isEmpty();
}

// The latest requisition first; one without a date after every dated one.
QString latestRequisitionFirst(const SqlDialect &d)
{
    // r.ID DESC breaks ties between requisitions of the same date, so the one inserted last comes
    // first.
    return d.orderKey(QStringLiteral("r.领用日期"), SortOrder::Descending) +
           QStringLiteral(", r.ID DESC");
}

} // namespace

QString requisitionTypeUnion()
{
    // The aliases make custom formats line up with 票据类型 rows, with 定额, 面值 and 税控 fixed at 0, so
    // stockBooks can join any book's type code against one set and filter on t.税控 = 0.
    return QStringLiteral("SELECT 票据类型代号, 票据类型, 定额, 面值, 税控 FROM 票据类型"
                          " UNION ALL"
                          " SELECT 编号字 AS 票据类型代号, 格式名称 AS 票据类型, 0 AS 定额,"
                          " 0 AS 面值, 0 AS 税控 FROM 票据自定义格式 WHERE 票据管理 = 1");
}

QString wholeNumberText(const QVariant &value)
{
    // Null gives an empty text, not "0".
    if (value.isNull()) {
        return {};
    }
    QString text = value.toString().trimmed();
    // A text in exponent form, such as "5.1e1", is parsed as a double and printed with no
    // decimals, giving "51"; the dot test below would cut it to "5".
    if (text.contains(QLatin1Char('e')) || text.contains(QLatin1Char('E'))) {
        return QString::number(value.toDouble(), 'f', 0);
    }
    const int point = text.indexOf(QLatin1Char('.'));
    // Other texts are truncated, not rounded, at the first dot: "51.0" and "51.9" both give "51".
    if (point >= 0) {
        text.truncate(point);
    }
    return text;
}

std::vector<std::pair<int, QString>> RequisitionDesk::groupsForPost(const QString &postCode)
{
    std::vector<std::pair<int, QString>> out;
    for (const RightGroup &g : groupsWithRight(m_db, postCode, GroupRight::Requisition)) {
        out.emplace_back(static_cast<int>(g.id), g.name);
    }
    return out;
}

std::vector<RequisitionType> RequisitionDesk::receiptTypes(int groupId)
{
    std::vector<RequisitionType> out;
    // Both halves of the union filter by the group's types, each with its own placeholder, hence
    // groupId twice; ORDER BY 1 sorts the whole union by code.
    RowCursor q = m_db.query(
        QStringLiteral("SELECT 票据类型代号, 票据类型, 税控, 面值 FROM 票据类型"
                       " WHERE 票据类型代号 IN (SELECT 票据类型代号 FROM 票据管理人票据类型"
                       " WHERE 管理人ID = ?)"
                       " UNION ALL"
                       " SELECT 编号字, 格式名称, 0, 0 FROM 票据自定义格式"
                       " WHERE 票据管理 = 1 AND 编号字 IN (SELECT 票据类型代号 FROM"
                       " 票据管理人票据类型 WHERE 管理人ID = ?)"
                       " ORDER BY 1"),
        {groupId, groupId});
    while (q.next()) {
        // Custom formats come back with 税控 0 and 面值 0, so they read as not tax-controlled with a
        // zero face value.
        out.push_back({variantToText(q.value(0)), variantToText(q.value(1)), truthOf(q.value(2)),
                       Money::fromVariant(q.value(3))});
    }
    return out;
}

QStringList RequisitionDesk::machines(int groupId, const QDateTime &now)
{
    QStringList out;
    // A machine is in use when it has a start date on or before now and either no end date or one
    // after now; now is bound twice for these two tests. The LEFT JOIN keeps a machine whose using
    // department has no row in 职能部门new.
    RowCursor q = m_db.query(
        QStringLiteral("SELECT m.税控机编号, d.职能部门名称 FROM 票据税控机 m"
                       " LEFT JOIN 职能部门new d ON m.使用单位 = d.职能部门编号"
                       " WHERE m.启用日期 IS NOT NULL AND m.启用日期 <= ?"
                       " AND (m.终止日期 IS NULL OR m.终止日期 > ?)"
                       " AND m.使用单位 IN (SELECT 部门 FROM 票据管理人管理部门 WHERE 管理人ID = ?)"
                       " ORDER BY m.ID"),
        {now, now, groupId});
    while (q.next()) {
        const QString name = variantToText(q.value(1));
        // Such a machine, or one whose department name is empty, is listed as "number 无使用单位".
        out << variantToText(q.value(0)) + QLatin1Char(' ') +
                   (name.isEmpty() ? QStringLiteral("无使用单位") : name);
    }
    return out;
}

std::optional<QString> RequisitionDesk::machineDepartment(const QString &machineNumber,
                                                          const QDateTime &now)
{
    // This is the same in-use test as machines(), without the group filter; an unknown number, or
    // a machine with no or an empty using department, gives nullopt.
    RowCursor q = m_db.query(QStringLiteral("SELECT 使用单位 FROM 票据税控机 WHERE 税控机编号 = ?"
                                            " AND 启用日期 IS NOT NULL AND 启用日期 <= ?"
                                            " AND (终止日期 IS NULL OR 终止日期 > ?)"
                                            " AND 使用单位 IS NOT NULL AND 使用单位 <> ''"),
                             {machineNumber, now, now});
    if (q.next()) {
        return variantToText(q.value(0));
    }
    return std::nullopt;
}

std::vector<CodeAndName> RequisitionDesk::departments(int groupId)
{
    std::vector<CodeAndName> out;
    // The INNER JOIN drops any code the group serves that has no row in 职能部门new; rows come in the
    // order of g.ID.
    RowCursor q =
        m_db.query(QStringLiteral("SELECT d.职能部门编号, d.职能部门名称 FROM 票据管理人管理部门 g"
                                  " INNER JOIN 职能部门new d ON g.部门 = d.职能部门编号"
                                  " WHERE g.管理人ID = ? ORDER BY g.ID"),
                   {groupId});
    while (q.next()) {
        out.push_back({variantToText(q.value(0)), variantToText(q.value(1))});
    }
    return out;
}

std::vector<CodeAndName> RequisitionDesk::recipients(const QString &departmentCode)
{
    std::vector<CodeAndName> out;
    // An employee counts only while entered in a post, not left it and not resigned, and only
    // while the post itself has not ended; an employee holding two posts of the department appears
    // twice.
    RowCursor q = m_db.query(
        QStringLiteral("SELECT e.工号, e.姓名 FROM 岗位员工new a"
                       " INNER JOIN 员工档案 e ON a.员工代号 = e.工号"
                       " INNER JOIN 岗位信息new p ON a.岗位代号 = p.岗位代号"
                       " WHERE a.入岗日期 IS NOT NULL AND a.离岗日期 IS NULL"
                       " AND e.离职日期 IS NULL AND p.终止日期 IS NULL AND p.职能部门代号 = ?"
                       " ORDER BY a.ID"),
        {departmentCode});
    while (q.next()) {
        out.push_back({variantToText(q.value(0)), variantToText(q.value(1))});
    }
    return out;
}

QString noRecipientText(const QString &departmentName)
{
    return QStringLiteral(
               "%1没有在岗的员工，领用人列表是空的。票据只能领给该部门岗位上在岗的员工"
               "（已入岗、未离岗、未离职）：请系统管理员先为该部门设置岗位并安排员工到岗，"
               "再作领用。")
        .arg(departmentName);
}

QHash<QString, MoneySum> RequisitionDesk::freeFaceValues(int groupId, const QString &typeCode)
{
    // Each receipt read through Money and added by the desk in whole cents, as
    // the receipt prints it: the engine's SUM reads a text amount by its
    // leading digits on SQLite, adds in doubles there and in its own decimals
    // elsewhere.
    QString sql =
        QStringLiteral("SELECT r.入库单编号, r.金额 FROM 票据 r"
                       " INNER JOIN 票据入库单 b ON r.入库单编号 = b.入库单编号"
                       " WHERE r.开票部门编号 IS NULL AND r.开票日期 IS NULL AND r.作废日期 IS NULL"
                       " AND b.状态 = ? AND b.管理人ID = ?");
    // A receipt is free when it has no issuing department, issue date or void date; only the
    // group's books in the 在库 state count.
    QVariantList params{QStringLiteral("在库"), groupId};
    // With typeCode empty, every type is summed, tax-controlled ones included; stockBooks then
    // looks up only the books it lists.
    if (!typeCode.isEmpty()) {
        sql += QStringLiteral(" AND b.票据类型编号 = ?");
        params << typeCode;
    }
    QHash<QString, MoneySum> out;
    RowCursor q = m_db.query(sql, params);
    while (q.next()) {
        // operator[] starts a new book at a default MoneySum; each raw amount goes to addInCents
        // unconverted, and stockBooks reads the result through isReadable().
        out[variantToText(q.value(0))].addInCents(q.value(1));
    }
    return out;
}

std::vector<StockBook> RequisitionDesk::stockBooks(int groupId, const QString &typeCode,
                                                   const QString &machineNumber)
{
    // %1 becomes the type union and %2 wraps 票据编号 in the dialect's wholeNumber expression before
    // MIN. The subquery counts free receipts per book, and its INNER JOIN drops books that have
    // none free.
    QString sql =
        QStringLiteral("SELECT b.入库单编号, b.票据类型编号, b.起始编号, b.终止编号, b.入库时间,"
                       " s.剩余份数, s.最小编号, t.定额, t.票据类型"
                       " FROM 票据入库单 b"
                       " INNER JOIN (SELECT 入库单编号, COUNT(ID) AS 剩余份数,"
                       " MIN(%2) AS 最小编号 FROM 票据"
                       " WHERE 开票部门编号 IS NULL AND 开票日期 IS NULL AND 作废日期 IS NULL"
                       " GROUP BY 入库单编号) s ON s.入库单编号 = b.入库单编号"
                       " INNER JOIN (%1) t ON b.票据类型编号 = t.票据类型代号"
                       " WHERE b.状态 = ? AND b.管理人ID = ?")
            .arg(requisitionTypeUnion(), m_db.dialect().wholeNumber(QStringLiteral("票据编号")));
    QVariantList params{QStringLiteral("在库"), groupId};
    if (typeCode.isEmpty()) {
        // With no type given, tax-controlled types are left out and books are sorted by book
        // number alone.
        sql += QStringLiteral(" AND t.税控 = 0 ORDER BY b.入库单编号");
    } else {
        sql += QStringLiteral(" AND b.票据类型编号 = ?");
        params << typeCode;
        if (!machineNumber.isEmpty()) {
            sql += QStringLiteral(" AND b.税控机编号 = ?");
            params << machineNumber;
        }
        // Sorting by the length of the book number first puts shorter numbers ahead, so "9" comes
        // before "10", where a plain text sort would put it after.
        sql += QStringLiteral(" ORDER BY %1, b.入库单编号")
                   .arg(m_db.dialect().length(QStringLiteral("b.入库单编号")));
    }
    std::vector<StockBook> out;
    // Read first: a second query open beside the books' loses their rows on
    // PostgreSQL.
    const QHash<QString, MoneySum> faces = freeFaceValues(groupId, typeCode);
    RowCursor q = m_db.query(sql, params);
    while (q.next()) {
        StockBook b;
        b.bookNumber = variantToText(q.value(0));
        b.typeCode = variantToText(q.value(1));
        b.startNumber = variantToText(q.value(2));
        b.endNumber = variantToText(q.value(3));
        const QDate stocked = variantToDate(q.value(4));
        b.stockInDate = stocked.isValid() ? dateTextIso(stocked) : QString();
        b.freeCount = q.value(5).toInt();
        b.lowestFree = wholeNumberText(q.value(6));
        const MoneySum face = faces.value(b.bookNumber);
        if (face.isReadable()) {
            b.faceTotal = face.value();
        } else {
            b.faceListed = face.text();
            // The book number goes in front of the sum's own refusal text, as "票据本 <number> 中的"
            // plus that text; post refuses the whole requisition when any chosen book carries one.
            b.faceRefusal = QStringLiteral("票据本 %1 中的").arg(b.bookNumber) + face.refusal();
        }
        b.fixedValue = truthOf(q.value(7));
        b.typeName = variantToText(q.value(8));
        out.push_back(std::move(b));
    }
    return out;
}

RequisitionResult RequisitionDesk::post(const RequisitionRequest &r, const QDateTime &now)
{
    // A typed number must be non-blank after trimming and must differ from the placeholder; this
    // is checked before any database work, and numberTaken true sends the focus back to the number
    // box.
    if (!r.autoNumber) {
        const QString typed = r.typedNumber.trimmed();
        if (typed.isEmpty() || typed == RequisitionAutoNumberText) {
            return {false, {}, QStringLiteral("请输入领用记录编号"), true};
        }
    }
    RequisitionResult result;
    try {
        runPosting(m_db, [&] {
            // The right is checked when it is used, not only when the window loaded.
            if (!postHoldsGroupRight(m_db, r.postCode, r.groupId, GroupRight::Requisition)) {
                throw Refused{{false,
                               {},
                               QStringLiteral("您没有该票据管理组的领用权限，不能领用票据"),
                               false}};
            }
            QString number;
            qint64 serial = 0;
            // serial stays 0 for a typed number; only an automatic number supplies one.
            if (r.autoNumber) {
                const RequisitionNumber taken = takeRequisitionNumber(m_db);
                number = taken.number;
                serial = taken.serial;
            } else {
                number = r.typedNumber.trimmed();
                // The duplicate check runs in the same transaction that then inserts the record.
                if (m_db.exists(
                        QStringLiteral("SELECT 1 FROM 票据领用记录 WHERE 票据领用记录编号 = ?"),
                        {number})) {
                    throw Refused{
                        {false, {}, QStringLiteral("领用记录编号已经存在，请输入新的编号"), true}};
                }
            }
            // Each book's face total in whole cents, as the window shows it; the
            // record's total adds them, so that the window, the record and the
            // records window show one figure.
            Money total;
            for (const StockBook &b : r.books) {
                if (!b.faceRefusal.isEmpty()) {
                    throw Refused{
                        {false, {}, b.faceRefusal + QStringLiteral("，本次领用未保存"), false}};
                }
                // Each book is rounded before adding, so the record's total equals the sum of its
                // list lines, which store the same rounded figure below.
                total += b.faceTotal.roundedToCents();
            }
            m_db.execute(
                QStringLiteral("INSERT INTO 票据领用记录 (票据领用记录编号, 流水号, 管理人ID,"
                               " 领用日期, 领用部门代号, 领用人代号, 领用数量, 领用票面金额合计,"
                               " 领用时核销) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                {number, serial, r.groupId, r.date, r.departmentCode, r.recipientCode,
                 static_cast<int>(r.books.size()), total.toVariant(), r.writeOffAtIssue});
            // changed counts the books actually moved from 在库 to 领用; a book already issued, held
            // by another group, or listed twice in r.books updates 0 rows the second time.
            int changed = 0;
            for (const StockBook &b : r.books) {
                const Money face = b.faceTotal.roundedToCents();
                m_db.execute(QStringLiteral("INSERT INTO 票据领用清单 (领用记录编号, 入库单编号,"
                                            " 领用份数, 起始编号, 金额) VALUES (?, ?, ?, ?, ?)"),
                             {number, b.bookNumber, b.freeCount, b.lowestFree, face.toVariant()});
                // Only a book still in this group's stock is issued: a second desk
                // that issued it first wins.
                changed += m_db.execute(
                    QStringLiteral("UPDATE 票据入库单 SET 状态 = ? WHERE 入库单编号 = ?"
                                   " AND 管理人ID = ? AND 状态 = ?"),
                    {QStringLiteral("领用"), b.bookNumber, r.groupId, QStringLiteral("在库")});
                // Write-off stamps only the book's still-free receipts, with now as both issue and
                // payment date and the requisition's department; it applies only to fixed-value
                // books, whatever the window chose.
                if (r.writeOffAtIssue && b.fixedValue) {
                    m_db.execute(QStringLiteral("UPDATE 票据 SET 开票日期 = ?, 收款日期 = ?,"
                                                " 开票部门编号 = ? WHERE 入库单编号 = ?"
                                                " AND 开票部门编号 IS NULL AND 开票日期 IS NULL"
                                                " AND 作废日期 IS NULL"),
                                 {now, now, r.departmentCode, b.bookNumber});
                }
            }
            // Any shortfall refuses, and the throw also undoes the list lines, status changes and
            // write-offs already made for the other books.
            if (changed < static_cast<int>(r.books.size())) {
                throw Refused{{false,
                               {},
                               QStringLiteral("所选票据本中有已被领用或已不在库的票据本，"
                                              "本次领用未保存，请重新选择票据本"),
                               false}};
            }
            result = {true, number, {}, false};
        });
    } catch (const Refused &refused) {
        // Only Refused is caught here; any other exception from the posting reaches the caller.
        return refused.result;
    }
    return result;
}

std::optional<HolderInfo> RequisitionDesk::holder(const QString &sql, const QVariantList &params)
{
    RowCursor q = m_db.query(sql, params);
    // Only the first row is read; the callers' ordering and limit of 1 make it the latest
    // requisition.
    if (!q.next()) {
        return std::nullopt;
    }
    return HolderInfo{variantToText(q.value(0)), variantToText(q.value(1)),
                      variantToDateTime(q.value(2))};
}

// The receipt is found through its book: the latest requisition whose list holds the receipt's
// 入库单编号. The LEFT JOINs keep a record whose department or employee row is missing, which then
// gives empty texts.
std::optional<HolderInfo> RequisitionDesk::holderOfReceipt(int groupId,
                                                           const QString &receiptNumber)
{
    return holder(
        m_db.dialect().limit(
            QStringLiteral("SELECT d.职能部门名称, e.姓名, r.领用日期 FROM 票据 p"
                           " INNER JOIN 票据领用清单 l ON p.入库单编号 = l.入库单编号"
                           " INNER JOIN 票据领用记录 r ON l.领用记录编号 = r.票据领用记录编号"
                           " LEFT JOIN 职能部门new d ON r.领用部门代号 = d.职能部门编号"
                           " LEFT JOIN 员工档案 e ON r.领用人代号 = e.工号"
                           " WHERE p.票据编号 = ? AND r.管理人ID = ?"
                           " ORDER BY ") +
                latestRequisitionFirst(m_db.dialect()),
            1),
        {receiptNumber, groupId});
}

// Same as holderOfReceipt, but it matches the list line's book number directly.
std::optional<HolderInfo> RequisitionDesk::holderOfBook(int groupId, const QString &bookNumber)
{
    return holder(
        m_db.dialect().limit(
            QStringLiteral("SELECT d.职能部门名称, e.姓名, r.领用日期 FROM 票据领用清单 l"
                           " INNER JOIN 票据领用记录 r ON l.领用记录编号 = r.票据领用记录编号"
                           " LEFT JOIN 职能部门new d ON r.领用部门代号 = d.职能部门编号"
                           " LEFT JOIN 员工档案 e ON r.领用人代号 = e.工号"
                           " WHERE l.入库单编号 = ? AND r.管理人ID = ?"
                           " ORDER BY ") +
                latestRequisitionFirst(m_db.dialect()),
            1),
        {bookNumber, groupId});
}

} // namespace fin
