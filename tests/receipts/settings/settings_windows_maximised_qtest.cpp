/*
 * Each of the three fixed-size settings windows is opened in an MDI area of a 1400 by 1000 main
 * window, and the test checks where the window sits inside its maximised frame, then again after
 * restoring. Every pass builds its own fixture, main window and area, so no frame or session is
 * carried from one window to the next.
 */
#include "receipts/SettingsWindowFixture.h"
#include "receipts/settings/BookSharingWindow.h"
#include "receipts/settings/ReceiptManagerWindow.h"
#include "receipts/settings/TaxMachineWindow.h"
#include "support/QtTestMain.h"

#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QTest>

#include <functional>

using namespace fin;
using Fixture = fin::test::SettingsWindowFixture;

class SettingsWindowsMaximisedTest : public QObject
{
    Q_OBJECT

private slots:
    // The fixed-size settings windows keep their controls at the top of a
    // maximised frame, whether the clerk maximises it or it opens maximised
    // beside another maximised window; restored, the frame fits the window.
    void controlsStayAtTheTopOfAMaximisedFrame()
    {
        const struct
        {
            const char *title;
            std::function<QWidget *(Session &)> make;
        } windows[] = {
            {"票据簿共用设置", [](Session &s) { return new BookSharingWindow(s); }},
            {"税控机设置", [](Session &s) { return new TaxMachineWindow(s); }},
            {"票据管理人员设置", [](Session &s) { return new ReceiptManagerWindow(s); }},
        };
        // The first pass maximises the window's own frame. The second first maximises a blank
        // placeholder and only shows the new frame, so it checks that the area opens the new frame
        // maximised as well.
        for (const bool beside : {false, true}) {
            for (const auto &w : windows) {
                const QString what =
                    QString::fromUtf8(w.title) +
                    (beside ? QStringLiteral(" beside another") : QStringLiteral(" maximised"));
                Fixture f;
                QMainWindow main;
                auto *area = new QMdiArea(&main);
                main.setCentralWidget(area);
                main.resize(1400, 1000);
                main.show();
                QVERIFY(QTest::qWaitForWindowExposed(&main));
                if (beside) {
                    area->addSubWindow(new QWidget)->showMaximized();
                }
                QPointer<QWidget> window = w.make(f.session);
                QMdiSubWindow *frame = area->addSubWindow(window);
                frame->show();
                if (!beside) {
                    frame->showMaximized();
                }
                QTRY_VERIFY2(frame->isMaximized(), qPrintable(what));
                // The frame must be more than 200 px taller than the window's minimum height, so
                // there is real spare room in which a gap above the controls could appear.
                QTRY_VERIFY2(frame->height() > window->minimumHeight() + 200, qPrintable(what));
                // The band is the distance from the top of the frame's contents to the window's
                // top edge. A window centred in 600 px of spare height would give about 300, which
                // the 2 px limit rejects.
                const int band =
                    window->mapTo(frame, QPoint(0, 0)).y() - frame->contentsRect().top();
                QVERIFY2(band <= 2,
                         qPrintable(QStringLiteral("%1: %2 px above").arg(what).arg(band)));

                // Once restored, the window must shrink back to its minimum size and the frame's
                // contents must match it exactly, so a layout left stretched from the maximised
                // state fails.
                frame->showNormal();
                QTRY_VERIFY2(!frame->isMaximized(), qPrintable(what));
                QTRY_COMPARE(window->size(), window->minimumSize());
                QTRY_COMPARE(frame->contentsRect().size(), window->size());
            }
        }
    }
};

FIN_QTEST_MAIN(SettingsWindowsMaximisedTest)
#include "settings_windows_maximised_qtest.moc"
