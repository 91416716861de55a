/*
 * Reads the receipt types and in-service tax-control machines a receipt-manager group may use, and
 * turns each database row into a StockInType or StockInMachine. Types come from one UNION ALL
 * query over 票据类型 and custom formats, both limited to the codes the group holds in 票据管理人票据类型.
 * Machines come from 票据税控机 joined to the departments the group manages in 票据管理人管理部门.
 */
#include "receipts/stockin/StockInLists.h"

#include "platform/rules/TextRules.h"

namespace fin {

namespace {

// A flag column: set and not zero; an empty flag counts as false.
bool flagSet(const QVariant &v)
{
    if (!v.isValid() || v.isNull()) {
        return false;
    }
    // A Bool value is taken as it is; any other value is read through valueOfText and counts as
    // set when that is not zero.
    return v.typeId() == QMetaType::Bool ? v.toBool() : valueOfText(v.toString()) != 0;
}

} // namespace

QString StockInType::nodeText() const
{
    return entryText(code, name);
}

QString StockInMachine::itemText() const
{
    return number + QLatin1Char(' ') +
           (departmentName.isEmpty() ? QStringLiteral("无使用单位") : departmentName);
}

std::vector<StockInType> groupReceiptTypes(Database &db, qint64 groupId)
{
    const QString codes =
        QStringLiteral("SELECT 票据类型代号 FROM 票据管理人票据类型 WHERE 管理人ID = ?");
    // The code subquery appears twice, so groupId is bound twice; the 来源 column (0 for types, 1
    // for custom formats) sorts all types before all formats.
    RowCursor q =
        db.query(QStringLiteral("SELECT 票据类型代号, 票据类型, 类别, 税控, 面值, 份数, 0 AS 来源 "
                                "FROM 票据类型 WHERE 票据类型代号 IN (") +
                     codes +
                     QStringLiteral(") UNION ALL SELECT 编号字, 格式名称, NULL, 0, 0, 份数, 1 "
                                    "FROM 票据自定义格式 WHERE 票据管理 = 1 AND 编号字 IN (") +
                     codes + QStringLiteral(") ORDER BY 来源, 票据类型代号"),
                 {groupId, groupId});
    std::vector<StockInType> out;
    while (q.next()) {
        StockInType t;
        t.code = variantToText(q.value(0));
        t.name = variantToText(q.value(1));
        // A custom receipt format (来源 1) is of the kind Z收据.
        t.kind = q.value(6).toInt() == 1 ? QStringLiteral("Z收据") : variantToText(q.value(2));
        t.taxControlled = flagSet(q.value(3));
        t.faceValue = Money::fromVariant(q.value(4));
        t.copies = static_cast<int>(valueOfText(variantToText(q.value(5))));
        out.push_back(t);
    }
    return out;
}

std::vector<StockInMachine> groupMachinesInUse(Database &db, qint64 groupId, const QDate &day)
{
    // The day's midnight is bound for both tests: a machine started at or before that midnight
    // counts, and one whose 终止日期 is exactly that midnight does not.
    const QDateTime start(day, QTime(0, 0));
    // Ordering by length first puts a shorter number before a longer one, for example 9 before 10,
    // which plain text order would reverse.
    RowCursor q = db.query(
        QStringLiteral("SELECT T.税控机编号, D.职能部门名称 FROM 票据税控机 T "
                       "LEFT JOIN 职能部门new D ON T.使用单位 = D.职能部门编号 "
                       "WHERE T.启用日期 IS NOT NULL AND T.启用日期 <= ? "
                       "AND (T.终止日期 IS NULL OR T.终止日期 > ?) "
                       "AND D.职能部门编号 IN (SELECT 部门 FROM 票据管理人管理部门 "
                       "WHERE 管理人ID = ?) ORDER BY ") +
            db.dialect().length(QStringLiteral("T.税控机编号")) + QStringLiteral(", T.税控机编号"),
        {start, start, groupId});
    std::vector<StockInMachine> out;
    while (q.next()) {
        out.push_back({variantToText(q.value(0)), variantToText(q.value(1))});
    }
    return out;
}

} // namespace fin
