#include "receipts/settings/ReceiptSettingsWindows.h"

#include <gtest/gtest.h>

namespace fin {
namespace {

TEST(ReceiptSettingsRegistration, MenuEntriesOpenTheWindowsWithTheirPointers)
{
    WindowRegistry registry;
    registerReceiptSettingsWindows(registry);
    const struct
    {
        const char *entry;
        bool hourglass;
    } expected[] = {{"票据管理人员设置", false}, {"税控机设置", true}, {"票据簿共用设置", true}};
    for (const auto &e : expected) {
        SCOPED_TRACE(e.entry);
        const WindowEntry *entry = registry.find(QString::fromUtf8(e.entry));
        ASSERT_NE(entry, nullptr);
        EXPECT_TRUE(static_cast<bool>(entry->create));
        EXPECT_EQ(entry->hourglass, e.hourglass);
    }
}

} // namespace
} // namespace fin
