#include "platform/db/BoundValues.h"

#include <QDate>
#include <QDateTime>

namespace fin::detail {

void throwNulRefused()
{
    throw DbError(
        QStringLiteral("文字中含有空字符（NUL），数据库不能保存，请删去这个字符后再试。"));
}

void refuseNul(const QVariant &v)
{
    if (v.typeId() == QMetaType::QString && held<QString>(v).contains(QChar(0))) {
        throwNulRefused();
    }
}

// Times go to the server as the desk's wall-clock time, in whole seconds on
// every back end (a fraction is dropped, never rounded). SQLite keeps dates as
// text: a day (or a time at midnight) "yyyy-MM-dd", any other time
// "yyyy-MM-dd hh:mm:ss", so that days and times compare correctly with each
// other. Qt's PostgreSQL driver would send a time as UTC, which a TIMESTAMP
// column then keeps in the server's zone; a plain text keeps the desk's time.
QVariant adaptValue(const QVariant &v, Backend backend)
{
    refuseNul(v);
    const int type = v.typeId();
    // Flags are INTEGER columns compared with 1 on every back end.
    if (type == QMetaType::Bool) {
        return v.isNull() ? QVariant(QMetaType::fromType<int>()) : QVariant(v.toBool() ? 1 : 0);
    }
    if (backend == Backend::SqlServer && type == QMetaType::QDateTime && !v.isNull()) {
        // Whole seconds, as SQLite keeps them: DATETIME would round 23:59:59.999
        // up into the next day.
        const QDateTime dt = v.toDateTime();
        return dt.isValid() ? QVariant(dt.addMSecs(-dt.time().msec())) : v;
    }
    if (backend == Backend::SqlServer ||
        (type != QMetaType::QDateTime && type != QMetaType::QDate) ||
        (backend == Backend::PostgreSQL && type == QMetaType::QDate)) {
        return v;
    }
    const QVariant null(QMetaType::fromType<QString>());
    if (type == QMetaType::QDate) {
        const QDate d = v.toDate();
        return v.isNull() || !d.isValid() ? null : QVariant(d.toString(Qt::ISODate));
    }
    const QDateTime dt = v.toDateTime().toLocalTime();
    if (v.isNull() || !dt.isValid()) {
        return null;
    }
    if (backend == Backend::PostgreSQL) {
        return dt.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    }
    if (dt.time() == QTime(0, 0)) {
        return dt.date().toString(Qt::ISODate);
    }
    return dt.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

// True when Qt's driver binds the value as NULL.
bool isNullValue(const QVariant &v)
{
    if (!v.isValid() || v.isNull()) {
        return true;
    }
    switch (v.typeId()) {
    case QMetaType::QString:
        return held<QString>(v).isNull();
    case QMetaType::QByteArray:
        return held<QByteArray>(v).isNull();
    case QMetaType::QDate:
        return !held<QDate>(v).isValid();
    case QMetaType::QTime:
        return !held<QTime>(v).isValid();
    case QMetaType::QDateTime:
        return !held<QDateTime>(v).isValid();
    default:
        return false;
    }
}

} // namespace fin::detail
