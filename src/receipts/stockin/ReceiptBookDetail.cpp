/*
 * Reads one receipt book and its receipts for the detail window, and turns database rows into the
 * texts the window shows. bookType joins the book with receipt types and custom receipt formats,
 * treated as one table, to learn whether the book is fixed-value and which billing columns its
 * lines show. receipts and detailedRows share filterSql and numberOrder: each binds the book
 * number to the first placeholder, then appends the selection's filter and the length-then-number
 * order. issue reads one receipt's header and its billing lines in the columns asked for. The cell
 * helpers decide how unset values, dates and amounts show as text.
 */
#include "receipts/stockin/ReceiptBookDetail.h"

namespace fin {

namespace {

// A value counts as set only when it is valid, not null and, for a string, not blank after
// trimming, so "  " is unset and its cell shows nothing.
bool isSet(const QVariant &v)
{
    if (!v.isValid() || v.isNull()) {
        return false;
    }
    if (v.typeId() == QMetaType::QString) {
        return !v.toString().trimmed().isEmpty();
    }
    return true;
}

// What a text column shows: empty for none.
QString textCell(const QVariant &v)
{
    return variantToText(v);
}

} // namespace

const QStringList &billingColumnNames()
{
    // This order must match the flag columns t.品名 to t.金额 that bookType selects from index 3,
    // because bookType maps flag 3+i to names[i]; reordering one list without the other mislabels
    // the columns.
    static const QStringList names = {QStringLiteral("品名"), QStringLiteral("规格"),
                                      QStringLiteral("项目"), QStringLiteral("摘要"),
                                      QStringLiteral("单位"), QStringLiteral("数量"),
                                      QStringLiteral("单价"), QStringLiteral("金额")};
    return names;
}

QString dateCellText(const QVariant &v)
{
    if (!isSet(v)) {
        return {};
    }
    const QDateTime dt = variantToDateTime(v);
    if (!dt.isValid()) {
        // A value that does not read as a date and time still shows, as its own text, rather than
        // as an empty cell.
        return variantToText(v);
    }
    // A time of exactly 00:00 is taken as a bare day and drops its time; any other time keeps
    // HH:mm:ss.
    if (dt.time() == QTime(0, 0)) {
        return dt.date().toString(QStringLiteral("yyyy-MM-dd"));
    }
    return dt.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

QString amountCellText(const QVariant &v)
{
    // Unset amounts show empty; anything else goes through Money, so a plain number and a string
    // amount both format alike.
    return isSet(v) ? Money::fromVariant(v).toPlainText() : QString();
}

std::optional<BookTypeInfo> ReceiptBookDetail::bookType(const QString &bookNumber)
{
    // Receipt types and the custom receipt formats kept for receipts, as one
    // table; a custom format shows 项目, 摘要, 数量, 单价 and 金额.
    RowCursor q = m_db.query(
        QStringLiteral(
            "SELECT t.定额, t.面值, t.类别, t.品名, t.规格, t.项目, t.摘要, t.单位, t.数量,"
            " t.单价, t.金额, t.自定义 FROM 票据入库单 b INNER JOIN ("
            "SELECT 票据类型代号, 定额, 面值, 类别, 品名, 规格, 项目, 摘要, 单位, 数量, 单价, 金额,"
            " 0 AS 自定义 FROM 票据类型"
            " UNION ALL"
            " SELECT 编号字, 0, 0, NULL, 0, 0, 1, 1, 0, 1, 1, 1, 1 FROM 票据自定义格式"
            " WHERE 票据管理 = 1"
            ") t ON b.票据类型编号 = t.票据类型代号 WHERE b.入库单编号 = ?"),
        {bookNumber});
    // The inner join gives no row both for an unknown book and for a book whose type code is in
    // neither table; only the first row is read.
    if (!q.next()) {
        return std::nullopt;
    }
    BookTypeInfo info;
    // Any nonzero 定额 counts as fixed-value.
    info.fixedValue = q.value(0).toLongLong() != 0;
    info.faceValue = Money::fromVariant(q.value(1));
    // A custom receipt format is of the kind 收据.
    info.kind = q.value(11).toInt() == 1 ? QStringLiteral("收据") : variantToText(q.value(2));
    const QStringList &names = billingColumnNames();
    // Each nonzero flag adds its name, in grid order; a custom format row, for example, has flags
    // 0,0,1,1,0,1,1,1 and yields 项目, 摘要, 数量, 单价 and 金额.
    for (int i = 0; i < names.size(); ++i) {
        if (q.value(3 + i).toLongLong() != 0) {
            info.billingColumns << names[i];
        }
    }
    return info;
}

QString ReceiptBookDetail::filterSql(const ReceiptSelection &s, QVariantList &params) const
{
    // Every fragment begins with " AND" because it is appended after the book-number condition;
    // only ByIssueDate adds parameters, after the book number already in params, so the
    // placeholders bind in order.
    switch (s.filter) {
    case ReceiptFilter::All:
        return {};
    case ReceiptFilter::Issued:
        return QStringLiteral(" AND 票据.开票日期 IS NOT NULL AND 票据.作废日期 IS NULL"
                              " AND 票据.收款日期 IS NOT NULL");
    case ReceiptFilter::NotIssued:
        return QStringLiteral(" AND 票据.开票日期 IS NULL AND 票据.作废日期 IS NULL");
    case ReceiptFilter::Voided:
        return QStringLiteral(" AND 票据.作废日期 IS NOT NULL");
    case ReceiptFilter::PreIssued:
        return QStringLiteral(" AND 票据.开票日期 IS NOT NULL AND 票据.作废日期 IS NULL"
                              " AND 票据.收款日期 IS NULL");
    case ReceiptFilter::ByIssueDate:
        // Whole days: from the first day's start to the day after the last.
        params << s.from << s.to.addDays(1);
        return QStringLiteral(" AND 票据.开票日期 >= ? AND 票据.开票日期 < ?"
                              " AND 票据.作废日期 IS NULL");
    }
    // Reached only for a filter value outside the enum, which then filters nothing.
    return {};
}

// The length expression comes from the database dialect, so the SQL fits whichever backend m_db
// uses.
QString ReceiptBookDetail::numberOrder() const
{
    // Number order: a longer number is a larger one (999 before 1000).
    return QStringLiteral(" ORDER BY %1, 票据.票据编号")
        .arg(m_db.dialect().length(QStringLiteral("票据.票据编号")));
}

std::vector<ListedReceipt> ReceiptBookDetail::receipts(const ReceiptSelection &s)
{
    // The book number goes in first because it binds the WHERE placeholder that precedes any date
    // placeholders from filterSql.
    QVariantList params{s.bookNumber};
    const QString filter = filterSql(s, params);
    RowCursor q = m_db.query(
        QStringLiteral("SELECT 票据.票据编号, 票据.ID, 票据.开票日期, 票据.收款日期,"
                       " 票据.作废日期, 票据.核销日期, 收入凭证.凭证编号, 收入凭证.交审日期,"
                       " 收入凭证.审批日期 FROM 票据"
                       " LEFT JOIN 收入凭证 ON 票据.收款凭证编号 = 收入凭证.凭证编号"
                       " WHERE 票据.入库单编号 = ?") +
            filter + numberOrder(),
        params);
    std::vector<ListedReceipt> out;
    while (q.next()) {
        ListedReceipt r;
        r.number = variantToText(q.value(0));
        r.id = q.value(1).toLongLong();
        // The state is worked out from the 核销, 作废, 开票 and 收款 dates, passed in that order.
        r.state = receiptStateText(q.value(5), q.value(4), q.value(2), q.value(3));
        // Only a receipt in use gets a voucher state; other states leave it empty, which refresh
        // relies on when it colours the list.
        if (r.state == QStringLiteral("已使用")) {
            r.voucherState = voucherStateText(q.value(6), q.value(7), q.value(8), {}, 1, 3);
        }
        out.push_back(std::move(r));
    }
    return out;
}

std::vector<QStringList> ReceiptBookDetail::detailedRows(const ReceiptSelection &s)
{
    QVariantList params{s.bookNumber};
    const QString filter = filterSql(s, params);
    RowCursor q = m_db.query(
        QStringLiteral(
            "SELECT 票据.票据编号, 票据.付款人, 票据.金额, 票据.开票日期, 票据.收款日期,"
            " 职能部门new.职能部门名称, 票据.开票部门编号, 票据.收款人, 票据.退票日期,"
            " 票据.作废日期, 票据.核销日期, 票据.内换日期,"
            " 收入凭证.凭证编号, 收入凭证.交审日期, 收入凭证.审批日期, 收入凭证.审批同意,"
            " 收入凭证_1.凭证编号, 收入凭证_1.交审日期, 收入凭证_1.审批日期,"
            " 收入凭证_1.审批同意 FROM 票据"
            " LEFT JOIN 职能部门new ON 票据.开票部门编号 = 职能部门new.职能部门编号"
            " LEFT JOIN 收入凭证 ON 票据.收款凭证编号 = 收入凭证.凭证编号"
            " LEFT JOIN 收入凭证 收入凭证_1 ON 票据.内换凭证编号 = 收入凭证_1.凭证编号"
            " WHERE 票据.入库单编号 = ?") +
            filter + numberOrder(),
        params);
    std::vector<QStringList> out;
    while (q.next()) {
        const QString state = receiptStateText(q.value(10), q.value(9), q.value(3), q.value(4));
        // A receipt with no collection voucher gets 未获取凭证 added to its status text.
        const bool collectionVoucher = isSet(q.value(12));
        const QString missing = collectionVoucher ? QString() : QStringLiteral("未获取凭证");
        QString voucher;
        // A receipt with an internal exchange date shows the state of its exchange voucher, taking
        // precedence over its collection voucher.
        if (isSet(q.value(11))) {
            voucher = voucherStateText(q.value(16), q.value(17), q.value(18), q.value(19));
        } else if (collectionVoucher) {
            voucher = voucherStateText(q.value(12), q.value(13), q.value(14), q.value(15), 2);
        }
        QString department = textCell(q.value(5));
        if (department.isEmpty()) {
            department = textCell(q.value(6)); // a department not on file shows its code
        }
        // Ten texts per row; the window adds the sequence number in front to fill the grid's
        // eleven columns.
        out.push_back({textCell(q.value(0)), textCell(q.value(1)), amountCellText(q.value(2)),
                       dateCellText(q.value(3)), dateCellText(q.value(4)), department,
                       textCell(q.value(7)), dateCellText(q.value(8)), dateCellText(q.value(9)),
                       QStringLiteral(" (") + state + missing + voucher + QLatin1Char(')')});
    }
    return out;
}

std::optional<ReceiptIssue> ReceiptBookDetail::issue(qint64 receiptId, const QStringList &columns)
{
    // With no column there is nothing to select, so the database is not queried.
    if (columns.isEmpty()) {
        return std::nullopt;
    }
    QStringList selected;
    for (const QString &c : columns) {
        // Each name is checked against billingColumnNames before it is spliced into the SQL, so an
        // unknown name throws DbError instead of reaching the query.
        if (!billingColumnNames().contains(c)) {
            throw DbError(QStringLiteral("unknown billing column"));
        }
        selected << QStringLiteral("B.") + c;
    }
    RowCursor q =
        m_db.query(QStringLiteral("SELECT A.付款人, A.开票日期, C.职能部门名称, A.开票人, A.金额,"
                                  " A.开票部门编号, %1 FROM 票据 A"
                                  " INNER JOIN 票据开票数据 B ON A.票据编号 = B.票据编号"
                                  " AND A.入库单编号 = B.入库单编号"
                                  " LEFT JOIN 职能部门new C ON A.开票部门编号 = C.职能部门编号"
                                  " WHERE A.ID = ? ORDER BY B.ID")
                       .arg(selected.join(QStringLiteral(", "))),
                   {receiptId});
    // Stays empty when the query returns no row, which is how a receipt without billing lines
    // reports none.
    std::optional<ReceiptIssue> out;
    static const QStringList numeric = {QStringLiteral("数量"), QStringLiteral("单价"),
                                        QStringLiteral("金额")};
    while (q.next()) {
        // The header fields repeat on every joined row, so they are taken from the first row only.
        if (!out) {
            out.emplace();
            out->payer = textCell(q.value(0));
            out->issueDate = dateCellText(q.value(1));
            out->department = textCell(q.value(2));
            if (out->department.isEmpty()) {
                out->department = textCell(q.value(5));
            }
            out->issuer = textCell(q.value(3));
            out->total = amountCellText(q.value(4));
        }
        QStringList line;
        for (int i = 0; i < columns.size(); ++i) {
            const QVariant v = q.value(6 + i);
            // Quantity, price and amount are all shown through the amount formatting; the asked
            // columns start at index 6, after the six header columns.
            line << (numeric.contains(columns[i]) ? amountCellText(v) : textCell(v));
        }
        out->lines.push_back(std::move(line));
    }
    return out;
}

} // namespace fin
