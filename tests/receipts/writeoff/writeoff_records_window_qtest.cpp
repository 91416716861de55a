/*
 * Opens the write-off records window for one group and department 12 and walks it through a
 * session. It checks the year's list, the switch to all departments, the refusal of a bad date,
 * and a day taken from the calendar. It then shows one record's books, previews that record and
 * prints it. A final refresh clears the chosen record. Print jobs are recorded by the fixture, so
 * the printout is read back from its printed and orientations lists rather than from paper.
 */
#include "WriteOffWindowFixture.h"
#include "receipts/writeoff/WriteOffRecordsWindow.h"
#include "report/PrintPreviewWindow.h"
#include "support/QtTestMain.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

using namespace fin;
using Fixture = fin::test::WriteOffWindowFixture;

class WriteOffRecordsWindowTest : public QObject
{
    Q_OBJECT

private slots:
    // One method holds every step because each reads state the step before left: the checkbox, the
    // date box and the chosen record.
    void listsShowsPreviewsAndPrintsRecords()
    {
        Fixture f;
        // Recording is switched on before the window opens, so the print at the end lands in
        // printed and orientations.
        f.recordPrintJobs();
        // The group's ID is read by its name from the fixture data rather than written into the
        // test.
        const int group =
            f.value(QStringLiteral("SELECT 管理人ID FROM 票据管理人组 WHERE 名称 = '财务部票据组'"))
                .toInt();
        // Opened with department code 12, which the department box shows as 金桥大厦管理处.
        WriteOffRecordsWindow *w =
            showWriteOffRecords(f.session, group, QStringLiteral("12"), nullptr);
        QCOMPARE(w->windowTitle(), QStringLiteral("票据核销记录"));
        auto *list = Fixture::control<FlexGrid>(*w, QStringLiteral("MSFlexGrid1"));
        auto *detail = Fixture::control<FlexGrid>(*w, QStringLiteral("MSFlexGrid2"));
        auto *byDepartment = Fixture::control<QCheckBox>(*w, QStringLiteral("Check1"));
        auto *departments = Fixture::control<QComboBox>(*w, QStringLiteral("Combo1"));
        auto *from = Fixture::control<QLineEdit>(*w, QStringLiteral("Text1(0)"));
        auto *preview = Fixture::control<QPushButton>(*w, QStringLiteral("Command2"));

        // Opened for 金桥大厦: its records of this year.
        QCOMPARE(from->text(), QStringLiteral("2026/01/01"));
        QVERIFY(byDepartment->isChecked());
        QCOMPARE(departments->currentText(), QStringLiteral("金桥大厦管理处"));
        QCOMPARE(Fixture::column(*list, 1), QStringList({"00002", "00003"}));
        // Columns 1 to 5 of row 2 hold the number, date, department, operator and book count.
        QCOMPARE(list->rowTexts(2).mid(1, 5),
                 QStringList({"00003", "2026/06/05", "金桥大厦管理处", "王建国", "1"}));

        // All departments; an unreadable date is refused and keeps the list.
        Fixture::click(*w, QStringLiteral("Check1"));
        // Unticking Check1 disables the department box; the list is refreshed by Command1.
        QVERIFY(!departments->isEnabled());
        Fixture::click(*w, QStringLiteral("Command1"));
        QCOMPARE(Fixture::column(*list, 1),
                 QStringList({"00001", "00002", "00003", "00004", "00005"}));
        // No month 13 exists, so the date cannot be read.
        from->setText(QStringLiteral("2026/13/01"));
        Fixture::click(*w, QStringLiteral("Command1"));
        QCOMPARE(f.prompter.lastText(),
                 QStringLiteral("日期范围不是有效的日期，请按 2026/01/01 的样式输入！"));
        // Six rows remain, the heading and the five records of the last refresh, so the refused
        // refresh left the list as it was.
        QCOMPARE(list->rows(), 6);
        // The calendar beside a date box writes the day picked into it.
        auto *calendar = Fixture::control<QWidget>(*w, QStringLiteral("MonthView1"));
        QVERIFY(!calendar->isVisible());
        // Command5(0) opens the calendar for the from box, Text1(0).
        Fixture::click(*w, QStringLiteral("Command5(0)"));
        QVERIFY(calendar->isVisible());
        // Picking 5 June writes it into the from box in the yyyy/MM/dd form and hides the
        // calendar.
        w->takeCalendarDate(QDate(2026, 6, 5));
        QVERIFY(!calendar->isVisible());
        QCOMPARE(from->text(), QStringLiteral("2026/06/05"));
        Fixture::click(*w, QStringLiteral("Command1"));
        // From 5 June onward only records 00003 to 00005 remain.
        QCOMPARE(Fixture::column(*list, 1), QStringList({"00003", "00004", "00005"}));

        // A record's books; its preview and its printout read it again.
        QVERIFY(!preview->isEnabled());
        // Row 2 of the refreshed list is 00004, and showClickedRecord reads the current row.
        list->setRow(2);
        w->showClickedRecord();
        QCOMPARE(w->shownRecord(), QStringLiteral("00004"));
        // Two detail rows: the heading and the record's one book.
        QCOMPARE(detail->rows(), 2);
        // The range column joins the first and last numbers with a dash; the final column is the
        // issued amount, 2200.00.
        QCOMPARE(detail->rowTexts(1).mid(1, 11),
                 QStringList({"收款收据", "2026-HX03", "2026-04-06", "10350101-10350150", "50",
                              "20", "0", "30", "0", "0.00", "2200.00"}));
        QVERIFY(preview->isEnabled());
        Fixture::shot(*w, QStringLiteral("writeoff-records"));
        Fixture::click(*w, QStringLiteral("Command2"));
        // The preview is reached through PrintPreviewWindow::instance; the static_cast relies on
        // the test's report drawing onto a RecordingPageSurface.
        PrintPreviewWindow *page = PrintPreviewWindow::instance(f.session.report());
        const auto &drawn = static_cast<RecordingPageSurface &>(page->pageSurface());
        const QStringList texts = drawn.texts(0);
        // The preview's title is 票据核销记录, while the printout below is titled 票据核销清单.
        QCOMPARE(texts.first(), QStringLiteral("票据核销记录"));
        QVERIFY(texts.contains(QStringLiteral("2026-HX03")));
        QVERIFY(texts.contains(QStringLiteral("00004")));
        QVERIFY(page->canPrint());
        page->printShown();
        QCOMPARE(f.printed.size(), 1u);
        // The record prints in portrait, and only once.
        QCOMPARE(f.orientations[0], QPageLayout::Portrait);
        const QStringList printout = f.printed[0]->allTexts();
        QCOMPARE(printout.first(), QStringLiteral("票据核销清单"));
        QVERIFY(printout.contains(QStringLiteral("2026-HX03")));
        // The total line pads 合计 and the amount with spaces, so it is matched exactly.
        QVERIFY(printout.contains(QStringLiteral("合计             2200.00")));

        // A refresh leaves no record chosen: nothing to preview.
        Fixture::click(*w, QStringLiteral("Command1"));
        // The refresh empties the detail grid down to its heading and turns preview off again.
        QCOMPARE(detail->rows(), 1);
        QVERIFY(!preview->isEnabled());
        QVERIFY(w->shownRecord().isEmpty());
        // No queued answer is left over.
        QCOMPARE(f.prompter.unanswered(), 0);
    }
};

FIN_QTEST_MAIN(WriteOffRecordsWindowTest)
#include "writeoff_records_window_qtest.moc"
