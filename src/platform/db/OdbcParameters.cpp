#include "platform/db/OdbcParameters.h"

#include "platform/base/DbError.h"
#include "platform/db/BoundValues.h"

#include <QDate>
#include <QDateTime>
#include <QSqlResult>
#include <QTime>

#include <sql.h>
#include <sqlext.h>

#include <type_traits>

namespace fin::detail {

static_assert(std::is_same_v<SQLLEN, long>, "the lengths are kept as SQLLEN");
static_assert(sizeof(SQLWCHAR) == sizeof(char16_t), "ODBC's wide characters are UTF-16");

namespace {

// Longer texts go as NVARCHAR(MAX).
constexpr SQLULEN NVarCharLimit = 4000;

template<typename T> QByteArray bytesOf(const T &value)
{
    return QByteArray(reinterpret_cast<const char *>(&value), sizeof(T));
}

DATE_STRUCT dateStruct(const QDate &d)
{
    DATE_STRUCT date{};
    date.year = SQLSMALLINT(d.year());
    date.month = SQLUSMALLINT(d.month());
    date.day = SQLUSMALLINT(d.day());
    return date;
}

TIME_STRUCT timeStruct(const QTime &t)
{
    TIME_STRUCT time{};
    time.hour = SQLUSMALLINT(t.hour());
    time.minute = SQLUSMALLINT(t.minute());
    time.second = SQLUSMALLINT(t.second());
    return time;
}

// Whole seconds: the caller drops the milliseconds.
TIMESTAMP_STRUCT timestampStruct(const QDateTime &dt)
{
    TIMESTAMP_STRUCT stamp{};
    stamp.year = SQLSMALLINT(dt.date().year());
    stamp.month = SQLUSMALLINT(dt.date().month());
    stamp.day = SQLUSMALLINT(dt.date().day());
    stamp.hour = SQLUSMALLINT(dt.time().hour());
    stamp.minute = SQLUSMALLINT(dt.time().minute());
    stamp.second = SQLUSMALLINT(dt.time().second());
    return stamp;
}

// How one value is described to the driver.
struct ParameterType
{
    SQLSMALLINT cType = SQL_C_BINARY;
    SQLSMALLINT sqlType = SQL_VARBINARY;
    SQLULEN size = 0;
    SQLSMALLINT digits = 0;
};

SQLHSTMT statementOf(QSqlQuery &q)
{
    const QVariant handle = q.result() ? q.result()->handle() : QVariant();
    if (!handle.isValid() || !handle.constData()) {
        throw DbError(QStringLiteral("no ODBC statement to bind the values on"));
    }
    return *static_cast<const SQLHSTMT *>(handle.constData());
}

// Writes v into value as the driver reads it, and says how it is to be read.
ParameterType encodeValue(const QVariant &v, QByteArray &value)
{
    ParameterType type;
    switch (v.typeId()) {
    case QMetaType::QString: {
        const QString text = v.toString();
        value = QByteArray(reinterpret_cast<const char *>(text.utf16()),
                           text.size() * qsizetype(sizeof(char16_t)));
        type.cType = SQL_C_WCHAR;
        type.sqlType = SQLULEN(text.size()) > NVarCharLimit ? SQL_WLONGVARCHAR : SQL_WVARCHAR;
        type.size = type.sqlType == SQL_WVARCHAR ? NVarCharLimit : SQLULEN(text.size());
        break;
    }
    case QMetaType::Int:
        value = bytesOf<SQLINTEGER>(v.toInt());
        type.cType = SQL_C_SLONG;
        type.sqlType = SQL_INTEGER;
        break;
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::UInt:
    case QMetaType::LongLong:
        value = bytesOf<SQLBIGINT>(v.toLongLong());
        type.cType = SQL_C_SBIGINT;
        type.sqlType = SQL_BIGINT;
        break;
    case QMetaType::ULongLong:
        value = bytesOf<SQLUBIGINT>(v.toULongLong());
        type.cType = SQL_C_UBIGINT;
        type.sqlType = SQL_BIGINT;
        break;
    case QMetaType::Double:
    case QMetaType::Float:
        value = bytesOf<SQLDOUBLE>(v.toDouble());
        type.cType = SQL_C_DOUBLE;
        type.sqlType = SQL_DOUBLE;
        break;
    case QMetaType::Bool:
        value = bytesOf<SQLCHAR>(v.toBool() ? 1 : 0);
        type.cType = SQL_C_BIT;
        type.sqlType = SQL_BIT;
        break;
    case QMetaType::QDate: {
        value = bytesOf(dateStruct(v.toDate()));
        type.cType = SQL_C_DATE;
        type.sqlType = SQL_DATE;
        break;
    }
    case QMetaType::QTime: {
        value = bytesOf(timeStruct(v.toTime()));
        type.cType = SQL_C_TIME;
        type.sqlType = SQL_TIME;
        break;
    }
    case QMetaType::QDateTime: {
        // Whole seconds (the caller drops the milliseconds), described as
        // SQL Server's DATETIME is: 23 characters, 3 digits of fraction.
        // FreeTDS sends it as DATETIME2 all the same: on TDS 7.3 and later
        // its ODBC driver maps every date and time type to DATE, TIME,
        // DATETIME2 or DATETIMEOFFSET, and DATETIME only on TDS 7.2 and
        // older (which would bring DATE and DATETIME2 columns back as
        // texts). Against a DATETIME column SQL Server then converts the
        // column to DATETIME2, which may cost an index seek; the desk's
        // bounds are whole seconds, which both types hold exactly.
        value = bytesOf(timestampStruct(v.toDateTime()));
        type.cType = SQL_C_TIMESTAMP;
        type.sqlType = SQL_TIMESTAMP;
        type.size = 23;
        type.digits = 3;
        break;
    }
    case QMetaType::QByteArray:
        value = v.toByteArray();
        type.cType = SQL_C_BINARY;
        type.sqlType = SQL_LONGVARBINARY;
        type.size = SQLULEN(value.size());
        break;
    case QMetaType::UnknownType:
        // A value of no type: NULL, as bytes (as Qt binds it).
        break;
    default:
        throw DbError(QStringLiteral("a value of type %1 cannot be bound")
                          .arg(QString::fromLatin1(v.typeName())));
    }
    return type;
}

} // namespace

OdbcParameters::OdbcParameters(QSqlQuery &q, const QVariantList &values)
{
    SQLHSTMT statement = statementOf(q);
    m_values.resize(static_cast<size_t>(values.size()));
    m_lengths.assign(static_cast<size_t>(values.size()), 0);
    for (qsizetype i = 0; i < values.size(); ++i) {
        const QVariant &v = values[i];
        QByteArray &value = m_values[static_cast<size_t>(i)];
        SQLLEN &length = m_lengths[static_cast<size_t>(i)];
        ParameterType type = encodeValue(v, value);
        length = isNullValue(v) ? SQL_NULL_DATA : SQLLEN(value.size());
        if (type.size == 0) {
            type.size = type.sqlType == SQL_WVARCHAR ? NVarCharLimit : 1;
        }
        // A buffer is never empty: some drivers take a null pointer for no value.
        if (value.isEmpty()) {
            value = QByteArray(2, '\0');
        }
        const SQLRETURN r = SQLBindParameter(statement, SQLUSMALLINT(i + 1), SQL_PARAM_INPUT,
                                             type.cType, type.sqlType, type.size, type.digits,
                                             value.data(), SQLLEN(value.size()), &length);
        if (!SQL_SUCCEEDED(r)) {
            throw DbError(QStringLiteral("value %1 could not be bound").arg(i + 1));
        }
    }
}

} // namespace fin::detail
