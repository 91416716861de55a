/*
 * Opens the tax deregistration window inside a main window sized to a 1024 x 768 screen and checks
 * that no list column clips a heading or a cell. The window is reached through a registry entry,
 * so MainWindow opens it as a maximised subwindow, which is how it appears on a real desk.
 */
#include "WriteOffWindowFixture.h"
#include "app/MainWindow.h"
#include "app/WindowRegistry.h"
#include "receipts/writeoff/TaxDeregistrationWindow.h"
#include "support/QtTestMain.h"

#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTest>

using namespace fin;
using Fixture = fin::test::WriteOffWindowFixture;

class DeregistrationFitTest : public QObject
{
    Q_OBJECT

private slots:
    // On a 1024 x 768 screen the deregistration list shows every heading and
    // cell whole (it scrolls sideways rather than cut them).
    void deregistrationListShowsItsTextsWholeOnA1024PixelDesk()
    {
        Fixture f;
        WindowRegistry registry;
        registry.add(QStringLiteral("税务注销"),
                     {[](Session &s, QWidget *) { return new TaxDeregistrationWindow(s); }});
        MainWindow main(f.session, registry);
        main.resize(1024, 738); // the screen less the window's title
        main.show();
        QVERIFY(QTest::qWaitForWindowExposed(&main));

        auto *deregistration =
            Fixture::openInDesk<TaxDeregistrationWindow>(main, QStringLiteral("税务注销"));
        QVERIFY(deregistration);
        auto *list = Fixture::control<FlexGrid>(*deregistration, QStringLiteral("MSFlexGrid1"));
        // The demo data must have filled the list, so the check below measures cell texts as well
        // as headings.
        QVERIFY(list->rows() > 2);
        // The shot comes before the comparison so that a failing run still leaves a picture of the
        // clipped columns.
        Fixture::shot(main, QStringLiteral("deregistration_1024x768"));
        // tightColumns returns the headings of clipped columns and skips hidden ones, so an empty
        // list means every shown text fits.
        QCOMPARE(Fixture::tightColumns(*list), QStringList());
    }
};

FIN_QTEST_MAIN(DeregistrationFitTest)
#include "deregistration_fit_qtest.moc"
