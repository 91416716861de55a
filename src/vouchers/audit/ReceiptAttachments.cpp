#include "ReceiptAttachments.h"

#include <QHash>

#include <map>

namespace fin {

namespace {

// Year * 12 + month of a piece that reads as a year-month (at least six digits,
// the last two a month), or nothing.
std::optional<int> monthIndex(const QString &piece)
{
    if (piece.size() < 6) {
        return std::nullopt;
    }
    for (const QChar c : piece) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) {
            return std::nullopt;
        }
    }
    bool ok = false;
    const qint64 n = piece.toLongLong(&ok);
    const int month = int(n % 100);
    const qint64 year = n / 100;
    if (!ok || month < 1 || month > 12 || year < 1 || year > 9999) {
        return std::nullopt;
    }
    return int(year) * 12 + month;
}

QString runText(const QString &first, const QString &last)
{
    return first == last ? first : first + QLatin1Char('-') + last;
}

bool marksExchangeOrRefund(const QString &number)
{
    return number.contains(QStringLiteral("换票")) || number.contains(QStringLiteral("退票"));
}

// A billing line belongs to a listed receipt when its number is the receipt's
// number text up to a marker: "10(退票)" takes the lines of 10, never those of
// 1 or 0, which its text merely contains.
bool isReceiptOf(const QString &listedNumber, const QString &lineNumber)
{
    const QString listed = listedNumber.trimmed();
    const QString line = lineNumber.trimmed();
    return !line.isEmpty() && listed.startsWith(line) &&
           (listed.size() == line.size() || !listed.at(line.size()).isDigit());
}

// A stored amount as read; one that cannot be read is zero here and marks
// mark, when not yet marked, with what a list shows for it.
Money readAmount(const QVariant &stored, QString &mark)
{
    try {
        return Money::fromVariant(stored);
    } catch (const AmountError &) {
        if (mark.isEmpty()) {
            mark = listedAmount(stored);
        }
        return Money();
    }
}

} // namespace

QString CompressMonthRun(int &k, const QStringList &pieces)
{
    const auto start = monthIndex(pieces.at(k));
    if (!start) {
        return pieces.at(k);
    }
    const QString &first = pieces.at(k);
    QString last = first;
    int lastIndex = *start;
    for (int j = k + 1; j < pieces.size(); ++j) {
        const auto m = monthIndex(pieces.at(j));
        if (!m) {
            return first; // the run is given up; k stays
        }
        const int difference = *m - lastIndex;
        if (difference == 1) {
            last = pieces.at(j);
            lastIndex = *m;
        } else if (difference != 0) {
            k = j - 1;
            return runText(first, last);
        }
    }
    k = int(pieces.size()) - 1;
    return runText(first, last);
}

QString compressSummary(const QString &summary)
{
    if (!summary.contains(QLatin1Char(','))) {
        return summary;
    }
    QStringList pieces = summary.split(QLatin1Char(','));
    if (pieces.last().isEmpty()) {
        pieces.removeLast();
    }
    QStringList items;
    for (int k = 0; k < pieces.size(); ++k) {
        items << QLatin1Char('[') + CompressMonthRun(k, pieces) + QLatin1Char(']');
    }
    return items.join(QLatin1Char(','));
}

ReceiptNumberText ReceiptNumberText::parse(const QString &text)
{
    ReceiptNumberText out;
    const QString bare = text.section(QLatin1Char('('), 0, 0).trimmed();
    const qsizetype dash = bare.indexOf(QLatin1Char('-'));
    if (dash < 0) {
        out.number = bare;
        return out;
    }
    out.range = true;
    bool okFirst = false;
    bool okLast = false;
    out.first = bare.left(dash).trimmed().toLongLong(&okFirst);
    out.last = bare.mid(dash + 1).trimmed().toLongLong(&okLast);
    out.numeric = okFirst && okLast;
    return out;
}

