#include "ReportTestSupport.h"
#include "platform/paint/Fonts.h"
#include "platform/paint/PageSurface.h"
#include "report/PrintJob.h"
#include "report/PrintPreviewWindow.h"
#include "report/PrinterSetUpDialog.h"
#include "support/QtTestMain.h"

#include <QAction>
#include <QApplication>
#include <QFontMetricsF>
#include <QScrollBar>
#include <QtTest>

using namespace fin;

class PreviewWindowTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { installFontSubstitutions(); }
    void cleanup() { setPrintJobRunner({}); }

    void scrollsThePage()
    {
        test::ReportSession rs;
        QWidget main;
        main.show();
        QPointer<PrintPreviewWindow> w = PrintPreviewWindow::instance(rs.context(), &main);
        w->pageSurface().setCurrentX(1000);
        w->pageSurface().print("票据领用清单");
        w->showFor(&main);
        QVERIFY(QTest::qWaitForWindowExposed(w));
        w->resize(900, 500);
        QWidget *view = w->viewport();
        QWidget *page = w->pageWidget();
        QScrollBar *bar = w->scrollBar();
        QCOMPARE(view->height(), w->height() - view->y() - 3);
        QCOMPARE(view->width(), w->width() - view->x() - 3);
        QVERIFY(bar->isVisible());
        QCOMPARE(bar->minimum(), 0);
        QCOMPARE(bar->maximum(), 16441 - view->height() * 15);
        QCOMPARE(page->x(), (view->width() - page->width()) / 2);

        // At the bottom, the page's bottom edge meets the view's.
        bar->setValue(bar->maximum());
        QVERIFY(qAbs(page->y() + page->height() - view->height()) <= 1);
        // The mouse wheel over the page scrolls it, and stops at the ends.
        bar->setValue(0);
        QWheelEvent down(QPointF(10, 10), page->mapToGlobal(QPointF(10, 10)), {}, {0, -120},
                         Qt::NoButton, {}, Qt::NoScrollPhase, false);
        QApplication::sendEvent(page, &down);
        QCOMPARE(bar->value(), 720);
        QCOMPARE(page->y(), -48);
        QWheelEvent up(QPointF(10, 10), page->mapToGlobal(QPointF(10, 10)), {}, {0, 240},
                       Qt::NoButton, {}, Qt::NoScrollPhase, false);
        QApplication::sendEvent(page, &up);
        QCOMPARE(bar->value(), 0);
        bar->setValue(bar->maximum());
        // A resize scrolls back to the top.
        w->resize(880, 520);
        QCOMPARE(bar->value(), 0);
        QCOMPARE(page->y(), 0);
        // Tall enough for the page: no bar. Narrower than the page: centred.
        w->resize(600, 1300);
        QVERIFY(!bar->isVisible());
        QVERIFY(page->x() < 0);
        QCOMPARE(page->x(), (view->width() - page->width()) / 2);
        if (!qEnvironmentVariableIsEmpty("FINANCE_SCREENSHOTS")) {
            w->resize(900, 700);
            w->grab().save(qEnvironmentVariable("FINANCE_SCREENSHOTS") + "/frm打印预览.png");
        }
        w->findChild<QAction *>("CLOSE")->trigger();
        QTRY_VERIFY(w.isNull());
        // The next preview starts blank.
        PrintPreviewWindow *again = PrintPreviewWindow::instance(rs.context(), &main);
        QCOMPARE(static_cast<RecordingPageSurface &>(again->pageSurface()).allTexts(),
                 QStringList{});
        delete again;
    }

    // 打印 asks the owner to draw its record on the printer; it stops once the
    // owner is gone or the Tag names another owner, and says when printing fails.
    void printsThroughTheOwner()
    {
        test::ReportSession rs;
        QWidget main;
        auto *owner = new QWidget(&main);
        main.show();
        RecordingPageSurface printed;
        setPrintJobRunner([&](QWidget *, const PageDrawing &draw) {
            draw(printed);
            printed.endDoc();
            return true;
        });
        QString record = "LY2011030001";
        QPointer<PrintPreviewWindow> w = PrintPreviewWindow::instance(rs.context(), owner);
        w->pageSurface().print("票据领用清单 " + record);
        w->setOwner("票据领用记录", owner,
                    [record](PageSurface &p) { p.print("票据领用清单 " + record); });
        w->showFor(owner);
        QCOMPARE(w->tag(), QString("票据领用记录"));
        QAction *print = w->findChild<QAction *>("打印");
        QVERIFY(print->isEnabled());
        record = "LY2011030002"; // the owner moved on; the preview prints what it shows
        print->trigger();
        QCOMPARE(printed.allTexts(), QStringList{"票据领用清单 LY2011030001"});
        QVERIFY(printed.ended());

        w->setTag("其他");
        QVERIFY(!print->isEnabled());
        w->setTag("票据领用记录");
        QVERIFY(print->isEnabled());

        w->setOwner("票据核销记录", owner,
                    [](PageSurface &) { throw PrintError("打印机没有响应"); });
        print->trigger();
        QCOMPARE(rs.prompter.texts(), QStringList{"打印失败：打印机没有响应"});

        delete owner;
        QVERIFY(w);
        QVERIFY(!print->isEnabled());
        printed.clear();
        w->printShown();
        QCOMPARE(printed.allTexts(), QStringList{});
        delete w;
    }

    // The print button opens the desk's print dialog, which has no page range
    // to offer (a job prints every page it draws). Cancelling it prints nothing.
    void printDialogCancelledPrintsNothing()
    {
        test::ReportSession rs;
        QWidget main;
        main.show();
        bool drawn = false;
        QPointer<PrintPreviewWindow> w = showPrintPreview(rs.context(), &main, "票据领用记录",
                                                          [&](PageSurface &) { drawn = true; });
        drawn = false;
        bool seen = false;
        QTimer::singleShot(0, [&] {
            if (auto *dialog =
                    qobject_cast<PrinterSetUpDialog *>(QApplication::activeModalWidget())) {
                seen = true;
                dialog->reject();
            }
        });
        w->findChild<QAction *>("打印")->trigger();
        QVERIFY(seen);
        QVERIFY(!drawn);
        QCOMPARE(rs.prompter.texts(), QStringList{});
        delete w;
    }

    // The one-line preview draws the same routine on screen and on paper.
    void oneLinePreviewDrawsOnceForBoth()
    {
        test::ReportSession rs;
        QWidget main;
        main.show();
        RecordingPageSurface printed;
        setPrintJobRunner([&](QWidget *, const PageDrawing &draw) {
            draw(printed);
            return true;
        });
        const PageDrawing list = [](PageSurface &p) {
            p.setFontName("宋体");
            p.setFontSize(12);
            p.print("票据核销清单");
            p.line(0, 400, 11906, 400);
        };
        QPointer<PrintPreviewWindow> w =
            showPrintPreview(rs.context(), &main, "票据核销记录", list);
        QCOMPARE(w->tag(), QString("票据核销记录"));
        w->findChild<QAction *>("打印")->trigger();
        const auto &shown = static_cast<RecordingPageSurface &>(w->pageSurface()).pages()[0];
        QCOMPARE(printed.pages()[0].size(), shown.size());
        QCOMPARE(printed.allTexts(), QStringList{"票据核销清单"});

        // The owner previews another record while the preview is open: the
        // page shows that record alone, as 打印 prints it.
        const PageDrawing next = [](PageSurface &p) { p.print("票据核销清单 HX2011030002"); };
        QCOMPARE(showPrintPreview(rs.context(), &main, "票据核销记录", next), w.data());
        const auto &page = static_cast<RecordingPageSurface &>(w->pageSurface());
        QCOMPARE(page.allTexts(), QStringList{"票据核销清单 HX2011030002"});
        QCOMPARE(page.pages()[0][0].a, QPointF(0, 0));
        printed.clear();
        w->findChild<QAction *>("打印")->trigger();
        QCOMPARE(printed.allTexts(), page.allTexts());
        delete w;
    }

    // A drawing that runs below the sheet's bottom edge is shown whole: the page
    // grows to hold it and scrolls to its end; the next, short drawing gives
    // back the A4 page.
    void pageGrowsToWhatWasDrawn()
    {
        test::ReportSession rs;
        QWidget main;
        main.show();
        const PageDrawing longList = [](PageSurface &p) {
            p.setFontName("宋体");
            p.setFontSize(10.5);
            for (int i = 1; i <= 80; ++i) {
                p.print(QString("第%1行").arg(i));
                p.setCurrentY(p.currentY() + 100);
            }
            p.line(0, p.currentY(), 11906, p.currentY());
        };
        QPointer<PrintPreviewWindow> w =
            showPrintPreview(rs.context(), &main, "票据领用记录", longList);
        QVERIFY(QTest::qWaitForWindowExposed(w));
        w->resize(900, 500);
        const auto &page = static_cast<RecordingPageSurface &>(w->pageSurface());
        double lastBottom = 0;
        for (const auto &step : page.pages()[0]) {
            const double height =
                step.kind == step.Text
                    ? QFontMetricsF(PageSurface::fontFor(step.fontName, step.fontSize, false))
                          .height()
                    : 0.0;
            lastBottom = std::max(lastBottom, step.a.y() + height);
        }
        QVERIFY(lastBottom > PrintPreviewWindow::PageHeight);
        QCOMPARE(page.pages().size(), size_t(1));
        QVERIFY(w->pageHeight() >= lastBottom + PrintPreviewWindow::BottomMargin);
        QCOMPARE(w->pageWidget()->height(), qRound(w->pageHeight() / 15.0));
        QScrollBar *bar = w->scrollBar();
        QCOMPARE(bar->maximum(), w->pageHeight() - w->viewport()->height() * 15);
        // Scrolled to the end, the last row lies inside the view.
        bar->setValue(bar->maximum());
        const int lastRowOnScreen = w->pageWidget()->y() + qRound(lastBottom / 15.0);
        QVERIFY(lastRowOnScreen > 0);
        QVERIFY(lastRowOnScreen <= w->viewport()->height());

        showPrintPreview(rs.context(), &main, "票据领用记录",
                         [](PageSurface &p) { p.print("短"); });
        QCOMPARE(w->pageHeight(), PrintPreviewWindow::PageHeight);
        QCOMPARE(w->pageWidget()->height(), qRound(PrintPreviewWindow::PageHeight / 15.0));
        QCOMPARE(bar->maximum(), PrintPreviewWindow::PageHeight - w->viewport()->height() * 15);
        delete w;
    }
};

FIN_QTEST_MAIN(PreviewWindowTest)
#include "preview_window_qtest.moc"
