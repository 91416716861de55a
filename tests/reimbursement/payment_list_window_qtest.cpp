#include "platform/FlexGrid.h"
#include "reimbursement/PaymentListWindow.h"
#include "support/DeskFixture.h"

#include <QDateEdit>
#include <QListWidget>
#include <QPointer>
#include <QTest>
#include <QTreeWidget>

using namespace fin;
using fin::test::Desk;
using fin::test::kNow;

class PaymentListWindowTest : public QObject
{
    Q_OBJECT

private slots:
    // The cash list of one claimant of a management office and the online list
    // of an office, each with its total row.
    void listsPaidFormsWithTotals()
    {
        Desk d;
        QPointer<frm报销清单> w = new frm报销清单(d.session, nullptr);
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w));
        w->Command1_Click();
        QCOMPARE(d.prompter.lastText(), QStringLiteral("请选择部门！"));

        QTreeWidget *tree = w->tree(0);
        const auto found = tree->findItems(QStringLiteral("11 翠湖花园管理处"),
                                           Qt::MatchExactly | Qt::MatchRecursive);
        QCOMPARE(found.size(), 1);
        tree->setCurrentItem(found[0]);
        w->TreeView1_NodeClick(found[0]);
        w->Command1_Click();
        QCOMPARE(d.prompter.lastText(), QStringLiteral("请选择报销人！"));
        const auto claimant =
            w->claimants()->findItems(QStringLiteral("1006 赵磊"), Qt::MatchExactly);
        QCOMPARE(claimant.size(), 1);
        w->claimants()->setCurrentItem(claimant[0]);
        w->date(0)->setDate(kNow.date().addDays(-30));
        w->Command1_Click();
        FlexGrid *cash = w->grid(0);
        QCOMPARE(cash->rows(), 3);
        QCOMPARE(cash->textMatrix(1, 5), QStringLiteral("办公用品"));
        QCOMPARE(cash->textMatrix(1, 2), QStringLiteral("380.00"));
        QCOMPARE(cash->textMatrix(2, 1), QStringLiteral("总计"));
        QCOMPARE(cash->textMatrix(2, 2), QStringLiteral("380.00"));

        QTreeWidget *bank = w->tree(1);
        const auto office = bank->findItems(QStringLiteral("14 阳光新城管理处"),
                                            Qt::MatchExactly | Qt::MatchRecursive);
        bank->setCurrentItem(office[0]);
        w->date(2)->setDate(kNow.date().addDays(-30));
        w->Command4_Click();
        FlexGrid *online = w->grid(1);
        QCOMPARE(online->rows(), 3);
        QCOMPARE(online->textMatrix(1, 3), QStringLiteral("8000.00"));
        QCOMPARE(online->textMatrix(1, 5), QStringLiteral("HT-2026-015,HT-2026-016"));
        QCOMPARE(online->textMatrix(2, 3), QStringLiteral("8000.00"));
        delete w;
    }
};

QTEST_MAIN(PaymentListWindowTest)
#include "payment_list_window_qtest.moc"
