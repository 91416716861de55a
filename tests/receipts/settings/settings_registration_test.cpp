/*
 * Registering the receipt settings windows must put each of the three menu entries into the
 * registry with a creation function and the expected window class. The test helper must report a
 * busy pointer for the tax machine and book sharing entries, but not for the receipt manager
 * entry.
 */
#include "receipts/settings/BookSharingWindow.h"
#include "receipts/settings/ReceiptManagerWindow.h"
#include "receipts/settings/ReceiptSettingsMenuEntries.h"
#include "receipts/settings/TaxMachineWindow.h"
#include "support/MenuNames.h"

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
        const QMetaObject *window;
        bool busyPointer;
    } expected[] = {
        {"票据管理人员设置", &ReceiptManagerWindow::staticMetaObject, false},
        {"税控机设置", &TaxMachineWindow::staticMetaObject, true},
        {"票据簿共用设置", &BookSharingWindow::staticMetaObject, true},
    };
    for (const auto &e : expected) {
        // Labels any failure with the entry's name, so a failing row of the table can be told
        // apart.
        SCOPED_TRACE(e.entry);
        const QString name = QString::fromUtf8(e.entry);
        const WindowEntry *entry = registry.find(name);
        ASSERT_NE(entry, nullptr);
        // An entry that is found but holds an empty creation function fails here.
        EXPECT_TRUE(static_cast<bool>(entry->create));
        EXPECT_EQ(entry->windowClass, e.window);
        EXPECT_EQ(test::opensUnderBusyPointer(name), e.busyPointer);
    }
}

} // namespace
} // namespace fin
