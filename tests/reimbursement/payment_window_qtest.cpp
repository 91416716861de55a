#include "app/WindowUtils.h"
#include "platform/db/ConnectionSpec.h"
#include "platform/db/DbFailure.h"
#include "platform/paint/FlexGrid.h"
#include "reimbursement/PaymentWindow.h"
#include "report/ExportWindow.h"
#include "report/ReportTestSupport.h"
#include "support/ConnectionLossTexts.h"
#include "support/DeskFixture.h"
#include "support/FailingDatabase.h"
#include "support/QtTestMain.h"
#include "support/StallingProxy.h"
#include "support/TestDb.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QStringEncoder>
#include <QStyle>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <array>
#include <optional>

using namespace fin;
using fin::test::control;
using fin::test::Desk;
using fin::test::kNow;

// How the database meets the second 刷新 of refreshOnAFailingDatabase.
enum class RefreshFailure {
    ConnectionLost,         // every statement: the connection is gone for good
    ConnectionLostAtCheque, // every statement once the cash list is read
    OneLinesReadFails,      // the first read of a list's lines only
    CashTotalBeyondRange,   // the database answers; the cash list's total is too large
};
// What a tab shows after it: its list as read anew (nothing ticked), as it
// stood before (ticks and box too), or none.
enum class TabAfter { ReadAnew, AsBefore, Empty };
Q_DECLARE_METATYPE(RefreshFailure)
Q_DECLARE_METATYPE(TabAfter)
using TabsAfter = std::array<TabAfter, 3>;
Q_DECLARE_METATYPE(TabsAfter)

class PaymentWindowTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    // The cashier lists every department's cash forms, numbers a voucher, pays
    // two forms under a new slip, writes its bank file, returns a form and
    // looks at a form's lines.
    void paysNumbersReturnsAndShowsLines()
    {
        Desk d;
        QPointer<PaymentWindow> w = new PaymentWindow(d.session, nullptr);
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w));
        auto &cash = w->tab(0);
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(w->tab(i).selected->text(), QStringLiteral("0"));
        }

        // Refresh without a department asks for one.
        control<QPushButton>(*w, "Command12")->click();
        QCOMPARE(d.prompter.lastText(), QStringLiteral("请选择部门"));
        w->allDepartments()->click();
        control<QPushButton>(*w, "Command12")->click();
        QCOMPARE(cash.grid->rows(), 6);
        QCOMPARE(cash.grid->textMatrix(1, 16), QStringLiteral("BX-0101"));
        QCOMPARE(cash.grid->textMatrix(2, 3), QString());
        QCOMPARE(cash.grid->textMatrix(4, 9), QStringLiteral("0.00")); // the form without lines
        // 报销日期 and 批准日期 written alike.
        QCOMPARE(cash.grid->textMatrix(1, 5), QStringLiteral("2026-06-09"));
        QCOMPARE(cash.grid->textMatrix(1, 6), QStringLiteral("2026-06-08"));
        QCOMPARE(cash.totalLabel->text(), QStringLiteral("合计未支付金额：3166.43"));
        QCOMPARE(cash.selected->text(), QStringLiteral("0.00"));
        QCOMPARE(w->tab(2).grid->rows(), 4); // generated allocation forms are not listed

        // Nothing ticked: no slip.
        cash.confirmButton->click();
        QCOMPARE(d.prompter.lastText(), QStringLiteral("请先选择要支付的报销单"));
        QCOMPARE(
            d.session.db().scalar(QStringLiteral("SELECT COUNT(*) FROM 报销支付确认单")).toInt(),
            5);

        // An unnumbered form cannot be ticked for payment; numbering it first.
        w->listCellClicked(0, 2, PaymentWindow::Pay);
        QCOMPARE(d.prompter.lastText(), QStringLiteral("凭证未打印，不能做支付处理"));
        w->listCellClicked(0, 2, PaymentWindow::Print);
        d.prompter.answer({true});
        cash.voucherButton->click();
        QCOMPARE(cash.grid->textMatrix(2, 3), QStringLiteral("o202606000013"));
        QCOMPARE(d.prompter.lastText(),
                 QStringLiteral("凭证编号已生成；财务凭证打印功能尚未提供。"));

        w->listCellClicked(0, 1, PaymentWindow::Pay);
        w->listCellClicked(0, 2, PaymentWindow::Pay);
        QCOMPARE(cash.selected->text(), QStringLiteral("1408.43"));
        w->listCellClicked(0, 2, PaymentWindow::Pay);
        w->listCellClicked(0, 2, PaymentWindow::Pay);
        QCOMPARE(cash.selected->text(), QStringLiteral("1408.43"));

        QVERIFY(!cash.fileButton->isEnabled());
        cash.confirmButton->click();
        QCOMPARE(
            d.prompter.lastText(),
            QStringLiteral("已支付 2 张报销单，支付确认单编号：现金-2026-00003，金额：1408.43"));
        QCOMPARE(cash.grid->rows(), 4);
        QCOMPARE(cash.selected->text(), QStringLiteral("0")); // as when the window opened
        QCOMPARE(cash.lastSlip, QStringLiteral("现金-2026-00003"));

        cash.fileButton->click();
        QCOMPARE(d.shell.opened.size(), 1);
        QVERIFY(
            d.shell.opened[0].endsWith(QStringLiteral("现金_20260615093000_现金-2026-00003.TXT")));
        QFile file(d.shell.opened[0]);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(),
                 QByteArray("1408.43|6222 0210 0100 1101|6222021001112233445|") +
                     QStringEncoder("GBK").encode(QStringLiteral("赵磊|上海分行|GRHH00310\r\n")));

        // One record: both forms pay the same card.
        // Returning the first row with a reason holding quotes.
        w->listCellClicked(0, 1, 5);
        QVERIFY(cash.returnButton->isEnabled());
        cash.returnButton->click();
        QVERIFY(w->returnPanel()->isVisible());
        control<QPushButton>(*w, "Command18")->click();
        QCOMPARE(d.prompter.lastText(), QStringLiteral("请输入退回原因"));
        w->reasonBox()->setPlainText(QStringLiteral("发票'抬头'有误"));
        control<QPushButton>(*w, "Command18")->click();
        QVERIFY(!w->returnPanel()->isVisible());
        QCOMPARE(cash.grid->rows(), 3);
        QCOMPARE(cash.grid->textMatrix(1, 0), QStringLiteral("1"));
        QCOMPARE(cash.grid->textMatrix(1, 16), QStringLiteral("BX-0104"));
        QCOMPARE(d.session.db()
                     .scalar(QStringLiteral(
                         "SELECT 出纳退回原因 FROM 报销单表 WHERE 报销单编号 = 'BX-0103'"))
                     .toString(),
                 QStringLiteral("发票'抬头'有误"));

        // The panel returns the form it names, even when another row is clicked
        // while it is open.
        const QString named = cash.grid->textMatrix(1, 16);
        const QString other = cash.grid->textMatrix(2, 16);
        w->listCellClicked(0, 1, 5);
        cash.returnButton->click();
        // The panel names the form and its claimant as the row shows them.
        QVERIFY(!cash.grid->textMatrix(1, 11).isEmpty());
        QCOMPARE(w->returnPanel()->findChild<QLabel *>(QStringLiteral("ReturnForm"))->text(),
                 QStringLiteral("报销单 %1  %2").arg(named, cash.grid->textMatrix(1, 11)));
        w->listCellClicked(0, 2, 5);
        w->reasonBox()->setPlainText(QStringLiteral("金额有误"));
        control<QPushButton>(*w, "Command18")->click();
        QCOMPARE(cash.grid->rows(), 2);
        QCOMPARE(cash.grid->textMatrix(1, 16), other);
        const QString returned =
            QStringLiteral("SELECT 出纳退回 FROM 报销单表 WHERE 报销单编号 = ?");
        QCOMPARE(d.session.db().scalar(returned, {named}).toInt(), 1);
        QCOMPARE(d.session.db().scalar(returned, {other}).toInt(), 0);

        // The lines of the online form in the detail pop-up, with their total.
        w->showFormDetail(2, 1);
        QVERIFY(w->detailPanel()->isVisible());
        QCOMPARE(w->detailGrid()->rows(), 3);
        QCOMPARE(w->detailGrid()->textMatrix(2, 1), QStringLiteral("合计"));
        QCOMPARE(w->detailGrid()->textMatrix(2, 7), QStringLiteral("12720.00"));
        // Each line names the form's department and payee as its row does.
        for (const int column : {1, 2}) {
            QVERIFY(!w->detailGrid()->textMatrix(1, column).isEmpty());
            QCOMPARE(w->detailGrid()->textMatrix(1, column),
                     w->tab(2).grid->textMatrix(1, column + 9));
        }

        // The pop-up is dragged by its caption; a press on its grid does not drag it.
        QWidget *panel = w->detailPanel();
        const QPoint at = panel->pos();
        QTest::mousePress(panel, Qt::LeftButton, {}, QPoint(6, 6));
        QTest::mouseMove(panel, QPoint(46, 26));
        QTest::mouseRelease(panel, Qt::LeftButton, {}, QPoint(46, 26));
        QCOMPARE(panel->pos(), at + QPoint(40, 20));
        QTest::mouseMove(panel, QPoint(80, 80));
        QCOMPARE(panel->pos(), at + QPoint(40, 20));
        QTest::mousePress(w->detailGrid()->viewport(), Qt::LeftButton, {}, QPoint(30, 30));
        QTest::mouseMove(panel, QPoint(80, 80));
        QTest::mouseRelease(w->detailGrid()->viewport(), Qt::LeftButton, {}, QPoint(30, 30));
        QCOMPARE(panel->pos(), at + QPoint(40, 20));
        delete w;
    }

    // A form another program changed after the list was read is not paid: it
    // is named, nothing is stored and the list is read again, the form showing
    // as it now stands. With no program to open the bank file the cashier is
    // told where it was written. A returned form leaves 合计未支付金额 at once.
    void paysWhatTheListShowedAndKeepsItsTotalTrue()
    {
        Desk d;
        Database &db = d.session.db();
        PaymentWindow w(d.session, nullptr);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        w.allDepartments()->click();
        control<QPushButton>(w, "Command12")->click();
        auto &cash = w.tab(0);
        const QString number = cash.grid->textMatrix(1, 16);
        const QString listed = cash.grid->textMatrix(1, PaymentWindow::Total);
        const auto slips = [&] {
            return db.scalar(QStringLiteral("SELECT COUNT(*) FROM 报销支付确认单")).toInt();
        };
        const int slipsBefore = slips();
        w.listCellClicked(0, 1, PaymentWindow::Pay);
        QCOMPARE(cash.selected->text(), Money::fromText(listed).toPlainText());
        db.execute(QStringLiteral("UPDATE 报销单明细 SET 金额 = 金额 + 50 WHERE 报销单ID = (SELECT"
                                  " 报销单ID FROM 报销单表 WHERE 报销单编号 = ?)"),
                   {number});
        cash.confirmButton->click();
        QVERIFY2(d.prompter.lastText().startsWith(
                     QStringLiteral("本次支付没有保存：报销单 %1 在列表中是金额 ").arg(number)),
                 qPrintable(d.prompter.lastText()));
        QVERIFY2(d.prompter.lastText().endsWith(QStringLiteral("列出后已被改动，请刷新后再支付。")),
                 qPrintable(d.prompter.lastText()));
        QCOMPARE(slips(), slipsBefore);
        QVERIFY(
            db.scalar(QStringLiteral("SELECT 报销支付单编号 FROM 报销单表 WHERE 报销单编号 = ?"),
                      {number})
                .isNull());
        QVERIFY(cash.lastSlip.isEmpty());
        // Read again: the form at its new figures, nothing ticked.
        QCOMPARE(cash.grid->textMatrix(1, 16), number);
        const QString now = cash.grid->textMatrix(1, PaymentWindow::Total);
        QVERIFY2(Money::fromText(now) > Money::fromText(listed), qPrintable(now));
        QCOMPARE(cash.selected->text(), QStringLiteral("0"));

        // Ticked again as it now shows, it is paid at that.
        w.listCellClicked(0, 1, PaymentWindow::Pay);
        cash.confirmButton->click();
        QVERIFY2(d.prompter.lastText().endsWith(QStringLiteral("，金额：") + now),
                 qPrintable(d.prompter.lastText()));
        QCOMPARE(slips(), slipsBefore + 1);

        // No program opens the file: the cashier reads where it is.
        d.shell.result = false;
        cash.fileButton->click();
        QCOMPARE(d.shell.opened.size(), 1);
        const QString path = d.shell.opened[0];
        QVERIFY(QFile::exists(path));
        QCOMPARE(d.prompter.lastText(),
                 QStringLiteral("银行文件已写入：%1\r\n本机没有能打开这个文件的程序，请到该"
                                "文件夹中取用。")
                     .arg(QDir::toNativeSeparators(path)));
        d.shell.result = true;

        // A returned form leaves the list's total as it leaves the list.
        const auto totalShown = [&] {
            return Money::fromText(cash.totalLabel->text().section(QStringLiteral("："), 1));
        };
        const Money before = totalShown();
        const Money returned = Money::fromText(cash.grid->textMatrix(1, PaymentWindow::Total));
        QVERIFY(returned > Money());
        w.listCellClicked(0, 1, PaymentWindow::Pay);
        w.listCellClicked(0, 1, 5);
        cash.returnButton->click();
        w.reasonBox()->setPlainText(QStringLiteral("发票有误"));
        control<QPushButton>(w, "Command18")->click();
        QVERIFY(!w.returnPanel()->isVisible());
        QCOMPARE(totalShown(), before - returned);
        QCOMPARE(cash.selected->text(), Money().toPlainText());
        const QString afterReturn = cash.totalLabel->text();
        control<QPushButton>(w, "Command12")->click();
        QCOMPARE(cash.totalLabel->text(), afterReturn);
    }

    // A form whose card another program replaced after the list was read is
    // not paid to either card: it is named with the card listed and the card
    // stored, nothing is stored, and the list is read again.
    void aFormWhoseCardChangedSinceListingIsNotPaid()
    {
        Desk d;
        Database &db = d.session.db();
        PaymentWindow w(d.session, nullptr);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        w.allDepartments()->click();
        control<QPushButton>(w, "Command12")->click();
        auto &cash = w.tab(0);
        const QString number = cash.grid->textMatrix(1, 16);
        const auto slips = [&] {
            return db.scalar(QStringLiteral("SELECT COUNT(*) FROM 报销支付确认单")).toInt();
        };
        const int slipsBefore = slips();
        w.listCellClicked(0, 1, PaymentWindow::Pay);
        db.execute(
            QStringLiteral("UPDATE 报销单表 SET 银行卡号 = '6222 0000 9999' WHERE 报销单编号 = ?"),
            {number});
        cash.confirmButton->click();
        const QString told = d.prompter.lastText();
        QVERIFY2(told.startsWith(
                     QStringLiteral("本次支付没有保存：报销单 %1 在列表中银行卡号是").arg(number)),
                 qPrintable(told));
        QVERIFY2(told.endsWith(QStringLiteral(
                     "现存银行卡号“6222 0000 9999”，列出后已被改动，请刷新后再支付。")),
                 qPrintable(told));
        QCOMPARE(slips(), slipsBefore);
        QVERIFY(
            db.scalar(QStringLiteral("SELECT 报销支付单编号 FROM 报销单表 WHERE 报销单编号 = ?"),
                      {number})
                .isNull());
        QVERIFY(cash.lastSlip.isEmpty());
        QCOMPARE(cash.selected->text(), QStringLiteral("0"));

        // Ticked again as it now shows, it is paid to the new card.
        w.listCellClicked(0, 1, PaymentWindow::Pay);
        cash.confirmButton->click();
        QCOMPARE(slips(), slipsBefore + 1);
        QCOMPARE(variantToText(db.scalar(
                     QStringLiteral("SELECT 卡号 FROM 报销支付确认清单 WHERE 报销支付单编号 = ?"),
                     {cash.lastSlip})),
                 QStringLiteral("6222 0000 9999"));
    }

    // The selected total of a cheque or online payment starts again from
    // "0.00" (the cash tab's from "0", as at opening).
    void chequeAndOnlinePaymentsLeaveTheirTotalsAtZero()
    {
        Desk d;
        PaymentWindow w(d.session, nullptr);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        w.allDepartments()->click();
        control<QPushButton>(w, "Command12")->click();
        for (int i : {1, 2}) {
            auto &t = w.tab(i);
            w.listCellClicked(i, 1, PaymentWindow::Pay);
            QVERIFY2(t.selected->text() != QStringLiteral("0.00"), qPrintable(t.selected->text()));
            t.confirmButton->click();
            QVERIFY2(d.prompter.lastText().startsWith(QStringLiteral("已支付 1 张报销单")),
                     qPrintable(d.prompter.lastText()));
            QCOMPARE(t.selected->text(), QStringLiteral("0.00"));
        }
        QCOMPARE(w.tab(0).selected->text(), QStringLiteral("0.00")); // as the refresh left it
    }

    // 刷新 lets go of the list shown before reading the new one; when the read
    // fails, the list is read again as it was and its ticks put back, and the
    // failure is shown.
    void aFailedRefreshPutsTheListAndItsTicksBack()
    {
        Desk d;
        PaymentWindow w(d.session, nullptr);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        w.allDepartments()->click();
        control<QPushButton>(w, "Command12")->click();
        auto &cash = w.tab(0);
        w.listCellClicked(0, 2, PaymentWindow::Print);
        w.listCellClicked(0, 1, PaymentWindow::Pay);
        const QString selected = cash.selected->text();
        QVERIFY2(selected != QStringLiteral("0.00"), qPrintable(selected));
        const auto cells = [&] {
            QStringList texts;
            for (int r = 0; r < cash.grid->rows(); ++r) {
                for (int c = 0; c < cash.grid->cols(); ++c) {
                    texts << cash.grid->textMatrix(r, c);
                }
            }
            return texts;
        };
        const QStringList before = cells();
        const QString total = cash.totalLabel->text();
        QCOMPARE(cash.grid->rows(), 6);
        QVERIFY(cash.print[1]);

        // A connection of its own to the same file, whose first read of a
        // list's lines fails.
        const QString conn = QStringLiteral("Provider=SQLite;Data Source=") +
                             d.dir.filePath(QStringLiteral("demo.db"));
        const std::unique_ptr<Database> second = Database::open(conn);
        auto failing =
            std::make_unique<test::FailingDatabase>(*second, 1, QStringLiteral("m.金额, m.税额"));
        test::FailingDatabase &watch = *failing;
        d.session.setDatabase(std::move(failing), conn);
        control<QPushButton>(w, "Command12")->click();
        QVERIFY2(d.prompter.lastText().contains(QStringLiteral("injected failure")),
                 qPrintable(d.prompter.lastText()));
        QCOMPARE(cells(), before);
        QCOMPARE(cash.totalLabel->text(), total);
        QVERIFY(cash.print[1]);
        QCOMPARE(std::count(cash.print.begin(), cash.print.end(), true), 1);
        // The form ticked for payment is ticked again, and the box says what
        // 支付 would pay.
        QVERIFY(cash.pay[0]);
        QCOMPARE(std::count(cash.pay.begin(), cash.pay.end(), true), 1);
        QCOMPARE(cash.selected->text(), selected);

        // The next refresh reads anew, nothing ticked. The cash list is read
        // first, and its storage let go of by then: a long list is never held
        // twice.
        std::optional<std::array<size_t, 3>> held;
        watch.beforeStatement = [&](const QString &) {
            if (!held) {
                held = {cash.forms.heldBytes(), cash.pay.capacity(), cash.print.capacity()};
            }
        };
        control<QPushButton>(w, "Command12")->click();
        QVERIFY(held);
        QCOMPARE(*held, (std::array<size_t, 3>{0, 0, 0}));
        QCOMPARE(cash.grid->rows(), 6);
        QCOMPARE(std::count(cash.print.begin(), cash.print.end(), true), 0);
        QCOMPARE(std::count(cash.pay.begin(), cash.pay.end(), true), 0);
        QCOMPARE(cash.selected->text(), QStringLiteral("0.00"));
        d.session.setDatabase(Database::open(conn), conn);
    }

    void refreshOnAFailingDatabase_data()
    {
        QTest::addColumn<RefreshFailure>("failure");
        QTest::addColumn<QString>("message");
        QTest::addColumn<TabsAfter>("tabs");
        using enum TabAfter;
        const QString lost = QString::fromUtf16(detail::kLostAgain);
        // The database is told once; the lists not yet read keep what they show.
        QTest::newRow("connection lost")
            << RefreshFailure::ConnectionLost << lost << TabsAfter{Empty, AsBefore, AsBefore};
        QTest::newRow("connection lost after the cash list")
            << RefreshFailure::ConnectionLostAtCheque << lost
            << TabsAfter{ReadAnew, Empty, AsBefore};
        // The cash list is read again as it was, ticks and all.
        QTest::newRow("one read fails")
            << RefreshFailure::OneLinesReadFails << QStringLiteral("injected failure")
            << TabsAfter{AsBefore, AsBefore, AsBefore};
        // One list's own failure keeps no other list from being read.
        QTest::newRow("cash total beyond the range")
            << RefreshFailure::CashTotalBeyondRange
            << QStringLiteral("金额 900000000003166.43 与 900000000000000 相加超出了本程序能处理"
                              "的范围（绝对值最大为 922337203685477.5807）")
            << TabsAfter{Empty, ReadAnew, ReadAnew};
    }

    // One 刷新 on a failing database tells the clerk once, not once per tab;
    // each list shows what was read whole, as read before, or nothing.
    void refreshOnAFailingDatabase()
    {
        QFETCH(RefreshFailure, failure);
        QFETCH(QString, message);
        QFETCH(TabsAfter, tabs);
        Desk d;
        PaymentWindow w(d.session, nullptr);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        struct Shown
        {
            QStringList cells;
            std::vector<bool> pay, print;
            QString total, selected;
            bool operator==(const Shown &) const = default;
        };
        const auto shown = [&](int i) {
            const auto &t = w.tab(i);
            Shown s{{}, t.pay, t.print, t.totalLabel->text(), t.selected->text()};
            for (int r = 0; r < t.grid->rows(); ++r) {
                for (int c = 0; c < t.grid->cols(); ++c) {
                    s.cells << t.grid->textMatrix(r, c);
                }
            }
            return s;
        };
        w.allDepartments()->click();
        control<QPushButton>(w, "Command12")->click();
        std::array<Shown, 3> readAnew, ticked;
        for (int i = 0; i < 3; ++i) {
            readAnew[i] = shown(i);
            QVERIFY(w.tab(i).grid->rows() > 2);
            w.listCellClicked(i, 1, PaymentWindow::Pay);
            w.listCellClicked(i, 2, PaymentWindow::Print);
            ticked[i] = shown(i);
            QVERIFY2(ticked[i].selected != QStringLiteral("0.00"), qPrintable(ticked[i].selected));
        }
        QCOMPARE(d.prompter.texts(), QStringList());

        // A connection of its own to the same file, failing as the case says.
        const QString conn = QStringLiteral("Provider=SQLite;Data Source=") +
                             d.dir.filePath(QStringLiteral("demo.db"));
        const std::unique_ptr<Database> second = Database::open(conn);
        const auto &cash = w.tab(0);
        std::unique_ptr<test::FailingDatabase> failing;
        switch (failure) {
        case RefreshFailure::ConnectionLost:
        case RefreshFailure::ConnectionLostAtCheque:
            failing = std::make_unique<test::FailingDatabase>(*second, 0);
            // The cash tab holds no forms while its list is read: the list
            // shown before is let go of first.
            failing->beforeStatement = [&, failure](const QString &) {
                if (failure == RefreshFailure::ConnectionLost || !cash.forms.empty()) {
                    throw detail::ConnectionLost();
                }
            };
            break;
        case RefreshFailure::OneLinesReadFails:
            failing = std::make_unique<test::FailingDatabase>(*second, 1,
                                                              QStringLiteral("m.金额, m.税额"));
            break;
        case RefreshFailure::CashTotalBeyondRange:
            failing = std::make_unique<test::FailingDatabase>(*second, 0);
            for (const QString &number : {QStringLiteral("HUGE-1"), QStringLiteral("HUGE-2")}) {
                const qint64 id = second->insert(
                    QStringLiteral(
                        "INSERT INTO 报销单表 (报销单编号, 报销单类型, 部门代号, 付款方式, "
                        "报销日期, 审批日期, 审批通过, 报销人, 凭证编号, 出纳退回)"
                        " VALUES (?, '日常报销', '11', '现金', ?, ?, 1, '赵磊', ?, 0)"),
                    {number, kNow.addDays(-1), kNow.addDays(-1), QStringLiteral("o") + number},
                    QStringLiteral("报销单ID"));
                second->execute(
                    QStringLiteral("INSERT INTO 报销单明细 (报销单ID, 科目代号, 摘要, 金额)"
                                   " VALUES (?, '6602.01', '办公用品', '900000000000000')"),
                    {id});
            }
            break;
        }
        d.session.setDatabase(std::move(failing), conn);
        control<QPushButton>(w, "Command12")->click();
        QCOMPARE(d.prompter.texts(), QStringList{message});
        for (int i = 0; i < 3; ++i) {
            const Shown now = shown(i);
            switch (tabs[i]) {
            case TabAfter::ReadAnew:
                QVERIFY2(now == readAnew[i], qPrintable(QString::number(i)));
                break;
            case TabAfter::AsBefore:
                QVERIFY2(now == ticked[i], qPrintable(QString::number(i)));
                break;
            case TabAfter::Empty:
                QCOMPARE(w.tab(i).grid->rows(), 1);
                QCOMPARE(now.pay, std::vector<bool>());
                QCOMPARE(now.total, QStringLiteral("合计未支付金额：0.00"));
                QCOMPARE(now.selected, QStringLiteral("0"));
                break;
            }
        }
        d.session.setDatabase(Database::open(conn), conn);
    }

    // 刷新 on PostgreSQL while the link stops answering (a proxy that stops
    // forwarding at the list's read; nothing resets the link): the window goes
    // on painting, the busy note shows, and within the link's dead-link time
    // the clerk is told the link is lost and a new one could not be had. Once
    // the link is back, the next 刷新 reads the lists.
    void aRefreshOnALinkThatStopsAnsweringIsToldWhileTheWindowPaints()
    {
        if (!test::postgresWanted()) {
            QSKIP("FINANCE_TEST_PG is not set");
        }
        Desk d;
        test::ScratchDatabase scratch(test::Kind::Postgres);
        {
            const std::unique_ptr<Database> db = scratch.connect();
            createSchema(*db);
            loadDemoData(*db, kNow.date());
        }
        const ConnectionSpec server = ConnectionSpec::parse(scratch.connectionString());
        test::StallingProxy proxy(server.host, server.port);
        QVERIFY(proxy.port() > 0);
        ConnectionSpec spec = server;
        spec.host = QStringLiteral("127.0.0.1");
        spec.port = proxy.port();
        spec.deadLinkSeconds = 6;
        spec.connectTimeoutSeconds = 3;
        d.session.setDatabase(Database::open(spec), scratch.connectionString());
        showServerWaits();
        const auto shownNoMore = qScopeGuard([] { Database::setStatementWaitIndicator({}); });

        PaymentWindow w(d.session, nullptr);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        w.allDepartments()->click();
        control<QPushButton>(w, "Command12")->click();
        const int rows = w.tab(0).grid->rows();
        QVERIFY(rows > 2);
        QCOMPARE(d.prompter.texts(), QStringList());

        // While it waits: the window asked to repaint now and then, as a
        // clock in its status bar does; the note looked for.
        struct Paints : QObject
        {
            int count = 0;
            bool eventFilter(QObject *, QEvent *e) override
            {
                count += e->type() == QEvent::Paint;
                return false;
            }
        } paints;
        w.installEventFilter(&paints);
        QString note;
        QTimer tick;
        QObject::connect(&tick, &QTimer::timeout, [&] {
            w.update();
            for (QWidget *top : QApplication::topLevelWidgets()) {
                if (top->objectName() == QLatin1String("busyNote") && top->isVisible()) {
                    note = static_cast<QLabel *>(top)->text();
                }
            }
        });
        tick.start(100);
        proxy.stallAfter(QStringLiteral("报销单"));
        control<QPushButton>(w, "Command12")->click();
        tick.stop();
        QVERIFY(proxy.stalled());
        QCOMPARE(d.prompter.texts().size(), 1);
        QVERIFY2(d.prompter.lastText().startsWith(test::kReconnectFailed),
                 qPrintable(d.prompter.lastText()));
        QVERIFY2(paints.count > 10, qPrintable(QString::number(paints.count)));
        QVERIFY2(note.startsWith(QStringLiteral("正在等待数据库服务器 127.0.0.1:")),
                 qPrintable(note));

        proxy.resume();
        control<QPushButton>(w, "Command12")->click();
        QCOMPARE(d.prompter.texts().size(), 1);
        QCOMPARE(w.tab(0).grid->rows(), rows);
    }

    // A list of more than a thousand forms: the number and amount columns are
    // as wide as their longest text, found far below the first rows.
    void numberColumnsFitTheirLongestTextOnAnyRow()
    {
        Desk d;
        Database &db = d.session.db();
        const QDateTime day(QDate(2026, 6, 1), QTime(10, 0));
        db.insertRows(QStringLiteral("报销单表"),
                      {QStringLiteral("报销单编号"), QStringLiteral("报销单类型"),
                       QStringLiteral("部门代号"), QStringLiteral("付款方式"),
                       QStringLiteral("报销日期"), QStringLiteral("审批日期"),
                       QStringLiteral("审批通过"), QStringLiteral("报销人"),
                       QStringLiteral("凭证编号"), QStringLiteral("出纳退回")},
                      1200, [&](qsizetype r, QVariant *v) {
                          v[0] = QStringLiteral("LONG-%1").arg(r, 4, 10, QLatin1Char('0'));
                          v[1] = QStringLiteral("日常报销");
                          v[2] = QStringLiteral("11");
                          v[3] = QStringLiteral("现金");
                          v[4] = day.addSecs(r);
                          v[5] = day.addSecs(r);
                          v[6] = 1;
                          v[7] = QStringLiteral("赵磊");
                          v[8] = QStringLiteral("o%1").arg(r);
                          v[9] = 0;
                      });
        // The last of them (listed after the first 1,200 rows) carries the
        // largest amounts.
        const qint64 last = db.scalar(QStringLiteral("SELECT 报销单ID FROM 报销单表"
                                                     " WHERE 报销单编号 = 'LONG-1199'"))
                                .toLongLong();
        db.execute(QStringLiteral("INSERT INTO 报销单明细 (报销单ID, 科目代号, 摘要, 金额, 税额)"
                                  " VALUES (?, '6602.01', '办公用品', ?, ?)"),
                   {last, QStringLiteral("123456789012.00"), QStringLiteral("98765432101.00")});

        PaymentWindow w(d.session, nullptr);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        w.allDepartments()->click();
        control<QPushButton>(w, "Command12")->click();
        const auto &cash = w.tab(0);
        FlexGrid *grid = cash.grid;
        QVERIFY(grid->rows() > 1200);
        int large = 0;
        for (size_t r = 0; r < cash.forms.size(); ++r) {
            if (cash.forms[r].number == QStringLiteral("LONG-1199")) {
                large = static_cast<int>(r) + 1;
            }
        }
        QVERIFY(large > 1000);
        QCOMPARE(grid->textMatrix(large, 9), QStringLiteral("222222221113.00"));
        const int margin =
            grid->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, grid) + 1;
        const std::pair<int, int> cells[] = {
            {grid->rows() - 1, 0}, {large, 7}, {large, 8}, {large, 9}};
        for (const auto &[row, c] : cells) {
            const QString text = grid->textMatrix(row, c);
            const int room = grid->columnWidth(c) - 1 - 2 * margin;
            QVERIFY2(grid->fontMetrics().horizontalAdvance(text) <= room,
                     qPrintable(QStringLiteral("column %1: %2").arg(c).arg(text)));
        }
    }

    // In the window as a 1024-pixel screen shows it, and in a narrower one, the
    // detail pop-up shows its 附件 column whole, within the window.
    void formDetailShowsItsAttachmentColumnWhole()
    {
        Desk d;
        for (const int width : {1020, 800}) {
            QPointer<PaymentWindow> w = new PaymentWindow(d.session, nullptr);
            w->resize(width, 640);
            w->show();
            QVERIFY(QTest::qWaitForWindowExposed(w));
            w->allDepartments()->click();
            control<QPushButton>(*w, "Command12")->click();
            w->showFormDetail(2, 1);
            QCoreApplication::processEvents();
            FlexGrid *grid = w->detailGrid();
            const QRect cell = grid->visualRect(grid->model()->index(0, 8));
            QVERIFY2(grid->viewport()->rect().contains(cell),
                     qPrintable(QStringLiteral("%1: cell right %2, view %3")
                                    .arg(width)
                                    .arg(cell.right())
                                    .arg(grid->viewport()->width())));
            QVERIFY(w->rect().contains(w->detailPanel()->geometry()));
            delete w;
        }
    }

    // 输出EXCEL writes each pending list without its tick columns: the workbook
    // holds the forms, not the clerk's marks.
    void exportsTheListsWithoutTheirTickColumns()
    {
        Desk d;
        QTemporaryDir dir;
        PaymentWindow w(d.session, nullptr);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        w.allDepartments()->click();
        control<QPushButton>(w, "Command12")->click();
        w.listCellClicked(0, 1, PaymentWindow::Print); // one mark set, the others blank
        const char *buttons[] = {"Command20", "Command21", "Command22"};
        for (int i = 0; i < 3; ++i) {
            const FlexGrid *grid = w.tab(i).grid;
            QVERIFY(grid->rows() > 1);
            control<QPushButton>(w, buttons[i])->click();
            QPointer<ExportWindow> excel = ExportWindow::instance(d.session.report(), &w);
            const QString sheetName = excel->sheetNameBox()->text();
            const QString path = dir.filePath(QStringLiteral("list%1.xlsx").arg(i));
            excel->fileNameBox()->setText(path);
            excel->findChild<QAction *>(QStringLiteral("输出"))->trigger();
            QCOMPARE(d.prompter.texts(), QStringList());
            QTRY_VERIFY(excel.isNull());
            const std::vector<QStringList> sheet = test::sheetTexts(path, sheetName);
            std::size_t heading = 0;
            while (heading < sheet.size() && sheet[heading].value(0) != QStringLiteral("序")) {
                ++heading;
            }
            QVERIFY2(heading < sheet.size(), qPrintable(sheetName));
            QCOMPARE(sheet[heading].value(1), QStringLiteral("凭证编号"));
            QCOMPARE(sheet.size(), heading + std::size_t(grid->rows()));
            for (std::size_t r = heading; r < sheet.size(); ++r) {
                for (const QString &cell : sheet[r]) {
                    QVERIFY2(cell != QStringLiteral("□") && cell != QStringLiteral("√"),
                             qPrintable(sheet[r].join(u'|')));
                }
            }
        }
    }

    // Amounts the desk does not pay: a form whose total is below zero, or one
    // beyond the range, is listed marked among the others and refused by name.
    void amountsBeyondTheRangeAreRefusedAndTheListStaysWhole()
    {
        Desk d;
        Database &db = d.session.db();
        auto addForm = [&](const QString &number, const QDate &day, const QString &amount) {
            const qint64 id = db.insert(
                QStringLiteral(
                    "INSERT INTO 报销单表 (报销单编号, 报销单类型, 部门代号, 付款方式, 报销日期,"
                    " 审批日期, 审批通过, 报销人, 凭证编号, 出纳退回)"
                    " VALUES (?, '日常报销', '11', '现金', ?, ?, 1, '赵磊', ?, 0)"),
                {number, QDateTime(day, QTime(10, 0)), QDateTime(day, QTime(12, 0)),
                 QStringLiteral("o") + number},
                QStringLiteral("报销单ID"));
            db.execute(QStringLiteral("INSERT INTO 报销单明细 (报销单ID, 科目代号, 摘要, 金额)"
                                      " VALUES (?, '6602.01', '办公用品', ?)"),
                       {id, amount});
        };
        // Listed oldest first: a total below zero is marked, stays out of the
        // list's and the selected total, and is refused by name.
        addForm(QStringLiteral("HUGE-1"), QDate(2000, 1, 1), QStringLiteral("-900000000000000"));
        addForm(QStringLiteral("HUGE-3"), QDate(2026, 6, 15), QStringLiteral("900000000000000"));

        QPointer<PaymentWindow> w = new PaymentWindow(d.session, nullptr);
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w));
        auto &cash = w->tab(0);
        w->allDepartments()->click();
        control<QPushButton>(*w, "Command12")->click();
        const int rows = cash.grid->rows();
        QCOMPARE(cash.grid->textMatrix(1, 16), QStringLiteral("HUGE-1"));
        QCOMPARE(cash.grid->rowTexts(1).mid(7, 3),
                 (QStringList{"-900000000000000.00", "0.00", "有误：-900000000000000.00"}));
        QCOMPARE(cash.grid->textMatrix(rows - 1, 16), QStringLiteral("HUGE-3"));
        QVERIFY(cash.totalLabel->text().startsWith(QStringLiteral("合计未支付金额：9000")));
        w->listCellClicked(0, rows - 1, PaymentWindow::Pay);
        w->listCellClicked(0, 1, PaymentWindow::Pay);
        QCOMPARE(cash.selected->text(), QStringLiteral("900000000000000"));
        cash.confirmButton->click();
        QCOMPARE(d.prompter.lastText(),
                 QStringLiteral("报销单 HUGE-1：合计金额 -900000000000000.00 小于零，不能支付，"
                                "本次支付没有保存。"));
        const auto unpaid = [&](const QString &number) {
            return db.exists(QStringLiteral("SELECT 1 FROM 报销单表 WHERE 报销单编号 = ?"
                                            " AND 报销支付单编号 IS NULL"),
                             {number});
        };
        QVERIFY(unpaid(QStringLiteral("HUGE-1")) && unpaid(QStringLiteral("HUGE-3")));

        // A line as large as the column holds: its row is marked with the value as
        // stored, the rest of the list and its total stay, and paying it is
        // refused naming the form.
        addForm(QStringLiteral("HUGE-4"), QDate(2026, 6, 15), QStringLiteral("999999999999999.00"));
        const QString total = cash.totalLabel->text();
        control<QPushButton>(*w, "Command12")->click();
        QCOMPARE(cash.grid->rows(), rows + 1);
        QCOMPARE(cash.forms.size(), static_cast<size_t>(rows));
        QCOMPARE(cash.grid->textMatrix(rows - 1, 16), QStringLiteral("HUGE-3"));
        QCOMPARE(cash.grid->textMatrix(rows, 16), QStringLiteral("HUGE-4"));
        QCOMPARE(cash.grid->textMatrix(rows, 7), QStringLiteral("有误：999999999999999"));
        QCOMPARE(cash.grid->textMatrix(rows, 9), QStringLiteral("有误"));
        QCOMPARE(cash.totalLabel->text(), total);
        w->listCellClicked(0, rows, PaymentWindow::Pay);
        cash.confirmButton->click();
        QCOMPARE(d.prompter.lastText(),
                 QStringLiteral("报销单 HUGE-4：金额“999999999999999”超出了本程序能处理的范围"
                                "（绝对值最大为 922337203685477.5807）"));
        QVERIFY(unpaid(QStringLiteral("HUGE-4")));
        delete w;
    }

    // A form of a department code two departments share shows on two rows;
    // ticked on both it is paid once, and every total counts it once.
    void aFormTickedOnBothOfItsRowsIsPaidOnce()
    {
        Desk d;
        Database &db = d.session.db();
        const qint64 id = db.insert(
            QStringLiteral("INSERT INTO 报销单表 (报销单编号, 报销单类型, 部门代号, 付款方式,"
                           " 报销日期, 审批日期, 审批通过, 报销人, 凭证编号, 出纳退回)"
                           " VALUES ('BX-A', '日常报销', '77', '现金', ?, ?, 1, '赵磊', 'oA', 0)"),
            {QDateTime(QDate(2026, 6, 10), QTime(10, 0)),
             QDateTime(QDate(2026, 6, 10), QTime(12, 0))},
            QStringLiteral("报销单ID"));
        db.execute(QStringLiteral("INSERT INTO 报销单明细 (报销单ID, 科目代号, 摘要, 金额, 税额)"
                                  " VALUES (?, '6602.01', '办公用品', 100, 6)"),
                   {id});
        db.execute(QStringLiteral("INSERT INTO 职能部门new (职能部门编号, 职能部门名称)"
                                  " VALUES ('77', '东区管理处')"));

        QPointer<PaymentWindow> w = new PaymentWindow(d.session, nullptr);
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w));
        auto &cash = w->tab(0);
        w->allDepartments()->click();
        control<QPushButton>(*w, "Command12")->click();
        const QString total = cash.totalLabel->text();
        const int rows = cash.grid->rows();

        // A second department of the same code.
        db.execute(QStringLiteral("CREATE TABLE 部门副本 AS SELECT * FROM 职能部门new"));
        db.execute(QStringLiteral("DROP TABLE 职能部门new"));
        db.execute(QStringLiteral("ALTER TABLE 部门副本 RENAME TO 职能部门new"));
        db.execute(QStringLiteral("INSERT INTO 职能部门new (职能部门编号, 职能部门名称)"
                                  " VALUES ('77', '西区管理处')"));
        control<QPushButton>(*w, "Command12")->click();
        QCOMPARE(cash.grid->rows(), rows + 1);
        QCOMPARE(cash.totalLabel->text(), total);
        QList<int> rowsOfA;
        for (int r = 1; r < cash.grid->rows(); ++r) {
            if (cash.grid->textMatrix(r, 16) == QStringLiteral("BX-A")) {
                rowsOfA << r;
            }
        }
        QCOMPARE(rowsOfA.size(), 2);
        for (int r : rowsOfA) {
            w->listCellClicked(0, r, PaymentWindow::Pay);
        }
        QCOMPARE(cash.selected->text(), QStringLiteral("106"));
        cash.confirmButton->click();
        QVERIFY2(d.prompter.lastText().startsWith(QStringLiteral("已支付 1 张报销单，")),
                 qPrintable(d.prompter.lastText()));
        QVERIFY2(d.prompter.lastText().endsWith(QStringLiteral("，金额：106.00")),
                 qPrintable(d.prompter.lastText()));
        QCOMPARE(db.scalar(QStringLiteral("SELECT COUNT(*) FROM 报销支付确认清单 l"
                                          " INNER JOIN 报销单表 f"
                                          " ON l.报销支付单编号 = f.报销支付单编号"
                                          " WHERE f.报销单编号 = 'BX-A'"))
                     .toInt(),
                 1);
        QCOMPARE(cash.grid->rows(), rows - 1);
        delete w;
    }
};

FIN_QTEST_MAIN(PaymentWindowTest)
#include "payment_window_qtest.moc"
