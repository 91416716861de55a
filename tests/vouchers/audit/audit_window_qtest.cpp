#include "AuditorFixture.h"
#include "db/Schema.h"
#include "platform/FlexGrid.h"
#include "support/TestSession.h"
#include "vouchers/audit/AuditWindow.h"
#include "vouchers/audit/AuditWindows.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QLabel>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

using namespace fin;

namespace {

using Fixture = test::AuditorFixture;

// The voucher node whose text starts with the number, or null.
QTreeWidgetItem *voucherNode(QTreeWidget *tree, const QString &number)
{
    const auto found =
        tree->findItems(number + QLatin1Char(' '), Qt::MatchStartsWith | Qt::MatchRecursive);
    return found.isEmpty() ? nullptr : found.first();
}

} // namespace

class AuditWindowTest : public QObject
{
    Q_OBJECT

private slots:
    void auditsThePendingVouchersOfThePost()
    {
        Fixture f;
        WindowRegistry registry;
        registerVoucherAuditWindows(registry);
        QVERIFY(registry.find(QStringLiteral("收入凭证审核")));

        QPointer<frm收入凭证审核> window = new frm收入凭证审核(f.session);
        frm收入凭证审核 &w = *window;
        w.show();
        QCoreApplication::processEvents();
        QCOMPARE(w.windowTitle(), QStringLiteral("收入凭证审核"));
        auto *tree = w.findChild<QTreeWidget *>(QStringLiteral("TreeView1"));
        auto *attachments = w.findChild<FlexGrid *>(QStringLiteral("MSFlexGrid1"));
        auto *billing = w.findChild<FlexGrid *>(QStringLiteral("MSFlexGrid3"));
        auto *agree = w.findChild<QPushButton *>(QStringLiteral("cmdAgree"));
        auto *disagree = w.findChild<QPushButton *>(QStringLiteral("cmdDisagree"));
        auto *printVoucher = w.findChild<QPushButton *>(QStringLiteral("cmdPrintVoucher"));
        auto *printList = w.findChild<QPushButton *>(QStringLiteral("cmdPrintAttachments"));
        auto label = [&](const char *name) {
            return w.findChild<QLabel *>(QString::fromLatin1(name))->text();
        };
        QVERIFY(tree && attachments && billing && agree && disagree && printVoucher && printList);

        // Pending vouchers only; nothing shown, so nothing to decide or print.
        QVERIFY(voucherNode(tree, QStringLiteral("SK-11-0101")));
        QVERIFY(voucherNode(tree, QStringLiteral("SK-12-0101")));
        QVERIFY(!voucherNode(tree, QStringLiteral("SK-11-0103"))); // rejected
        QVERIFY(!voucherNode(tree, QStringLiteral("SK-13-0103"))); // not submitted
        QVERIFY(!agree->isEnabled() && !disagree->isEnabled());
        QVERIFY(!printVoucher->isEnabled() && !printList->isEnabled());

        // A click shows the voucher, its receipts and, on a receipt, its billing lines.
        QTreeWidgetItem *node = voucherNode(tree, QStringLiteral("SK-11-0101"));
        tree->setCurrentItem(node);
        emit tree->itemClicked(node, 0);
        QCOMPARE(label("Label5_0"), QStringLiteral("SK-11-0101-01"));
        QVERIFY(label("Label3").startsWith(QStringLiteral("第 1 张 共 ")));
        QVERIFY(label("Label6_0").startsWith(QStringLiteral("贷方总计：")));
        QVERIFY(attachments->rows() > 2);
        QCOMPARE(attachments->textMatrix(attachments->rows() - 1, 1), QStringLiteral("合计"));
        QVERIFY(label("Label5_5").toInt() > 0);
        QCOMPARE(test::clippedCells(*attachments, w, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}),
                 QStringList());
        QVERIFY(attachments->model()
                    ->data(attachments->model()->index(0, 7), Qt::TextAlignmentRole)
                    .value<Qt::Alignment>()
                    .testFlag(Qt::AlignRight));
        QVERIFY(agree->isEnabled() && disagree->isEnabled());
        QVERIFY(printVoucher->isEnabled() && printList->isEnabled());
        emit attachments->cellClicked(1, 1);
        QCOMPARE(label("Label8_5"), attachments->textMatrix(1, 2));
        QVERIFY(billing->rows() > 2);
        QCOMPARE(billing->textMatrix(billing->rows() - 1, 0), QStringLiteral("合计"));
        QCOMPARE(test::clippedCells(*billing, w, {0, 1, 2, 3, 4, 5, 6, 8}), QStringList());

