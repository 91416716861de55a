/*
 * Qt widget tests for the requisition records window. Each test builds a Fixture with its own
 * database and session, posts requisitions through RequisitionDesk, and opens the window with
 * openRequisitionRecords. It then drives the window's controls by their object names and checks
 * the grids, the prompts, and the texts drawn by printing, preview and export. Print runs go
 * through a runner swapped in by the test, so drawn text can be read back, and cleanup restores
 * the default runner after every test. The last two tests check that opening the window again
 * reuses the same window, for another group and inside an MDI area.
 */
#include "RequisitionBooks.h"
#include "platform/paint/FlexGrid.h"
#include "platform/paint/PageSurface.h"
#include "receipts/SettingsWindowFixture.h"
#include "receipts/requisition/Requisition.h"
#include "receipts/requisition/RequisitionRecordsWindow.h"
#include "report/ExportWindow.h"
#include "report/PrintJob.h"
#include "report/PrintPreviewWindow.h"
#include "support/DemoRows.h"
#include "support/QtTestMain.h"

#include <QAction>
#include <QCheckBox>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QTest>

using namespace fin;
using Fixture = fin::test::SettingsWindowFixture;

class RequisitionRecordsWindowTest : public QObject
{
    Q_OBJECT

private:
    // Posts a requisition of the books to an office on a day and time.
    static QString post(Fixture &f, int group, const QStringList &books, const QString &office,
                        const QDateTime &at)
    {
        // The desk works on the fixture's database, so the window opened later lists what is
        // posted here.
        RequisitionDesk desk(f.db());
        RequisitionRequest r;
        r.groupId = group;
        r.postCode = QStringLiteral("CW04");
        r.date = at;
        r.departmentCode = office;
        r.recipientCode = QStringLiteral("1006");
        // An empty type asks for stock books of every type in the group; a requested book number
        // that is not in stock is silently left out of the request.
        for (const StockBook &b : desk.stockBooks(group, {})) {
            if (books.contains(b.bookNumber)) {
                r.books.push_back(b);
            }
        }
        // Tests compare this number with what the list grid shows, so it must be the record's
        // stored number.
        return desk.post(r, at).number;
    }

private slots:
    // Qt Test calls cleanup after each test, and the runner set in listsPrintsPreviewsAndExports
    // captures a stack-local surface by reference, so it must not outlive that test.
    void cleanup() { setPrintJobRunner({}); }

