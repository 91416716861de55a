#include "platform/PostgresCopy.h"

#include "platform/BoundValues.h"

#include <QDate>
#include <QSqlError>
#include <QStringEncoder>

#include <algorithm>
#include <charconv>
#include <cstring>

#include <libpq-fe.h>

namespace fin::detail {

namespace {
// Appends text as one field of COPY's text format: a backslash, tab, newline or
// carriage return is escaped, so no value can end its field, its row or the data.
void appendCopyEscaped(QByteArray &out, QByteArrayView utf8)
{
    qsizetype plain = 0;
    for (qsizetype i = 0; i < utf8.size(); ++i) {
        const char c = utf8[i];
        const char *escaped = c == '\\'   ? "\\\\"
                              : c == '\t' ? "\\t"
                              : c == '\n' ? "\\n"
                              : c == '\r' ? "\\r"
                                          : nullptr;
        if (escaped) {
            out.append(utf8.sliced(plain, i - plain));
            out.append(escaped);
            plain = i + 1;
        }
    }
    out.append(utf8.sliced(plain));
}

// Appends text as UTF-8, encoded straight into out; gives where it starts.
qsizetype appendUtf8(QByteArray &out, QStringView text)
{
    const qsizetype at = out.size();
    out.resize(at + text.size() * 3);
    QStringEncoder utf8(QStringEncoder::Utf8, QStringConverter::Flag::Stateless);
    char *end = utf8.appendToBuffer(out.data() + at, text);
    out.truncate(end - out.constData());
    return at;
}

// Appends text as one field of COPY's text format, encoded straight into out;
// the rare text holding a character to escape is written again, escaped, and a
// text holding U+0000 is refused. (These characters are ASCII, so no UTF-8
// sequence of another character holds their bytes.)
void appendCopyText(QByteArray &out, QStringView text)
{
    const qsizetype at = appendUtf8(out, text);
    const auto special = [](char c) {
        return c == '\\' || c == '\t' || c == '\n' || c == '\r' || c == '\0';
    };
    if (std::any_of(out.constData() + at, out.constData() + out.size(), special)) {
        const QByteArray plain = out.sliced(at);
        out.truncate(at);
        if (plain.contains('\0')) {
            throwNulRefused();
        }
        appendCopyEscaped(out, plain);
    }
}

// Appends an integer in decimal.
template<typename Int> void appendNumber(QByteArray &out, Int n)
{
    char digits[24];
    const auto r = std::to_chars(digits, digits + sizeof digits, n);
    out.append(digits, r.ptr - digits);
}

// Where a value's text goes: a field of COPY's text format (escaped, NULL as
// \N) or a statement's parameter (as it stands; NULL is no text at all).
enum class TextForm { CopyField, Parameter };

// Appends text as a parameter: UTF-8 as it stands; a text holding U+0000 is
// refused.
void appendParameterText(QByteArray &out, QStringView text)
{
    const qsizetype at = appendUtf8(out, text);
    if (std::memchr(out.constData() + at, 0, std::size_t(out.size() - at))) {
        throwNulRefused();
    }
}

void appendText(QByteArray &out, QStringView text, TextForm form)
{
    if (form == TextForm::CopyField) {
        appendCopyText(out, text);
    } else {
        appendParameterText(out, text);
    }
}

// Appends one value in the form asked for, written as Qt's PostgreSQL driver
// writes the same bound value into its statement, so that every way stores the
// same: the desk's wall-clock time, flags 1/0, money as its decimal text.
// Returns false for NULL (COPY's \N appended, nothing for a parameter).
bool appendValue(QByteArray &out, const QVariant &value, TextForm form)
{
    const auto null = [&] {
        if (form == TextForm::CopyField) {
            out.append("\\N");
        }
        return false;
    };
    // Texts, by far the most values, need no adapting.
    if (value.typeId() == QMetaType::QString) {
        const QString &text = held<QString>(value);
        if (text.isNull()) {
            return null();
        }
        appendText(out, text, form);
        return true;
    }
    const QVariant v = adaptValue(value, Backend::PostgreSQL);
    if (isNullValue(v)) {
        return null();
    }
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::Long:
        appendNumber(out, v.toLongLong());
        return true;
    case QMetaType::UInt:
    case QMetaType::ULongLong:
    case QMetaType::UShort:
    case QMetaType::ULong:
        appendNumber(out, v.toULongLong());
        return true;
    case QMetaType::Double:
    case QMetaType::Float: {
        const double d = v.toDouble();
        if (qIsNaN(d)) {
            out.append("NaN");
        } else if (qIsInf(d)) {
            out.append(d < 0 ? "-Infinity" : "Infinity");
        } else {
            out.append(v.toString().toLatin1());
        }
        return true;
    }
    case QMetaType::QDate:
        out.append(held<QDate>(v).toString(Qt::ISODate).toLatin1());
        return true;
    case QMetaType::QTime:
        out.append(held<QTime>(v).toString(QStringLiteral("HH:mm:ss.zzz")).toLatin1());
        return true;
    case QMetaType::QByteArray:
        // bytea's hex form (its backslash escaped in a COPY field).
        out.append(form == TextForm::CopyField ? "\\\\x" : "\\x");
        out.append(held<QByteArray>(v).toHex());
        return true;
    case QMetaType::QString:
        appendText(out, QStringView(held<QString>(v)), form);
        return true;
    default:
        appendText(out, QStringView(v.toString()), form);
        return true;
    }
}

} // namespace

