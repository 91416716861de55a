/*
 * Checks that registering the reimbursement windows fills a fresh registry with the three
 * payment-desk menu entries. For each entry it looks the name up, requires a creator, compares the
 * window class with the expected Qt meta-object, and asks whether opening the entry shows the busy
 * pointer.
 */
#include "app/WindowRegistry.h"
#include "reimbursement/PaymentListWindow.h"
#include "reimbursement/PaymentWindow.h"
#include "reimbursement/ReimbursementMenuEntries.h"
#include "reimbursement/SlipBrowserWindow.h"
#include "support/MenuNames.h"

#include <gtest/gtest.h>

namespace fin {
namespace {

// The three menu entries of the payment desk are enabled: each has its window,
// opened under the busy pointer.
TEST(ReimbursementRegistration, MenuEntriesOpenTheirWindowsUnderTheBusyPointer)
{
    WindowRegistry registry;
    registerReimbursementWindows(registry);
    const struct
    {
        const char *entry;
        const QMetaObject *window;
    } expected[] = {
        {"报销支付确认", &PaymentWindow::staticMetaObject},
        {"支付确认清单查询和打印", &SlipBrowserWindow::staticMetaObject},
        {"报销支付清单", &PaymentListWindow::staticMetaObject},
    };
    for (const auto &e : expected) {
        // Tags any failure with the entry name, since every pass of the loop reports from the same
        // lines.
        SCOPED_TRACE(e.entry);
        const QString name = QString::fromUtf8(e.entry);
        const WindowEntry *entry = registry.find(name);
        ASSERT_NE(entry, nullptr);
        // Only checks that a creator is set; nothing is built here.
        EXPECT_TRUE(static_cast<bool>(entry->create));
        EXPECT_EQ(entry->windowClass, e.window);
        EXPECT_TRUE(test::opensUnderBusyPointer(name));
    }
}

} // namespace
} // namespace fin
