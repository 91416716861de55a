#include "AuditorFixture.h"
#include "db/Schema.h"
#include "platform/files/xlsx/Sheet.h"
#include "platform/paint/FlexGrid.h"
#include "platform/paint/PageSurface.h"
#include "report/ChineseCapitals.h"
#include "report/ExportWindow.h"
#include "report/PrintJob.h"
#include "report/ReportTestSupport.h"
#include "support/QtTestMain.h"
#include "support/TestSession.h"
#include "vouchers/audit/AuditWindow.h"
#include "vouchers/audit/VoucherAuditMenuEntries.h"

#include <QAction>
#include <QCheckBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QPrinter>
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

template<typename W> W *control(QWidget &w, const QString &name)
{
    W *found = w.findChild<W *>(name);
    if (!found) {
        qFatal("no control %s", qPrintable(name));
    }
    return found;
}

QString text(QWidget &w, const QString &name)
{
    if (auto *l = w.findChild<QLabel *>(name)) {
        return l->text();
    }
    return control<QLineEdit>(w, name)->text();
}

// Clicks the voucher node of the number, as the user would; false when the tree
// does not list it.
bool open(QWidget &w, const QString &number)
{
    auto *tree = control<QTreeWidget>(w, QStringLiteral("TreeView1"));
    QTreeWidgetItem *node = voucherNode(tree, number);
    if (!node) {
        return false;
    }
    tree->setCurrentItem(node);
    emit tree->itemClicked(node, 0);
    return true;
}

