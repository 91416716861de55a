/*
 * Encodes the interface program's messages and recognises its answers, all in GBK. A message is an
 * ASCII name and a NameEnd byte, then each encoded field followed by FieldEnd. refusalOf rejects
 * fields that contain either separator or cannot be encoded, so no field adds a separator.
 * dataFields arranges a line's cells into the fields of one DATA message. matchAnswer tells
 * whether a buffer begins with one of the five answers, could still grow into one, or cannot.
 */
#include "UploadProtocol.h"

#include <QRegularExpression>
#include <QStringEncoder>

#include <array>

namespace fin::upload {

namespace {

constexpr char NameEnd = 0x16;
constexpr char FieldEnd = 0x15;

QByteArray gbk(const QString &text, bool *ok = nullptr)
{
    // Stateless, so each call encodes on its own; ok turns false when any character fails to
    // encode.
    QStringEncoder encoder("GBK", QStringConverter::Flag::Stateless);
    QByteArray bytes = encoder.encode(text);
    if (ok) {
        *ok = encoder.isValid() && !encoder.hasError();
    }
    return bytes;
}

QByteArray message(const char *name, const QStringList &fields)
{
    QByteArray out(name);
    out += NameEnd;
    for (const QString &f : fields) {
        out += gbk(f);
        out += FieldEnd;
    }
    return out;
}

struct KnownAnswer
{
    Answer answer;
    QByteArray bytes;
};

const std::array<KnownAnswer, 5> &knownAnswers()
{
    // Encoded once, on first use.
    static const std::array<KnownAnswer, 5> answers = {{
        {Answer::Received, gbk(QStringLiteral("已接收"))},
        {Answer::ReceiveFailed, gbk(QStringLiteral("接收失败"))},
        {Answer::AmountsDiffer, gbk(QStringLiteral("金额不一致"))},
        {Answer::Saved, gbk(QStringLiteral("已保存"))},
        {Answer::SaveFailed, gbk(QStringLiteral("保存失败"))},
    }};
    return answers;
}

} // namespace

UploadLine UploadLine::fromCells(const QStringList &cells)
{
    UploadLine line{cells, {}};
    // The type in column 1 picks the table; any other type leaves the source without one.
    const QString type = cells.value(1);
    if (type == QStringLiteral("付款凭证")) {
        line.source.table = SourceTable::ReimbursementForm;
    } else if (type == QStringLiteral("转帐凭证") || type == QStringLiteral("收入凭证")) {
        line.source.table = SourceTable::IncomeVoucher;
    }
    bool ok = false;
    // The id comes from the last cell; if that is not a number, the whole source is cleared, table
    // included.
    line.source.id = cells.isEmpty() ? 0 : cells.last().trimmed().toLongLong(&ok);
    if (!ok) {
        line.source = {};
    }
    return line;
}

QString UploadLine::name() const
{
    return cells.value(1) + QLatin1Char(' ') + cells.value(2);
}

Money cellNumber(const QString &cell)
{
    // Takes only the leading number: "12.50元" gives 12.50, and text with no leading digits gives a
    // default Money.
    static const QRegularExpression leading(QStringLiteral("^\\s*[+-]?(\\d+\\.?\\d*|\\.\\d+)"));
    const QRegularExpressionMatch m = leading.match(cell);
    return m.hasMatch() ? Money::fromText(m.captured(0)) : Money();
}

QStringList dataFields(int n, const QStringList &cells)
{
    const qsizetype N = cells.size();
    // fromEnd(1) is the last cell, so the tail fields are found whatever the number of cells.
    const auto fromEnd = [&](int k) { return cells.value(N - k); };
    const QString department = cells.value(9);
    // The department cell splits at its first space into two fields; with no space the second is
    // empty.
    const qsizetype blank = department.indexOf(QLatin1Char(' '));
    // fromEnd(7) fills one of two fields, depending on whether fromEnd(6) is 现金.
    const bool cash = fromEnd(6) == QStringLiteral("现金");
    return {QString::number(n),
            cells.value(1),
            cells.value(2),
            cells.value(3),
            cells.value(4),
            fromEnd(3),
            fromEnd(2),
            cellNumber(cells.value(7)).toPlainText(),
            cellNumber(cells.value(8)).toPlainText(),
            blank < 0 ? department : department.left(blank),
            blank < 0 ? QString() : department.mid(blank + 1),
            cellNumber(fromEnd(4)).toPlainText(),
            fromEnd(5),
            fromEnd(6),
            cash ? fromEnd(7) : QString(),
            cash ? QString() : fromEnd(7),
            fromEnd(9),
            fromEnd(10)};
}

QByteArray dataMessage(const QStringList &fields)
{
    return message("DATA", fields);
}

QByteArray checkMessage(Money debitTotal, Money creditTotal)
{
    return message("CHKJD", {debitTotal.toPlainText(), creditTotal.toPlainText()});
}

QByteArray goodbyeMessage()
{
    return message("Bye", {});
}

QString refusalOf(int n, const QStringList &fields)
{
    for (int i = 0; i < fields.size(); ++i) {
        const QString &f = fields[i];
        bool ok = true;
        // Encoded only to test it; the bytes are discarded.
        gbk(f, &ok);
        if (f.contains(QChar(NameEnd)) || f.contains(QChar(FieldEnd)) || !ok) {
            return QStringLiteral("第 %1 条数据的第 %2 项含有接口程序无法接收的字符，"
                                  "上传没有开始。请修改该凭证后重新列出。")
                .arg(n)
                .arg(i + 1);
        }
    }
    return {};
}

AnswerMatch matchAnswer(const QByteArray &buffer)
{
    bool partial = false;
    for (const KnownAnswer &a : knownAnswers()) {
        if (buffer.startsWith(a.bytes)) {
            return {a.answer, a.bytes.size()};
        }
        // partial records whether the buffer could still grow into some answer: the first bytes of
        // 已接收 return length 0, unknown bytes return -1.
        partial = partial || a.bytes.startsWith(buffer);
    }
    // With length 0 or -1 the answer value carries no meaning; callers look at length first.
    return {Answer::Received, partial ? 0 : -1};
}

} // namespace fin::upload