        // A void voucher shows but cannot be decided.
        node = voucherNode(tree, QStringLiteral("SK-13-0102"));
        tree->setCurrentItem(node);
        emit tree->itemClicked(node, 0);
        QVERIFY(printVoucher->isEnabled());
        QVERIFY(!agree->isEnabled() && !disagree->isEnabled());

        // Approve the shown voucher; answering No first changes nothing.
        node = voucherNode(tree, QStringLiteral("SK-11-0101"));
        emit tree->itemClicked(node, 0);
        const QString state = QStringLiteral(
            "SELECT 审批同意 FROM 收入凭证 WHERE 凭证编号 = ? AND 审批日期 IS NOT NULL");
        f.prompter.answer({false});
        agree->click();
        QVERIFY(!f.session.db().exists(state, {QStringLiteral("SK-11-0101")}));
        f.prompter.answer({true});
        agree->click();
        QCOMPARE(f.prompter.lastText(), QStringLiteral("是否确认同意？"));
        QCOMPARE(f.session.db().scalar(state, {QStringLiteral("SK-11-0101")}).toInt(), 1);
        QVERIFY(!voucherNode(tree, QStringLiteral("SK-11-0101")));
        QCOMPARE(attachments->rows(), 1);
        QVERIFY(!agree->isEnabled() && !printVoucher->isEnabled());

        // Reject another: its receipts are freed.
        const QString links = QStringLiteral("SELECT COUNT(*) FROM 票据 WHERE 收款凭证编号 = "
                                             "'SK-12-0101' OR 内换凭证编号 = 'SK-12-0101'");
        QVERIFY(f.session.db().scalar(links).toInt() > 0);
        node = voucherNode(tree, QStringLiteral("SK-12-0101"));
        emit tree->itemClicked(node, 0);
        QCOMPARE(label("Label10"), QStringLiteral("该凭证为：转帐凭证"));
        f.prompter.answer({true});
        disagree->click();
        QCOMPARE(f.prompter.lastText(), QStringLiteral("是否确认不同意？"));
        QCOMPARE(f.session.db().scalar(state, {QStringLiteral("SK-12-0101")}).toInt(), 0);
        QCOMPARE(f.session.db().scalar(links).toInt(), 0);
        QVERIFY(!voucherNode(tree, QStringLiteral("SK-12-0101")));

        w.findChild<QPushButton *>(QStringLiteral("cmdExit"))->click();
        QTRY_VERIFY(window.isNull());
    }

    // Only this child becoming the active one rebuilds the pending tree; the
    // main window getting the focus back after a message box leaves a query
    // tree and its selection alone.
    void activationIsBecomingTheActiveChild()
    {
        Fixture f;
        QMainWindow main;
        auto *area = new QMdiArea(&main);
        main.setCentralWidget(area);
        auto *window = new frm收入凭证审核(f.session);
        QMdiSubWindow *sub = area->addSubWindow(window);
        QMdiSubWindow *other = area->addSubWindow(new QWidget);
        main.resize(800, 600);
        main.show();
        sub->show();
        area->setActiveSubWindow(sub);
        QCoreApplication::processEvents();
        auto *tree = window->findChild<QTreeWidget *>(QStringLiteral("TreeView1"));
        const QString approved = QStringLiteral("SK-13-0104"); // in the query tree only

        window->findChild<QCheckBox *>(QStringLiteral("Check1"))->click();
        window->findChild<QDateEdit *>(QStringLiteral("DTPicker1"))->setDate(QDate(2026, 5, 1));
        window->findChild<QPushButton *>(QStringLiteral("cmdQuery"))->click();
        QTreeWidgetItem *node = voucherNode(tree, approved);
        QVERIFY(node);
        tree->setCurrentItem(node);
        // Every node's text, audit result included, fits the tree's column.
        tree->expandAll();
        QCoreApplication::processEvents();
        for (QTreeWidgetItemIterator it(tree); *it; ++it) {
            const int needed = tree->visualItemRect(*it).left() +
                               tree->fontMetrics().horizontalAdvance((*it)->text(0));
            QVERIFY2(tree->columnWidth(0) >= needed, qPrintable((*it)->text(0)));
        }

        QEvent activate(QEvent::WindowActivate);
        QCoreApplication::sendEvent(&main, &activate);
        QCoreApplication::processEvents();
        QCOMPARE(tree->currentItem(), node);

        area->setActiveSubWindow(other);
        area->setActiveSubWindow(sub);
        QCoreApplication::processEvents();
        QVERIFY(!voucherNode(tree, approved));
        QVERIFY(voucherNode(tree, QStringLiteral("SK-11-0101")));
    }
};

QTEST_MAIN(AuditWindowTest)
#include "audit_window_qtest.moc"