// The demo's day -n from the fixture's today.
QDate day(int n)
{
    return QDate(2026, 6, 30).addDays(n);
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

        QPointer<AuditWindow> window = new AuditWindow(f.session);
        AuditWindow &w = *window;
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
        // The totals row under the receipts is no receipt: the details stay.
        const int billed = billing->rows();
        emit attachments->cellClicked(attachments->rows() - 1, 1);
        QCOMPARE(label("Label8_5"), attachments->textMatrix(1, 2));
        QCOMPARE(billing->rows(), billed);
        emit attachments->cellClicked(2, 1);
        QCOMPARE(label("Label8_5"), attachments->textMatrix(2, 2));
        QCOMPARE(label("Label8_0"), attachments->textMatrix(2, 3));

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

    // A voucher holding an amount beyond the range shows with that line
    // marked; approving and printing it are refused naming the voucher, its
    // department and the line, and it can be rejected.
    void anUnreadableAmountCanBeRejectedButNotApprovedOrPrinted()
    {
        Fixture f;
        Database &db = f.session.db();
        db.execute(QStringLiteral(
            "UPDATE 收入凭证明细 SET 贷方金额 = '999999999999999.9999' WHERE ID = (SELECT MIN(d.ID)"
            " FROM 收入凭证明细 d INNER JOIN 收入凭证 v ON v.ID = d.凭证ID"
            " WHERE v.凭证编号 = 'SK-11-0101' AND d.贷方金额 IS NOT NULL)"));
        AuditWindow w(f.session);
        w.show();
        QCoreApplication::processEvents();
        QVERIFY(open(w, QStringLiteral("SK-11-0101")));
        auto *agree = control<QPushButton>(w, QStringLiteral("cmdAgree"));
        auto *disagree = control<QPushButton>(w, QStringLiteral("cmdDisagree"));
        auto *printVoucher = control<QPushButton>(w, QStringLiteral("cmdPrintVoucher"));
        QVERIFY(agree->isEnabled() && disagree->isEnabled() && printVoucher->isEnabled());
        QVERIFY(text(w, QStringLiteral("Text5_1")).startsWith(QStringLiteral("有误：")));
        const QString state = QStringLiteral(
            "SELECT 审批同意 FROM 收入凭证 WHERE 凭证编号 = 'SK-11-0101' AND 审批日期 IS NOT NULL");
        for (QPushButton *refused : {agree, printVoucher}) {
            refused->click();
            const QString said = f.prompter.lastText();
            QVERIFY2(said.startsWith(QStringLiteral("收款凭证 SK-11-0101（收款部门 ")),
                     qPrintable(said));
            QVERIFY2(said.contains(QStringLiteral("）第 2 行的贷方金额“")), qPrintable(said));
            QVERIFY2(said.endsWith(QStringLiteral("这张凭证不能同意，也不能打印；请点“不同意”退回，"
                                                  "由制单人改正金额后重新交审。")),
                     qPrintable(said));
            QVERIFY(!db.exists(state));
        }
        QCOMPARE(f.prompter.unanswered(), 0);
        f.prompter.answer({true});
        disagree->click();
        QCOMPARE(f.prompter.lastText(), QStringLiteral("是否确认不同意？"));
        QCOMPARE(db.scalar(state).toInt(), 0);
    }

    // A voucher whose stored debit does not meet its credits would be refused
    // by the upload: 同意 is refused by name without a question and nothing is
    // written; 不同意 still takes it back. Lines a sibling changes after the
    // voucher was shown are caught inside the decision, refused the same, and
    // the panel shows them as they now stand. Balanced, it is approved.
    void aVoucherTheUploadWouldRefuseCannotBeApproved()
    {
        Fixture f;
        Database &db = f.session.db();
        const QString setDebit =
            QStringLiteral("UPDATE 收入凭证明细 SET 借方金额 = ? WHERE 摘要 = '收现金' AND 凭证ID ="
                           " (SELECT ID FROM 收入凭证 WHERE 凭证编号 = ?)");
        const QString state = QStringLiteral(
            "SELECT 审批同意 FROM 收入凭证 WHERE 凭证编号 = ? AND 审批日期 IS NOT NULL");
        const auto refusal = [](const char *number, const char *debit, const char *credit) {
            return QStringLiteral("收款凭证 %1（收款部门 翠湖花园管理处）按分计借贷不平：借方合计 "
                                  "%2，贷方合计 %3。这张凭证上传时会被拒绝，不能同意；请点“不同意”"
                                  "退回，由制单人改正金额后重新交审。")
                .arg(QLatin1String(number), QLatin1String(debit), QLatin1String(credit));
        };
        db.execute(setDebit, {1500, QStringLiteral("SK-11-0101")});
        AuditWindow w(f.session);
        w.show();
        QCoreApplication::processEvents();
        auto *agree = control<QPushButton>(w, QStringLiteral("cmdAgree"));
        auto *disagree = control<QPushButton>(w, QStringLiteral("cmdDisagree"));

        QVERIFY(open(w, QStringLiteral("SK-11-0101")));
        QVERIFY(agree->isEnabled());
        agree->click();
        QCOMPARE(f.prompter.lastText(), refusal("SK-11-0101", "1500.00", "1560.00"));
        QCOMPARE(f.prompter.unanswered(), 0);
        QVERIFY(!db.exists(state, {QStringLiteral("SK-11-0101")}));

        // Shown balanced, changed before 同意 is answered.
        db.execute(setDebit, {1560, QStringLiteral("SK-11-0101")});
        QVERIFY(open(w, QStringLiteral("SK-11-0101")));
        db.execute(setDebit, {1560.01, QStringLiteral("SK-11-0101")});
        f.prompter.answer({true});
        agree->click();
        QCOMPARE(f.prompter.lastText(), refusal("SK-11-0101", "1560.01", "1560.00"));
        QVERIFY(!db.exists(state, {QStringLiteral("SK-11-0101")}));
        QCOMPARE(text(w, QStringLiteral("Label6_1")), QStringLiteral("借方总计：1560.01元"));
        QVERIFY(voucherNode(control<QTreeWidget>(w, QStringLiteral("TreeView1")),
                            QStringLiteral("SK-11-0101")));

        // 不同意 takes it back.
        f.prompter.answer({true});
        disagree->click();
        QCOMPARE(f.prompter.lastText(), QStringLiteral("是否确认不同意？"));
        QCOMPARE(db.scalar(state, {QStringLiteral("SK-11-0101")}).toInt(), 0);

        // Credit lines storing 0 in 借方金额 store no debit: approved.
        db.execute(QStringLiteral("UPDATE 收入凭证明细 SET 借方金额 = 0 WHERE 凭证ID ="
                                  " (SELECT ID FROM 收入凭证 WHERE 凭证编号 = 'SK-13-0101')"));
        QVERIFY(open(w, QStringLiteral("SK-13-0101")));
        f.prompter.answer({true});
        agree->click();
        QCOMPARE(f.prompter.lastText(), QStringLiteral("是否确认同意？"));
        QCOMPARE(db.scalar(state, {QStringLiteral("SK-13-0101")}).toInt(), 1);
    }

    // 用于查询 lists the vouchers submitted in the range (the end day whole,
    // budget transfers left out) with their audit state; an approved voucher may
    // be decided again, a rejected one not; unticking brings the pending tree back.
    void queryModeListsTheRangeWithTheAuditState()
    {
        Fixture f;
        AuditWindow w(f.session);
        w.show();
        auto *tree = control<QTreeWidget>(w, QStringLiteral("TreeView1"));
        auto *check = control<QCheckBox>(w, QStringLiteral("Check1"));
        auto *query = control<QPushButton>(w, QStringLiteral("cmdQuery"));
        auto *agree = control<QPushButton>(w, QStringLiteral("cmdAgree"));
        auto *disagree = control<QPushButton>(w, QStringLiteral("cmdDisagree"));
        auto *pages = control<QPushButton>(w, QStringLiteral("Command1_2"));
        QVERIFY(!query->isEnabled());

        QVERIFY(open(w, QStringLiteral("SK-11-0101")));
        QVERIFY(agree->isEnabled() && pages->isEnabled());
        check->click();
        QCOMPARE(tree->topLevelItemCount(), 0);
        QVERIFY(query->isEnabled());
        QVERIFY(!agree->isEnabled() && !disagree->isEnabled() && !pages->isEnabled());
        QCOMPARE(text(w, QStringLiteral("Label3")), QStringLiteral("第 0 张 共 0 张"));
        QCOMPARE(text(w, QStringLiteral("Label5_0")), QString());

        // Node text by voucher number; empty: not listed.
        const QString pending = QStringLiteral(" 【已交审未审批】");
        const auto approved = [](int d) {
            return QStringLiteral(" 【审批日期：%1 审批通过】").arg(day(d).toString(Qt::ISODate));
        };
        const auto rejected = [](int d) {
            return QStringLiteral(" 【审批日期：%1 审批未通过】").arg(day(d).toString(Qt::ISODate));
        };
        struct Range
        {
            int from, to;
            std::vector<std::pair<const char *, QString>> nodes;
        };
        const std::vector<Range> ranges{
            {-29,
             -3,
             {{"SK-13-0104", approved(-28)}, // submitted at 16:10 of the first day
              {"SK-11-0103", rejected(-22)},
              {"SK-12-0004", approved(-14)}, // 审批同意 NULL counts as approved
              {"SK-12-0101", pending},
              {"SK-13-0102", pending},     // void, still pending
              {"SK-11-0101", pending},     // submitted at 16:20 of the last day
              {"SK-11-0102", QString()},   // after the range
              {"SK-12-0102", QString()},   // budget transfer
              {"SK-13-0103", QString()},   // not submitted
              {"SK-11-0001", QString()}}}, // before the range
            {-2,
             0,
             {{"SK-11-0102", pending},
              {"2401-0087", pending}, // at midnight of the first day
              {"SK-12-0102", QString()},
              {"SKHX-2026-03", pending},
              {"SK-11-0101", QString()}}},
        };
        for (const Range &r : ranges) {
            control<QDateEdit>(w, QStringLiteral("DTPicker1"))->setDate(day(r.from));
            control<QDateEdit>(w, QStringLiteral("DTPicker2"))->setDate(day(r.to));
            query->click();
            for (const auto &[number, expected] : r.nodes) {
                QTreeWidgetItem *node = voucherNode(tree, QString::fromLatin1(number));
                QCOMPARE(node ? node->text(0) : QString(),
                         expected.isEmpty() ? QString() : QString::fromLatin1(number) + expected);
            }
        }

        // The decided vouchers: an approved one may be decided again, a rejected one not.
        control<QDateEdit>(w, QStringLiteral("DTPicker1"))->setDate(day(-29));
        query->click();
        struct Shown
        {
            const char *number;
            QString result; // empty: hidden
            bool decidable;
        };
        const Shown shown[] = {{"SK-13-0104", QStringLiteral("通过审核"), true},
                               {"SK-12-0004", QStringLiteral("通过审核"), true},
                               {"SK-11-0103", QStringLiteral("未通过审核"), false},
                               {"SK-13-0102", QString(), false},
                               {"SK-12-0101", QString(), true}};
        auto *result = control<QLabel>(w, QStringLiteral("Label9"));
        for (const Shown &s : shown) {
            QVERIFY2(open(w, QString::fromLatin1(s.number)), s.number);
            QCOMPARE(result->isVisibleTo(&w) ? result->text() : QString(), s.result);
            QCOMPARE(agree->isEnabled(), s.decidable);
            QCOMPARE(disagree->isEnabled(), s.decidable);
        }

        // Rejecting the approved voucher frees its receipts and leaves the tree.
        QVERIFY(open(w, QStringLiteral("SK-13-0104")));
        f.prompter.answer({true});
        disagree->click();
        const QString state = QStringLiteral("SELECT 审批同意 FROM 收入凭证 WHERE 凭证编号 = ?");
        QCOMPARE(f.session.db().scalar(state, {QStringLiteral("SK-13-0104")}).toInt(), 0);
        QVERIFY(!voucherNode(tree, QStringLiteral("SK-13-0104")));
        QCOMPARE(text(w, QStringLiteral("Label5_0")), QString());
        query->click();
        QCOMPARE(voucherNode(tree, QStringLiteral("SK-13-0104"))->text(0),
                 QStringLiteral("SK-13-0104") + rejected(0));

        // An activation rebuilds the pending tree and keeps the mode.
        QVERIFY(open(w, QStringLiteral("SK-13-0101")));
        w.onActivated();
        QVERIFY(voucherNode(tree, QStringLiteral("SK-11-0102")));
        QVERIFY(!voucherNode(tree, QStringLiteral("SK-11-0103")));
        QVERIFY(check->isChecked() && query->isEnabled());

        // Unticked: the pending tree, the shown voucher stays decidable.
        query->click();
        check->click();
        QVERIFY(!query->isEnabled());
        QVERIFY(voucherNode(tree, QStringLiteral("SK-12-0102")));
        QVERIFY(!voucherNode(tree, QStringLiteral("SK-12-0004")));
        QCOMPARE(text(w, QStringLiteral("Label5_0")), QStringLiteral("SK-13-0101-01"));
        QVERIFY(agree->isEnabled() && disagree->isEnabled());
    }

    // The page buttons walk the 15 lines of SK-11-0101 seven to a page; the
    // header and the whole-voucher totals stay, the page totals follow the page.
    void pagesThroughTheLines()
    {
        Fixture f;
        AuditWindow w(f.session);
        w.show();
        QVERIFY(open(w, QStringLiteral("SK-11-0101")));
        struct Step
        {
            int button; // -1: as shown
            int page;
            const char *first; // summary of slot 1
            const char *last;  // summary of slot 7, "" when empty
            const char *debit;
            const char *credit;
        };
        const Step steps[] = {
            {-1, 1, "收现金", "6栋物业服务费", "1560.00", "645.00"},
            {1, 1, "收现金", "6栋物业服务费", "1560.00", "645.00"}, // "<" on page 1
            {2, 2, "商铺物业服务费", "门禁卡工本费", "0.00", "720.00"},
            {2, 3, "装修管理费", "", "0.00", "195.00"},
            {2, 3, "装修管理费", "", "0.00", "195.00"}, // ">" on the last page
            {1, 2, "商铺物业服务费", "门禁卡工本费", "0.00", "720.00"},
            {0, 1, "收现金", "6栋物业服务费", "1560.00", "645.00"},
            {3, 3, "装修管理费", "", "0.00", "195.00"},
        };
        for (const Step &s : steps) {
            if (s.button >= 0) {
                control<QPushButton>(w, QStringLiteral("Command1_%1").arg(s.button))->click();
            }
            const QString at = QStringLiteral("button %1 to page %2").arg(s.button).arg(s.page);
            QVERIFY2(text(w, QStringLiteral("Label3")) ==
                         QStringLiteral("第 %1 张 共 3 张").arg(s.page),
                     qPrintable(at));
            QCOMPARE(text(w, QStringLiteral("Label5_0")),
                     QStringLiteral("SK-11-0101-%1").arg(s.page, 2, 10, QLatin1Char('0')));
            QCOMPARE(text(w, QStringLiteral("Text1_0")), QString::fromUtf8(s.first));
            QCOMPARE(text(w, QStringLiteral("Text1_6")), QString::fromUtf8(s.last));
            QCOMPARE(text(w, QStringLiteral("Text4_7")), QString::fromLatin1(s.debit));
            QCOMPARE(text(w, QStringLiteral("Text5_7")), QString::fromLatin1(s.credit));
            QCOMPARE(text(w, QStringLiteral("Text1_7")),
                     QStringLiteral("合计：") +
                         TotalInChineseCapitals(Money::fromText(QString::fromLatin1(s.credit))));
            QCOMPARE(text(w, QStringLiteral("Label6_0")), QStringLiteral("贷方总计：1560.00元"));
            QCOMPARE(text(w, QStringLiteral("Label6_1")), QStringLiteral("借方总计：1560.00元"));
        }
        QCOMPARE(text(w, QStringLiteral("Text5_1")), QString()); // empty slot on page 3

        // A voucher without lines shows no pages; the page buttons wait.
        QVERIFY(open(w, QStringLiteral("SK-11-0102")));
        QCOMPARE(text(w, QStringLiteral("Label3")), QStringLiteral("第 0 张 共 0 张"));
        for (int i = 0; i < 4; ++i) {
            QVERIFY(!control<QPushButton>(w, QStringLiteral("Command1_%1").arg(i))->isEnabled());
        }
        QVERIFY(control<QPushButton>(w, QStringLiteral("cmdAgree"))->isEnabled());
    }

    // 打印附件 prints the receipt list under "<number>凭证附件清单" with its
    // totals row and without the hidden ID column; 导出附件 writes it to the
    // sheet "收入凭证附件列表" under the same title.
    void printsAndExportsTheReceiptList()
    {
        Fixture f;
        QTemporaryDir dir;
        // IDs no other cell of the list can show.
        f.session.db().execute(QStringLiteral("UPDATE 收入凭证附件清单 SET ID = ID + 987000"));
        const QString pdf = dir.filePath(QStringLiteral("list.pdf"));
        int jobs = 0;
        setPrintJobRunner([&](QWidget *, const PageDrawing &draw) {
            ++jobs;
            QPrinter printer(QPrinter::HighResolution);
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(pdf);
            printer.setPageSize(QPageSize(QPageSize::A4));
            printer.setPageOrientation(QPageLayout::Landscape); // as chosen in the dialog
            PrinterPageSurface surface(printer);
            draw(surface);
            surface.endDoc();
            return true;
        });
        AuditWindow w(f.session);
        w.show();
        auto *grid = control<FlexGrid>(w, QStringLiteral("MSFlexGrid1"));

        // Nothing shown: nothing to print, the export still opens (empty list).
        control<QPushButton>(w, QStringLiteral("cmdExportAttachments"))->click();
        QPointer<ExportWindow> excel = ExportWindow::instance(f.session.report(), &w);
        QCOMPARE(excel->titleBox()->text(), QStringLiteral("收入凭证附件列表"));
        QCOMPARE(excel->sheetNameBox()->text(), QStringLiteral("收入凭证附件列表"));
        QCOMPARE(excel->sourceGrid(), grid);
        delete excel;

        QVERIFY(open(w, QStringLiteral("SK-11-0101")));
        const int rows = grid->rows();
        QVERIFY(rows > 3);
        QVERIFY(grid->textMatrix(1, 13).startsWith(QStringLiteral("987")));
        control<QPushButton>(w, QStringLiteral("cmdPrintAttachments"))->click();
        QVERIFY2(f.prompter.texts().isEmpty(), qPrintable(f.prompter.texts().join(u'|')));
        QCOMPARE(jobs, 1);
        QString error;
        const QString printed = test::pdfText(pdf, &error);
        QVERIFY2(!printed.isEmpty(), qPrintable(error));
        QVERIFY(printed.contains(QStringLiteral("SK-11-0101凭证附件清单")));
        QVERIFY(printed.contains(QStringLiteral("合计")));
        QVERIFY(printed.contains(QStringLiteral("收款日期")));
        QVERIFY(!printed.contains(QStringLiteral("987")));
        for (int r = 1; r < rows; ++r) {
            for (int c : {2, 3, 5, 7, 9}) { // whole texts: the columns fit them
                QVERIFY2(printed.contains(grid->textMatrix(r, c)),
                         qPrintable(grid->textMatrix(r, c)));
            }
        }
        setPrintJobRunner({});

        control<QPushButton>(w, QStringLiteral("cmdExportAttachments"))->click();
        excel = ExportWindow::instance(f.session.report(), &w);
        const QString path = dir.filePath(QStringLiteral("附件.xlsx"));
        excel->fileNameBox()->setText(path);
        excel->findChild<QAction *>(QStringLiteral("输出"))->trigger();
        QCOMPARE(f.prompter.texts(), QStringList());
        QTRY_VERIFY(excel.isNull());
        const std::vector<QStringList> sheet =
            test::sheetTexts(path, QStringLiteral("收入凭证附件列表"));
        QVERIFY(!sheet.empty());
        QCOMPARE(sheet[0].value(0), QStringLiteral("收入凭证附件列表"));
        std::size_t heading = 0;
        while (heading < sheet.size() && sheet[heading].value(0) != QStringLiteral("序")) {
            ++heading;
        }
        QVERIFY(heading < sheet.size());
        QCOMPARE(sheet[heading].mid(0, 13), grid->rowTexts(0).mid(0, 13));
        QCOMPARE(sheet[heading].value(13), QString());
        QCOMPARE(sheet.size(), heading + std::size_t(rows));
        // Amounts and dates go in as numbers and dates: openpyxl reads them back
        // as such.
        const auto readBack = [](const QStringList &texts) {
            QStringList out;
            for (const QString &text : texts) {
                const TypedValue v = typedValue(text);
                if (!v.isNumber) {
                    out << text;
                } else if (v.numberFormat.startsWith(u'y')) {
                    out << (text.size() == 10   ? text + QStringLiteral(" 00:00:00")
                            : text.size() == 16 ? text + QStringLiteral(":00")
                                                : text);
                } else {
                    out << QString::number(v.number, 'g', 15);
                }
            }
            return out;
        };
        for (int r = 1; r < rows; ++r) {
            QCOMPARE(sheet[heading + std::size_t(r)].mid(0, 13),
                     readBack(grid->rowTexts(r).mid(0, 13)));
            QCOMPARE(sheet[heading + std::size_t(r)].value(13), QString());
        }
    }

    // A receipt with several billing lines shows its book and number once over
    // its lines, as the printed list does (a number merges only within its
    // book); a voucher without listed receipts leaves 附件数量 empty.
    void receiptListMergesLikeItsPrintAndCountsOnlyListedReceipts()
    {
        Fixture f;
        AuditWindow w(f.session);
        w.show();
        auto *grid = control<FlexGrid>(w, QStringLiteral("MSFlexGrid1"));
        QVERIFY(open(w, QStringLiteral("SK-11-0101")));
        // 00010008 × 3 lines, 00010009 × 2, 00010010(退票), 00010011(预开) × 2, 合计.
        QCOMPARE(grid->model()->rowCount(), 9);
        QCOMPARE(text(w, QStringLiteral("Label5_5")), QStringLiteral("4")); // receipts
        const struct
        {
            int row, col, span;
        } runs[] = {{0, 1, 8}, {8, 1, 1}, {0, 2, 3}, {3, 2, 2}, {5, 2, 1},
                    {6, 2, 2}, {8, 2, 1}, {0, 3, 1}, {0, 4, 1}};
        for (const auto &r : runs) {
            QVERIFY2(grid->rowSpan(r.row, r.col) == r.span,
                     qPrintable(QStringLiteral("row %1 column %2 spans %3")
                                    .arg(r.row)
                                    .arg(r.col)
                                    .arg(grid->rowSpan(r.row, r.col))));
        }

        QVERIFY(open(w, QStringLiteral("SK-11-0102")));
        QCOMPARE(grid->rows(), 1);
        QCOMPARE(text(w, QStringLiteral("Label5_5")), QString());
        QCOMPARE(grid->rowSpan(0, 1), 1);
    }

    // The clicked node alone is coloured: a click takes the colour off the node
    // clicked before, a decided node leaves the tree, and neither a decision nor
    // a rebuilt tree leaves a colour or a node behind.
    void colouringFollowsTheClickedNode()
    {
        Fixture f;
        AuditWindow w(f.session);
        w.show();
        auto *tree = control<QTreeWidget>(w, QStringLiteral("TreeView1"));
        const auto coloured = [&] {
            QStringList out;
            for (QTreeWidgetItemIterator it(tree); *it; ++it) {
                if ((*it)->background(0).style() != Qt::NoBrush) {
                    out << (*it)->text(0).section(QLatin1Char(' '), 0, 0);
                }
            }
            return out;
        };
        const QString a = QStringLiteral("SK-11-0101");
        const QString b = QStringLiteral("SK-12-0101");
        const QString c = QStringLiteral("SK-13-0102");

        QVERIFY(open(w, a));
        QCOMPARE(coloured(), QStringList{a});
        QVERIFY(open(w, b));
        QCOMPARE(coloured(), QStringList{b});
        QVERIFY(open(w, b));
        QCOMPARE(coloured(), QStringList{b});

        // The coloured node decided: it goes, and the next click colours alone.
        f.prompter.answer({true});
        control<QPushButton>(w, QStringLiteral("cmdAgree"))->click();
        QVERIFY(!voucherNode(tree, b));
        QCOMPARE(coloured(), QStringList());
        QVERIFY(open(w, c));
        QCOMPARE(coloured(), QStringList{c});

        // A rejection takes the shown voucher's node and leaves the others.
        QVERIFY(open(w, a));
        f.prompter.answer({true});
        control<QPushButton>(w, QStringLiteral("cmdDisagree"))->click();
        QVERIFY(!voucherNode(tree, a));
        QVERIFY(voucherNode(tree, c));

        // A rebuilt tree starts uncoloured; its nodes are found again by key.
        QVERIFY(open(w, c));
        w.showPendingVouchers();
        QCOMPARE(coloured(), QStringList());
        QVERIFY(open(w, c));
        QCOMPARE(coloured(), QStringList{c});
        QVERIFY(open(w, QStringLiteral("SK-11-0102")));
        QCOMPARE(coloured(), QStringList{QStringLiteral("SK-11-0102")});
        f.prompter.answer({true});
        control<QPushButton>(w, QStringLiteral("cmdAgree"))->click();
        QVERIFY(!voucherNode(tree, QStringLiteral("SK-11-0102")));
        QVERIFY(voucherNode(tree, c));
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
        auto *window = new AuditWindow(f.session);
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

FIN_QTEST_MAIN(AuditWindowTest)
#include "audit_window_qtest.moc"
