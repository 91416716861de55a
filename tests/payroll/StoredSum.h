#pragma once

#include "platform/rules/Money.h"

#include <QVariant>

namespace fin::test {

// A sum of one stored value, as a list reads it from the database: "120.00",
// 1e20, "abc".
inline MoneySum storedSum(const QVariant &stored)
{
    MoneySum sum;
    sum.add(stored);
    return sum;
}

} // namespace fin::test