bool appendParameterValue(QByteArray &out, const QVariant &value)
{
    return appendValue(out, value, TextForm::Parameter);
}

void appendCopyRow(QByteArray &out, const QVariant *values, qsizetype width)
{
    for (qsizetype i = 0; i < width; ++i) {
        if (i > 0) {
            out.append('\t');
        }
        appendValue(out, values[i], TextForm::CopyField);
    }
    out.append('\n');
}

namespace {

// An error of the COPY in the form Qt's driver gives a statement's.
QSqlError copyError(PGconn *conn, PGresult *res)
{
    QString text = QString::fromUtf8(res ? PQresultErrorMessage(res) : PQerrorMessage(conn));
    const QString code =
        res ? QString::fromLatin1(PQresultErrorField(res, PG_DIAG_SQLSTATE)) : QString();
    if (!code.isEmpty()) {
        text += QStringLiteral("(%1)").arg(code);
    }
    return QSqlError(QStringLiteral("QPSQL: Unable to copy rows"), text, QSqlError::StatementError,
                     code);
}

// Reads every result of a COPY, so that the connection is ready for the next
// statement; returns the first error among them.
std::optional<QSqlError> finishCopy(PGconn *conn)
{
    std::optional<QSqlError> error;
    while (PGresult *res = PQgetResult(conn)) {
        const ExecStatusType status = PQresultStatus(res);
        if (status != PGRES_COMMAND_OK && !error) {
            error = copyError(conn, res);
        }
        PQclear(res);
        // Still copying: the data could not all be sent; end it as failed.
        if (status == PGRES_COPY_IN && PQputCopyEnd(conn, "not all rows sent") != 1) {
            break;
        }
    }
    return error;
}

} // namespace

std::optional<QSqlError> postgresCopyIn(PGconn *conn, const QString &sql,
                                        const std::function<void(QByteArray &)> &nextPiece)
{
    PGresult *res = PQexec(conn, sql.toUtf8().constData());
    if (PQresultStatus(res) != PGRES_COPY_IN) {
        const QSqlError e = copyError(conn, res);
        PQclear(res);
        return e;
    }
    PQclear(res);
    // The server stores one piece while the next is written. A refused row
    // does not stop the sending: the server skips the rest and reports the
    // refusal once the data is ended.
    bool sent = true;
    QByteArray piece;
    try {
        for (nextPiece(piece); sent && !piece.isEmpty(); nextPiece(piece)) {
            sent = PQputCopyData(conn, piece.constData(), static_cast<int>(piece.size())) == 1;
            piece.truncate(0);
        }
    } catch (...) {
        PQputCopyEnd(conn, "the rows could not be written");
        finishCopy(conn);
        throw;
    }
    sent = sent && PQputCopyEnd(conn, nullptr) == 1;
    std::optional<QSqlError> error = finishCopy(conn);
    if (!error && !sent) {
        error = copyError(conn, nullptr);
    }
    return error;
}

} // namespace fin::detail
