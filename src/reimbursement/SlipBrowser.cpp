/*
 * Holds the database reads behind the slip browser, each a parameterised query run through
 * Database and RowCursor. They return the department list, the slips matching a SlipFilter, one
 * slip's header, a slip's lines reshaped for display, and the form that holds a voucher number.
 * listSlips builds its WHERE clause piece by piece. Each piece appends its placeholder and its
 * parameter together, so both stay in the same order.
 */
#include "SlipBrowser.h"

#include "BankFiles.h"

namespace fin {

QString SlipListItem::text() const
{
    // Example: number 现金-2013-00012 paid 2013-05-20 14:03 gives "现金-2013-00012 [2013/05/20]"; the
    // time of day is dropped.
    return number + QStringLiteral(" [") + paid.date().toString(QStringLiteral("yyyy/MM/dd")) +
           QLatin1Char(']');
}

std::vector<FilterDepartment> filterDepartments(Database &db)
{
    RowCursor q = db.query(
        QStringLiteral("SELECT 职能部门编号, 职能部门名称 FROM 职能部门new ORDER BY 职能部门编号"));
    std::vector<FilterDepartment> out;
    while (q.next()) {
        out.push_back({variantToText(q.value(0)), variantToText(q.value(1))});
    }
    return out;
}

std::vector<SlipListItem> listSlips(Database &db, const SlipFilter &filter)
{
    QString sql =
        QStringLiteral("SELECT DISTINCT s.ID, s.报销支付单编号, s.支付日期 FROM 报销支付确认单 s"
                       " INNER JOIN 报销支付确认清单 c ON c.报销支付单编号 = s.报销支付单编号"
                       " INNER JOIN 报销单表 f ON f.凭证编号 = c.凭证编号 WHERE 1 = 1");
    QVariantList params;
    if (!filter.methodWord.isEmpty()) {
        sql += QStringLiteral(" AND s.支付方式 = ?");
        params << filter.methodWord;
    }
    if (filter.days) {
        sql += QStringLiteral(" AND s.支付日期 >= ? AND s.支付日期 < ?");
        // The end day becomes exclusive at midnight of the following day. Example: a filter of 5
        // to 6 May matches from 5 May 00:00 up to, but not including, 7 May 00:00, so any time on
        // the 6th counts. A start after the end matches nothing.
        params << QDateTime(filter.days->first, QTime(0, 0))
               << QDateTime(filter.days->second.addDays(1), QTime(0, 0));
    }
    if (!filter.department.isEmpty()) {
        sql += QStringLiteral(" AND f.部门代号 = ?");
        params << filter.department;
    }
    if (!filter.number.isEmpty()) {
        sql += QStringLiteral(" AND s.报销支付单编号 = ?");
        params << filter.number;
    }
    // The dialect supplies the descending key for the date; s.ID DESC then orders slips paid at
    // the same moment.
    sql += QStringLiteral(" ORDER BY ") +
           db.dialect().orderKey(QStringLiteral("s.支付日期"), SortOrder::Descending) +
           QStringLiteral(", s.ID DESC");
    RowCursor q = db.query(sql, params);
    std::vector<SlipListItem> out;
    while (q.next()) {
        out.push_back(
            {q.value(0).toLongLong(), variantToText(q.value(1)), variantToDateTime(q.value(2))});
    }
    return out;
}

std::optional<SlipHeader> readSlip(Database &db, qint64 id)
{
    RowCursor q = db.query(QStringLiteral("SELECT 报销支付单编号, 支付日期, 支付方式, 确认人, 金额"
                                          " FROM 报销支付确认单 WHERE ID = ?"),
                           {id});
    // No row for the id gives nullopt. The amount is passed on as the raw QVariant, unconverted.
    if (!q.next()) {
        return std::nullopt;
    }
    return SlipHeader{variantToText(q.value(0)), variantToDateTime(q.value(1)),
                      variantToText(q.value(2)), variantToText(q.value(3)), q.value(4)};
}

std::vector<SlipViewLine> slipViewLines(Database &db, const QString &slip)
{
    std::vector<SlipViewLine> out;
    for (const SlipLine &l : slipLines(db, slip)) {
        out.push_back({l.id, variantToText(l.voucherNo), variantToText(l.bank),
                       variantToText(l.card), variantToText(l.name), variantToText(l.unit),
                       variantToText(l.purpose), variantToText(l.department), l.amount});
    }
    return out;
}

std::optional<qint64> formOfVoucher(Database &db, const QString &voucherNo)
{
    const QVariant id = db.scalar(
        QStringLiteral("SELECT MIN(报销单ID) FROM 报销单表 WHERE 凭证编号 = ?"), {voucherNo});
    // MIN over no matching rows yields NULL, so an unknown voucher number gives nullopt rather
    // than 0.
    if (!id.isValid() || id.isNull()) {
        return std::nullopt;
    }
    return id.toLongLong();
}

} // namespace fin