namespace {

struct BookLine
{
    qint64 number = 0;
    QString item, summary, unit;
    QVariant quantity;
    Money price, amount, tax;
    QString account;
    QString unreadable;
};

// The billing lines of a book whose receipt number reads as a number within
// [first, last], in the order they were written; other numbers are skipped.
std::vector<BookLine> rangeLines(Database &db, const QString &book, qint64 first, qint64 last)
{
    std::vector<BookLine> out;
    RowCursor q =
        db.query(QStringLiteral("SELECT 票据编号, 项目, 摘要, 单位, 数量, 单价, 金额, 税额,"
                                " 科目代号 FROM 票据开票数据 WHERE 入库单编号 = ?"
                                " ORDER BY ID"),
                 {book});
    while (q.next()) {
        bool ok = false;
        const qint64 n = variantToText(q.value(0)).trimmed().toLongLong(&ok);
        if (!ok || n < first || n > last) {
            continue;
        }
        BookLine line{n,
                      variantToText(q.value(1)),
                      variantToText(q.value(2)),
                      variantToText(q.value(3)),
                      q.value(4),
                      {},
                      {},
                      {},
                      variantToText(q.value(8)),
                      {}};
        line.price = readAmount(q.value(5), line.unreadable);
        line.amount = readAmount(q.value(6), line.unreadable);
        line.tax = readAmount(q.value(7), line.unreadable);
        out.push_back(std::move(line));
    }
    return out;
}

// A billing line as the attachment list shows it.
struct ListedLine
{
    QString number;
    QString item;
    Money amount;
    Money tax;
    QString summary;
    QString unreadable;
};

// The billing lines of the books, by book, each book's lines in the order they
// were written.
QHash<QString, std::vector<ListedLine>> linesOfBooks(Database &db, const QStringList &books)
{
    QHash<QString, std::vector<ListedLine>> out;
    constexpr qsizetype chunk = 500;
    for (qsizetype at = 0; at < books.size(); at += chunk) {
        const QStringList part = books.mid(at, chunk);
        RowCursor q = db.query(
            QStringLiteral("SELECT 入库单编号, 票据编号, 项目, 金额, 税额, 摘要 FROM 票据开票数据"
                           " WHERE 入库单编号 IN (") +
                placeholderList(part.size()) + QStringLiteral(") ORDER BY ID"),
            QVariantList(part.cbegin(), part.cend()));
        while (q.next()) {
            ListedLine line{variantToText(q.value(1)),
                            variantToText(q.value(2)),
                            {},
                            {},
                            variantToText(q.value(5)),
                            {}};
            line.amount = readAmount(q.value(3), line.unreadable);
            line.tax = readAmount(q.value(4), line.unreadable);
            out[variantToText(q.value(0))].push_back(std::move(line));
        }
    }
    return out;
}

// One row of a single receipt for one of its billing lines: exchanged and
// refunded receipts show corrected amounts, pre-issued ones zero.
void appendReceiptLine(AttachmentList &list, AttachmentRow row, const ListedLine &line,
                       const Money &listedAmount, const Money &listedTax, bool preIssued)
{
    row.item = line.item;
    row.summary = compressSummary(line.summary);
    if (row.unreadable.isEmpty()) {
        row.unreadable = line.unreadable;
    }
    if (!row.unreadable.isEmpty()) {
        list.rows.push_back(std::move(row));
        return;
    }
    if (marksExchangeOrRefund(row.number)) {
        if (listedAmount.roundedToCents().isZero()) {
            row.amount = Money();
            row.tax = listedTax;
        } else {
            row.amount = -line.amount;
            row.tax = -line.tax;
        }
    } else if (!preIssued) {
        row.amount = line.amount;
        row.tax = line.tax;
    }
    row.amount = row.amount.roundedToCents();
    row.tax = row.tax.roundedToCents();
    row.income = row.amount - row.tax;
    list.rows.push_back(std::move(row));
}

} // namespace

