/*
 * Opens the audit window and then the sealing window, each on a fresh AuditorFixture, and compares
 * their status-bar panels with the log-in context followed by the fixture clock's date and time.
 * The clock is then moved forward, and the panels must follow it within three seconds.
 */
#include "AuditorFixture.h"
#include "support/QtTestMain.h"
#include "support/StatusPanels.h"
#include "vouchers/audit/AuditWindow.h"
#include "vouchers/audit/SealingWindow.h"

#include <QPointer>
#include <QTest>

#include <functional>

using namespace fin;
using fin::test::statusPanels;

class AuditStatusPanelsTest : public QObject
{
    Q_OBJECT

private slots:
    // The audit and sealing windows show the log-in context, the date and a
    // time that follows the clock.
    void panelsWithATickingClock()
    {
        struct Case
        {
            const char *window;
            std::function<QWidget *(Session &)> open;
            QStringList panels;
        };
        const std::vector<Case> cases = {
            {"收入凭证审核",
             [](Session &s) { return new AuditWindow(s); },
             {"操作员", "张敏", "部门", "财务部", "岗位", "会计", "%1", "%2"}},
            {"解封帐处理",
             [](Session &s) { return new SealingWindow(s); },
             {"部门", " 财务部", "岗位", " 会计", "", "%1", "%2"}},
        };
        for (const Case &c : cases) {
            test::AuditorFixture f;
            // The last two panels are replaced by the moment's date (yyyy-MM-dd) and time (HH:mm).
            const auto expected = [&c](const QDateTime &at) {
                QStringList texts = c.panels;
                texts.replace(texts.size() - 2, at.toString(QStringLiteral("yyyy-MM-dd")));
                texts.replace(texts.size() - 1, at.toString(QStringLiteral("HH:mm")));
                return texts;
            };
            QPointer<QWidget> w = c.open(f.session);
            w->show();
            QVERIFY(QTest::qWaitForWindowExposed(w));
            QCOMPARE(statusPanels(*w), expected(f.clock.now()));
            // 25 hours and 7 minutes later changes both the date and the minute, so a panel that
            // follows only one of them fails.
            const QDateTime later = f.clock.now().addSecs(25 * 3600 + 7 * 60);
            f.clock.set(later);
            QTRY_COMPARE_WITH_TIMEOUT(statusPanels(*w), expected(later), 3000);
            // The window has no parent, so it is deleted here before the next case's fixture is
            // built.
            delete w;
        }
    }
};

FIN_QTEST_MAIN(AuditStatusPanelsTest)
#include "audit_status_panels_qtest.moc"
