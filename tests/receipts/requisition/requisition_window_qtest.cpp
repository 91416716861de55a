/*
 * Tests that drive the requisition window the way a book manager would, each against a fresh
 * SettingsWindowFixture holding the database, session and a prompter that records every message
 * and queues answers. Controls are looked up by object name, the grids are clicked through their
 * viewports, and the results are read back from the grids, boxes, recorded prompts, a recording
 * page surface that stands in for the printer, and direct SQL counts. Every test builds its own
 * window and deletes it or lets 退出 close it. Any test that prints swaps the print runner, and
 * cleanup resets it.
 */
#include "RequisitionBooks.h"
#include "app/MainWindow.h"
#include "app/WindowRegistry.h"
#include "platform/paint/FlexGrid.h"
#include "platform/paint/PageSurface.h"
#include "receipts/SettingsWindowFixture.h"
#include "receipts/requisition/RequisitionRecordsWindow.h"
#include "receipts/requisition/RequisitionWindow.h"
#include "report/PrintJob.h"
#include "support/DemoRows.h"
#include "support/QtTestMain.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTest>

using namespace fin;
using Fixture = fin::test::SettingsWindowFixture;

// Qt Test runs each private slot as one test case, calling cleanup after each one.
class RequisitionWindowTest : public QObject
{
    Q_OBJECT

private:
    // Takes a model row counted from 0, which is one less than the grid row that textMatrix and
    // isMarked use: clicking data row 0 marks grid row 1. The rectangle is in viewport
    // coordinates, so clicks must go to grid->viewport(), not to the grid.
    static QPoint cellCentre(FlexGrid *grid, int dataRow, int col)
    {
        return grid->visualRect(grid->model()->index(dataRow, col)).center();
    }

private slots:
    // The print runners below capture a local RecordingPageSurface by reference, so an empty
    // runner is restored after each test to keep a later print from drawing into a dead object.
    void cleanup() { setPrintJobRunner({}); }

