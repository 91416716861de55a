#include "AuditorFixture.h"
#include "app/MainWindow.h"
#include "app/WindowRegistry.h"
#include "platform/paint/FlexGrid.h"
#include "support/QtTestMain.h"
#include "vouchers/audit/AuditWindow.h"

#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTest>
#include <QTreeWidget>

using namespace fin;

namespace {

// How many data rows of the grid are in view whole.
int rowsInView(FlexGrid &grid)
{
    const int height = grid.viewport()->height();
    int rows = 0;
    for (int r = 0; r < grid.model()->rowCount(); ++r) {
        const QRect cell = grid.visualRect(grid.model()->index(r, 0));
        if (cell.isValid() && cell.bottom() < height) {
            ++rows;
        }
    }
    return rows;
}

} // namespace

class AuditFitTest : public QObject
{
    Q_OBJECT

private slots:
    // On a 1024 x 768 screen the audit window fits the main area whole, also
    // when a task bar leaves the main window 700 pixels; with the screen less
    // the window's title it shows at least eight receipts of a voucher and four
    // billing lines of a receipt.
    void receiptsAndBillingLinesHaveRoomOnA1024PixelDesk_data()
    {
        QTest::addColumn<int>("height");
        QTest::newRow("title") << 738;
        QTest::newRow("title and task bar") << 700;
    }

    void receiptsAndBillingLinesHaveRoomOnA1024PixelDesk()
    {
        QFETCH(int, height);
        test::AuditorFixture f;
        WindowRegistry registry;
        registry.add<AuditWindow>(QStringLiteral("收入凭证审核"));
        MainWindow main(f.session, registry);
        main.resize(1024, height);
        main.show();
        QVERIFY(QTest::qWaitForWindowExposed(&main));
        QWidget *w = main.openEntry(QStringLiteral("收入凭证审核"));
        QVERIFY(w);
        QTRY_VERIFY(qobject_cast<QMdiSubWindow *>(w->parentWidget())->isMaximized());
        QCoreApplication::processEvents();
        auto *receipts = w->findChild<FlexGrid *>(QStringLiteral("MSFlexGrid1"));
        auto *billing = w->findChild<FlexGrid *>(QStringLiteral("MSFlexGrid3"));
        // Rows enough to fill both grids, as a voucher with many receipts would.
        receipts->setRows(20);
        billing->setRows(20);
        QCoreApplication::processEvents();
        if (!qEnvironmentVariableIsEmpty("FINANCE_SHOTS")) {
            main.grab().save(qEnvironmentVariable("FINANCE_SHOTS") +
                             QStringLiteral("/audit_1024x768.png"));
        }
        // The whole window is inside the main area, down to its status bar, and
        // the area needs no scroll bar.
        QWidget *viewport = main.mdiArea()->viewport();
        auto *status = w->findChild<QWidget *>(QStringLiteral("StatusBar1"));
        const QRect shown(status->mapTo(viewport, QPoint(0, 0)), status->size());
        QVERIFY2(viewport->rect().contains(shown),
                 qPrintable(QStringLiteral("window %1 x %2 (least %3) in %4")
                                .arg(w->width())
                                .arg(w->height())
                                .arg(w->minimumSizeHint().height())
                                .arg(viewport->height())));
        QVERIFY(w->minimumSizeHint().height() <= viewport->height());
        if (height < 738) {
            return;
        }
        QVERIFY2(rowsInView(*receipts) >= 8, qPrintable(QString::number(rowsInView(*receipts))));
        QVERIFY2(rowsInView(*billing) >= 4, qPrintable(QString::number(rowsInView(*billing))));
    }
};

FIN_QTEST_MAIN(AuditFitTest)
#include "audit_fit_qtest.moc"