    // The year's records list, the last day's late record included; a click
    // shows its books; print, preview (whose 打印 prints the record it shows)
    // and export work on the clicked record; a refresh forgets it.
    void listsPrintsPreviewsAndExports()
    {
        Fixture f;
        test::clearReceiptBooks(f.db()); // the test's own books only
        const int group = test::groupNamed(f.db(), QStringLiteral("财务部票据组"));
        // One receipt per book, so the record's total is 1.00 + 2.50 + 3.33 = 6.83 once 3.333 is
        // cut to the cents shown.
        const double amounts[] = {1, 2.5, 3.333};
        for (int i = 0; i < 3; ++i) {
            test::addBook(f.db(), group, QStringLiteral("E-%1").arg(i + 1), QStringLiteral("04"), 1,
                          1, 1, amounts[i]);
        }
        // A second book, posted alone to office 12, gives the list a second record and is what the
        // department filter keeps later.
        test::addBook(f.db(), group, QStringLiteral("E-9"), QStringLiteral("ZS01"), 1, 1, 1);
        // Half past eleven on the year's last day only shows if the list's range runs to the end
        // of that day, not to its midnight.
        const QString late = post(f, group, {"E-1", "E-2", "E-3"}, QStringLiteral("11"),
                                  QDateTime(QDate(2026, 12, 31), QTime(23, 30)));
        const QString other = post(f, group, {"E-9"}, QStringLiteral("12"),
                                   QDateTime(QDate(2026, 2, 1), QTime(9, 0)));

        QWidget main;
        main.resize(1200, 800);
        main.show();
        QPointer<RequisitionRecordsWindow> w = openRequisitionRecords(f.session, &main, group, {});
        QCOMPARE(w->windowTitle(), QStringLiteral("票据领用记录"));
        auto *list = Fixture::control<FlexGrid>(*w, "MSFlexGrid1");
        auto *detail = Fixture::control<FlexGrid>(*w, "MSFlexGrid2");
        auto *print = Fixture::control<QPushButton>(*w, "Command2");
        auto *preview = Fixture::control<QPushButton>(*w, "Command6");
        // Three rows are the header plus the two records, with the December record ahead of the
        // February one.
        QCOMPARE(list->rows(), 3);
        QCOMPARE(list->rowTexts(1),
                 QStringList({"1", late, "2026/12/31", "翠湖花园管理处", "赵磊", "3", "6.83"}));
        QCOMPARE(list->textMatrix(2, 1), other);
        // Nothing is clicked yet, so there is no record to print or preview.
        QVERIFY(!print->isEnabled() && !preview->isEnabled());

        // Setting the current cell does not load the detail by itself; showClickedRecord is called
        // as a click would call it.
        list->setCurrentIndex(list->model()->index(0, 1));
        w->showClickedRecord();
        // Four rows are the header plus the record's three books.
        QCOMPARE(detail->rows(), 4);
        // The book of a 3.333 receipt was issued with the 3.33 its row showed.
        QCOMPARE(detail->rowTexts(3), QStringList({"3", "收款收据", "E-3", "2026-03-02", "1-1", "1",
                                                   "1", "3.33", "使用中"}));
        QVERIFY(print->isEnabled() && preview->isEnabled());
        Fixture::shot(*w, QStringLiteral("Frm票据领用记录"));

        // The runner draws onto the recording surface and reports success, so no real printer is
        // used.
        RecordingPageSurface printed;
        setPrintJobRunner([&](QWidget *, const PageDrawing &draw) {
            draw(printed);
            return true;
        });
        Fixture::click(*w, "Command2");
        QStringList texts = printed.allTexts();
        QVERIFY(texts.contains(late));
        QVERIFY(texts.contains(QStringLiteral("2026/12/31")));
        QVERIFY(texts.contains(QStringLiteral("3.33")));
        // The total line is matched as one text, padding included.
        QVERIFY(texts.contains(QStringLiteral("合计             6.83")));
        // The printed page must have been ended, not just drawn on.
        QVERIFY(printed.ended());

        Fixture::click(*w, "Command6");
        PrintPreviewWindow *shown = PrintPreviewWindow::instance(f.session.report(), w);
        QCOMPARE(shown->tag(), QStringLiteral("票据领用记录"));
        QVERIFY(static_cast<RecordingPageSurface &>(shown->pageSurface())
                    .allTexts()
                    .contains(QStringLiteral("合计             6.83")));
        // Another record is clicked; the preview still prints the one it shows.
        list->setCurrentIndex(list->model()->index(1, 1));
        w->showClickedRecord();
        QCOMPARE(w->clickedRecord(), other);
        // The capturing runner is still set, so clearing the surface leaves only what the
        // preview's 打印 action draws.
        printed.clear();
        shown->findChild<QAction *>(QStringLiteral("打印"))->trigger();
        texts = printed.allTexts();
        QVERIFY(texts.contains(late));
        QVERIFY(!texts.contains(other));
        QVERIFY(texts.contains(QStringLiteral("E-1")));
        delete shown;

        // Export takes the detail grid as its source, not the list.
        Fixture::click(*w, "Command4");
        ExportWindow *excel = ExportWindow::instance(f.session.report(), w);
        QCOMPARE(excel->subtitle(), QString());
        QCOMPARE(excel->sourceGrid(), detail);
        QCOMPARE(excel->titleBox()->text(), QStringLiteral("票据领用记录列表"));
        QCOMPARE(excel->sheetNameBox()->text(), QStringLiteral("票据领用记录列表"));
        delete excel;

        // A refresh clears the detail and the record it belonged to.
        Fixture::click(*w, "Command1");
        // One row means only the header is left.
        QCOMPARE(detail->rows(), 1);
        QVERIFY(!print->isEnabled() && !preview->isEnabled());
        QVERIFY(w->clickedRecord().isEmpty());

        // One department: chosen without a department, then one of another group.
        Fixture::click(*w, "Check1");
        // Check1 limits the list to one department; with none chosen, the refresh prompts and
        // keeps the old rows.
        Fixture::click(*w, "Command1");
        QCOMPARE(f.prompter.lastText(), QStringLiteral("请选择部门"));
        QCOMPARE(list->rows(), 3);
        // Command5 opens the department tree, where office 12 is chosen, so only the February
        // record stays.
        Fixture::click(*w, "Command5");
        Fixture::pick(Fixture::control<QTreeWidget>(*w, "TreeView1"),
                      QStringLiteral("12 金桥大厦管理处"));
        Fixture::click(*w, "Command1");
        QCOMPARE(list->rows(), 2);
        QCOMPARE(list->textMatrix(1, 1), other);

        Fixture::click(*w, "Command3");
        // The window is deleted through the event loop, so the check waits until the guarded
        // pointer turns null.
        QTRY_VERIFY(w.isNull());
    }