    // A book manager issues two books to an office: marks them, moves them,
    // prints the list, posts with 领用时核销, looks the book up and opens the
    // records of the office.
    void issuesBooksToAnOffice()
    {
        // Each test opens its own fixture, so database changes such as the cleared books and the
        // staff taken off post stay within that test.
        Fixture f;
        test::clearReceiptBooks(f.db()); // the test's own books only
        const int group = test::groupNamed(f.db(), QStringLiteral("财务部票据组"));
        test::addBook(f.db(), group, QStringLiteral("D-0001"), QStringLiteral("03"), 1, 5, 4, 10);
        test::addBook(f.db(), group, QStringLiteral("D-0002"), QStringLiteral("04"), 51, 55, 6);
        test::addBook(f.db(), group, QStringLiteral("D-0003"), QStringLiteral("ZS01"), 1, 2, 1);

        // A QPointer is used so the test can see when 退出 deletes the window, which a raw pointer
        // could not show.
        QPointer<RequisitionWindow> w = new RequisitionWindow(f.session);
        w->resize(1100, 700);
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w));
        QCOMPARE(w->windowTitle(), QStringLiteral("票据领用"));
        // The object names are the form's control names, and each lookup fails the test if no such
        // control exists.
        auto *groups = Fixture::control<QComboBox>(*w, "Combo4");
        auto *types = Fixture::control<QComboBox>(*w, "Combo1");
        auto *stock = Fixture::control<FlexGrid>(*w, "MSFlexGrid1");
        auto *chosen = Fixture::control<FlexGrid>(*w, "MSFlexGrid2");
        auto *count = Fixture::control<QLineEdit>(*w, "Text1");
        auto *total = Fixture::control<QLineEdit>(*w, "Text2");
        auto *number = Fixture::control<QLineEdit>(*w, "Text3");
        auto *department = Fixture::control<QLineEdit>(*w, "Text5");
        auto *recipients = Fixture::control<QComboBox>(*w, "Combo3");
        auto *post = Fixture::control<QPushButton>(*w, "Command2");

        // The post's one group is chosen at load, its types listed with 全部 last.
        QCOMPARE(groups->count(), 1);
        QCOMPARE(groups->currentText(), QStringLiteral("财务部票据组"));
        QCOMPARE(types->count(), 5);
        QCOMPARE(types->itemText(4), QStringLiteral("全部"));
        QVERIFY(!post->isEnabled());

        // Index 4 is 全部, so all three books are listed. chooseType is called directly to load the
        // stock list. rows() counts one more than the books, because data starts at grid row 1.
        types->setCurrentIndex(4);
        w->chooseType();
        QCOMPARE(stock->rows(), 4);
        QCOMPARE(stock->textMatrix(1, 3), QStringLiteral("D-0001"));
        QCOMPARE(stock->textMatrix(2, 7), QStringLiteral("51"));
        QCOMPARE(stock->textMatrix(3, 2), QStringLiteral("停车费收据"));
        // Loading a type enters new-entry mode, which is what enables 领用确认 and puts the
        // placeholder in the number box.
        QVERIFY(w->newEntryMode());
        QVERIFY(post->isEnabled());
        QCOMPARE(number->text(), QStringLiteral("<保存时自动生成>"));

        // A click marks row 1, a Shift click extends to row 2; a right click
        // clears the marks and keeps the boxes.
        QTest::mouseClick(stock->viewport(), Qt::LeftButton, {}, cellCentre(stock, 0, 3));
        QTest::mouseClick(stock->viewport(), Qt::LeftButton, Qt::ShiftModifier,
                          cellCentre(stock, 1, 3));
        // A plain click marks grid row 1, then the Shift click extends the marks through grid row
        // 2.
        QVERIFY(w->choice().isMarked(1) && w->choice().isMarked(2));
        QCOMPARE(count->text(), QStringLiteral("2"));
        // The count and total boxes follow the marks: the two marked books here sum to 50.00.
        QCOMPARE(total->text(), QStringLiteral("50.00"));
        QTest::mouseClick(stock->viewport(), Qt::RightButton, {}, cellCentre(stock, 2, 3));
        QVERIFY(!w->choice().isMarked(1));
        // The total is still 50.00 after the right click, so clearing the marks leaves the boxes
        // as they were.
        QCOMPARE(total->text(), QStringLiteral("50.00"));
        QTest::mouseClick(stock->viewport(), Qt::LeftButton, {}, cellCentre(stock, 0, 3));
        // A Ctrl click adds grid row 2 to the fresh mark on row 1, the same two books as before,
        // by a different gesture.
        QTest::mouseClick(stock->viewport(), Qt::LeftButton, Qt::ControlModifier,
                          cellCentre(stock, 1, 3));
        // ">" moves the marked books: the chosen grid goes from 1 row to 3 (two books), and the
        // stock grid drops from 4 to 2 (one book left).
        Fixture::click(*w, "Command6");
        QCOMPARE(chosen->rows(), 3);
        QCOMPARE(stock->rows(), 2);
        QCOMPARE(count->text(), QStringLiteral("2"));
        QCOMPARE(total->text(), QStringLiteral("50.00"));
        // Saves a screenshot of the window under the form's name.
        Fixture::shot(*w, QStringLiteral("frm票据领用"));

        // 取消新增: nothing can be posted, and ">" moves no more books; 新增领用
        // starts again (with an empty chosen list) and ">" moves again.
        auto *newEntry = Fixture::control<QPushButton>(*w, "Command5");
        auto *moveOn = Fixture::control<QPushButton>(*w, "Command6");
        QCOMPARE(newEntry->text(), QStringLiteral("取消新增"));
        // Leaving new-entry mode disables both posting and ">", so books can no longer be moved
        // into a list that cannot be posted.
        Fixture::click(*w, "Command5");
        QCOMPARE(newEntry->text(), QStringLiteral("新增领用"));
        QVERIFY(!post->isEnabled());
        QVERIFY(!moveOn->isEnabled());
        // Entering new-entry mode again empties the chosen list down to its single non-data row,
        // but it does not reload the stock list, hence the explicit chooseType.
        Fixture::click(*w, "Command5");
        QVERIFY(moveOn->isEnabled());
        QCOMPARE(chosen->rows(), 1);
        w->chooseType(); // the stock list anew
        QCOMPARE(stock->rows(), 4);
        QTest::mouseClick(stock->viewport(), Qt::LeftButton, {}, cellCentre(stock, 0, 3));
        QTest::mouseClick(stock->viewport(), Qt::LeftButton, Qt::ShiftModifier,
                          cellCentre(stock, 1, 3));
        Fixture::click(*w, "Command6");
        QCOMPARE(chosen->rows(), 3);

        // The office and its recipient.
        Fixture::click(*w, "Command8");
        Fixture::pick(Fixture::control<QTreeWidget>(*w, "TreeView1"),
                      QStringLiteral("11 翠湖花园管理处"));
        QCOMPARE(department->text(), QStringLiteral("11 翠湖花园管理处"));
        QCOMPARE(recipients->count(), 2);
        recipients->setCurrentIndex(recipients->findText(QStringLiteral("赵磊")));

        // The list printed before posting.
        RecordingPageSurface printed;
        // Printing goes through the runner instead of a printer. The lambda draws the page onto
        // the recording surface and returns true so the window treats the job as done.
        setPrintJobRunner([&](QWidget *, const PageDrawing &draw) {
            draw(printed);
            return true;
        });
        Fixture::click(*w, "Command1");
        const QStringList texts = printed.allTexts();
        // The expected office text begins with a space, exactly as the window draws it.
        QVERIFY(texts.contains(QStringLiteral(" 翠湖花园管理处")));
        QVERIFY(texts.contains(QStringLiteral("赵磊")));
        // No number yet: the box's placeholder is not printed as one.
        QVERIFY2(texts.filter(QStringLiteral("自动生成")).isEmpty(), qPrintable(texts.join(u'|')));
        QVERIFY(texts.contains(QStringLiteral("D-0002")));
        // The total line is matched with its exact spacing, so any change in padding or number
        // format fails here.
        QVERIFY(texts.contains(QStringLiteral("合计             50.00")));

        // Option1(0) is the 领用时核销 choice. The prompter queues a yes for the confirmation that
        // posting asks first.
        Fixture::control<QRadioButton>(*w, "Option1(0)")->setChecked(true);
        f.prompter.answer({true});
        Fixture::click(*w, "Command2");
        // The notice names the requisition and its books.
        QCOMPARE(
            f.prompter.texts(),
            QStringList({"您已选择【领用票据时核销】，是否确定进行此操作？ ",
                         "票据领用处理完成！\n领用编号：PL-00000001，票据本：D-0001、D-0002"}));
        // Posting leaves the generated number in the box, empties the chosen list and leaves
        // new-entry mode, so the same books cannot be posted twice.
        QCOMPARE(number->text(), QStringLiteral("PL-00000001"));
        QCOMPARE(chosen->rows(), 1);
        QVERIFY(!post->isEnabled());
        QCOMPARE(Fixture::control<QPushButton>(*w, "Command5")->text(), QStringLiteral("新增领用"));
        // Out of new-entry mode ">" moves nothing into a list that cannot be posted.
        QVERIFY(!Fixture::control<QPushButton>(*w, "Command6")->isEnabled());
        // These counts check what posting wrote to the database, not only what the window shows.
        QCOMPARE(f.db().scalar("SELECT COUNT(*) FROM 票据入库单 WHERE 状态 = '领用'").toInt(), 2);
        QCOMPARE(f.db().scalar("SELECT COUNT(*) FROM 票据 WHERE 开票部门编号 = '11'").toInt(), 5);

        // Who holds the book.
        Fixture::click(*w, "Command9");
        // Command9 opens the lookup panel, and Option3 switches it to look up by book number, as
        // the changed label shows.
        QVERIFY(Fixture::control<QGroupBox>(*w, "Frame2")->isVisible());
        Fixture::click(*w, "Option3");
        QCOMPARE(Fixture::control<QLabel>(*w, "Label6")->text(), QStringLiteral("票据簿编号"));
        Fixture::control<QLineEdit>(*w, "Text4")->setText(QStringLiteral("D-0002"));
        // The panel reports the office and recipient stored with the requisition just posted.
        Fixture::click(*w, "Command10");
        QCOMPARE(Fixture::control<QLabel>(*w, "Label7")->text(), QStringLiteral("翠湖花园管理处"));
        QCOMPARE(Fixture::control<QLabel>(*w, "Label8")->text(), QStringLiteral("赵磊"));
        QVERIFY(Fixture::control<QLabel>(*w, "Label9")->text().startsWith("2026-06-15"));
        Fixture::click(*w, "Command11");

        // The records of the office.
        Fixture::click(*w, "Command3");
        // Command3 opens the records window, and instance returns that same window so the test can
        // inspect it. It opens already filtered to the office just used, with Check1 set and Text1
        // filled.
        RequisitionRecordsWindow *records = RequisitionRecordsWindow::instance(f.session, w);
        QVERIFY(Fixture::control<QCheckBox>(*records, "Check1")->isChecked());
        QCOMPARE(Fixture::control<QLineEdit>(*records, "Text1")->text(),
                 QStringLiteral("11 翠湖花园管理处"));
        auto *list = Fixture::control<FlexGrid>(*records, "MSFlexGrid1");
        // One header row plus the one requisition posted above, with the number in column 1 and
        // the 50.00 total in column 6.
        QCOMPARE(list->rows(), 2);
        QCOMPARE(list->textMatrix(1, 1), QStringLiteral("PL-00000001"));
        QCOMPARE(list->textMatrix(1, 6), QStringLiteral("50.00"));
        delete records;

        // 退出 unloads the window.
        Fixture::click(*w, "Command4");
        // QTRY_VERIFY waits through event processing, so a deferred deletion after 退出 still nulls
        // the QPointer in time.
        QTRY_VERIFY(w.isNull());
    }

    // An office whose posts nobody holds lists no recipient: picking it says
    // why and what to do, and so does 领用确认, which posts nothing.
    void anOfficeWithoutStaffSaysWhyNobodyIsListed()
    {
        Fixture f;
        test::clearReceiptBooks(f.db());
        const int group = test::groupNamed(f.db(), QStringLiteral("财务部票据组"));
        test::addBook(f.db(), group, QStringLiteral("S-0001"), QStringLiteral("04"), 1, 5, 6);
        // Gives every employee on office 11's posts a leaving date, so none of them counts as on
        // post any more.
        f.db().execute(
            QStringLiteral("UPDATE 岗位员工new SET 离岗日期 = '2026-01-31' WHERE 岗位代号"
                           " IN (SELECT 岗位代号 FROM 岗位信息new WHERE 职能部门代号 = '11')"));

        QPointer<RequisitionWindow> w = new RequisitionWindow(f.session);
        w->resize(1100, 700);
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w));
        auto *types = Fixture::control<QComboBox>(*w, "Combo1");
        auto *stock = Fixture::control<FlexGrid>(*w, "MSFlexGrid1");
        // The last type entry is 全部 here too, which loads the book.
        types->setCurrentIndex(types->count() - 1);
        w->chooseType();
        QTest::mouseClick(stock->viewport(), Qt::LeftButton, {}, cellCentre(stock, 0, 3));
        Fixture::click(*w, "Command6");

        Fixture::click(*w, "Command8");
        Fixture::pick(Fixture::control<QTreeWidget>(*w, "TreeView1"),
                      QStringLiteral("11 翠湖花园管理处"));
        // The recipient list is empty, and the pick itself showed the explanation once.
        QCOMPARE(Fixture::control<QComboBox>(*w, "Combo3")->count(), 0);
        const QString why = QStringLiteral(
            "翠湖花园管理处没有在岗的员工，领用人列表是空的。票据只能领给该部门岗位上"
            "在岗的员工（已入岗、未离岗、未离职）：请系统管理员先为该部门设置岗位并"
            "安排员工到岗，再作领用。");
        QCOMPARE(f.prompter.texts(), QStringList({why}));
        // Posting with no recipient repeats the same explanation and writes no requisition, as the
        // zero count below confirms.
        Fixture::click(*w, "Command2");
        QCOMPARE(f.prompter.texts(), QStringList({why, why}));
        QCOMPARE(f.db().scalar("SELECT COUNT(*) FROM 票据入库单 WHERE 状态 = '领用'").toInt(), 0);

        // An office with staff asks for the recipient as before.
        Fixture::click(*w, "Command8");
        Fixture::pick(Fixture::control<QTreeWidget>(*w, "TreeView1"),
                      QStringLiteral("12 金桥大厦管理处"));
        // For an office with staff, posting without a chosen recipient stops at 请确定领用人 instead.
        Fixture::click(*w, "Command2");
        QCOMPARE(f.prompter.texts().last(), QStringLiteral("请确定领用人"));
        delete w;
    }

    // On a 1366 x 768 screen the window fills the main window, and the books
    // to issue show every column whole: nothing of what is posted is out of
    // sight.
    void theBooksToIssueShowWholeAt1366()
    {
        Fixture f;
        test::clearReceiptBooks(f.db());
        const int group = test::groupNamed(f.db(), QStringLiteral("财务部票据组"));
        test::addBook(f.db(), group, QStringLiteral("2026-00000001"), QStringLiteral("03"), 1000001,
                      1000100, 7, 10);
        test::addBook(f.db(), group, QStringLiteral("2026-00000002"), QStringLiteral("04"), 2000001,
                      2000050, 7);
        // The window is opened through the main window's registry so that it sits in an MDI
        // subwindow, as it would in real use.
        WindowRegistry registry;
        registry.add<RequisitionWindow>(QStringLiteral("票据领用"));
        MainWindow main(f.session, registry);
        // 738 is 768 less 30, the allowance this test makes for the main window's title bar.
        main.resize(1366, 738); // the screen less the window's title
        main.show();
        QVERIFY(QTest::qWaitForWindowExposed(&main));
        auto *w = qobject_cast<RequisitionWindow *>(main.openEntry(QStringLiteral("票据领用")));
        QVERIFY(w);
        auto *sub = qobject_cast<QMdiSubWindow *>(w->parentWidget());
        // Maximizing can happen after events are processed, so the check is retried.
        QTRY_VERIFY(sub->isMaximized());
        auto *types = Fixture::control<QComboBox>(*w, "Combo1");
        auto *stock = Fixture::control<FlexGrid>(*w, "MSFlexGrid1");
        auto *chosen = Fixture::control<FlexGrid>(*w, "MSFlexGrid2");
        types->setCurrentIndex(types->count() - 1);
        w->chooseType();
        QTest::mouseClick(stock->viewport(), Qt::LeftButton, {}, cellCentre(stock, 0, 3));
        QTest::mouseClick(stock->viewport(), Qt::LeftButton, Qt::ShiftModifier,
                          cellCentre(stock, 1, 3));
        Fixture::click(*w, "Command6");
        // Two long book numbers are moved so the chosen grid has wide content to fit.
        QCOMPARE(chosen->rows(), 3);
        // Processing events lets the layout settle before the geometry is measured.
        QCoreApplication::processEvents();

        QWidget *viewport = main.mdiArea()->viewport();
        QVERIFY(!main.mdiArea()->horizontalScrollBar()->isVisible());
        for (FlexGrid *grid : {stock, chosen}) {
            // Maps each grid's top-left corner into the MDI viewport, so its whole rectangle must
            // fit inside the visible area.
            const QRect shown(grid->mapTo(viewport, QPoint(0, 0)), grid->size());
            QVERIFY2(viewport->rect().contains(shown), grid->objectName().toUtf8());
        }
        const int last = chosen->cols() - 1;
        // The right edge of the last column, in viewport coordinates, must not pass the viewport
        // width, or some posted column would be cut off.
        const int lastRight = chosen->horizontalHeader()->sectionViewportPosition(last) +
                              chosen->horizontalHeader()->sectionSize(last);
        QVERIFY2(
            lastRight <= chosen->viewport()->width(),
            qPrintable(QStringLiteral("%1 > %2").arg(lastRight).arg(chosen->viewport()->width())));
        QVERIFY(!chosen->horizontalScrollBar()->isVisible());
        // Saves a screenshot only when FINANCE_SHOTS names a directory.
        if (!qEnvironmentVariableIsEmpty("FINANCE_SHOTS")) {
            main.grab().save(qEnvironmentVariable("FINANCE_SHOTS") +
                             QStringLiteral("/requisition_1366x768.png"));
        }
    }

    // Books marked in the stock list after the move change the boxes, not the
    // list: the printed total is the total of the books it lists.
    void printedTotalIsTheChosenBooks()
    {
        Fixture f;
        test::clearReceiptBooks(f.db()); // the test's own books only
        const int group = test::groupNamed(f.db(), QStringLiteral("财务部票据组"));
        test::addBook(f.db(), group, QStringLiteral("T-0001"), QStringLiteral("03"), 1, 5, 4, 10);
        test::addBook(f.db(), group, QStringLiteral("T-0002"), QStringLiteral("03"), 1, 3, 4, 10);

        QPointer<RequisitionWindow> w = new RequisitionWindow(f.session);
        w->resize(1100, 700);
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w));
        auto *types = Fixture::control<QComboBox>(*w, "Combo1");
        auto *stock = Fixture::control<FlexGrid>(*w, "MSFlexGrid1");
        types->setCurrentIndex(types->count() - 1);
        w->chooseType();
        QCOMPARE(stock->textMatrix(1, 3), QStringLiteral("T-0001"));
        QTest::mouseClick(stock->viewport(), Qt::LeftButton, {}, cellCentre(stock, 0, 3));
        // T-0001 is moved to the chosen list. T-0002 then becomes the stock grid's first row and
        // is marked, which sets the total box to 30.00.
        Fixture::click(*w, "Command6");
        QTest::mouseClick(stock->viewport(), Qt::LeftButton, {}, cellCentre(stock, 0, 3));
        QCOMPARE(Fixture::control<QLineEdit>(*w, "Text2")->text(), QStringLiteral("30.00"));

        RecordingPageSurface printed;
        setPrintJobRunner([&](QWidget *, const PageDrawing &draw) {
            draw(printed);
            return true;
        });
        Fixture::click(*w, "Command1");
        const QStringList texts = printed.allTexts();
        QVERIFY(texts.contains(QStringLiteral("T-0001")));
        QVERIFY(!texts.contains(QStringLiteral("T-0002")));
        // The print lists only the moved book and its total of 50.00, not the 30.00 in the boxes.
        QVERIFY2(texts.contains(QStringLiteral("合计             50.00")),
                 qPrintable(texts.join('|')));
        delete w;
    }

    // 票据查询 answers for the group chosen when 查询确定 is pressed, also when
    // the group was changed while the panel stood open.
    void holderLookupFollowsTheGroupChosen()
    {
        Fixture f;
        // The post also issues for the offices' group, which has issued nothing.
        f.db().execute(QStringLiteral("INSERT INTO 票据管理人员 (管理人ID, 岗位, 领用)"
                                      " VALUES (?, 'CW04', 1)"),
                       {test::groupNamed(f.db(), QStringLiteral("管理处票据组"))});
        // The book is an existing one whose number ends in -HX06. The test stops if the data holds
        // none.
        const QString book =
            f.db()
                .scalar(QStringLiteral("SELECT 入库单编号 FROM 票据入库单 WHERE 入库单编号 LIKE ?"),
                        {QStringLiteral("%-HX06")})
                .toString();
        QVERIFY(!book.isEmpty());

        QPointer<RequisitionWindow> w = new RequisitionWindow(f.session);
        w->resize(1100, 700);
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w));
        auto *groups = Fixture::control<QComboBox>(*w, "Combo4");
        QCOMPARE(groups->count(), 2);
        // Sets the group combo and calls chooseGroup directly, just as a user changing the group
        // would.
        auto choose = [&](const QString &name) {
            groups->setCurrentIndex(groups->findText(name));
            w->chooseGroup();
        };
        auto *department = Fixture::control<QLabel>(*w, "Label7");
        auto *recipient = Fixture::control<QLabel>(*w, "Label8");

        choose(QStringLiteral("管理处票据组"));
        Fixture::click(*w, "Command9");
        Fixture::click(*w, "Option3");
        Fixture::control<QLineEdit>(*w, "Text4")->setText(book);
        Fixture::click(*w, "Command10");
        // In the offices' group the lookup finds no holder, and the department label is empty.
        QCOMPARE(department->text(), QString());

        // The group is changed while the lookup panel stays open, and the next query must use the
        // new group.
        choose(QStringLiteral("财务部票据组"));
        QVERIFY(Fixture::control<QGroupBox>(*w, "Frame2")->isVisible());
        Fixture::click(*w, "Command10");
        QCOMPARE(department->text(), QStringLiteral("翠湖花园管理处"));
        QVERIFY(!recipient->text().isEmpty());

        choose(QStringLiteral("管理处票据组"));
        Fixture::click(*w, "Command10");
        QCOMPARE(department->text(), QString());
        // The empty answers come with no message from the prompter.
        QVERIFY(f.prompter.texts().isEmpty());
        delete w;
    }

    // Tab walks the requisition's boxes and buttons as the clerk reads them:
    // the first row left to right, then the second (the two write-off choices
    // are one stop), then the buttons that can be pressed before 新增领用.
    // A tax-controlled type is issued by machine: the machine chosen names its
    // office, which is picked as the recipient, and the stock list holds that
    // machine's books only.
    void aTaxControlledTypeIsIssuedByTheMachineChosen()
    {
        Fixture f;
        test::clearReceiptBooks(f.db());
        const int group = test::groupNamed(f.db(), QStringLiteral("财务部票据组"));
        // The last argument ties each book to a different machine, so choosing a machine must
        // filter the stock list.
        test::addBook(f.db(), group, QStringLiteral("F-0001"), QStringLiteral("01"), 1, 2, 8, -1,
                      QStringLiteral("1"));
        test::addBook(f.db(), group, QStringLiteral("F-0002"), QStringLiteral("01"), 3, 4, 8, -1,
                      QStringLiteral("2"));

        QPointer<RequisitionWindow> w = new RequisitionWindow(f.session);
        w->resize(1100, 700);
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w));
        auto *types = Fixture::control<QComboBox>(*w, "Combo1");
        auto *machines = Fixture::control<QComboBox>(*w, "Combo2");
        auto *stock = Fixture::control<FlexGrid>(*w, "MSFlexGrid1");
        auto *department = Fixture::control<QLineEdit>(*w, "Text5");

        types->setCurrentIndex(types->findText(QStringLiteral("增值税普通发票")));
        w->chooseType();
        // Choosing this type asks for a machine and enables Combo2 instead of listing books.
        QCOMPARE(f.prompter.texts(), QStringList({QStringLiteral("请选择税控机")}));
        QVERIFY(machines->isEnabled());
        const int machine = machines->findText(QStringLiteral("1 翠湖花园管理处"));
        QVERIFY(machine >= 0);
        machines->setCurrentIndex(machine);
        // Choosing the machine fills the department with its office and lists only F-0001, one
        // header row plus one book, with no further prompt.
        w->chooseMachine();
        QCOMPARE(department->text(), QStringLiteral("11 翠湖花园管理处"));
        QCOMPARE(stock->rows(), 2);
        QCOMPARE(stock->textMatrix(1, 3), QStringLiteral("F-0001"));
        QCOMPARE(f.prompter.texts().size(), 1);
        delete w;
    }

    // Presses Tab from the number box and records each control that takes focus, stopping once the
    // expected count is reached or after 40 presses.
    void tabWalksTheEntryBoxesInReadingOrder()
    {
        Fixture f;
        QPointer<RequisitionWindow> w = new RequisitionWindow(f.session);
        w->resize(1100, 700);
        w->show();
        // Waits for the window to be active, not just exposed, because keyboard focus and Tab
        // presses need an active window.
        QVERIFY(QTest::qWaitForWindowActive(w));
        auto *number = Fixture::control<QLineEdit>(*w, "Text3");
        number->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(number->hasFocus());
        const QStringList expected = {"Text3",    "Check1",   "DTPicker1", "Text5",      "Command8",
                                      "Combo3",   "Text1",    "Text2",     "Option1(0)", "Command5",
                                      "Command3", "Command9", "Command4"};
        // A date box takes a Tab per field before it lets go: each box counts once.
        QStringList walked{number->objectName()};
        for (int i = 0; i < 40 && walked.size() < expected.size(); ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QWidget *focus = QApplication::focusWidget();
            // The line edit inside a date box stands for the box.
            while (focus && focus->objectName().isEmpty() && focus->parentWidget()) {
                focus = focus->parentWidget();
            }
            const QString name = focus ? focus->objectName() : QStringLiteral("(none)");
            // Consecutive presses that stay on the same named control are recorded once, so a date
            // box or the pair of write-off options counts as a single stop.
            if (name != walked.back()) {
                walked << name;
            }
        }
        QCOMPARE(walked, expected);
        delete w;
    }
};

// Supplies main for this test class, and the moc include that follows is needed because the class
// has Q_OBJECT and is declared in this .cpp file.
FIN_QTEST_MAIN(RequisitionWindowTest)
#include "requisition_window_qtest.moc"
