// platform/db: the database engines: connections, statements, cursors, SQLite recovery.
#pragma once

#include "platform/db/Database.h"

#include <QVariant>

// How the desk's values go to each back end, shared by the statement path and the
// batch paths (SQLite's own binding, PostgreSQL's COPY), so every way stores the
// same.
namespace fin::detail {

// The value to bind for v on the back end: flags as 1/0, dates and times as the
// desk's wall-clock time (see BoundValues.cpp).
QVariant adaptValue(const QVariant &v, Backend backend);

// Refuses a text holding U+0000 before it goes anywhere: PostgreSQL cannot store
// it (Qt's driver writes values into the statement, where it ends the text), and
// other back ends would keep a text that readers cut short. adaptValue checks
// every value it is given; the batch paths refuse such a text as they encode it.
void refuseNul(const QVariant &v);
// Throws the refusal of a text holding U+0000.
[[noreturn]] void throwNulRefused();

// True when Qt's drivers bind the value as NULL: an invalid or null variant, a
// null text or byte array, an invalid date or time.
bool isNullValue(const QVariant &v);

// v's type, read where it stands: QVariant::typeId() asks Qt's library for it
// on every call, and a batch asks it of every value of every row.
inline int typeOf(const QVariant &v)
{
    return v.data_ptr().typeId();
}
// isNullValue of a variant holding a number, read where it stands: such a value
// is NULL only when the variant holds none.
inline bool isNullNumber(const QVariant &v)
{
    return v.data_ptr().is_null;
}
// The value a QVariant of type T holds, without a copy.
template<typename T> const T &held(const QVariant &v)
{
    return *static_cast<const T *>(v.constData());
}

} // namespace fin::detail