namespace {

// The voucher's attachments in issue-date order, their columns as read; the
// books of its single receipts go into books, each once.
std::vector<QVariantList> readAttachmentRows(Database &db, qint64 voucherId, QStringList &books)
{
    RowCursor q =
        db.query(QStringLiteral("SELECT ID, 票据本编号, 票据编号, 付款人, 开票日期,"
                                " 开票人, 收款人, 收款日期, 金额, 税额"
                                " FROM 收入凭证附件清单 WHERE 凭证ID = ? ORDER BY ") +
                     db.dialect().orderKey(QStringLiteral("开票日期")) + QStringLiteral(", ID"),
                 {voucherId});
    std::vector<QVariantList> fetched;
    while (q.next()) {
        QVariantList values;
        for (int i = 0; i < 10; ++i) {
            values << q.value(i);
        }
        const QString book = variantToText(values.at(1));
        if (!variantToText(values.at(2)).contains(QLatin1Char('-')) && !books.contains(book)) {
            books << book;
        }
        fetched.push_back(std::move(values));
    }
    return fetched;
}

// The rows of a numeric range of receipts: one for each item its billing lines
// name, the listed amounts on the first.
void appendRangeRows(Database &db, AttachmentList &list, const AttachmentRow &row,
                     const ReceiptNumberText &number, bool preIssued, const Money &listedAmount,
                     const Money &listedTax)
{
    QStringList items;
    for (const BookLine &line : rangeLines(db, row.book, number.first, number.last)) {
        if (!items.contains(line.item)) {
            items << line.item;
        }
    }
    // A refunded, exchanged or pre-issued range brings no money in.
    const bool marked = preIssued || marksExchangeOrRefund(row.number);
    for (int i = 0; i < items.size(); ++i) {
        AttachmentRow itemRow = row;
        itemRow.item = items.at(i);
        itemRow.amountsShown = i == 0;
        if (itemRow.amountsShown && !marked && itemRow.unreadable.isEmpty()) {
            itemRow.amount = listedAmount.roundedToCents();
            itemRow.tax = listedTax.roundedToCents();
            itemRow.income = itemRow.amount - itemRow.tax;
        }
        list.rows.push_back(itemRow);
    }
}

void addTotals(AttachmentList &list)
{
    for (const AttachmentRow &row : list.rows) {
        if (list.unreadable.isEmpty() && row.amountsShown) {
            list.unreadable = row.unreadable;
        }
        list.amountTotal += row.amount;
        list.taxTotal += row.tax;
        list.incomeTotal += row.income;
    }
}

} // namespace

