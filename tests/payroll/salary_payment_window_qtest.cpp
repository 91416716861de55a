#include "CellsWhole.h"
#include "payroll/SalaryPaymentWindow.h"
#include "platform/paint/FlexGrid.h"
#include "support/DeskFixture.h"
#include "support/QtTestMain.h"

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QStandardPaths>
#include <QStatusBar>
#include <QTest>
#include <QTreeWidget>

using namespace fin;
using fin::test::Desk;

namespace {

QPushButton *button(QWidget &w, int i)
{
    return w.findChild<QPushButton *>(QStringLiteral("Command%1").arg(i));
}

} // namespace

class SalaryPaymentWindowTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    // The cashier builds the lists of one sheet, posts them, and looks at the
    // stored payment again.
    void buildsPostsAndShowsAStoredPayment()
    {
        Desk d;
        QPointer<SalaryPaymentWindow> w = new SalaryPaymentWindow(d.session, nullptr);
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w));
        QTreeWidget *sheets = w->sheetTree();
        QCOMPARE(sheets->topLevelItemCount(), 3);
        QCOMPARE(w->paymentTree()->topLevelItemCount(), 1); // this year's only
        QVERIFY(button(*w, 1)->isEnabled());
        QVERIFY(!button(*w, 6)->isEnabled());
        QStringList status;
        for (const QLabel *panel :
             w->findChild<QStatusBar *>(QStringLiteral("StatusBar1"))->findChildren<QLabel *>()) {
            status << panel->text();
        }
        QCOMPARE(status, (QStringList{"部门", "岗位", "2026-06-15", "09:30"}));

        button(*w, 1)->click();
        QCOMPARE(d.prompter.lastText(), QStringLiteral("请选择工资单"));

        QTreeWidgetItem *a01 = nullptr;
        QTreeWidgetItem *a02 = nullptr;
        for (int i = 0; i < sheets->topLevelItemCount(); ++i) {
            if (sheets->topLevelItem(i)->text(0).contains(QStringLiteral("GZ-A01"))) {
                a01 = sheets->topLevelItem(i);
            }
            if (sheets->topLevelItem(i)->text(0).contains(QStringLiteral("GZ-A02"))) {
                a02 = sheets->topLevelItem(i);
            }
        }
        QVERIFY(a01 && a02);
        QCOMPARE(a01->text(0), QStringLiteral("月度工资 GZ-A01(年月：202601 发放日期：15日)"));
        a01->setCheckState(0, Qt::Checked);
        button(*w, 1)->click();
        FlexGrid *card = w->cardList();
        FlexGrid *cash = w->cashList();
        // 2001 whole, 2002 300, 2005 1200 (2007's net pay of 0.00 wholly to
        // the card is listed nowhere); total row.
        QCOMPARE(card->rows(), 5);
        QCOMPARE(card->textMatrix(1, 4), QStringLiteral("1000.00"));
        QCOMPARE(card->textMatrix(4, 3), QStringLiteral("合计"));
        for (int row = 1; row < 4; ++row) {
            QVERIFY(card->textMatrix(row, 1) != QStringLiteral("2007"));
        }
        // 2005's card part beyond its net pay: its card row is marked and left
        // out of the total, as its cash row.
        QCOMPARE(card->rowTexts(3).mid(1, 4),
                 (QStringList{"2005", "郭永强", card->textMatrix(3, 3), "有误：1200.00"}));
        QCOMPARE(card->textMatrix(4, 4), QStringLiteral("1300.00"));
        // 2002, 2003, 2004, 2005 (its card part beyond its net pay) and the
        // total: a cash part below zero is marked, left out of the total, and
        // the sheet is not paid with it; the refusal names the sheet and the line.
        QCOMPARE(cash->rows(), 6);
        QCOMPARE(cash->textMatrix(4, 3), QStringLiteral("有误：-200.00"));
        QCOMPARE(cash->textMatrix(5, 3), QStringLiteral("2700.00"));
        QVERIFY(button(*w, 6)->isEnabled());
        button(*w, 6)->click();
        QCOMPARE(d.prompter.lastText(),
                 QStringLiteral("工资单 GZ-A01 中员工 2005 郭永强 的入卡金额 1200.00 超过实发金额 "
                                "1000.00，现金金额 -200.00 小于零，不能支付，本次支付没有保存"));
        QVERIFY(w->listTag().isEmpty());
        QCOMPARE(d.session.db().scalar(QStringLiteral("SELECT COUNT(*) FROM 工资支付表")).toInt(),
                 2);

        // With GZ-A02, where 2005 is paid 300 in cash, the employee's cash row
        // adds up to 100.00 and both sheets are paid.
        a02->setCheckState(0, Qt::Checked);
        button(*w, 1)->click();
        QCOMPARE(cash->rows(), 6);
        QCOMPARE(cash->rowTexts(4).mid(1, 3), (QStringList{"2005", "郭永强", "100.00"}));
        QCOMPARE(cash->textMatrix(5, 3), QStringLiteral("2800.00"));
        button(*w, 6)->click();
        QCOMPARE(w->listTag(), QStringLiteral("202606-00000003"));
        QCOMPARE(sheets->topLevelItemCount(), 1);
        QCOMPARE(w->paymentTree()->topLevelItemCount(), 2);
        QVERIFY(!card->textMatrix(1, 5).isEmpty());
        button(*w, 6)->click(); // a second press does nothing
        QCOMPARE(d.session.db().scalar(QStringLiteral("SELECT COUNT(*) FROM 工资支付表")).toInt(),
                 3);

        QTreeWidgetItem *stored = w->paymentTree()->topLevelItem(1);
        QCOMPARE(stored->text(0),
                 QStringLiteral("202606-00000003  (生成日期：2026-06-15 支付日期：2026-06-15"));
        emit w->paymentTree()->itemClicked(stored, 0);
        QVERIFY(!button(*w, 6)->isEnabled());
        QCOMPARE(card->textMatrix(1, 4), QStringLiteral("1000")); // as stored
        QCOMPARE(card->textMatrix(card->rows() - 1, 4), QStringLiteral("3000.00"));
        QCOMPARE(cash->textMatrix(5, 2), QStringLiteral("合计"));
        QCOMPARE(cash->textMatrix(5, 3), QStringLiteral("2800.00"));

        button(*w, 7)->click();
        QTRY_VERIFY(w.isNull());
    }

    // A post without the salary right (the demo's 财务经理) is told which right
    // it lacks and whom to ask, and the window closes; nothing is listed.
    void aPostWithoutTheRightIsToldAndTheWindowCloses()
    {
        Desk d({QStringLiteral("1001"), QStringLiteral("王建国"), QStringLiteral("02"),
                QStringLiteral("财务部"), QStringLiteral("CW01"), QStringLiteral("财务经理")});
        QPointer<SalaryPaymentWindow> w = new SalaryPaymentWindow(d.session, nullptr);
        QCOMPARE(d.prompter.texts(),
                 QStringList{QStringLiteral(
                     "你没有处理工资支付的权限：本岗位（部门 02 财务部，岗位 CW01 财务经理）"
                     "在专项审核权限表中没有“工资支付”权限。\n请与系统管理员联系，"
                     "为本岗位加上这一权限。")});
        QCOMPARE(w->sheetTree()->topLevelItemCount(), 0);
        QCOMPARE(w->paymentTree()->topLevelItemCount(), 0);
        w->show();
        QTRY_VERIFY(w.isNull());
        QCOMPARE(d.prompter.texts().size(), 1);
    }

    // The demo's stored payment of this year was paid to a card and in cash:
    // clicking it shows both lists with their totals.
    void storedPaymentShowsItsCardAndCashLines()
    {
        Desk d;
        SalaryPaymentWindow w(d.session, nullptr);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QTreeWidgetItem *stored = w.paymentTree()->topLevelItem(0);
        QVERIFY(stored);
        QVERIFY(stored->text(0).startsWith(QStringLiteral("202601-00000002")));
        emit w.paymentTree()->itemClicked(stored, 0);
        FlexGrid *card = w.cardList();
        FlexGrid *cash = w.cashList();
        QCOMPARE(card->rows(), 3); // one line and the total
        QVERIFY(card->rowTexts(1).contains(QStringLiteral("马晓红")));
        QCOMPARE(card->textMatrix(2, 4), QStringLiteral("900.00"));
        QCOMPARE(cash->rows(), 3);
        QVERIFY(cash->rowTexts(1).contains(QStringLiteral("朱国庆")));
        QCOMPARE(cash->textMatrix(2, 2), QStringLiteral("合计"));
        QCOMPARE(cash->textMatrix(2, 3), QStringLiteral("850.00"));
    }

    // A stored amount beyond what the desk holds: its row shows it marked and
    // stays out of the total, every other row lists, and paying the sheet is
    // refused naming sheet and employee, with nothing written.
    void anAmountBeyondTheRangeMarksItsRow()
    {
        Desk d;
        d.session.db().execute(QStringLiteral("UPDATE 工资单明细 SET 实发金额 = ? WHERE"
                                              " 工资单编号 = 'GZ-A01' AND 员工编号 = '2003'"),
                               {1e20});
        SalaryPaymentWindow w(d.session, nullptr);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        for (int i = 0; i < w.sheetTree()->topLevelItemCount(); ++i) {
            if (w.sheetTree()->topLevelItem(i)->text(0).contains(QStringLiteral("GZ-A01"))) {
                w.sheetTree()->topLevelItem(i)->setCheckState(0, Qt::Checked);
            }
        }
        button(w, 1)->click();
        FlexGrid *cash = w.cashList();
        QCOMPARE(cash->rows(), 6);
        QCOMPARE(cash->rowTexts(2).mid(1, 3),
                 (QStringList{"2003", "朱国庆", QStringLiteral("有误：100000000000000000000")}));
        QCOMPARE(cash->textMatrix(5, 3), QStringLiteral("1700.00"));
        // 2005's card part beyond its net pay stays out too.
        QCOMPARE(w.cardList()->textMatrix(4, 4), QStringLiteral("1300.00"));
        fin::test::verifyCellsWhole(cash);

        button(w, 6)->click();
        QCOMPARE(d.prompter.lastText(),
                 QStringLiteral("工资单 GZ-A01 中员工 2003 朱国庆 的金额“1e+20”超出了本程序能处理的"
                                "范围（绝对值最大为 922337203685477.5807），本次支付没有保存"));
        QVERIFY(w.listTag().isEmpty());
        QCOMPARE(d.session.db().scalar(QStringLiteral("SELECT COUNT(*) FROM 工资支付表")).toInt(),
                 2);
    }

    // A sibling program's trigger adds a line to the payment as it is written:
    // paying is refused saying so, and the window stays as it was (no IDs, no
    // new payment, the sheets still listed), ready to pay once it is gone.
    void linesReadBackOtherThanWrittenLeaveTheWindowAsItWas()
    {
        Desk d;
        Database &db = d.session.db();
        db.execute(QStringLiteral(
            "CREATE TRIGGER sibling AFTER INSERT ON 工资支付现金表 WHEN NEW.员工编号 = '2002'"
            " BEGIN INSERT INTO 工资支付现金表 (支付表编号, 员工编号, 姓名, 金额)"
            " VALUES (NEW.支付表编号, 'X', 'X', 0); END"));
        SalaryPaymentWindow w(d.session, nullptr);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        for (int i = 0; i < w.sheetTree()->topLevelItemCount(); ++i) {
            QTreeWidgetItem *sheet = w.sheetTree()->topLevelItem(i);
            if (!sheet->text(0).contains(QStringLiteral("GZ-A03"))) {
                sheet->setCheckState(0, Qt::Checked);
            }
        }
        button(w, 1)->click();
        const auto shown = [&w] {
            QStringList rows;
            for (FlexGrid *grid : {w.cardList(), w.cashList()}) {
                for (int r = 0; r < grid->rows(); ++r) {
                    rows << grid->rowTexts(r).join(u'|');
                }
            }
            return rows;
        };
        const QStringList before = shown();
        QCOMPARE(w.cashList()->rows(), 6);

        button(w, 6)->click();
        QCOMPARE(d.prompter.lastText(),
                 QStringLiteral("写入工资支付现金表的 4 行读回时是 5 行，本次支付没有保存"));
        QVERIFY(w.listTag().isEmpty());
        QCOMPARE(shown(), before);
        QCOMPARE(w.sheetTree()->topLevelItemCount(), 3);
        QCOMPARE(w.paymentTree()->topLevelItemCount(), 1);
        for (const char *table : {"工资支付入卡表", "工资支付现金表"}) {
            QCOMPARE(db.scalar(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE 支付表编号 ="
                                              " '202606-00000003'")
                                   .arg(QString::fromUtf8(table)))
                         .toInt(),
                     0);
        }
        QCOMPARE(db.scalar(QStringLiteral("SELECT COUNT(*) FROM 工资支付表")).toInt(), 2);
        QCOMPARE(db.scalar(QStringLiteral("SELECT COUNT(*) FROM 工资单 WHERE 财务处理 = 1"
                                          " AND 工资单编号 IN ('GZ-A01', 'GZ-A02')"))
                     .toInt(),
                 0);

        db.execute(QStringLiteral("DROP TRIGGER sibling"));
        button(w, 6)->click();
        QCOMPARE(w.listTag(), QStringLiteral("202606-00000003"));
        QCOMPARE(w.paymentTree()->topLevelItemCount(), 2);
        QVERIFY(!w.cashList()->textMatrix(1, 4).isEmpty());
    }

    // A long card number or name widens its column rather than being cut short.
    void longTextsShowWhole()
    {
        Desk d;
        d.session.db().execute(
            QStringLiteral("UPDATE 工资单明细 SET 卡号 = ? WHERE 工资单编号 = 'GZ-A01'"),
            {QStringLiteral("62220210010000200119876543210123")});
        d.session.db().execute(QStringLiteral("UPDATE 员工档案 SET 姓名 = ? WHERE 工号 = '2002'"),
                               {QStringLiteral("阿卜杜热合曼·买买提")});
        SalaryPaymentWindow w(d.session, nullptr);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        for (int i = 0; i < w.sheetTree()->topLevelItemCount(); ++i) {
            w.sheetTree()->topLevelItem(i)->setCheckState(0, Qt::Checked);
        }
        button(w, 1)->click();
        fin::test::verifyCellsWhole(w.cardList());
        fin::test::verifyCellsWhole(w.cashList());
    }

    // In a narrow window the trees scroll sideways rather than cut the sheet
    // and payment texts short.
    void treesShowWholeNodeTexts()
    {
        Desk d;
        SalaryPaymentWindow w(d.session, nullptr);
        w.resize(640, 480);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        int narrower = 0;
        for (QTreeWidget *tree : {w.sheetTree(), w.paymentTree()}) {
            for (int i = 0; i < tree->topLevelItemCount(); ++i) {
                QTreeWidgetItem *node = tree->topLevelItem(i);
                const int text = tree->fontMetrics().horizontalAdvance(node->text(0));
                narrower += tree->viewport()->width() < text;
                QVERIFY2(tree->visualItemRect(node).width() > text, qPrintable(node->text(0)));
            }
        }
        QVERIFY(narrower > 0);
    }
};

FIN_QTEST_MAIN(SalaryPaymentWindowTest)
#include "salary_payment_window_qtest.moc"
