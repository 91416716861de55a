/*
 * Checks that PaymentWindow and SlipBrowserWindow show the log-in's department and post, then the
 * date and time from the desk clock, and follow that clock when it moves.
 */
#include "reimbursement/PaymentWindow.h"
#include "reimbursement/SlipBrowserWindow.h"
#include "support/DeskFixture.h"
#include "support/QtTestMain.h"
#include "support/StatusPanels.h"

#include <QPointer>
#include <QStandardPaths>
#include <QTest>

#include <functional>

using namespace fin;
using fin::test::Desk;
using fin::test::statusPanels;

class StatusPanelsTest : public QObject
{
    Q_OBJECT

private slots:
    // Test mode points QStandardPaths at test-only locations.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    // Both payment windows show the log-in context, the date and a time that
    // follows the clock.
    void paymentWindowsShowTheirPanelsWithATickingClock()
    {
        struct Case
        {
            const char *window;
            std::function<QWidget *(Session &)> open;
            QStringList panels;
        };
        const std::vector<Case> cases = {
            {"报销支付确认",
             [](Session &s) { return new PaymentWindow(s, nullptr); },
             {"部门", "财务部", "岗位", "出纳", "2026-06-15", "09:30"}},
            {"报销支付确认单",
             [](Session &s) { return new SlipBrowserWindow(s, nullptr); },
             {"部门", "财务部", "岗位", "出纳", "", "2026-06-15", "09:30"}},
        };
        for (const Case &c : cases) {
            Desk d;
            QPointer<QWidget> w = c.open(d.session);
            w->show();
            QVERIFY(QTest::qWaitForWindowExposed(w));
            QCOMPARE(statusPanels(*w), c.panels);
            // Moves past midnight, so both the date and the time change.
            d.clock.set(QDateTime(QDate(2026, 6, 16), QTime(0, 1)));
            QStringList later = c.panels;
            later.replace(later.size() - 2, QStringLiteral("2026-06-16"));
            later.replace(later.size() - 1, QStringLiteral("00:01"));
            // Polls for up to 3000 ms; the panels must update without any call from the test.
            QTRY_COMPARE_WITH_TIMEOUT(statusPanels(*w), later, 3000);
            delete w;
        }
    }
};

FIN_QTEST_MAIN(StatusPanelsTest)
#include "payment_status_panels_qtest.moc"
