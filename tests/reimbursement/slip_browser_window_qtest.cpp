#include "platform/FlexGrid.h"
#include "reimbursement/SlipBrowserWindow.h"
#include "support/DeskFixture.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QStandardPaths>
#include <QTest>

using namespace fin;
using fin::test::Desk;

class SlipBrowserWindowTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    // Opened from the menu the browser lists today's slips, newest first; a slip
    // shows its lines in its method's grid and writes its bank file again.
    void listsTodaysSlipsAndRewritesAFile()
    {
        Desk d;
        QPointer<frm报销支付确认单> w = new frm报销支付确认单(d.session, nullptr);
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w));
        QListWidget *list = w->slipList();
        QCOMPARE(list->count(), 3);
        QCOMPARE(list->item(0)->text(), QStringLiteral("网上银行-2026-00002 [2026/06/15]"));
        QCOMPARE(list->item(2)->text(), QStringLiteral("现金-2026-00002 [2026/06/15]"));

        list->setCurrentRow(0);
        w->List1_Click();
        QCOMPARE(w->header(2)->text(), QStringLiteral("网上银行"));
        QCOMPARE(w->header(4)->text(), QStringLiteral("12720"));
        QVERIFY(w->grid(1)->isVisible());
        QCOMPARE(w->grid(1)->rows(), 2);
        QCOMPARE(w->grid(1)->textMatrix(1, 2), QStringLiteral("上海清洁服务有限公司"));
        QCOMPARE(w->grid(1)->textMatrix(1, 6), QStringLiteral("翠湖花园管理处"));

        w->Command1_Click();
        QCOMPARE(d.shell.opened.size(), 1);
        QCOMPARE(QFileInfo(d.shell.opened[0]).fileName(),
                 QStringLiteral("转账_20260615_网上银行-2026-00002.TXT"));

        // The preset of the cash tab's button: cash slips only.
        w->setTag(QStringLiteral("现金"));
        QVERIFY(w->methodOption(0)->isChecked());
        QCOMPARE(list->count(), 1);
        // A whole year, and one number typed with blanks around it.
        w->methodOption(3)->setChecked(true);
        w->filterCheck(0)->setChecked(false);
        w->filterCheck(2)->setChecked(true);
        w->numberBox()->setText(QStringLiteral("  现金-2026-00001 "));
        w->Command2_Click();
        QCOMPARE(list->count(), 1);
        QCOMPARE(list->item(0)->text(), QStringLiteral("现金-2026-00001 [2026/06/05]"));
        delete w;
    }
};

QTEST_MAIN(SlipBrowserWindowTest)
#include "slip_browser_window_qtest.moc"
