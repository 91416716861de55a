/*
 * Checks the deregistration records window: its default date range, the record list with the
 * operator's name or bare code, the books of a clicked record, and how it refuses a date it cannot
 * read. The demo database supplies record 00001. The test adds 00009 at 17:45 on the last day of
 * the year, so the list also shows that the upper bound covers that whole day.
 */
#include "WriteOffWindowFixture.h"
#include "receipts/writeoff/TaxDeregistrationRecordsWindow.h"
#include "support/QtTestMain.h"

#include <QLineEdit>
#include <QTest>

using namespace fin;
using Fixture = fin::test::WriteOffWindowFixture;

class DeregistrationRecordsWindowTest : public QObject
{
    Q_OBJECT

private slots:
    void listsRecordsAndTheirBooks()
    {
        Fixture f;
        // A record posted by an operator without a staff row lists with the code.
        f.db().execute(
            QStringLiteral("INSERT INTO 票据税务注销记录 (注销记录编号, 注销日期, 注销数量,"
                           " 注销人) VALUES ('00009', ?, 0, '超级用户')"),
            {QDateTime(QDate(2026, 12, 31), QTime(17, 45))});
        TaxDeregistrationRecordsWindow *w = showDeregistrationRecords(f.session, nullptr);
        QCOMPARE(w->windowTitle(), QStringLiteral("票据注销记录"));
        auto *list = Fixture::control<FlexGrid>(*w, QStringLiteral("MSFlexGrid1"));
        auto *books = Fixture::control<FlexGrid>(*w, QStringLiteral("MSFlexGrid2"));
        auto *to = Fixture::control<QLineEdit>(*w, QStringLiteral("Text1(1)"));

        // This year's records, the last day whole.
        QCOMPARE(to->text(), QStringLiteral("2026/12/31"));
        // Column 1 holds the record number; rowTexts(...).mid(1) below drops column 0 in the same
        // way.
        QCOMPARE(Fixture::column(*list, 1), QStringList({"00001", "00009"}));
        QCOMPARE(list->rowTexts(1).mid(1), QStringList({"00001", "2026/06/12", "李丽", "2"}));
        // Operator 超级用户 has no staff row, so the code stands in for a name. The 17:45 time still
        // falls inside a range ending 2026/12/31.
        QCOMPARE(list->rowTexts(2).mid(1), QStringList({"00009", "2026/12/31", "超级用户", "0"}));

        // Selecting row 1 and calling showClickedRecord stands in for a mouse click and loads
        // record 00001's books into the second grid.
        list->setRow(1);
        w->showClickedRecord();
        QCOMPARE(Fixture::column(*books, 2), QStringList({"2026-HX01", "2026-HX02"}));
        QCOMPARE(books->rowTexts(1).mid(1),
                 QStringList({"收款收据", "2026-HX01", "2026-04-06", "10350001-10350050", "50"}));
        Fixture::shot(*w, QStringLiteral("deregistration-records"));

        // Record 00001 is dated 2026/06/12, so a range ending 2026/06/11 leaves only the heading
        // row.
        to->setText(QStringLiteral("2026/06/11"));
        Fixture::click(*w, QStringLiteral("Command1"));
        QCOMPARE(list->rows(), 1);
        // The books of the record shown before stay until another is clicked.
        QCOMPARE(books->rows(), 3);
        // An unreadable date must not query. The window answers through the prompter with the
        // expected format.
        to->setText(QStringLiteral("六月"));
        Fixture::click(*w, QStringLiteral("Command1"));
        QCOMPARE(f.prompter.lastText(),
                 QStringLiteral("日期范围不是有效的日期，请按 2026/01/01 的样式输入！"));
        QCOMPARE(f.prompter.unanswered(), 0);
    }
};

FIN_QTEST_MAIN(DeregistrationRecordsWindowTest)
#include "deregistration_records_window_qtest.moc"
