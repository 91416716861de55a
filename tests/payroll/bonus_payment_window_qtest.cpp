#include "CellsWhole.h"
#include "payroll/BonusHistoryView.h"
#include "payroll/BonusPaymentWindow.h"
#include "payroll/BonusPrint.h"
#include "platform/base/Prompter.h"
#include "platform/paint/FlexGrid.h"
#include "report/ReportTestSupport.h"
#include "support/DeskFixture.h"
#include "support/QtTestMain.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

using namespace fin;
using fin::test::control;
using fin::test::Desk;
using fin::test::verifyCellsWhole;

namespace {

void clickCell(FlexGrid *grid, int row, int col)
{
    const QModelIndex cell = grid->model()->index(row - grid->fixedRows(), col);
    grid->scrollTo(cell);
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(cell).center());
}

int count(Desk &d, const char *table)
{
    return d.session.db()
        .scalar(QStringLiteral("SELECT COUNT(*) FROM ") + QString::fromUtf8(table))
        .toInt();
}

// Shows the window and lists its first sheet (JJ-001).
void listFirstSheet(BonusPaymentWindow &w)
{
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    w.sheetTree()->topLevelItem(0)->setCheckState(0, Qt::Checked);
    control<QPushButton>(w, "Command1")->click();
}

} // namespace

class BonusPaymentWindowTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    // The cashier lists a ticked sheet, types the card an employee lacks, pays
    // by card storing it, and finds the payout in the history down to its
    // names and roster.
    void listsEditsACardPaysAndBrowsesTheHistory()
    {
        Desk d;
        QPointer<BonusPaymentWindow> w = new BonusPaymentWindow(d.session, nullptr);
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w));
        QTRY_VERIFY(w->isMaximized());
        auto button = [&](const char *name) { return control<QPushButton>(*w, name); };
        QTreeWidget *tree = w->sheetTree();
        QCOMPARE(tree->topLevelItemCount(), 4);
        QCOMPARE(tree->topLevelItem(0)->text(0), QStringLiteral("JJ-001 [翠湖花园季度奖]"));
        QVERIFY(!button("Command3")->isEnabled());
        QCOMPARE(control<QLineEdit>(*w, "Text1")->text(), QStringLiteral("李丽"));

        button("Command1")->click();
        QCOMPARE(d.prompter.lastText(), QStringLiteral("没有选择任何奖金单，请选择奖金单"));

        tree->topLevelItem(0)->setCheckState(0, Qt::Checked);
        button("Command1")->click();
        FlexGrid *list = w->paymentGrid();
        QCOMPARE(list->rows(), 4);
        QCOMPARE(list->rowTexts(2),
                 (QStringList{"2", "2002", "马晓红", "500.00", "工商银行", "6222021001000020022",
                              "工商银行;6222021001000020022|"
                              "建设银行;6217001210000020022"}));
        QCOMPARE(control<QLabel>(*w, "Label2")->text(), QStringLiteral("支付合计：1500.00"));
        QVERIFY(button("Command3")->isEnabled());
        QVERIFY(button("Command5")->isEnabled());

        const int cardsBefore = count(d, "银行卡设置");
        // 2003 has no stored card: paying by card is refused until one is typed.
        button("Command3")->click();
        QCOMPARE(d.prompter.lastText(), QStringLiteral("存在未设置银行卡的员工，请输入银行卡信息"));
        QCOMPARE(count(d, "奖金出纳记录"), 2);

        QLineEdit *editor = w->cellEditor();
        clickCell(list, 1, 2); // not an editable cell
        QVERIFY(editor->isHidden());
        clickCell(list, 3, 4);
        QVERIFY(editor->isVisible());
        editor->insert(QStringLiteral("农业银行")); // typed through an input method
        QTest::keyClick(editor, Qt::Key_Return);    // on to the card cell
        QVERIFY(editor->isVisible());
        QCOMPARE(list->col(), 5);
        QTest::keyClicks(editor, QStringLiteral("   ")); // blanks are no card number
        QTest::keyClick(editor, Qt::Key_Return);
        button("Command3")->click();
        QCOMPARE(d.prompter.lastText(), QStringLiteral("存在未设置银行卡的员工，请输入银行卡信息"));
        QCOMPARE(count(d, "奖金出纳记录"), 2);
        // Letters in a card number: refused, naming the employee, before the
        // question about storing cards; nothing is paid or stored.
        clickCell(list, 3, 5);
        editor->clear();
        QTest::keyClicks(editor, QStringLiteral("6217ab12"));
        QTest::keyClick(editor, Qt::Key_Return);
        const qsizetype messages = d.prompter.texts().size();
        button("Command3")->click();
        QCOMPARE(d.prompter.texts().size(), messages + 1);
        QCOMPARE(d.prompter.lastText(),
                 QStringLiteral("员工 2003 朱国庆 的卡号“6217ab12”不是有效的银行卡号：卡号只能由"
                                "数字组成。本次支付没有保存"));
        QCOMPARE(count(d, "奖金出纳记录"), 2);
        QCOMPARE(count(d, "银行卡设置"), cardsBefore);
        clickCell(list, 3, 5);
        QVERIFY(editor->isVisible());
        editor->clear();
        QTest::keyClicks(editor, QStringLiteral("6228480010000000003"));
        QTest::keyClick(editor, Qt::Key_Return);
        QVERIFY(editor->isHidden());
        QCOMPARE(list->textMatrix(3, 4), QStringLiteral("农业银行"));
        QCOMPARE(list->textMatrix(3, 5), QStringLiteral("6228480010000000003"));
        QVERIFY(w->hasUnsavedCards());

        // 打印清单 prints the list as typed, without the stored-card column.
        QTemporaryDir dir;
        const QString pdf = dir.filePath(QStringLiteral("roll.pdf"));
        test::printJobsIntoPdf(pdf);
        button("Command5")->click();
        setPrintJobRunner({});
        const QString roll = test::pdfText(pdf);
        QVERIFY(roll.contains(QStringLiteral("名册")));
        QVERIFY(roll.contains(QStringLiteral("农业银行")));
        QVERIFY(roll.contains(QStringLiteral("6228480010000000003")));
        QVERIFY(roll.contains(QStringLiteral("审核")));
        QVERIFY(!roll.contains(QLatin1Char(';')));

        // Paid: the question about storing the cards, then what was paid under
        // which payout number.
        d.prompter.answer({true});
        const qsizetype asked = d.prompter.texts().size();
        button("Command3")->click();
        QCOMPARE(d.prompter.texts().mid(asked),
                 (QStringList{QStringLiteral("有员工的银行卡信息未保存，是否要保存这些"
                                             "银行卡信息，以便今后不必再输入？"),
                              QStringLiteral("已支付 3 名员工的奖金，奖金支付编号："
                                             "JF-2026-00000003，金额：1500.00")}));
        QCOMPARE(d.prompter.unanswered(), 0);
        QCOMPARE(tree->topLevelItemCount(), 3);
        QCOMPARE(list->rows(), 1);
        QVERIFY(!button("Command3")->isEnabled());
        QCOMPARE(d.session.db()
                     .scalar(QStringLiteral("SELECT 卡号 FROM 银行卡设置 WHERE 员工编号 = '2003'"))
                     .toString(),
                 QStringLiteral("6228480010000000003"));

        // The history: today's payouts, the payout's sheet, its names and roster.
        button("Command2")->click();
        QVERIFY(control<QWidget>(*w, "Picture2")->isVisible());
        QVERIFY(control<QWidget>(*w, "Picture3")->isVisible());
        QVERIFY(!button("Command3")->isVisible());
        QCOMPARE(control<QLineEdit>(*w, "Text3(0)")->text(), QStringLiteral("2026-06-15"));
        button("Command8")->click();
        FlexGrid *paid = w->historyView()->payoutGrid();
        QCOMPARE(paid->rows(), 2);
        QCOMPARE(paid->rowTexts(1),
                 (QStringList{"1", "JF-2026-00000003", "2026-06-15", "李丽", "银行卡"}));
        clickCell(paid, 1, 1);
        FlexGrid *sheets = w->historyView()->sheetGrid();
        QCOMPARE(sheets->rows(), 2);
        QCOMPARE(sheets->textMatrix(1, 1), QStringLiteral("JJ-001"));
        QCOMPARE(sheets->textMatrix(1, 8), QStringLiteral("指定部门预算"));
        QVERIFY(!control<QWidget>(*w, "Picture5")->isVisible());
        clickCell(sheets, 1, 14); // 查看
        QVERIFY(control<QWidget>(*w, "Picture5")->isVisible());
        QCOMPARE(w->historyView()->namesGrid()->rows(), 4);
        QCOMPARE(w->historyView()->namesGrid()->textMatrix(3, 3), QStringLiteral("2003"));
        button("Command11")->click();
        QVERIFY(!control<QWidget>(*w, "Picture5")->isVisible());
        button("Command12")->click();
        QVERIFY(control<QWidget>(*w, "Picture6")->isVisible());
        QCOMPARE(w->historyView()->rosterGrid()->rows(), 4);
        for (FlexGrid *grid :
             {paid, sheets, w->historyView()->namesGrid(), w->historyView()->rosterGrid()}) {
            verifyCellsWhole(grid);
        }
        QCOMPARE(w->historyView()->rosterGrid()->rowTexts(1),
                 (QStringList{"1", "11 翠湖花园管理处", "SF11 收费员", "临时", "2001", "何志明",
                              "500.00", "990000199001010000"}));

        button("Command9")->click();
        QVERIFY(button("Command3")->isVisible());
        QVERIFY(!control<QWidget>(*w, "Picture2")->isVisible());
        button("Command4")->click();
        QTRY_VERIFY(w.isNull());
    }

    // An amount another program stored that cannot be paid (no number, or a
    // total below zero): its row shows it marked and stays out of the total,
    // paying is refused naming the employee (and the sheet holding a value it
    // cannot read) with nothing written, and the other sheets still pay.
    void anAmountThatCannotBePaidMarksItsRow_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("listed");
        QTest::addColumn<QString>("refusal");
        QTest::newRow("no number") << QStringLiteral("五百") << QStringLiteral("有误：五百")
                                   << QStringLiteral("奖金单 JJ-001 中员工 2002 马晓红 的金额“五百”"
                                                     "不是有效的数字，本次支付没有保存");
        QTest::newRow("below zero")
            << QStringLiteral("-900") << QStringLiteral("有误：-900.00")
            << QStringLiteral(
                   "奖金单 JJ-001 中员工 2002 马晓红 的奖金合计 -900.00 小于零，不能支付，"
                   "本次支付没有保存");
    }
    void anAmountThatCannotBePaidMarksItsRow()
    {
        QFETCH(QString, stored);
        QFETCH(QString, listed);
        QFETCH(QString, refusal);
        Desk d;
        d.session.db().execute(QStringLiteral("UPDATE 奖金单详细 SET 金额 = ? WHERE 奖金单编号 ="
                                              " 'JJ-001' AND 员工编号 = '2002'"),
                               {stored});
        BonusPaymentWindow w(d.session, nullptr);
        listFirstSheet(w);
        auto button = [&](const char *name) { return control<QPushButton>(w, name); };
        FlexGrid *list = w.paymentGrid();
        QCOMPARE(list->rows(), 4);
        QCOMPARE(list->textMatrix(1, 3), QStringLiteral("500.00"));
        QCOMPARE(list->textMatrix(2, 3), listed);
        QCOMPARE(control<QLabel>(w, "Label2")->text(), QStringLiteral("支付合计：1000.00"));
        verifyCellsWhole(list);

        control<QComboBox>(w, "Combo1")->setCurrentIndex(1); // 现金
        const int lines = count(d, "奖金出纳记录清单");
        button("Command3")->click();
        QCOMPARE(d.prompter.lastText(), refusal);
        QCOMPARE(count(d, "奖金出纳记录"), 2);
        QCOMPARE(count(d, "奖金出纳记录清单"), lines);
        QCOMPARE(w.sheetTree()->topLevelItemCount(), 4);

        w.sheetTree()->topLevelItem(0)->setCheckState(0, Qt::Unchecked);
        w.sheetTree()->topLevelItem(1)->setCheckState(0, Qt::Checked);
        button("Command1")->click();
        button("Command3")->click();
        QCOMPARE(count(d, "奖金出纳记录"), 3);
        QCOMPARE(w.sheetTree()->topLevelItemCount(), 3);
    }

    // Rows of a sheet whose lines hold fractions of a cent (four decimals, as
    // another program may store them): 支付合计 and the message say the sum of
    // the rows as shown and stored, each in cents.
    void subCentRowsAreTotalledAsShownAndStored()
    {
        Desk d;
        d.session.db().execute(
            QStringLiteral("UPDATE 奖金单详细 SET 金额 = ? WHERE 奖金单编号 = 'JJ-001'"),
            {QStringLiteral("10.005")});
        BonusPaymentWindow w(d.session, nullptr);
        listFirstSheet(w);
        FlexGrid *list = w.paymentGrid();
        QCOMPARE(list->rows(), 4);
        for (int r = 1; r <= 3; ++r) {
            QCOMPARE(list->textMatrix(r, 3), QStringLiteral("10.01"));
        }
        QCOMPARE(control<QLabel>(w, "Label2")->text(), QStringLiteral("支付合计：30.03"));
        control<QComboBox>(w, "Combo1")->setCurrentIndex(1); // 现金
        control<QPushButton>(w, "Command3")->click();
        QCOMPARE(d.prompter.lastText(), QStringLiteral("已支付 3 名员工的奖金，奖金支付编号："
                                                       "JF-2026-00000003，金额：30.03"));
        MoneySum stored;
        RowCursor q = d.session.db().query(QStringLiteral(
            "SELECT 金额 FROM 奖金出纳记录清单 WHERE 发放编号 = 'JF-2026-00000003'"));
        while (q.next()) {
            stored.add(q.value(0));
        }
        QCOMPARE(stored.count(), 3);
        QCOMPARE(stored.text(), QStringLiteral("30.03"));
    }

    // A card number longer than the column, typed or stored, widens its column
    // rather than being cut short.
    void longCardNumbersShowWhole()
    {
        Desk d;
        d.session.db().execute(
            QStringLiteral("UPDATE 银行卡设置 SET 银行 = ?, 卡号 = ? WHERE 员工编号 = '2001'"),
            {QStringLiteral("中国工商银行股份有限公司深圳华强北支行"),
             QStringLiteral("62220210010000200119876543210123")});
        BonusPaymentWindow w(d.session, nullptr);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        w.sheetTree()->topLevelItem(0)->setCheckState(0, Qt::Checked);
        control<QPushButton>(w, "Command1")->click();
        FlexGrid *list = w.paymentGrid();
        verifyCellsWhole(list);
        clickCell(list, 3, 5);
        QTest::keyClicks(w.cellEditor(), QStringLiteral("6228480010000000003123456789012345"));
        QTest::keyClick(w.cellEditor(), Qt::Key_Return);
        QCOMPARE(list->textMatrix(3, 5), QStringLiteral("6228480010000000003123456789012345"));
        verifyCellsWhole(list);
    }

    // The warning before a 清单 with rows the payout refuses answers 否 to
    // Enter (the clerk must choose to send it out); other questions keep 是.
    void theListWarningAnswersNoToEnter()
    {
        BonusRow refused;
        refused.employee = QStringLiteral("2002");
        refused.name = QStringLiteral("马晓红");
        refused.amount.add(QVariant(QStringLiteral("-900")));
        refused.sheets = {QStringLiteral("JJ-001")};
        const std::vector<BonusRow> rows{refused};
        QtPrompter prompter;
        struct Seen
        {
            QString defaultButton;
            QString text;
        };
        // Presses Enter in the box once it is up; what its default button was.
        const auto enterInTheBox = [](Seen &seen) {
            auto *poll = new QTimer;
            QObject::connect(poll, &QTimer::timeout, poll, [poll, &seen] {
                auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
                if (!box || !box->isVisible()) {
                    return;
                }
                poll->stop();
                poll->deleteLater();
                seen.defaultButton =
                    box->defaultButton() ? box->defaultButton()->text() : QString();
                seen.text = box->text();
                QTest::keyClick(box, Qt::Key_Return);
            });
            poll->start(10);
        };
        Seen warning;
        enterInTheBox(warning);
        QVERIFY(!confirmListOfUnpayableRows(prompter, rows));
        QCOMPARE(warning.defaultButton, QStringLiteral("否(&N)"));
        QVERIFY(warning.text.startsWith(QStringLiteral("清单中有 1 行的奖金不能支付")));

        Seen question;
        enterInTheBox(question);
        Prompter &asks = prompter;
        QVERIFY(asks.ask(QStringLiteral("是否要保存这些银行卡信息？"), {}, MsgIcon::Question));
        QCOMPARE(question.defaultButton, QStringLiteral("是(&Y)"));
    }

    // The date range boxes and the handler box show their texts whole: with the
    // cursor at the end, the first character is still in view.
    void boxesShowTheirWholeTexts()
    {
        Desk d;
        d.session.login().UserName = QStringLiteral("欧阳建国");
        BonusPaymentWindow w(d.session, nullptr);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        control<QPushButton>(w, "Command2")->click();
        for (const char *name : {"Text3(0)", "Text3(1)", "Text1"}) {
            QLineEdit *box = control<QLineEdit>(w, name);
            QVERIFY(!box->text().isEmpty());
            box->end(false);
            const QRect inside = box->contentsRect();
            QVERIFY2(box->cursorPositionAt(QPoint(inside.left() + 3, inside.center().y())) == 0,
                     name);
        }
    }
};

FIN_QTEST_MAIN(BonusPaymentWindowTest)
#include "bonus_payment_window_qtest.moc"
