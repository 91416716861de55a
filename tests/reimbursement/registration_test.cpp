#include "app/WindowRegistry.h"
#include "reimbursement/ReimbursementWindows.h"

#include <gtest/gtest.h>

namespace fin {
namespace {

// The three menu entries of the payment desk are enabled: each has its window.
TEST(ReimbursementRegistration, MenuEntriesOpenTheirWindowsWithTheHourglass)
{
    WindowRegistry registry;
    registerReimbursementWindows(registry);
    for (const char *name : {"报销支付确认", "支付确认清单查询和打印", "报销支付清单"}) {
        SCOPED_TRACE(name);
        const WindowEntry *entry = registry.find(QString::fromUtf8(name));
        ASSERT_NE(entry, nullptr);
        EXPECT_TRUE(static_cast<bool>(entry->create));
        EXPECT_TRUE(entry->hourglass);
    }
}

} // namespace
} // namespace fin
