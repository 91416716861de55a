/*
 * Drives PaymentListWindow the way a clerk would, with a Desk fixture supplying the session,
 * prompter and clock. The cash tab reads the forms of an office picked in tree(0) and a claimant
 * picked in claimants(), from the start date in date(0), into grid(0). The online tab reads by an
 * office picked in tree(1), from date(2), into grid(1). Each list ends with a 总计 row. A refresh
 * before the needed picks only prompts and leaves the grid at its heading row.
 */
#include "platform/paint/FlexGrid.h"
#include "platform/paint/PageSurface.h"
#include "reimbursement/PaymentListWindow.h"
#include "report/GridReport.h"
#include "support/DeskFixture.h"
#include "support/QtTestMain.h"

#include <QDateEdit>
#include <QListWidget>
#include <QPointer>
#include <QPrinter>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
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
        // QPointer becomes null if the window is destroyed first. The window has no parent, so the
        // test deletes it at the end.
        QPointer<PaymentListWindow> w = new PaymentListWindow(d.session, nullptr);
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w));
        // Nothing is picked yet, so the refresh only asks for a department.
        w->refreshCashList();
        QCOMPARE(d.prompter.lastText(), QStringLiteral("请选择部门！"));

        QTreeWidget *tree = w->tree(0);
        const auto found = tree->findItems(QStringLiteral("11 翠湖花园管理处"),
                                           Qt::MatchExactly | Qt::MatchRecursive);
        QCOMPARE(found.size(), 1);
        tree->setCurrentItem(found[0]);
        // Calls listClaimants as a click on the office would, filling claimants() so that 1006 赵磊
        // can be picked.
        w->listClaimants(found[0]);
        w->refreshCashList();
        QCOMPARE(d.prompter.lastText(), QStringLiteral("请选择报销人！"));
        const auto claimant =
            w->claimants()->findItems(QStringLiteral("1006 赵磊"), Qt::MatchExactly);
        QCOMPARE(claimant.size(), 1);
        w->claimants()->setCurrentItem(claimant[0]);
        // Starts the cash range 30 days before the fixture's kNow.
        w->date(0)->setDate(kNow.date().addDays(-30));
        w->refreshCashList();
        FlexGrid *cash = w->grid(0);
        // Three rows: the heading, 赵磊's one paid form, and a 总计 row equal to that form's amount.
        QCOMPARE(cash->rows(), 3);
        QCOMPARE(cash->textMatrix(1, 5), QStringLiteral("办公用品"));
        QCOMPARE(cash->textMatrix(1, 2), QStringLiteral("380.00"));
        QCOMPARE(cash->textMatrix(2, 1), QStringLiteral("总计"));
        QCOMPARE(cash->textMatrix(2, 2), QStringLiteral("380.00"));

        QTreeWidget *bank = w->tree(1);
        const auto office = bank->findItems(QStringLiteral("14 阳光新城管理处"),
                                            Qt::MatchExactly | Qt::MatchRecursive);
        bank->setCurrentItem(office[0]);
        // date(2) is the online tab's start date.
        w->date(2)->setDate(kNow.date().addDays(-30));
        w->refreshOnlineList();
        FlexGrid *online = w->grid(1);
        QCOMPARE(online->rows(), 3);
        QCOMPARE(online->textMatrix(1, 3), QStringLiteral("8000.00"));
        // Column 5 joins the form's contract numbers with commas.
        QCOMPARE(online->textMatrix(1, 5), QStringLiteral("HT-2026-015,HT-2026-016"));
        QCOMPARE(online->textMatrix(2, 3), QStringLiteral("8000.00"));
        // With FINANCE_SHOTS set to a folder, saves a picture of each list there.
        if (const QString folder = qEnvironmentVariable("FINANCE_SHOTS"); !folder.isEmpty()) {
            // Makes each tab current before grab(), so each picture shows that tab's list.
            auto *tabs = w->findChild<QTabWidget *>(QStringLiteral("TabStrip1"));
            for (int tab = 0; tab < 2; ++tab) {
                tabs->setCurrentIndex(tab);
                w->grab().save(folder + QStringLiteral("/payment-list-%1.png").arg(tab));
            }
        }

        // Both lists start from their headings' widths, so they print whole on
        // portrait A4 without asking for wider paper.
        QTemporaryDir dir;
        // Each grid prints to the same list.pdf path. Only the Printed result matters, and an
        // unanswered() count of zero, meaning no prompt was left waiting.
        for (FlexGrid *grid : {cash, online}) {
            QPrinter printer(QPrinter::HighResolution);
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(dir.filePath(QStringLiteral("list.pdf")));
            printer.setPageSize(QPageSize(QPageSize::A4));
            printer.setPageOrientation(QPageLayout::Portrait);
            PrinterPageSurface surface(printer);
            QCOMPARE(printGridReport(surface, QStringLiteral("宏远物业管理有限公司"), d.prompter,
                                     d.clock, *grid, {.title = QStringLiteral("现金报销清单")}),
                     GridPrintResult::Printed);
            QCOMPARE(d.prompter.unanswered(), 0);
        }
        delete w;
    }

    // Forms whose lines another program wrote in half cents: each row shows its
    // amount in cents, and 总计 adds the rows as shown.
    void theTotalAddsTheRowsAsShown()
    {
        Desk d;
        Database &db = d.session.db();
        // Marks BX-0101 paid now, so it joins the one form the previous test found for 赵磊 in the
        // last 30 days.
        db.execute(QStringLiteral("UPDATE 报销单表 SET 财务支付确认日期 = ? WHERE 报销单编号 = ?"),
                   {kNow, QStringLiteral("BX-0101")});
        // Gives each form an extra line of 0.005 with no tax, written straight to the table.
        for (const char *form : {"BX-0101", "BX-0901"}) {
            db.execute(QStringLiteral("INSERT INTO 报销单明细 (报销单ID, 摘要, 金额, 税额) SELECT"
                                      " 报销单ID, '复印费', 0.005, 0 FROM 报销单表"
                                      " WHERE 报销单编号 = ?"),
                       {QString::fromLatin1(form)});
        }
        PaymentListWindow w(d.session, nullptr);
        const auto office = w.tree(0)->findItems(QStringLiteral("11 翠湖花园管理处"),
                                                 Qt::MatchExactly | Qt::MatchRecursive);
        QCOMPARE(office.size(), 1);
        w.tree(0)->setCurrentItem(office[0]);
        w.listClaimants(office[0]);
        const auto claimant =
            w.claimants()->findItems(QStringLiteral("1006 赵磊"), Qt::MatchExactly);
        QCOMPARE(claimant.size(), 1);
        w.claimants()->setCurrentItem(claimant[0]);
        w.date(0)->setDate(kNow.date().addDays(-30));
        w.refreshCashList();
        FlexGrid *cash = w.grid(0);
        // Heading, two forms and 总计.
        QCOMPARE(cash->rows(), 4);
        QCOMPARE(cash->textMatrix(1, 2), QStringLiteral("380.01"));
        QCOMPARE(cash->textMatrix(2, 2), QStringLiteral("1075.51"));
        QCOMPARE(cash->textMatrix(3, 1), QStringLiteral("总计"));
        // 总计 adds the amounts as the rows show them: 380.01 + 1075.51 = 1455.52.
        QCOMPARE(cash->textMatrix(3, 2), QStringLiteral("1455.52"));
    }

    // A tree or list that only took the focus has a current entry nobody
    // clicked: 刷新 still asks for the department, then for the claimant.
    void refreshAsksUntilTheClerkHasClicked()
    {
        Desk d;
        PaymentListWindow w(d.session, nullptr);
        w.show();
        QVERIFY(QTest::qWaitForWindowActive(&w));
        auto *tabs = w.findChild<QTabWidget *>(QStringLiteral("TabStrip1"));
        // Each case pairs a view with its tab's refresh button (Command4 online, Command1 cash)
        // and the prompt the click must give.
        const struct
        {
            int tab;
            QWidget *focused;
            const char *button;
            const char *message;
        } cases[] = {
            {1, w.tree(1), "Command4", "请选择部门！"},
            {0, w.tree(0), "Command1", "请选择部门！"},
            {0, w.claimants(), "Command1", "请选择报销人！"},
        };
        for (const auto &c : cases) {
            tabs->setCurrentIndex(c.tab);
            // For the claimant case, first picks office 11 in code so the claimant list has
            // entries. The expected prompt then asks for the claimant, so the office counts as
            // chosen.
            if (c.focused == w.claimants()) {
                const auto office = w.tree(0)->findItems(QStringLiteral("11 翠湖花园管理处"),
                                                         Qt::MatchExactly | Qt::MatchRecursive);
                w.tree(0)->setCurrentItem(office.value(0));
                w.listClaimants(office.value(0));
                QVERIFY(w.claimants()->count() > 0);
            }
            // Tab focus alone gives the view a current index, checked below, without any click.
            c.focused->setFocus(Qt::TabFocusReason);
            QTRY_VERIFY(c.focused->hasFocus());
            auto *view = qobject_cast<QAbstractItemView *>(c.focused);
            QVERIFY(view->currentIndex().isValid()); // set by the focus alone
            // Clears earlier prompts so that lastText comes only from this click.
            d.prompter.clear();
            w.findChild<QPushButton *>(QString::fromLatin1(c.button))->click();
            QCOMPARE(d.prompter.lastText(), QString::fromUtf8(c.message));
            // The grid keeps only its heading row, because no list was read.
            QCOMPARE(w.grid(c.tab)->rows(), 1);
        }
    }
};

FIN_QTEST_MAIN(PaymentListWindowTest)
#include "payment_list_window_qtest.moc"
