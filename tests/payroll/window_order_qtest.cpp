#include "app/MainWindow.h"
#include "app/WindowRegistry.h"
#include "app/WindowUtils.h"
#include "payroll/BonusPaymentWindow.h"
#include "report/ReportWindows.h"
#include "support/DeskFixture.h"
#include "support/QtTestMain.h"
#include "support/QueuedEvents.h"

#include <QDialog>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>

using namespace fin;
using fin::test::Desk;

namespace {

// A plain business window of the desk.
QWidget *plainWindow(const QString &title)
{
    auto *w = new QWidget;
    w->setWindowTitle(title);
    w->resize(400, 300);
    return w;
}

QString activeTitle(QMdiArea *area)
{
    QMdiSubWindow *sub = area->activeSubWindow();
    return sub && sub->widget() ? sub->widget()->windowTitle() : QString();
}

// Shows a modal dialog over the main window and closes it again, as a message
// box or a print dialog does.
void showAndCloseModal(QWidget *mainWindow)
{
    QDialog dialog(mainWindow);
    dialog.setWindowTitle(QStringLiteral("确认"));
    QTimer::singleShot(0, &dialog, [&dialog] {
        QVERIFY(QTest::qWaitForWindowActive(&dialog));
        dialog.accept();
    });
    dialog.exec();
    // The window system gives the focus back to the main window.
    mainWindow->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(mainWindow));
    test::runQueuedEvents();
}

} // namespace

class WindowOrderTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    // The bonus window maximises itself when it becomes the active child; a
    // message box closing over another window must not bring it to the front.
    void bonusWindowStaysBehindWhenTheMainWindowIsActivatedAgain()
    {
        Desk d;
        WindowRegistry registry;
        registry.add<BonusPaymentWindow>(QStringLiteral("奖金财务处理"));
        registry.add(QStringLiteral("票据使用情况"), {[](Session &, QWidget *) {
                         return plainWindow(QStringLiteral("票据使用情况"));
                     }});
        MainWindow main(d.session, registry);
        main.show();
        QVERIFY(QTest::qWaitForWindowActive(&main));
        QMdiArea *area = main.mdiArea();

        QWidget *bonus = main.openEntry(QStringLiteral("奖金财务处理"));
        QVERIFY(bonus);
        QTRY_VERIFY(qobject_cast<QMdiSubWindow *>(bonus->parentWidget())->isMaximized());
        QVERIFY(main.openEntry(QStringLiteral("票据使用情况")));
        QTRY_COMPARE(activeTitle(area), QStringLiteral("票据使用情况"));

        showAndCloseModal(&main);
        QCOMPARE(activeTitle(area), QStringLiteral("票据使用情况"));

        // Chosen again, it is the active child and maximised as before.
        main.openEntry(QStringLiteral("奖金财务处理"));
        QTRY_COMPARE(activeTitle(area), bonus->windowTitle());
        QVERIFY(qobject_cast<QMdiSubWindow *>(bonus->parentWidget())->isMaximized());
        showAndCloseModal(&main);
        QCOMPARE(activeTitle(area), bonus->windowTitle());
    }

    // Closing an export or preview window (opened beside its caller) or a modal
    // window returns to the window that opened it, not to the first one opened.
    void closingAWindowReturnsToTheOneThatOpenedIt()
    {
        Desk d;
        WindowRegistry registry;
        for (const QString &name : {QStringLiteral("报销清单"), QStringLiteral("票据库存情况统计"),
                                    QStringLiteral("管理处现有票据查询")}) {
            registry.add(name, {[name](Session &, QWidget *) { return plainWindow(name); }});
        }
        MainWindow main(d.session, registry);
        main.show();
        QVERIFY(QTest::qWaitForWindowActive(&main));
        QMdiArea *area = main.mdiArea();
        main.openEntry(QStringLiteral("报销清单"));
        main.openEntry(QStringLiteral("票据库存情况统计"));
        QWidget *caller = main.openEntry(QStringLiteral("管理处现有票据查询"));
        QTRY_COMPARE(activeTitle(area), QStringLiteral("管理处现有票据查询"));

        for (int round = 0; round < 2; ++round) {
            QPointer<QWidget> exportWindow = plainWindow(QStringLiteral("导出到Excel"));
            showBesideCaller(exportWindow, caller);
            QTRY_COMPARE(activeTitle(area), QStringLiteral("导出到Excel"));
            UnloadWindow(exportWindow);
            QTRY_VERIFY(!exportWindow);
            QTRY_COMPARE(activeTitle(area), caller->windowTitle());
            // The caller of the second round is the middle window.
            caller = main.openEntry(QStringLiteral("票据库存情况统计"));
            QTRY_COMPARE(activeTitle(area), QStringLiteral("票据库存情况统计"));
        }

        showAndCloseModal(&main);
        QCOMPARE(activeTitle(area), QStringLiteral("票据库存情况统计"));
    }
};

FIN_QTEST_MAIN(WindowOrderTest)
#include "window_order_qtest.moc"