    // Opened again for another group whose departments do not hold the preset
    // one: the refresh asks for a department and no record of the first group
    // stays listed under the second.
    void anotherGroupNeverShowsTheFirstGroupsRecords()
    {
        Fixture f;
        test::clearReceiptBooks(f.db()); // the test's own books only
        const int finance = test::groupNamed(f.db(), QStringLiteral("财务部票据组"));
        const int offices = test::groupNamed(f.db(), QStringLiteral("管理处票据组"));
        // Gives the CW04 post a staff row for the offices group with the requisition flag set.
        f.db().execute(QStringLiteral("INSERT INTO 票据管理人员 (管理人ID, 岗位, 领用) VALUES (?, "
                                      "'CW04', 1)"),
                       {offices});
        test::addBook(f.db(), finance, QStringLiteral("G-1"), QStringLiteral("04"), 1, 1, 1);
        const QString number = post(f, finance, {"G-1"}, QStringLiteral("13"),
                                    QDateTime(QDate(2026, 3, 1), QTime(9, 0)));

        QWidget main;
        main.show();
        // With department 13 preset, the window lists only the record posted to 13.
        QPointer<RequisitionRecordsWindow> w =
            openRequisitionRecords(f.session, &main, finance, QStringLiteral("13"));
        // Declared after main, the guard runs first and deletes the window while main still
        // exists; if the window is already gone, the pointer is null and the delete does nothing.
        const auto close = qScopeGuard([&] { delete w; });
        auto *list = Fixture::control<FlexGrid>(*w, "MSFlexGrid1");
        QCOMPARE(list->rows(), 2);
        QCOMPARE(list->textMatrix(1, 1), number);

        // The same window is reused; 13 is not one of this group's departments, so its refresh
        // prompts and empties both grids.
        openRequisitionRecords(f.session, &main, offices, {});
        QCOMPARE(w->groupId(), offices);
        QCOMPARE(f.prompter.lastText(), QStringLiteral("请选择部门"));
        QCOMPARE(list->rows(), 1);
        QCOMPARE(Fixture::control<FlexGrid>(*w, "MSFlexGrid2")->rows(), 1);
    }

    // In the main window: the records window opened again from the requisition
    // window, after the preview was closed, is the window in front.
    void comesForwardWhenOpenedAgain()
    {
        Fixture f;
        const int group = test::groupNamed(f.db(), QStringLiteral("财务部票据组"));
        test::addBook(f.db(), group, QStringLiteral("F-1"), QStringLiteral("04"), 1, 1, 1);
        post(f, group, {"F-1"}, QStringLiteral("11"), QDateTime(QDate(2026, 3, 1), QTime(9, 0)));

        QMdiArea area;
        area.resize(1200, 800);
        area.show();
        // The caller is maximized, so the records window opened from it is checked for being
        // active and not minimized.
        QMdiSubWindow *caller = area.addSubWindow(new QWidget);
        caller->showMaximized();
        QPointer<RequisitionRecordsWindow> w =
            openRequisitionRecords(f.session, caller->widget(), group, {});
        const auto close = qScopeGuard([&] { delete w; });
        QCOMPARE(area.activeSubWindow()->widget(), w.data());
        auto *list = Fixture::control<FlexGrid>(*w, "MSFlexGrid1");
        list->setCurrentIndex(list->model()->index(0, 1));
        w->showClickedRecord();
        Fixture::click(*w, "Command6");
        QPointer<PrintPreviewWindow> preview = PrintPreviewWindow::instance(f.session.report(), w);
        QCOMPARE(area.activeSubWindow()->widget(), preview.data());
        // Closing by its CLOSE action deletes the preview later, hence the waiting check.
        preview->findChild<QAction *>(QStringLiteral("CLOSE"))->trigger();
        QTRY_VERIFY(preview.isNull());

        // Reactivating the caller stands for going back to the requisition window before opening
        // the records again.
        area.setActiveSubWindow(caller);
        // Opening again returns the existing window instead of creating a second one.
        QCOMPARE(openRequisitionRecords(f.session, caller->widget(), group, {}), w.data());
        QCOMPARE(area.activeSubWindow()->widget(), w.data());
        QVERIFY(!area.activeSubWindow()->isMinimized());
    }
};

FIN_QTEST_MAIN(RequisitionRecordsWindowTest)
#include "requisition_records_window_qtest.moc"
