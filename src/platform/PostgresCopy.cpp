#include "platform/PostgresCopy.h"

#include "platform/BoundValues.h"

#include <QDate>
#include <QSqlError>
#include <QStringEncoder>

#include <algorithm>
#include <charconv>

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

// Appends text as one field of COPY's text format, encoded straight into out;
// the rare text holding a character to escape is written again, escaped, and a
// text holding U+0000 is refused. (These characters are ASCII, so no UTF-8
// sequence of another character holds their bytes.)
void appendCopyText(QByteArray &out, QStringView text)
{
    const qsizetype at = out.size();
    out.resize(at + text.size() * 3);
    QStringEncoder utf8(QStringEncoder::Utf8, QStringConverter::Flag::Stateless);
    char *end = utf8.appendToBuffer(out.data() + at, text);
    out.truncate(end - out.constData());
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

// Appends one value in COPY's text format, written as Qt's PostgreSQL driver
// writes the same bound value into its statement, so that both ways store the
// same: the desk's wall-clock time, flags 1/0, money as its decimal text.
void appendCopyValue(QByteArray &out, const QVariant &value)
{
    // Texts, by far the most values, need no adapting.
    if (value.typeId() == QMetaType::QString) {
        const QString &text = held<QString>(value);
        if (text.isNull()) {
            out.append("\\N");
        } else {
            appendCopyText(out, text);
        }
        return;
    }
    const QVariant v = adaptValue(value, Backend::PostgreSQL);
    if (isNullValue(v)) {
        out.append("\\N");
        return;
    }
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::Long:
        appendNumber(out, v.toLongLong());
        return;
    case QMetaType::UInt:
    case QMetaType::ULongLong:
    case QMetaType::UShort:
    case QMetaType::ULong:
        appendNumber(out, v.toULongLong());
        return;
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
        return;
    }
    case QMetaType::QDate:
        out.append(held<QDate>(v).toString(Qt::ISODate).toLatin1());
        return;
    case QMetaType::QTime:
        out.append(held<QTime>(v).toString(QStringLiteral("HH:mm:ss.zzz")).toLatin1());
        return;
    case QMetaType::QByteArray:
        // bytea's hex form, its backslash escaped.
        out.append("\\\\x");
        out.append(held<QByteArray>(v).toHex());
        return;
    case QMetaType::QString:
        appendCopyText(out, QStringView(held<QString>(v)));
        return;
    default:
        appendCopyText(out, QStringView(v.toString()));
        return;
    }
}

} // namespace

void appendCopyRow(QByteArray &out, const QVariant *values, qsizetype width)
{
    for (qsizetype i = 0; i < width; ++i) {
        if (i > 0) {
            out.append('\t');
        }
        appendCopyValue(out, values[i]);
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