AttachmentList loadVoucherAttachments(Database &db, qint64 voucherId)
{
    AttachmentList list;
    // Attachments in issue-date order; then, in one look-up, the billing lines
    // of the books of the single receipts (a receipt takes the lines of its book
    // whose number its number text starts with, so a marker after the number
    // still matches). Two plain indexed queries: a join of both tables leads
    // PostgreSQL into a scan of the whole attachment table.
    QStringList books;
    const std::vector<QVariantList> fetched = readAttachmentRows(db, voucherId, books);
    const QHash<QString, std::vector<ListedLine>> lines = linesOfBooks(db, books);
    for (const QVariantList &v : fetched) {
        const qint64 id = v.at(0).toLongLong();
        AttachmentRow row;
        row.attachmentId = id;
        row.book = variantToText(v.at(1));
        row.number = variantToText(v.at(2));
        row.payer = variantToText(v.at(3));
        row.issued = variantToDate(v.at(4));
        row.issuer = variantToText(v.at(5));
        row.collector = variantToText(v.at(6));
        const bool preIssued = row.number.contains(QStringLiteral("预开"));
        if (!preIssued) {
            row.collected = variantToDate(v.at(7));
        }
        const Money listedAmount = readAmount(v.at(8), row.unreadable);
        const Money listedTax = readAmount(v.at(9), row.unreadable);
        const ReceiptNumberText number = ReceiptNumberText::parse(row.number);
        // A range written backwards counts no receipt rather than a negative number.
        list.count += !number.range ? 1
                      : number.numeric && number.last >= number.first
                          ? number.last - number.first + 1
                          : 0;
        if (number.range) {
            if (!number.numeric) {
                continue;
            }
            appendRangeRows(db, list, row, number, preIssued, listedAmount, listedTax);
            continue;
        }
        if (row.number.contains(QLatin1Char('-'))) {
            continue; // a "-" in a marker: no billing line matches it
        }
        // A receipt without billing lines lists nothing.
        for (const ListedLine &line : lines.value(row.book)) {
            if (!isReceiptOf(row.number, line.number)) {
                continue;
            }
            appendReceiptLine(list, row, line, listedAmount, listedTax, preIssued);
        }
    }
    addTotals(list);
    return list;
}
BillingLines loadBillingLines(Database &db, const QString &book, const QString &numberText)
{
    BillingLines out;
    const ReceiptNumberText number = ReceiptNumberText::parse(numberText);
    if (!number.range) {
        RowCursor q =
            db.query(QStringLiteral("SELECT 项目, 摘要, 单位, 数量, 单价, 金额, 税额, 科目代号"
                                    " FROM 票据开票数据 WHERE 票据编号 = ?"
                                    " AND 入库单编号 = ? ORDER BY ID"),
                     {number.number, book});
        while (q.next()) {
            BillingLine line{variantToText(q.value(0)),
                             compressSummary(variantToText(q.value(1))),
                             variantToText(q.value(2)),
                             {},
                             {},
                             {},
                             {},
                             variantToText(q.value(7)),
                             {}};
            const QVariant quantity = q.value(3);
            QString quantityMark;
            const Money count = readAmount(quantity, quantityMark);
            line.quantity = quantity.isNull()        ? QStringLiteral("0")
                            : quantityMark.isEmpty() ? count.toPlainText()
                                                     : quantityMark;
            line.price = readAmount(q.value(4), line.unreadable);
            line.amount = readAmount(q.value(5), line.unreadable);
            line.tax = readAmount(q.value(6), line.unreadable);
            out.lines.push_back(std::move(line));
        }
    } else if (!number.numeric) {
        out.error = QStringLiteral("票据编号范围“%1”不是数字，无法列出开票明细").arg(numberText);
        return out;
    } else {
        // Equal lines of the range grouped, in the order their first line was written.
        struct Group
        {
            BillingLine line;
            int count = 0;
        };
        std::vector<Group> groups;
        QHash<QString, std::size_t> groupOf;
        for (const BookLine &l : rangeLines(db, book, number.first, number.last)) {
            const QString key = QStringList{l.item,    l.summary,   l.unit, l.amount.toPlainText(),
                                            l.account, l.unreadable}
                                    .join(QChar(0x1f));
            auto found = groupOf.constFind(key);
            if (found == groupOf.constEnd()) {
                found = groupOf.insert(key, groups.size());
                groups.push_back({{l.item, compressSummary(l.summary), l.unit, QString(), l.amount,
                                   Money(), Money(), l.account, l.unreadable},
                                  0});
            }
            Group &g = groups[*found];
            ++g.count;
            g.line.amount += l.amount;
            g.line.tax += l.tax;
        }
        for (Group &g : groups) {
            g.line.quantity = QString::number(g.count);
            out.lines.push_back(g.line);
        }
    }
    for (const BillingLine &l : out.lines) {
        if (out.unreadable.isEmpty()) {
            out.unreadable = l.unreadable;
        }
        out.amountTotal += l.amount.roundedToCents();
        out.taxTotal += l.tax.roundedToCents();
    }
    return out;
}

} // namespace fin
