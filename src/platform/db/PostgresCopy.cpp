#include "platform/db/PostgresCopy.h"

#include "platform/db/BoundValues.h"

#include <QDate>
#include <QSqlError>
#include <QStringEncoder>
#include <QTime>

#include <algorithm>
#include <charconv>
#include <cstring>
#include <memory>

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

// An error in the form Qt's driver gives a statement's: the result's, or
// without one the connection's, under the driver's words for what failed.
QSqlError libpqError(PGconn *conn, const PGresult *res, const QString &what)
{
    QString text = QString::fromUtf8(res ? PQresultErrorMessage(res) : PQerrorMessage(conn));
    const QString code =
        res ? QString::fromLatin1(PQresultErrorField(res, PG_DIAG_SQLSTATE)) : QString();
    if (!code.isEmpty()) {
        text += QStringLiteral("(%1)").arg(code);
    }
    return QSqlError(what, text, QSqlError::StatementError, code);
}

// An error of the COPY in the form Qt's driver gives a statement's.
QSqlError copyError(PGconn *conn, PGresult *res)
{
    return libpqError(conn, res, QStringLiteral("QPSQL: Unable to copy rows"));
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

namespace fin::detail {

namespace {

// The type OIDs the reader tells apart (pg_type).
enum : Oid {
    BoolOid = 16,
    Int8Oid = 20,
    Int2Oid = 21,
    Int4Oid = 23,
    OidOid = 26,
    Float4Oid = 700,
    Float8Oid = 701,
    NumericOid = 1700,
    ByteaOid = 17,
};

// The type Qt's PostgreSQL driver gives a column of the type: numbers as such,
// a decimal (read as text, exactly) and anything else as text.
QMetaType::Type valueType(Oid type)
{
    switch (type) {
    case BoolOid:
        return QMetaType::Bool;
    case Int8Oid:
        return QMetaType::LongLong;
    case Int2Oid:
    case Int4Oid:
    case OidOid:
        return QMetaType::Int;
    case Float4Oid:
    case Float8Oid:
    case NumericOid:
        return QMetaType::Double;
    case ByteaOid:
        return QMetaType::QByteArray;
    default:
        return QMetaType::QString;
    }
}

// A row of a libpq result in text form.
class PostgresRow final : public ResultRow
{
public:
    explicit PostgresRow(const PGresult *r)
        : m_r(r)
    {
        for (int c = 0, n = PQnfields(r); c < n; ++c) {
            m_types.push_back(PQftype(r, c));
        }
    }
    // The next result of the same statement: its columns are the same.
    void setResult(const PGresult *r) { m_r = r; }
    void setRow(int row) { m_row = row; }

    QVariant value(int column) const override
    {
        if (column < 0 || column >= int(m_types.size())) {
            return {};
        }
        const Oid type = m_types[size_t(column)];
        if (PQgetisnull(m_r, m_row, column)) {
            return QVariant(QMetaType(valueType(type)));
        }
        const char *text = PQgetvalue(m_r, m_row, column);
        const QByteArrayView bytes(text, PQgetlength(m_r, m_row, column));
        switch (valueType(type)) {
        case QMetaType::Bool:
            return QVariant(text[0] == 't');
        case QMetaType::LongLong:
            // As Qt's driver: unsigned when not negative.
            return text[0] == '-' ? QVariant(qlonglong(bytes.toLongLong()))
                                  : QVariant(qulonglong(bytes.toULongLong()));
        case QMetaType::Int:
            return QVariant(bytes.toInt());
        case QMetaType::Double:
            if (type == NumericOid) {
                return QVariant(QString::fromLatin1(bytes));
            }
            return QVariant(bytes.toDouble());
        case QMetaType::QByteArray:
            return QVariant(
                QByteArray::fromHex(bytes.sliced(bytes.startsWith("\\x") ? 2 : 0).toByteArray()));
        default:
            return QVariant(QString::fromUtf8(bytes));
        }
    }

    qint64 integer(int column) const override
    {
        if (column >= 0 && column < int(m_types.size()) && !PQgetisnull(m_r, m_row, column)) {
            const Oid type = m_types[size_t(column)];
            if (type == Int8Oid || type == Int4Oid || type == Int2Oid) {
                const char *text = PQgetvalue(m_r, m_row, column);
                qint64 n = 0;
                const char *end = text + PQgetlength(m_r, m_row, column);
                if (std::from_chars(text, end, n).ptr == end) {
                    return n;
                }
            }
        }
        return value(column).toLongLong();
    }

    QString text(int column) const override
    {
        if (const auto bytes = utf8(column)) {
            return QString::fromUtf8(*bytes);
        }
        return ResultRow::text(column);
    }

    std::optional<QByteArrayView> utf8(int column) const override
    {
        if (column < 0 || column >= int(m_types.size()) || PQgetisnull(m_r, m_row, column)) {
            return std::nullopt;
        }
        const Oid type = m_types[size_t(column)];
        if (type != NumericOid && valueType(type) != QMetaType::QString) {
            return std::nullopt;
        }
        return QByteArrayView(PQgetvalue(m_r, m_row, column), PQgetlength(m_r, m_row, column));
    }

    // NULL; a decimal or a text as its bytes (value() gives both as text); a
    // whole number as such; anything else is read through value().
    StoredValue stored(int column) const override
    {
        StoredValue out;
        if (column < 0 || column >= int(m_types.size())) {
            return out;
        }
        if (PQgetisnull(m_r, m_row, column)) {
            out.kind = StoredValue::Kind::Null;
            return out;
        }
        const Oid type = m_types[size_t(column)];
        const char *text = PQgetvalue(m_r, m_row, column);
        const char *end = text + PQgetlength(m_r, m_row, column);
        if (type == NumericOid || valueType(type) == QMetaType::QString) {
            out.kind = StoredValue::Kind::Text;
            out.utf8 = QByteArrayView(text, end);
        } else if ((type == Int8Oid || type == Int4Oid || type == Int2Oid) &&
                   std::from_chars(text, end, out.integer).ptr == end) {
            out.kind = StoredValue::Kind::Integer;
        }
        return out;
    }

private:
    const PGresult *m_r;
    std::vector<Oid> m_types;
    int m_row = 0;
};

// A value as the text Qt's driver writes into its statement for it; nullopt
// for NULL.
std::optional<QByteArray> parameterText(const QVariant &value)
{
    const QVariant v = adaptValue(value, Backend::PostgreSQL);
    if (isNullValue(v)) {
        return std::nullopt;
    }
    switch (v.typeId()) {
    case QMetaType::QString:
        return held<QString>(v).toUtf8();
    case QMetaType::Double:
    case QMetaType::Float: {
        const double d = v.toDouble();
        if (qIsNaN(d)) {
            return QByteArray("NaN");
        }
        if (qIsInf(d)) {
            return QByteArray(d < 0 ? "-Infinity" : "Infinity");
        }
        return v.toString().toLatin1();
    }
    case QMetaType::QDate:
        return held<QDate>(v).toString(Qt::ISODate).toLatin1();
    case QMetaType::QTime:
        return held<QTime>(v).toString(QStringLiteral("HH:mm:ss.zzz")).toLatin1();
    case QMetaType::QByteArray:
        return "\\x" + held<QByteArray>(v).toHex();
    default:
        return v.toString().toUtf8();
    }
}

// sql with its "?" marks numbered "$1", "$2", ... as libpq takes them; a mark
// inside a quoted literal or name stays as it is.
QByteArray numberedMarks(const QString &sql)
{
    QString out;
    out.reserve(sql.size() + 16);
    int n = 0;
    QChar quote;
    for (const QChar c : sql) {
        if (!quote.isNull()) {
            quote = c == quote ? QChar() : quote;
        } else if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            quote = c;
        } else if (c == QLatin1Char('?')) {
            out += QLatin1Char('$') + QString::number(++n);
            continue;
        }
        out += c;
    }
    return out.toUtf8();
}

struct ResultFree
{
    void operator()(PGresult *r) const { PQclear(r); }
};

// A refused statement's error in the form Qt's driver gives it.
QSqlError readError(PGconn *conn, const PGresult *result)
{
    return libpqError(conn, result, QStringLiteral("QPSQL: Unable to create query"));
}

} // namespace

std::optional<QSqlError> postgresReadRows(PGconn *conn, const QString &sql,
                                          const QVariantList &params,
                                          const Database::RowVisitor &eachRow)
{
    std::vector<std::optional<QByteArray>> texts;
    std::vector<const char *> values;
    texts.reserve(size_t(params.size()));
    for (const QVariant &p : params) {
        texts.push_back(parameterText(p));
    }
    for (const auto &t : texts) {
        values.push_back(t ? t->constData() : nullptr);
    }
    // Results of a statement Qt's driver left unread are let go of first, as
    // a statement run whole does.
    while (PGresult *left = PQgetResult(conn)) {
        const ExecStatusType status = PQresultStatus(left);
        PQclear(left);
        if (status == PGRES_COPY_IN || status == PGRES_COPY_OUT || status == PGRES_COPY_BOTH) {
            break;
        }
    }
    if (!PQsendQueryParams(conn, numberedMarks(sql).constData(), int(values.size()), nullptr,
                           values.data(), nullptr, nullptr, 0)) {
        return readError(conn, nullptr);
    }
    // Each row is handed on as it arrives, so a long list is never held whole
    // in the connection's memory. (Should the mode be refused, the rows come
    // in one result and are handed on from it.)
    PQsetSingleRowMode(conn);
    std::optional<QSqlError> error;
    std::optional<PostgresRow> row;
    try {
        while (PGresult *next = PQgetResult(conn)) {
            const std::unique_ptr<PGresult, ResultFree> result(next);
            const ExecStatusType status = PQresultStatus(next);
            if (error) {
                continue; // the rest is read so that the connection is free again
            }
            if (status != PGRES_SINGLE_TUPLE && status != PGRES_TUPLES_OK &&
                status != PGRES_COMMAND_OK) {
                // Rows may have come before it: the error still fails the read.
                error = readError(conn, next);
                continue;
            }
            if (!row) {
                row.emplace(next);
            } else {
                row->setResult(next);
            }
            for (int i = 0, n = PQntuples(next); i < n; ++i) {
                row->setRow(i);
                eachRow(*row);
            }
        }
    } catch (...) {
        // The visitor stopped the read: the rest of the result is read and let
        // go of, leaving the connection (and an open transaction) as a
        // completed statement would.
        while (PGresult *rest = PQgetResult(conn)) {
            PQclear(rest);
        }
        throw;
    }
    return error;
}

} // namespace fin::detail
