/*
 * Turns the batch dialog's typed entries into checked numbers and writes the batch.
 * checkBatchEntries validates the text in the clerk's order and, on success, fills BatchNumbers.
 * batchBook derives any book's number and receipt range from those numbers, so existingBookNumbers
 * and post compute books one at a time instead of keeping a full list. post repeats the
 * membership, machine and duplicate checks inside one runPosting. It then gathers books into parts
 * and inserts their book rows and receipt rows part by part, reporting progress after each part.
 * proposeBatchLastReceipt and proposedFirstSerial only supply suggestions for the boxes.
 */
#include "receipts/stockin/BatchStockIn.h"

#include "platform/rules/TextRules.h"
#include "receipts/common/ReceiptManagerRights.h"

#include <QRegularExpression>

#include <cmath>
#include <limits>

namespace fin {

namespace {

// A run of width '0' characters: the number pattern that zero-fills receipt numbers to the width
// of the first receipt as typed.
QString zeroPattern(qsizetype width)
{
    return QString(width, QLatin1Char('0'));
}

// A whole number as typed (blanks around it allowed): none for anything else,
// a decimal point included, or for a number too long to hold.
std::optional<qint64> wholeNumber(const QString &text)
{
    static const QRegularExpression re(QStringLiteral("^[+-]?[0-9]+$"));
    const QString t = text.trimmed();
    if (!re.match(t).hasMatch()) {
        return std::nullopt;
    }
    // The pattern allows digits of any length, so toLongLong decides the range: twenty nines fail
    // here and give none rather than a clipped number.
    bool ok = false;
    const qint64 v = t.toLongLong(&ok);
    return ok ? std::optional<qint64>(v) : std::nullopt;
}

bool allDigits(const QString &text)
{
    // Unlike wholeNumber, no sign and no blanks are accepted, so the caller trims first.
    static const QRegularExpression re(QStringLiteral("^[0-9]+$"));
    return re.match(text).hasMatch();
}

BatchCheckFailure titled(const char *text, BatchField focus)
{
    return {QString::fromUtf8(text), true, focus};
}

BatchCheckFailure plain(const char *text, BatchField focus)
{
    return {QString::fromUtf8(text), false, focus};
}

} // namespace

// Book i starts i-1 whole books after the first receipt. Example: firstReceipt 1001, copies 50,
// width 7, i 3 gives firstValue 1101, lastValue 1150, and texts 0001101 and 0001150. Under Serial
// with firstSerial 10, the number is the prefix plus 12 written with serialPattern. Otherwise it
// is the prefix plus 0001101.
BatchBook batchBook(const BatchNumbers &n, qint64 i)
{
    BatchBook b;
    b.firstValue = n.firstReceipt + (i - 1) * n.copies;
    b.lastValue = b.firstValue + n.copies - 1;
    const QString pattern = zeroPattern(n.width);
    b.first = formatWithPattern(b.firstValue, pattern);
    b.last = formatWithPattern(b.lastValue, pattern);
    b.number = n.prefix + (n.rule == BatchNumberRule::Serial
                               ? formatWithPattern(n.firstSerial + i - 1, n.serialPattern)
                               : b.first);
    return b;
}

BatchCheck checkBatchEntries(const BatchEntries &e)
{
    BatchCheck out;
    // Stores the failure and returns the whole result, so each check below ends the function with
    // a single return.
    auto fail = [&](BatchCheckFailure f) {
        out.failure = std::move(f);
        return out;
    };
    if (!e.typeChosen) {
        return fail(titled("请选择票据类型！", BatchField::Type));
    }
    if (e.copies.trimmed().isEmpty()) {
        return fail(titled("请输入每本份数！", BatchField::Copies));
    }
    // Blank-free text that is not an integer, has a decimal point or is out of range all arrive
    // here as not a whole number.
    const auto copies = wholeNumber(e.copies);
    if (!copies) {
        return fail(titled("请输入整数！", BatchField::Copies));
    }
    if (*copies < 1) {
        return fail(titled("每本份数必须大于0！", BatchField::Copies));
    }
    const QString first = e.firstReceipt.trimmed();
    if (first.isEmpty()) {
        return fail(titled("请输入起始编号！", BatchField::FirstReceipt));
    }
    // Receipt numbers are digits only: the requisition reads them as numbers.
    if (!allDigits(first)) {
        return fail(titled("票据起始号码只能是数字！", BatchField::FirstReceipt));
    }
    if (e.lastReceipt.isEmpty()) {
        return fail(titled("请输入终止编号！", BatchField::LastReceipt));
    }
    if (e.books.trimmed().isEmpty()) {
        return fail(titled("请输入本数！", BatchField::Books));
    }
    const auto books = wholeNumber(e.books);
    if (!books) {
        return fail(titled("请输入整数！", BatchField::Books));
    }
    if (*books < 1) {
        return fail(titled("本数必须大于0！", BatchField::Books));
    }
    if (e.taxControlledType && !e.machineChosen) {
        return fail(plain("请选择对应的税控机", BatchField::Machine));
    }
    if (!e.rule) {
        return fail(plain("请选择票据本编号规则", BatchField::None));
    }
    // Under FirstReceipt the serial is unused but still stored, and 1 keeps firstSerial defined.
    std::optional<qint64> serial = 1;
    if (*e.rule == BatchNumberRule::Serial) {
        // Blank or non-integer serial text yields none and fails the same way as a last serial
        // that would overflow, e.g. books 3 needs firstSerial + 2 to fit.
        serial = wholeNumber(e.firstSerial);
        // The last book's serial must be a number too.
        if (!serial || *serial > std::numeric_limits<qint64>::max() - (*books - 1)) {
            return fail(plain("请输入票据本起始编号", BatchField::None));
        }
    }
    // The last receipt of the last book: first + books x copies - 1.
    const auto firstValue = wholeNumber(first);
    // Dividing keeps books x copies from overflowing. With first 1 and copies 50, books may reach
    // 42949672, whose last receipt 2147483600 stays within the maximum; one more book would pass
    // it. The failure focuses the books box.
    if (!firstValue || *firstValue > MaxBatchReceiptNumber ||
        *books > (MaxBatchReceiptNumber - *firstValue + 1) / *copies) {
        return fail(titled("票据号码不能超过2147483647！", BatchField::Books));
    }
    BatchNumbers &n = out.numbers;
    n.rule = *e.rule;
    n.prefix = e.prefix;
    n.firstSerial = *serial;
    n.serialPattern = e.serialPattern;
    n.copies = *copies;
    n.firstReceipt = *firstValue;
    // The width comes from the trimmed first number as typed, so leading zeros count: 0001001
    // gives 7.
    n.width = static_cast<int>(first.size());
    n.books = *books;
    return out;
}

std::optional<QString> proposeBatchLastReceipt(const QString &firstReceipt, const QString &copies,
                                               const QString &books)
{
    // None tells the dialog to leave the last-number box as it is.
    if (firstReceipt.trimmed().isEmpty()) {
        return std::nullopt;
    }
    // Computed in double through valueOfText. Example: books 10, copies 50, first 0001 give 500,
    // written 0500.
    const double last = valueOfText(books) * valueOfText(copies) + valueOfText(firstReceipt) - 1;
    // A result that is not finite or exceeds 9e17 in size gives an empty text, which clears the
    // box.
    if (!std::isfinite(last) || std::fabs(last) > 9e17) {
        return QString();
    }
    const qsizetype width = std::min<qsizetype>(firstReceipt.trimmed().size(), 77);
    return formatWithPattern(static_cast<qint64>(std::llround(last)), zeroPattern(width));
}

QString existingNumbersMessage(const QStringList &numbers)
{
    QString text = QStringLiteral("下列编号已经存在，请核对！");
    for (const QString &n : numbers) {
        text += QLatin1Char('\n') + n;
    }
    return text;
}

QString BatchStockInBooks::proposedFirstSerial()
{
    // The greatest existing book number is read as a value with valueOfText. With no books at all,
    // the proposal is 1.
    const QVariant max = m_db.scalar(QStringLiteral("SELECT MAX(入库单编号) FROM 票据入库单"));
    if (max.isNull() || !max.isValid()) {
        return QStringLiteral("1");
    }
    return QString::number(static_cast<qint64>(valueOfText(max.toString())) + 1);
}

QStringList BatchStockInBooks::existingBookNumbers(const BatchNumbers &numbers)
{
    constexpr qint64 PerStatement = 500;
    QStringList out;
    // Example: 1200 books query 1-500, 501-1000 and 1001-1200. Each statement returns its matches
    // sorted, and the statements' results are appended one after another.
    for (qint64 from = 1; from <= numbers.books; from += PerStatement) {
        const qint64 to = std::min(numbers.books, from + PerStatement - 1);
        QVariantList params;
        for (qint64 i = from; i <= to; ++i) {
            params << batchBook(numbers, i).number;
        }
        // One placeholder per number, so the book numbers go in as bound parameters.
        const QString marks = placeholderList(params.size());
        RowCursor q = m_db.query(QStringLiteral("SELECT 入库单编号 FROM 票据入库单"
                                                " WHERE 入库单编号 IN (%1) ORDER BY 入库单编号")
                                     .arg(marks),
                                 params);
        while (q.next()) {
            out << variantToText(q.value(0));
        }
    }
    return out;
}

bool BatchStockInBooks::typeIsTaxControlled(const QString &typeCode)
{
    // Custom receipt formats are never tax-controlled.
    return m_db.scalar(QStringLiteral("SELECT 税控 FROM 票据类型 WHERE 票据类型代号 = ?"),
                       {typeCode})
               .toLongLong() != 0;
}

BatchResult BatchStockInBooks::post(const BatchStockIn &batch,
                                    const std::function<void(qint64)> &progress)
{
    static const QStringList bookColumns = {
        QStringLiteral("管理人ID"), QStringLiteral("入库单编号"), QStringLiteral("票据类型编号"),
        QStringLiteral("份数"),     QStringLiteral("起始编号"),   QStringLiteral("终止编号"),
        QStringLiteral("入库时间"), QStringLiteral("状态"),       QStringLiteral("税控机编号"),
        QStringLiteral("税控")};
    static const QStringList receiptColumns = {QStringLiteral("入库单编号"),
                                               QStringLiteral("票据编号"), QStringLiteral("金额")};

    const BatchNumbers &n = batch.numbers;
    // An empty machine becomes a null string QVariant rather than an empty text, and the tax flag
    // becomes 0.
    const QVariant machine = batch.machine.isEmpty() ? QVariant(QMetaType::fromType<QString>())
                                                     : QVariant(batch.machine);
    const int taxFlag = batch.machine.isEmpty() ? 0 : 1;
    const QVariant amount = batch.faceValue.toVariant();
    const QVariant inStock = QStringLiteral("在库");
    const QString pattern = zeroPattern(n.width);

    BatchResult result;
    // result is reset at the start of the posting body, so each run of it begins from Saved with
    // no existing numbers.
    runPosting(m_db, [&] {
        result = {};
        if (!postHoldsGroupRight(m_db, batch.postCode, batch.groupId, GroupRight::StockIn)) {
            result.outcome = BatchOutcome::NotMember;
            return;
        }
        if (batch.machine.isEmpty() && typeIsTaxControlled(batch.typeCode)) {
            result.outcome = BatchOutcome::NeedsMachine;
            return;
        }
        // Checked again inside the posting because the dialog's earlier duplicate check ran
        // outside it. Any match returns before a row is written.
        result.existing = existingBookNumbers(n);
        if (!result.existing.isEmpty()) {
            result.outcome = BatchOutcome::NumbersExist;
            return;
        }
        // The books of one part, their rows written by row fillers.
        std::vector<BatchBook> part;
        const QVariant group = batch.groupId;
        const QVariant type = batch.typeCode;
        const QVariant copies = n.copies;
        const QVariant date = batch.date;
        const QVariant tax = taxFlag;
        // written is the number of books in this and earlier parts. part is emptied so the next
        // part starts fresh.
        auto flush = [&](qint64 written) {
            m_db.insertRows(QStringLiteral("票据入库单"), bookColumns, qsizetype(part.size()),
                            [&](qsizetype r, QVariant *v) {
                                const BatchBook &b = part[std::size_t(r)];
                                v[0] = group;
                                v[1] = b.number;
                                v[2] = type;
                                v[3] = copies;
                                v[4] = b.first;
                                v[5] = b.last;
                                v[6] = date;
                                v[7] = inStock;
                                v[8] = machine;
                                v[9] = tax;
                            });
            // Receipt row r belongs to book r / copies at offset r % copies. With copies 50, r 120
            // is the 21st receipt of the part's third book, numbered firstValue + 20.
            m_db.insertRows(QStringLiteral("票据"), receiptColumns,
                            qsizetype(part.size()) * n.copies, [&](qsizetype r, QVariant *v) {
                                const BatchBook &b = part[std::size_t(r / n.copies)];
                                v[0] = b.number;
                                v[1] = formatWithPattern(b.firstValue + r % n.copies, pattern);
                                v[2] = amount;
                            });
            part.clear();
            if (progress) {
                progress(written);
            }
        };
        for (qint64 i = 1; i <= n.books; ++i) {
            part.push_back(batchBook(n, i));
            // A part closes once it holds at least m_receiptsPerPart receipts, or at the last
            // book. With 20000 per part and 50 copies, that happens every 400 books, so progress
            // gets 400, 800 and so on.
            if (static_cast<qsizetype>(part.size()) * n.copies >= m_receiptsPerPart ||
                i == n.books) {
                flush(i);
            }
        }
    });
    return result;
}

} // namespace fin
