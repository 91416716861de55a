#include "app/MainWindow.h"
#include "app/VoucherHandOff.h"
#include "app/WindowRegistry.h"
#include "platform/paint/FlexGrid.h"
#include "reimbursement/SlipBrowserWindow.h"
#include "support/DeskFixture.h"
#include "support/QtTestMain.h"
#include "support/QueuedEvents.h"

#include <QCheckBox>
#include <QDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>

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
        QPointer<SlipBrowserWindow> w = new SlipBrowserWindow(d.session, nullptr);
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w));
        QListWidget *list = w->slipList();
        QCOMPARE(list->count(), 3);
        QCOMPARE(list->item(0)->text(), QStringLiteral("网上银行-2026-00002 [2026/06/15]"));
        QCOMPARE(list->item(2)->text(), QStringLiteral("现金-2026-00002 [2026/06/15]"));

        list->setCurrentRow(0);
        w->showChosenSlip();
        QCOMPARE(w->header(2)->text(), QStringLiteral("网上银行"));
        QCOMPARE(w->header(4)->text(), QStringLiteral("12720"));
        // A total stored with parts of a cent shows in cents, as its lines do.
        d.session.db().execute(QStringLiteral("UPDATE 报销支付确认单 SET 金额 = '12720.008'"
                                              " WHERE 报销支付单编号 = '网上银行-2026-00002'"));
        w->showChosenSlip();
        QCOMPARE(w->header(4)->text(), QStringLiteral("12720.01"));
        d.session.db().execute(QStringLiteral("UPDATE 报销支付确认单 SET 金额 = 12720"
                                              " WHERE 报销支付单编号 = '网上银行-2026-00002'"));
        w->showChosenSlip();
        QVERIFY(w->grid(1)->isVisible());
        QCOMPARE(w->grid(1)->rows(), 2);
        QCOMPARE(w->grid(1)->textMatrix(1, 2), QStringLiteral("上海清洁服务有限公司"));
        QCOMPARE(w->grid(1)->textMatrix(1, 6), QStringLiteral("翠湖花园管理处"));

        // The line shows its voucher number, and 打印支付凭证 hands its form on.
        const QString voucher = w->grid(1)->textMatrix(1, 1);
        QVERIFY(voucher.startsWith(QLatin1Char('o')));
        QList<PaymentVoucherRequest> asked;
        setPaymentVoucherOpener(
            [&](Session &, const PaymentVoucherRequest &r, QWidget *) { asked << r; });
        w->printVoucher();
        setPaymentVoucherOpener({});
        QCOMPARE(asked.size(), 1);
        QCOMPARE(asked[0].mode, QStringLiteral("支付确认清单"));
        QCOMPARE(asked[0].formIds,
                 QList<qint64>{
                     d.session.db()
                         .scalar(QStringLiteral("SELECT 报销单ID FROM 报销单表 WHERE 凭证编号 = ?"),
                                 {voucher})
                         .toLongLong()});

        w->rewriteBankFile();
        QCOMPARE(d.shell.opened.size(), 1);
        QCOMPARE(QFileInfo(d.shell.opened[0]).fileName(),
                 QStringLiteral("转账_20260615_网上银行-2026-00002.TXT"));

        // The preset of the cash tab's button: cash slips only.
        w->presetMethod(PayMethod::Cash);
        QVERIFY(w->methodOption(0)->isChecked());
        QCOMPARE(list->count(), 1);
        // A whole year, and one number typed with blanks around it.
        w->methodOption(3)->setChecked(true);
        w->filterCheck(0)->setChecked(false);
        w->filterCheck(2)->setChecked(true);
        w->numberBox()->setText(QStringLiteral("  现金-2026-00001 "));
        w->refresh();
        QCOMPARE(list->count(), 1);
        QCOMPARE(list->item(0)->text(), QStringLiteral("现金-2026-00001 [2026/06/05]"));
        delete w;
    }

    // A slip holding a form of a department code two departments share: one
    // row per line, and 打印支付确认单 writes its file where they agree on the
    // account; where they differ the cashier reads both, and nothing is written.
    void aSlipOfASharedDepartmentCodeGetsItsFile()
    {
        Desk d;
        Database &db = d.session.db();
        db.execute(QStringLiteral("CREATE TABLE 部门副本 AS SELECT * FROM 职能部门new"));
        db.execute(QStringLiteral("DROP TABLE 职能部门new"));
        db.execute(QStringLiteral("ALTER TABLE 部门副本 RENAME TO 职能部门new"));
        db.execute(QStringLiteral("INSERT INTO 职能部门new (职能部门编号, 职能部门名称, 帐号, 序号)"
                                  " SELECT 职能部门编号, 职能部门名称, 帐号, 99 FROM 职能部门new"
                                  " WHERE 职能部门编号 = '11'"));
        QPointer<SlipBrowserWindow> w = new SlipBrowserWindow(d.session, nullptr);
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w));
        QListWidget *list = w->slipList();
        QCOMPARE(list->item(0)->text(), QStringLiteral("网上银行-2026-00002 [2026/06/15]"));
        list->setCurrentRow(0);
        w->showChosenSlip();
        QCOMPARE(w->grid(1)->rows(), 2);
        QCOMPARE(w->grid(1)->textMatrix(1, 6), QStringLiteral("翠湖花园管理处"));
        w->rewriteBankFile();
        QCOMPARE(d.shell.opened.size(), 1);
        QFile file(d.shell.opened[0]);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY(file.readAll().contains("6222 0210 0100 1101"));
        file.close();
        QFile::remove(d.shell.opened[0]);

        db.execute(
            QStringLiteral("UPDATE 职能部门new SET 帐号 = '6222 0210 0100 9999' WHERE 序号 = 99"));
        w->rewriteBankFile();
        QCOMPARE(d.shell.opened.size(), 1);
        QVERIFY2(d.prompter.lastText().contains(
                     QStringLiteral("的部门代号 11 下有 2 个部门，帐号不同：翠湖花园管理处（帐号 "
                                    "6222 0210 0100 1101）、翠湖花园管理处（帐号 6222 0210 0100 "
                                    "9999）。无法确定从哪个帐号支付。")),
                 qPrintable(d.prompter.lastText()));
        delete w;
    }

    // The list is read again when the browser becomes the active child, not
    // when the main window gets the focus back from a message box or a print
    // dialog: the slip in view and its lines stay under the clerk's eyes.
    void aSlipStaysInViewWhenTheMainWindowGetsTheFocusBack()
    {
        Desk d;
        WindowRegistry registry;
        registry.add(QStringLiteral("报销支付确认单"),
                     {[](Session &s, QWidget *) { return new SlipBrowserWindow(s, nullptr); }});
        registry.add(QStringLiteral("其他"), {[](Session &, QWidget *) {
                         auto *other = new QWidget;
                         other->setWindowTitle(QStringLiteral("其他"));
                         return other;
                     }});
        MainWindow main(d.session, registry);
        main.show();
        QVERIFY(QTest::qWaitForWindowActive(&main));
        auto *w =
            qobject_cast<SlipBrowserWindow *>(main.openEntry(QStringLiteral("报销支付确认单")));
        QVERIFY(w);
        QListWidget *list = w->slipList();
        QTRY_COMPARE(list->count(), 3);
        list->setCurrentRow(0);
        w->showChosenSlip();
        QCOMPARE(w->grid(1)->rows(), 2);

        for (int round = 0; round < 2; ++round) {
            QDialog dialog(&main);
            QTimer::singleShot(0, &dialog, [&dialog] {
                QVERIFY(QTest::qWaitForWindowActive(&dialog));
                dialog.accept();
            });
            dialog.exec();
            main.activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(&main));
            test::runQueuedEvents();
            QCOMPARE(list->currentRow(), 0);
            QCOMPARE(w->grid(1)->rows(), 2);
            QCOMPARE(w->grid(1)->textMatrix(1, 2), QStringLiteral("上海清洁服务有限公司"));
        }

        // Back to it from another window, it reads its list afresh.
        main.openEntry(QStringLiteral("其他"));
        QTRY_COMPARE(main.mdiArea()->activeSubWindow()->widget()->windowTitle(),
                     QStringLiteral("其他"));
        main.mdiArea()->setActiveSubWindow(qobject_cast<QMdiSubWindow *>(w->parentWidget()));
        QTRY_COMPARE(w->grid(1)->rows(), 1);
        QCOMPARE(list->count(), 3);
    }
};

FIN_QTEST_MAIN(SlipBrowserWindowTest)
#include "slip_browser_window_qtest.moc"
