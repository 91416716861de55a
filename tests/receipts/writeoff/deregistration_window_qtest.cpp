/*
 * Drives the tax deregistration window through one session on the fixture's data. It checks the
 * opening list of returned, written-off books and the type filter. It then checks that an empty
 * selection and a taken record number are both refused. Finally it posts two books under one
 * number and checks the reset inputs, the stamped rows and the records window that lists the new
 * record. Answers are queued on the prompter before each click that asks, and the test ends by
 * checking that none are left over.
 */
#include "WriteOffWindowFixture.h"
#include "receipts/writeoff/TaxDeregistrationRecordsWindow.h"
#include "receipts/writeoff/TaxDeregistrationWindow.h"
#include "support/QtTestMain.h"

#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QTest>

using namespace fin;
using Fixture = fin::test::WriteOffWindowFixture;
using W = TaxDeregistrationWindow;

class DeregistrationWindowTest : public QObject
{
    Q_OBJECT

private slots:
    // The steps share one method because each relies on what the one before left behind: the
    // ticks, the number box and the database rows all carry over.
    void deregistersReturnedBooks()
    {
        // The fixture is declared before the window, so the unique_ptr destroys the window first,
        // while the session it holds is still alive.
        Fixture f;
        auto w = std::make_unique<W>(f.session);
        // A fixed size makes the column-fill check below repeatable, since the free width depends
        // on the grid's width.
        w->resize(1400, 700);
        w->show();
        QCOMPARE(w->windowTitle(), QStringLiteral("票据注销处理"));
        // Controls are found by their object names, which are the names the window gives its
        // widgets.
        auto *types = Fixture::control<QComboBox>(*w, QStringLiteral("Combo1"));
        auto *grid = Fixture::control<FlexGrid>(*w, QStringLiteral("MSFlexGrid1"));
        auto *number = Fixture::control<QLineEdit>(*w, QStringLiteral("Text8"));
        auto *count = Fixture::control<QLineEdit>(*w, QStringLiteral("Text1"));
        auto *remark = Fixture::control<QLineEdit>(*w, QStringLiteral("Text2"));
        auto *date = Fixture::control<QDateEdit>(*w, QStringLiteral("DTPicker1"));

        // The returned, written-off books not yet deregistered: 定额 first.
        const QString fixed = QStringLiteral("2026-HX04");
        const QString returned = QStringLiteral("2026-HX03");
        // With 全部 chosen, no type filter applies, so both books are listed.
        QCOMPARE(types->currentText(), QStringLiteral("全部"));
        QCOMPARE(Fixture::column(*grid, W::ColBook), QStringList({fixed, returned}));
        // Row 0 holds the headings, so row 2 is the second book; mid(2, 12) skips the first two
        // columns and compares the twelve from the book number to the remark.
        QCOMPARE(grid->rowTexts(2).mid(2, 12),
                 QStringList({returned, "收款收据", "10350101", "10350150", "50", "2026-04-06",
                              "2026-04-16", "翠湖花园管理处", "赵磊", "2026-06-07", "2026-06-07",
                              "不再使用归还"}));
        // The proposed number is 00002 because 00001 is already taken, as the refusal below shows.
        QCOMPARE(number->text(), QStringLiteral("00002"));
        // The date defaults to the fixture's day, which is also the date later stamped on the
        // books.
        QCOMPARE(date->date(), Fixture::Day);
        // The free width is shared among the columns between the fixed ones and
        // the hidden key (on top of what their texts need): they fill the grid.
        int sum = 0;
        // Column widths are summed in twips, and hidden columns count with their own width.
        for (int c = 0; c < grid->cols(); ++c) {
            sum += grid->colWidth(c);
        }
        // The grid's pixel width is converted to twips before the columns are subtracted. The
        // slack must not be negative, or the columns would overrun the grid, and it must be small,
        // or they would not fill it. QVERIFY2 prints the slack on failure.
        const int free = grid->width() * FlexGrid::TwipsPerPixel - sum;
        QVERIFY2(free >= 0 && free <= 12 * (40 + 1), qPrintable(QString::number(free)));
        Fixture::shot(*w, QStringLiteral("deregistration"));

        // A type narrows the list.
        types->setCurrentIndex(types->findText(QStringLiteral("04 收款收据")));
        // The filter is applied by chooseType, which is called after the index is set.
        w->chooseType();
        QCOMPARE(Fixture::column(*grid, W::ColBook), QStringList({returned}));
        // Going back to index 0 (全部) restores both books for the steps below.
        types->setCurrentIndex(0);
        w->chooseType();

        // Nothing ticked: said so, and nothing is asked.
        Fixture::click(*w, QStringLiteral("Command2"));
        // texts() holds every message shown so far: the single warning means no confirmation was
        // asked.
        QCOMPARE(f.prompter.texts(), QStringList{QStringLiteral("您没有选择任何的票据本！")});

        // A taken number is refused; nothing is written.
        w->clickBook(2);
        // Ticking row 2, the returned book, sets the count box to 1.
        QCOMPARE(count->text(), QStringLiteral("1"));
        number->setText(QStringLiteral("00001"));
        // A yes is queued so the click can get past any confirmation; the refusal must still come
        // from the number check.
        f.prompter.answer({true});
        Fixture::click(*w, QStringLiteral("Command2"));
        QCOMPARE(f.prompter.lastText(),
                 QStringLiteral("你输入的注销记录编号已经存在，请输入新的编号"));
        // The refused posting stamped nothing, so the fixed book's deregistration date is still
        // Null.
        QVERIFY(f.value(QStringLiteral("SELECT 税务注销日期 FROM 票据入库单 WHERE 入库单编号 = ?"),
                        {fixed})
                    .isNull());

        // Both books under 00002: a Shift-click above the ticked row ticks the
        // rows up to the one clicked.
        number->setText(QStringLiteral("00002"));
        // Shift with row 1, which lies above the ticked row 2, ticks rows 1 through 2, so the
        // count becomes 2.
        w->clickBook(1, Qt::ShiftModifier);
        QCOMPARE(count->text(), QStringLiteral("2"));
        QCOMPARE(Fixture::column(*grid, W::ColTick), QStringList({"√", "√"}));
        remark->setText(QStringLiteral("六月注销"));
        f.prompter.answer({true});
        Fixture::click(*w, QStringLiteral("Command2"));
        // The last two texts are the confirmation and the success message; the success message
        // joins the books with 、 in list order, fixed first.
        QCOMPARE(f.prompter.texts().mid(f.prompter.texts().size() - 2),
                 QStringList({QStringLiteral("您确定当前选择的票据本要做税务注销处理吗？"),
                              QStringLiteral("票据注销处理成功！\n注销记录编号：00002，票据本：") +
                                  fixed + QStringLiteral("、") + returned}));
        // Both books leave the list, and only the heading row remains.
        QCOMPARE(grid->rows(), 1);
        // After a posting the number box moves on to the next serial, and the count and remark
        // boxes are cleared.
        QCOMPARE(number->text(), QStringLiteral("00003"));
        QVERIFY(count->text().isEmpty());
        QVERIFY(remark->text().isEmpty());
        // Both books carry the fixture's day as their deregistration date and keep the 核销 state.
        QCOMPARE(f.value(QStringLiteral("SELECT COUNT(*) FROM 票据入库单 WHERE 税务注销日期 = ?"
                                        " AND 状态 = '核销'"),
                         {Fixture::Day})
                     .toInt(),
                 2);
        // The record row stores how many books were deregistered under 00002.
        QCOMPARE(f.value(QStringLiteral("SELECT 注销数量 FROM 票据税务注销记录"
                                        " WHERE 注销记录编号 = '00002'"))
                     .toInt(),
                 2);

        // The records window opens on them, the new one included.
        Fixture::click(*w, QStringLiteral("Command3"));
        // The records window, asked for after the Command3 click, must be visible and list both
        // the old record and the new one.
        TaxDeregistrationRecordsWindow *records = showDeregistrationRecords(f.session, nullptr);
        QVERIFY(records->isVisible());
        auto *list = Fixture::control<FlexGrid>(*records, QStringLiteral("MSFlexGrid1"));
        QCOMPARE(Fixture::column(*list, 1), QStringList({"00001", "00002"}));
        // Every queued answer was used, so each prompt the test primed was really asked.
        QCOMPARE(f.prompter.unanswered(), 0);
    }
};

FIN_QTEST_MAIN(DeregistrationWindowTest)
#include "deregistration_window_qtest.moc"
