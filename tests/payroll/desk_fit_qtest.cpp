/*
 * Checks that payroll windows opened through the main window fit a small screen. Each test builds
 * a Desk fixture and registers one window class under its menu title in a WindowRegistry. It then
 * sizes and shows a MainWindow over the fixture's session, opens the entry, and waits for the
 * entry's MDI sub-window to be maximised. Layout is measured against the MDI area's viewport:
 * there must be no horizontal scroll bar, and the key widgets must lie wholly inside it. Setting
 * FINANCE_SHOTS to a directory also saves a screenshot of each case.
 */
#include "app/MainWindow.h"
#include "app/WindowRegistry.h"
#include "payroll/BonusPaymentWindow.h"
#include "payroll/SalaryPaymentWindow.h"
#include "support/DeskFixture.h"
#include "support/QtTestMain.h"

#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QScrollBar>
#include <QStandardPaths>
#include <QTest>
#include <QTreeWidget>

using namespace fin;
using fin::test::control;
using fin::test::Desk;

class DeskFitTest : public QObject
{
    Q_OBJECT

private slots:
    // Qt's test mode sends standard-path reads and writes to test locations, away from the user's
    // own.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    // On a 1024 x 768 screen the bonus window fills the main window without a
    // scroll bar, and the payment total is shown whole.
    void bonusWindowFitsA1024PixelDesk()
    {
        Desk d;
        WindowRegistry registry;
        // openEntry looks the window up by this same title, so the two strings must match.
        registry.add<BonusPaymentWindow>(QStringLiteral("奖金财务处理"));
        MainWindow main(d.session, registry);
        main.resize(1024, 738); // the screen less the window's title
        main.show();
        QVERIFY(QTest::qWaitForWindowExposed(&main));
        auto *w =
            qobject_cast<BonusPaymentWindow *>(main.openEntry(QStringLiteral("奖金财务处理")));
        QVERIFY(w);
        auto *sub = qobject_cast<QMdiSubWindow *>(w->parentWidget());
        // Maximising can land after later events, so QTRY_VERIFY polls until it holds.
        QTRY_VERIFY(sub->isMaximized());
        QTreeWidget *tree = w->sheetTree();
        // Every sheet is ticked before Command1 is clicked, so the layout measured below is the
        // one after that click with all sheets taken.
        for (int i = 0; i < tree->topLevelItemCount(); ++i) {
            tree->topLevelItem(i)->setCheckState(0, Qt::Checked);
        }
        control<QPushButton>(*w, "Command1")->click();
        QCoreApplication::processEvents();

        QWidget *viewport = main.mdiArea()->viewport();
        // If the window's minimum width exceeded the viewport, the MDI area would have to scroll
        // sideways; on failure the message shows that width.
        QVERIFY2(w->minimumSizeHint().width() <= viewport->width(),
                 qPrintable(QString::number(w->minimumSizeHint().width())));
        QVERIFY(!main.mdiArea()->horizontalScrollBar()->isVisible());
        auto *total = control<QLabel>(*w, "Label2");
        QVERIFY(total->text().startsWith(QStringLiteral("支付合计：")));
        // The label's text is whole only if its width covers the text's advance: for example, text
        // 180 px wide in a 160 px label fails.
        QVERIFY2(total->width() >= total->fontMetrics().horizontalAdvance(total->text()),
                 qPrintable(total->text()));
        // This maps the label into viewport coordinates, so the label must lie wholly inside the
        // visible area, not just be wide enough.
        const QRect shown(total->mapTo(viewport, QPoint(0, 0)), total->size());
        QVERIFY(viewport->rect().contains(shown));
        if (!qEnvironmentVariableIsEmpty("FINANCE_SHOTS")) {
            main.grab().save(qEnvironmentVariable("FINANCE_SHOTS") +
                             QStringLiteral("/bonus_1024x768.png"));
        }
    }

    // On a 1366 x 768 screen the salary window opens maximised in the main
    // window, and the names of the unpaid sheets are shown whole, without a
    // scroll bar.
    void salaryWindowOpensMaximisedWithTheSheetsWholeAt1366()
    {
        Desk d;
        WindowRegistry registry;
        registry.add<SalaryPaymentWindow>(QStringLiteral("薪资支付确认"));
        MainWindow main(d.session, registry);
        main.resize(1366, 738); // the screen less the window's title
        main.show();
        QVERIFY(QTest::qWaitForWindowExposed(&main));
        auto *w =
            qobject_cast<SalaryPaymentWindow *>(main.openEntry(QStringLiteral("薪资支付确认")));
        QVERIFY(w);
        auto *sub = qobject_cast<QMdiSubWindow *>(w->parentWidget());
        QTRY_VERIFY(sub->isMaximized());
        // This lets the tree lay itself out at the maximised size before item rectangles are read.
        QCoreApplication::processEvents();
        QTreeWidget *tree = w->sheetTree();
        // With no items, the loop below would pass without checking anything.
        QVERIFY(tree->topLevelItemCount() > 0);
        for (int i = 0; i < tree->topLevelItemCount(); ++i) {
            // visualItemRect is in the tree viewport's coordinates, so containment means the
            // sheet's name is neither cut off nor scrolled away.
            const QRect node = tree->visualItemRect(tree->topLevelItem(i));
            QVERIFY2(tree->viewport()->rect().contains(node),
                     qPrintable(tree->topLevelItem(i)->text(0)));
        }
        QVERIFY(!tree->horizontalScrollBar()->isVisible());
        QWidget *viewport = main.mdiArea()->viewport();
        QVERIFY(!main.mdiArea()->horizontalScrollBar()->isVisible());
        const QRect shown(tree->mapTo(viewport, QPoint(0, 0)), tree->size());
        QVERIFY(viewport->rect().contains(shown));
        if (!qEnvironmentVariableIsEmpty("FINANCE_SHOTS")) {
            main.grab().save(qEnvironmentVariable("FINANCE_SHOTS") +
                             QStringLiteral("/salary_1366x768.png"));
        }
    }
};

FIN_QTEST_MAIN(DeskFitTest)
#include "desk_fit_qtest.moc"
