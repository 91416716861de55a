#include "WriteOffWindowFixture.h"
#include "receipts/writeoff/WriteOffRecordsWindow.h"
#include "receipts/writeoff/WriteOffWindow.h"
#include "support/QtTestMain.h"
#include "support/StatusPanels.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QLineEdit>
#include <QTest>
#include <QTreeWidget>

using namespace fin;
using Fixture = fin::test::WriteOffWindowFixture;
using W = WriteOffWindow;

class WriteOffWindowTest : public QObject
{
    Q_OBJECT

private slots:
    void countsPrintsAndWritesOffADepartmentsBooks()
    {
        Fixture f;
        f.recordPrintJobs();
        auto w = std::make_unique<W>(f.session);
        w->show();
        QCOMPARE(w->windowTitle(), QStringLiteral("票据核销"));
        auto *groups = Fixture::control<QComboBox>(*w, QStringLiteral("Combo3"));
        auto *types = Fixture::control<QComboBox>(*w, QStringLiteral("Combo1"));
        auto *department = Fixture::control<QLineEdit>(*w, QStringLiteral("Text10"));
        auto *panel = Fixture::control<QFrame>(*w, QStringLiteral("Picture3"));
        auto *tree = Fixture::control<QTreeWidget>(*w, QStringLiteral("TreeView1"));
        auto *grid = Fixture::control<FlexGrid>(*w, QStringLiteral("MSFlexGrid1"));
        auto *number = Fixture::control<QLineEdit>(*w, QStringLiteral("Text8"));
        auto box = [&](int i) {
            return Fixture::control<QLineEdit>(*w, QStringLiteral("Text%1").arg(i))->text();
        };

        // The post's only group is chosen at load, its types listed.
        QCOMPARE(groups->count(), 1);
        QCOMPARE(groups->currentText(), QStringLiteral("财务部票据组"));
        QCOMPARE(types->itemText(0), QStringLiteral("全部"));
        QVERIFY(types->findText(QStringLiteral("收款收据")) > 0);

        // The department panel: all the group's departments, a typed name part
        // filters them.
        Fixture::click(*w, QStringLiteral("Command6"));
        QVERIFY(panel->isVisible());
        QCOMPARE(tree->topLevelItemCount(), 4);
        department->setText(QStringLiteral("金桥"));
        QCOMPARE(tree->topLevelItemCount(), 1);
        QCOMPARE(tree->topLevelItem(0)->text(0), QStringLiteral("12 金桥大厦管理处"));
        department->clear();
        QCOMPARE(tree->topLevelItemCount(), 4);
        tree->setCurrentItem(
            tree->findItems(QStringLiteral("11 翠湖花园管理处"), Qt::MatchExactly)[0]);
        Fixture::click(*w, QStringLiteral("Command8"));
        QVERIFY(!panel->isVisible());
        QCOMPARE(department->text(), QStringLiteral("11 翠湖花园管理处"));
        QCOMPARE(w->departmentCode(), QStringLiteral("11"));
        Fixture::shot(*w, QStringLiteral("writeoff-list"));

        const QString usedUp = QStringLiteral("2026-HX06");
        const QString unpaid = QStringLiteral("2026-HX07");
        const QString approved = QStringLiteral("2026-HX08");
        int r6 = Fixture::rowOf(*grid, W::ColBook, usedUp);
        const int r7 = Fixture::rowOf(*grid, W::ColBook, unpaid);
        const int r8 = Fixture::rowOf(*grid, W::ColBook, approved);
        QVERIFY(r6 > 0 && r7 > 0 && r8 > 0);
        QCOMPARE(grid->rowTexts(r7).mid(W::ColIssued, 6),
                 QStringList({"28", "0", "22", "6960.00", "3", "2040.00"}));
        QCOMPARE(grid->textMatrix(r6, W::ColUnused), QStringLiteral("0"));
        QCOMPARE(grid->textMatrix(r8, W::ColApproved), QStringLiteral("20"));
        QCOMPARE(number->text(), QStringLiteral("00006"));

        // Ticking keeps the totals; a book with unpaid pre-issued receipts stops
        // the posting unless they are voided.
        w->clickBook(r6, W::ColTick);
        w->clickBook(r7, W::ColTick);
        QCOMPARE(box(1), QStringLiteral("2"));
        QCOMPARE(box(2), QStringLiteral("76"));
        QCOMPARE(box(5), QStringLiteral("3"));
        QCOMPARE(box(6), QStringLiteral("14520.00"));
        QCOMPARE(box(7), QStringLiteral("2040.00"));
        Fixture::click(*w, QStringLiteral("Command2"));
        QCOMPARE(f.prompter.lastText(), QStringLiteral("存在未收款的预开票据，不能核销，请核对!"));
        QCOMPARE(grid->row(), r7);
        QCOMPARE(f.value(QStringLiteral("SELECT COUNT(*) FROM 票据核销记录")).toInt(), 5);

        // The list prints the ticked books on a landscape page.
        Fixture::click(*w, QStringLiteral("Command1"));
        QCOMPARE(f.printed.size(), 1u);
        QCOMPARE(f.orientations[0], QPageLayout::Landscape);
        const QStringList printed = f.printed[0]->allTexts();
        QVERIFY(printed.contains(QStringLiteral("票据核销清单")));
        QVERIFY(printed.contains(usedUp));
        QVERIFY(printed.contains(unpaid));
        QVERIFY(!printed.contains(approved));
        QVERIFY(printed.contains(QStringLiteral("11 翠湖花园管理处")));
        QVERIFY(printed.contains(QStringLiteral("14520.00")));

        // The used-up book is written off with its return.
        w->clickBook(r7, W::ColTick);
        QCOMPARE(box(1), QStringLiteral("1"));
        Fixture::click(*w, QStringLiteral("Check3"));
        Fixture::click(*w, QStringLiteral("Command2"));
        QCOMPARE(f.prompter.lastText(),
                 QStringLiteral("票据核销处理完成！\n核销记录编号：00006，票据本：") + usedUp);
        QCOMPARE(Fixture::rowOf(*grid, W::ColBook, usedUp), -1);
        QCOMPARE(Fixture::column(*grid, W::ColNumber).first(), QStringLiteral("1"));
        QCOMPARE(number->text(), QStringLiteral("00007"));
        QVERIFY(box(1).isEmpty());
        QCOMPARE(
            f.value(QStringLiteral("SELECT 状态 FROM 票据入库单 WHERE 入库单编号 = ?"), {usedUp})
                .toString(),
            QStringLiteral("核销"));
        QCOMPARE(variantToDate(f.value(QStringLiteral("SELECT 归还日期 FROM 票据领用清单"
                                                      " WHERE 入库单编号 = ?"),
                                       {usedUp})),
                 Fixture::Day);
        QCOMPARE(f.value(QStringLiteral("SELECT 核销部门代号 FROM 票据核销记录"
                                        " WHERE 核销记录编号 = '00006'"))
                     .toString(),
                 QStringLiteral("11"));

        // A range: a plain click on the first row, then Shift on the last.
        const int last = grid->rows() - 1;
        w->clickBook(1, W::ColTick);
        w->clickBook(last, W::ColTick, Qt::ShiftModifier);
        QCOMPARE(Fixture::column(*grid, W::ColTick).count(QStringLiteral("√")), last);
        QCOMPARE(box(1), QString::number(last));
        Fixture::click(*w, QStringLiteral("Check5")); // 全选 on
        Fixture::click(*w, QStringLiteral("Check5")); // and off
        QCOMPARE(Fixture::column(*grid, W::ColTick).count(QStringLiteral("√")), 0);
        QCOMPARE(box(1), QStringLiteral("0"));
        QCOMPARE(box(6), QStringLiteral("0.00"));

        // Upward: a plain click on the last row, then Shift on the second
        // ticks the rows from the clicked one up to the last; the first stays.
        QVERIFY(last >= 3);
        w->clickBook(last, W::ColTick);
        w->clickBook(2, W::ColTick, Qt::ShiftModifier);
        QStringList ticks = Fixture::column(*grid, W::ColTick);
        QCOMPARE(ticks.first(), QString());
        QCOMPARE(ticks.count(QStringLiteral("√")), last - 1);
        QCOMPARE(box(1), QString::number(last - 1));
        Fixture::click(*w, QStringLiteral("Check5"));
        Fixture::click(*w, QStringLiteral("Check5"));
        QCOMPARE(box(1), QStringLiteral("0"));

        // The prefix editor keeps the serial.
        Fixture::click(*w, QStringLiteral("Command5"));
        Fixture::control<QLineEdit>(*w, QStringLiteral("Text9"))->setText(QStringLiteral("HX"));
        Fixture::click(*w, QStringLiteral("Command7"));
        QCOMPARE(number->text(), QStringLiteral("HX00007"));

        // The records of the group open with the department preset.
        Fixture::click(*w, QStringLiteral("Command3"));
        auto *records = showWriteOffRecords(f.session, w->groupId(), {}, nullptr);
        QVERIFY(records->isVisible());
        QCOMPARE(records->groupId(), w->groupId());
        auto *list = Fixture::control<FlexGrid>(*records, QStringLiteral("MSFlexGrid1"));
        QCOMPARE(Fixture::column(*list, 1), QStringList({"00001", "00004", "00006"}));
        QCOMPARE(f.prompter.unanswered(), 0);
    }

    // The status bar shows the log-in context, then the date and the time as
    // two panels that follow the clock.
    void statusBarShowsTheDateAndATickingTimeApart()
    {
        Fixture f;
        W w(f.session);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        const QStringList context = {"操作员", " 李丽", "部门", " 财务部", "岗位", " 票据管理员"};
        QCOMPARE(test::statusPanels(w), context + QStringList({"2026-06-15", "09:30"}));
        f.clock.set(QDateTime(QDate(2026, 6, 16), QTime(0, 1)));
        QTRY_COMPARE_WITH_TIMEOUT(test::statusPanels(w),
                                  context + QStringList({"2026-06-16", "00:01"}), 3000);
    }

    // The desk opens 1024 pixels wide: the window (maximised in its work area)
    // fits there whole, nothing cut off behind a scroll bar.
    void fitsTheDesksOpeningWidth()
    {
        Fixture f;
        W w(f.session);
        const int wanted = w.minimumSizeHint().width();
        QVERIFY2(wanted <= 1000, qPrintable(QString::number(wanted)));
    }
};

FIN_QTEST_MAIN(WriteOffWindowTest)
#include "writeoff_window_qtest.moc"
