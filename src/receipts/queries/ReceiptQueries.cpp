/*
 * Runs the receipt look-ups and statistics against the session's database and turns their rows
 * into display text or grid rows of strings. Each method issues its own parameterised queries
 * through m_db and keeps nothing between calls. heldBooks and heldByDepartment treat a book as
 * held by the same rule: it is on an open requisition line (核销日期 and 归还日期 both NULL) and its state
 * is 领用. lookUpReceipt builds one text in CR LF lines, with per-department blocks from the drawing
 * query followed by an issue section from the receipt's own row. The counting methods gather
 * counts into hashes first and then lay them out against the caller's type codes, so missing
 * combinations read as zero.
 */
#include "ReceiptQueries.h"

#include "platform/rules/TextRules.h"
#include "receipts/stockin/ReceiptBookDetail.h"

#include <QHash>
#include <QSet>

#include <algorithm>

namespace fin {

namespace {

// The state of a drawn book, bound as a parameter in the held-books queries rather than written
// into the SQL.
const QString Held = QStringLiteral("领用");
const QString CrLf = QStringLiteral("\r\n");

// Departments per statement of the held-books count: well under every back
// end's limit of bound values.
constexpr int DepartmentsPerStatement = 500;

// Gives ISO date text, or an empty string when the value yields no valid date, so a missing date
// shows as an empty cell.
QString dayText(const QVariant &v)
{
    const QDate d = variantToDate(v);
    return d.isValid() ? dateTextIso(d) : QString();
}

} // namespace

QString ReceiptTypeColumn::heading() const
{
    return entryText(code, name);
}

const QStringList &ReceiptQueries::states()
{
    // stockByState binds exactly these three as its IN (?, ?, ?) values by index and numbers its
    // rows in this order.
    static const QStringList list{QStringLiteral("在库"), QStringLiteral("领用"),
                                  QStringLiteral("核销")};
    return list;
}

std::vector<std::pair<QString, QString>> ReceiptQueries::requisitioningDepartments()
{
    RowCursor q = m_db.query(QStringLiteral("SELECT 职能部门编号, 职能部门名称 FROM 职能部门new"
                                            " WHERE 发票领用 = ? ORDER BY 职能部门编号"),
                             {1});
    std::vector<std::pair<QString, QString>> out;
    while (q.next()) {
        out.emplace_back(variantToText(q.value(0)), variantToText(q.value(1)));
    }
    return out;
}

std::vector<QStringList> ReceiptQueries::heldBooks(const QString &departmentCode)
{
    RowCursor q = m_db.query(
        QStringLiteral(
            "SELECT L.入库单编号, K.份数, K.起始编号, K.终止编号, K.入库时间, R.领用日期,"
            " T.票据类型, T.票据类型代号, K.票据类型编号"
            " FROM 票据领用记录 R"
            " INNER JOIN 票据领用清单 L ON R.票据领用记录编号 = L.领用记录编号"
            " INNER JOIN 票据入库单 K ON L.入库单编号 = K.入库单编号"
            " LEFT JOIN 票据类型 T ON K.票据类型编号 = T.票据类型代号"
            " WHERE L.核销日期 IS NULL AND L.归还日期 IS NULL"
            " AND R.领用部门代号 = ? AND K.状态 = ? ORDER BY ") +
            m_db.dialect().orderKey(QStringLiteral("K.票据类型编号")) +
            QStringLiteral(", L.入库单编号, L.领用记录编号"),
        {departmentCode, Held});
    std::vector<QStringList> rows;
    while (q.next()) {
        // A type without its row shows its code; a NULL anywhere an empty cell.
        const QString typeText =
            q.value(7).isNull() ? variantToText(q.value(8)) : variantToText(q.value(6));
        // The running number comes from rows.size() before the push, so rows are numbered from 1.
        // For example, a third held book with range 0001 to 0050 gets "3" and "0001-0050".
        rows.push_back({QString::number(rows.size() + 1), typeText, variantToText(q.value(0)),
                        dayText(q.value(4)), dayText(q.value(5)),
                        variantToText(q.value(2)) + QLatin1Char('-') + variantToText(q.value(3)),
                        variantToText(q.value(1))});
    }
    return rows;
}

ReceiptLookup ReceiptQueries::lookUpReceipt(const QString &bookNumber, const QString &receiptNumber)
{
    ReceiptLookup result;
    result.text = QStringLiteral("票据信息：");
    // Trimming makes " 123 " look up the same book as "123", and a field of blanks alone counts as
    // empty.
    const QString book = bookNumber.trimmed();
    const QString receipt = receiptNumber.trimmed();
    // The book number is checked first, so when both fields are empty the outcome is NoBookNumber;
    // the text keeps only its heading.
    if (book.isEmpty()) {
        result.outcome = ReceiptLookup::NoBookNumber;
        return result;
    }
    if (receipt.isEmpty()) {
        result.outcome = ReceiptLookup::NoReceiptNumber;
        return result;
    }

    // The requisition joins are not filtered by date, so every department on any line of the book,
    // open or closed, appears. DISTINCT keeps one row per state, type and department. A book that
    // was never drawn gives a single row with NULL department columns.
    RowCursor q = m_db.query(
        QStringLiteral("SELECT DISTINCT B.状态, C.票据类型, C.票据类型代号, B.票据类型编号,"
                       " F.职能部门编号, F.职能部门名称"
                       " FROM 票据 A"
                       " INNER JOIN 票据入库单 B ON A.入库单编号 = B.入库单编号"
                       " LEFT JOIN 票据类型 C ON B.票据类型编号 = C.票据类型代号"
                       " LEFT JOIN 票据领用清单 D ON B.入库单编号 = D.入库单编号"
                       " LEFT JOIN 票据领用记录 E ON D.领用记录编号 = E.票据领用记录编号"
                       " LEFT JOIN 职能部门new F ON E.领用部门代号 = F.职能部门编号"
                       " WHERE A.票据编号 = ? AND A.入库单编号 = ?"),
        {receipt, book});
    struct Block
    {
        // The empty code also serves as the sort key for the 无 block.
        QString code; // empty: no known department
        QString text;
    };
    std::vector<Block> blocks;
    while (q.next()) {
        const QString type =
            q.value(2).isNull() ? variantToText(q.value(3)) : variantToText(q.value(1));
        // A NULL department code comes from a book with no requisition line or from a line whose
        // department row is missing; either way it shows as 无.
        const bool noDepartment = q.value(4).isNull();
        const QString code = variantToText(q.value(4));
        const QString department = noDepartment
                                       ? QStringLiteral("无")
                                       : code + QLatin1Char(' ') + variantToText(q.value(5));
        // Each block starts with one CR LF and ends with two, so consecutive blocks are set apart
        // by a blank line.
        blocks.push_back({noDepartment ? QString() : code,
                          CrLf + QStringLiteral("票据类型：") + type + CrLf +
                              QStringLiteral("状态：") + variantToText(q.value(0)) + CrLf +
                              QStringLiteral("领用部门：") + department + CrLf + CrLf});
    }
    // The first join is an INNER join, so no row means no receipt with this number in this book.
    // The text then stays as the heading alone.
    if (blocks.empty()) {
        result.outcome = ReceiptLookup::NotFound;
        return result;
    }
    // stable_sort keeps query order among equal codes. The empty code sorts before any other,
    // which puts 无 first. Codes compare as text, so "10" comes before "2".
    std::stable_sort(blocks.begin(), blocks.end(),
                     [](const Block &a, const Block &b) { return a.code < b.code; });
    for (const Block &b : blocks) {
        result.text += b.text;
    }

    // The receipt's own row is unique by book and number.
    RowCursor issue = m_db.query(
        QStringLiteral("SELECT A.开票部门编号, A.开票日期, A.金额, A.开票人, B.职能部门名称"
                       " FROM 票据 A LEFT JOIN 职能部门new B ON A.开票部门编号 = B.职能部门编号"
                       " WHERE A.票据编号 = ? AND A.入库单编号 = ?"),
        {receipt, book});
    result.text += QStringLiteral("开票信息：") + CrLf;
    // A receipt counts as not issued when no row comes back or when both the issuing department
    // and the date are NULL. An amount without a department and date therefore still gives 未开票据.
    if (!issue.next() || (issue.value(0).isNull() && issue.value(1).isNull())) {
        result.text += QStringLiteral("未开票据");
    } else {
        result.text += QStringLiteral("开票部门：") + variantToText(issue.value(0)) +
                       QLatin1Char(' ') + variantToText(issue.value(4)) + CrLf +
                       QStringLiteral("开票日期：") + dateCellText(issue.value(1)) + CrLf +
                       QStringLiteral("开票金额：") + amountCellText(issue.value(2)) + CrLf +
                       QStringLiteral("开票人：") + variantToText(issue.value(3));
    }
    // Found is set even when the issue section says 未开票据; only the drawing query decides NotFound.
    result.outcome = ReceiptLookup::Found;
    return result;
}

std::vector<ReceiptTypeColumn> ReceiptQueries::types(const QString &orderBy)
{
    // orderBy is appended as raw SQL text, so callers pass a whole clause that starts with its own
    // space.
    RowCursor q =
        m_db.query(QStringLiteral("SELECT 票据类型代号, 票据类型, 税控 FROM 票据类型") + orderBy);
    std::vector<ReceiptTypeColumn> out;
    while (q.next()) {
        out.push_back(
            {variantToText(q.value(0)), variantToText(q.value(1)), q.value(2).toInt() != 0});
    }
    return out;
}

std::vector<ReceiptTypeColumn> ReceiptQueries::typesByCodeLength()
{
    // Ordering by the dialect's length expression first puts "2" before "10", which plain text
    // order reverses.
    return types(QStringLiteral(" ORDER BY ") +
                 m_db.dialect().length(QStringLiteral("票据类型代号")) +
                 QStringLiteral(", 票据类型代号"));
}

std::vector<ReceiptTypeColumn> ReceiptQueries::typesByCode()
{
    return types(QStringLiteral(" ORDER BY 票据类型代号"));
}

std::vector<QStringList> ReceiptQueries::stockByState(const QStringList &typeCodes)
{
    const QStringList &stateList = states();
    RowCursor q = m_db.query(QStringLiteral("SELECT 状态, 票据类型编号, COUNT(*) FROM 票据入库单"
                                            " WHERE 税务注销日期 IS NULL AND 状态 IN (?, ?, ?)"
                                            " GROUP BY 状态, 票据类型编号"),
                             {stateList[0], stateList[1], stateList[2]});
    // State 在库 with type 01, for example, is keyed "在库\n01".
    QHash<QString, qint64> counts; // state + '\n' + type code
    while (q.next()) {
        counts.insert(variantToText(q.value(0)) + QLatin1Char('\n') + variantToText(q.value(1)),
                      q.value(2).toLongLong());
    }
    std::vector<QStringList> rows;
    // There is one running sum per requested type code, in the caller's order.
    std::vector<qint64> totals(typeCodes.size(), 0);
    for (int s = 0; s < stateList.size(); ++s) {
        QStringList row{QString::number(s + 1), stateList[s]};
        for (int t = 0; t < typeCodes.size(); ++t) {
            // A type code that matches no counted book gives "0" in every state row. States other
            // than these three are never fetched.
            const qint64 n = counts.value(stateList[s] + QLatin1Char('\n') + typeCodes[t], 0);
            totals[t] += n;
            row << QString::number(n);
        }
        rows.push_back(row);
    }
    // The total row has an empty 序 cell. With no type codes, every row holds only its first two
    // cells.
    QStringList total{QString(), QStringLiteral("合计")};
    for (qint64 n : totals) {
        total << QString::number(n);
    }
    rows.push_back(total);
    return rows;
}

std::vector<QStringList>
ReceiptQueries::heldByDepartment(const std::vector<DepartmentPick> &departments,
                                 const QStringList &typeCodes)
{
    // Held books per department and type; a department missing here holds none.
    QHash<QString, QHash<QString, qint64>> held;
    // Duplicate department codes are queried once, yet each pick still gets its own row further
    // down.
    QStringList codes;
    QSet<QString> seen;
    for (const DepartmentPick &d : departments) {
        if (!seen.contains(d.code)) {
            seen.insert(d.code);
            codes << d.code;
        }
    }
    // Codes go out in chunks of 500. For example, 1,200 departments give three statements with
    // 500, 500 and 200 codes, and every chunk adds into held. With no codes, no statement runs.
    for (int from = 0; from < codes.size(); from += DepartmentsPerStatement) {
        const QStringList part = codes.mid(from, DepartmentsPerStatement);
        QStringList marks;
        // The first bound value matches K.状态 = ?, and the department codes follow in the same
        // order as their placeholders.
        QVariantList params{Held};
        for (const QString &c : part) {
            marks << QStringLiteral("?");
            params << c;
        }
        RowCursor q = m_db.query(
            QStringLiteral("SELECT R.领用部门代号, K.票据类型编号, COUNT(*)"
                           " FROM 票据领用清单 L"
                           " INNER JOIN 票据领用记录 R ON L.领用记录编号 = R.票据领用记录编号"
                           " INNER JOIN 票据入库单 K ON L.入库单编号 = K.入库单编号"
                           " WHERE L.核销日期 IS NULL AND L.归还日期 IS NULL AND K.状态 = ?"
                           " AND R.领用部门代号 IN (") +
                marks.join(QLatin1Char(',')) +
                QStringLiteral(") GROUP BY R.领用部门代号, K.票据类型编号"),
            params);
        while (q.next()) {
            held[variantToText(q.value(0))][variantToText(q.value(1))] += q.value(2).toLongLong();
        }
    }

    std::vector<QStringList> rows;
    // With no departments, no query ran and no total row is built either.
    if (departments.empty()) {
        return rows;
    }
    std::vector<qint64> totals(typeCodes.size(), 0);
    for (const DepartmentPick &d : departments) {
        QStringList row{QString::number(rows.size() + 1), d.name};
        const auto it = held.constFind(d.code);
        for (int t = 0; t < typeCodes.size(); ++t) {
            // A department absent from held holds no open book of any type, so each type column
            // shows "-" and adds nothing to the totals. A department holding only other types
            // shows "0" instead.
            if (it == held.constEnd()) {
                row << QStringLiteral("-");
            } else {
                const qint64 n = it->value(typeCodes[t], 0);
                totals[t] += n;
                row << QString::number(n);
            }
        }
        rows.push_back(row);
    }
    // This total label has a full-width colon, unlike the 合计 of stockByState.
    QStringList total{QString(), QStringLiteral("合计：")};
    for (qint64 n : totals) {
        total << QString::number(n);
    }
    rows.push_back(total);
    return rows;
}

} // namespace fin
