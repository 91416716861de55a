/*
 * Drives the payment voucher window against a fixture database: a helper seeds five cash
 * reimbursement forms, each test opens the window on a tab's ticked forms or on one form of a
 * slip, pages through them with the Command4 buttons, and prints with Command1, after Command2
 * where a printer or PDF file is to be chosen. Global hooks stand in for the print runner, the
 * printer set-up and the attachment opener, so a test can count prints, read job titles or force a
 * failure. The fixture's prompter records every message and answers queued questions in order. PDF
 * output is checked word by word through pdftotext and pdfinfo.
 */
#include "../VoucherWindowFixture.h"
#include "platform/paint/Fonts.h"
#include "platform/paint/PageSurface.h"
#include "support/PaymentFixture.h"
#include "support/QtTestMain.h"
#include "vouchers/layout/VoucherPrinting.h"
#include "vouchers/payment/PaymentVoucherWindow.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>

using namespace fin;
using Fixture = fin::test::VoucherWindowFixture;

// A QtTest object: each private slot is one test case, and initTestCase runs before all of them.
class PaymentVoucherWindowTest : public QObject
{
    Q_OBJECT

private:
    // Five cash forms, 9001 to 9005 (beside the demo's); 9003 has nine lines,
    // 9004 attachments.
    static void forms(Fixture &f)
    {
        // The inserts below write to the reimbursement tables, so this call has to come before
        // them.
        test::ensureReimbursementTables(f.db());
        // Every detail line inserted below uses subject 6602, so that subject gets its row here.
        f.db().execute(QStringLiteral(
            "INSERT INTO 财务科目 (科目代号, 科目名称) VALUES ('6602', '管理费用')"));
        for (int id = 9001; id <= 9005; ++id) {
            // Each form is a cash form of department 03 with card 6222001 and maker 李丽, numbered
            // after its ID: 9002 gives BX9002 and voucher number 付-9002.
            f.db().execute(QStringLiteral("INSERT INTO 报销单表 (报销单ID, 报销单编号, 部门代号, "
                                          "报销日期, 付款方式, 报销人, "
                                          "银行卡号, 制单人, 凭证编号) VALUES (?, ?, '03', ?, "
                                          "'现金', ?, '6222001', '李丽', ?)"),
                           {id, QStringLiteral("BX%1").arg(id), QDate(2026, 6, id),
                            QStringLiteral("报销人%1").arg(id), QStringLiteral("付-%1").arg(id)});
            // Nine lines are two more than the voucher's table holds, which is why the window
            // later reports 2 lines not shown for 9003.
            const int lines = id == 9003 ? 9 : 1;
            for (int i = 1; i <= lines; ++i) {
                // Detail IDs are id * 10 + i, so form 9004's only line is 90041: the line the
                // attachment row points to and the ID the icon click has to report.
                f.db().execute(
                    QStringLiteral("INSERT INTO 报销单明细 (ID, 报销单ID, 科目代号, 摘要, 金额, "
                                   "税额) VALUES (?, ?, '6602', '差旅费', 100, 6)"),
                    {id * 10 + i, id});
            }
        }
        f.db().execute(QStringLiteral(
            "INSERT INTO 报销附件 (ID, 报销单明细ID, 附件数量) VALUES (9001, 90041, 2)"));
    }

private slots:
    // Runs once, before the first test case.
    void initTestCase() { installFontSubstitutions(); }

    void pagesTheTickedFormsOfATab()
    {
        Fixture f;
        forms(f);
        // Set by the replaced opener to the line ID it is called with; it stays 0 unless the icon
        // is clicked.
        qint64 reviewed = 0;
        setAttachmentReviewOpener([&](Session &, qint64 lineId, QWidget *) { reviewed = lineId; });
        // Three ticked IDs give three pages, one per form, in the order listed.
        PaymentVoucherWindow w(
            f.session,
            {QStringLiteral("报销支付确认"), QStringLiteral("现金"), {9001, 9003, 9004}});
        w.resize(1200, 800);
        w.show();
        // Polls until the window reports it is activated, because filling the first page happens
        // after show().
        QTRY_VERIFY(w.activated());
        auto *label = Fixture::control<QLabel>(w, QStringLiteral("Label1"));
        QCOMPARE(label->text(), QStringLiteral("第 1 张 共 3 张"));
        // The paper's recording of page 0 is what is on screen, so the first form's header is
        // checked there.
        QVERIFY(w.paper()->recording().texts(0).contains(QStringLiteral("凭证编号:付-9001")));
        QVERIFY(w.paper()->recording().texts(0).contains(QStringLiteral("审批:")));
        // Opening on a form that fills completely prompts nothing.
        QCOMPARE(f.prompter.entries().size(), std::size_t(0));

        // Form 3 has more lines than rows: said, and its page does not print.
        int printed = 0;
        // Replaces real printing with a counter, so the test sees which pages are sent to the
        // printer.
        setVoucherPrintRunner([&](const PageDrawing &) { ++printed; });
        // Command4(1) goes one page on, from form 9001 to 9003.
        Fixture::click(w, QStringLiteral("Command4(1)"));
        QCOMPARE(label->text(), QStringLiteral("第 2 张 共 3 张"));
        // Nine lines less the table's seven rows leaves the 2 named in the message.
        QCOMPARE(f.prompter.lastText(),
                 QStringLiteral("本报销单还有 2 行明细超出凭证的行数, 没有显示, 本凭证不能打印!"));
        Fixture::click(w, QStringLiteral("Command1"));
        // Still 0: a page with lines not shown is not sent to the runner.
        QCOMPARE(printed, 0);

        // Form 4: the attachment icon opens its line read-only.
        Fixture::click(w, QStringLiteral("Command4(3)"));
        QCOMPARE(label->text(), QStringLiteral("第 3 张 共 3 张"));
        QVERIFY(w.page()->iconVisible);
        // The icon's rectangle is in the paper widget's coordinates, so its centre can be clicked
        // directly on that widget.
        const QRectF icon = w.paper()->iconRect();
        QTest::mouseClick(w.paper(), Qt::LeftButton, {}, icon.center().toPoint());
        // The opener receives the attachment's detail line, not the form ID.
        QCOMPARE(reviewed, qint64(90041));
        Fixture::shot(w, QStringLiteral("payment_voucher"));
        Fixture::click(w, QStringLiteral("Command1"));
        // Form 9004 fills completely, so this print reaches the runner.
        QCOMPARE(printed, 1);
        // Clears the hook, since its lambda refers to the local reviewed, which is gone once this
        // test returns.
        setAttachmentReviewOpener({});
    }

    void aFillThatFailsIsShownAndNotPrinted()
    {
        Fixture f;
        forms(f);
        // Gives form 9003 one approval step, so filling its page has to look up who holds that
        // step.
        f.db().execute(
            QStringLiteral(
                "INSERT INTO 报销单审批 (报销单ID, 审批环节序号, 审批日期, 部门代号, 岗位代号) "
                "VALUES (9003, 1, ?, '03', 'CW02')"),
            {QDate(2026, 6, 1)});
        PaymentVoucherWindow w(
            f.session, {QStringLiteral("报销支付确认"), QStringLiteral("现金"), {9001, 9003}});
        w.resize(1200, 800);
        w.show();
        QTRY_VERIFY(w.activated());
        int printed = 0;
        setVoucherPrintRunner([&](const PageDrawing &) { ++printed; });
        // The approver's name cannot be read for form 9003: its header and
        // seven of its nine lines are on the page, its chain is not.
        f.db().execute(QStringLiteral("DROP TABLE 员工档案"));
        // Moving to 9003 reads its chain; with the table dropped the read fails and the error is
        // shown with its number.
        Fixture::click(w, QStringLiteral("Command4(1)"));
        QVERIFY(f.prompter.lastText().startsWith(QStringLiteral("错误号:")));
        // The failure leaves what was already read on the page: the header of 9003 is still drawn.
        QVERIFY(w.paper()->recording().texts(0).contains(QStringLiteral("凭证编号:付-9003")));
        Fixture::click(w, QStringLiteral("Command1"));
        QCOMPARE(printed, 0);
        // Printing is refused because the page was not read completely.
        QCOMPARE(f.prompter.lastText(), QStringLiteral("本凭证没有完整读出, 不能打印!"));
        // Back on a form that fills: it prints.
        Fixture::click(w, QStringLiteral("Command4(0)"));
        Fixture::click(w, QStringLiteral("Command1"));
        // The failure belongs to the page and not to the window: once back on 9001, printing works
        // again.
        QCOMPARE(printed, 1);
    }

    void oneFormOfASlip()
    {
        Fixture f;
        forms(f);
        // A slip opens one form with no payment method given.
        PaymentVoucherWindow w(f.session, {QStringLiteral("支付确认清单"), QString(), {9002}});
        w.show();
        QTRY_VERIFY(w.activated());
        // With a single form from a slip, the page label is hidden and all four page buttons are
        // greyed.
        QVERIFY(!Fixture::control<QLabel>(w, QStringLiteral("Label1"))->isVisible());
        for (int i = 0; i < 4; ++i) {
            QVERIFY(!Fixture::control<QPushButton>(w, QStringLiteral("Command4(%1)").arg(i))
                         ->isEnabled());
        }
        QVERIFY(w.paper()->recording().texts(0).contains(QStringLiteral("凭证编号:付-9002")));
    }

    // One ticked form: "第 1 张 共 1 张" with the page buttons greyed, as the
    // collection voucher has them; several: the buttons work.
    void pageButtonsWorkOnlyWithSeveralForms()
    {
        Fixture f;
        forms(f);
        // Runs once with one ticked form and once with two.
        for (const QList<qint64> &ids : {QList<qint64>{9001}, QList<qint64>{9001, 9002}}) {
            PaymentVoucherWindow w(f.session,
                                   {QStringLiteral("报销支付确认"), QStringLiteral("现金"), ids});
            w.show();
            QTRY_VERIFY(w.activated());
            QCOMPARE(Fixture::control<QLabel>(w, QStringLiteral("Label1"))->text(),
                     QStringLiteral("第 1 张 共 %1 张").arg(ids.size()));
            for (int i = 0; i < 4; ++i) {
                QCOMPARE(Fixture::control<QPushButton>(w, QStringLiteral("Command4(%1)").arg(i))
                             ->isEnabled(),
                         ids.size() > 1);
            }
        }
    }

    void printsADemoFormAsOnScreen()
    {
        Fixture f;
        // Uses the fixture's demo form BX-0101 rather than the seeded ones, so forms(f) is not
        // called here.
        const qint64 id = f.db()
                              .scalar(QStringLiteral(
                                  "SELECT 报销单ID FROM 报销单表 WHERE 报销单编号 = 'BX-0101'"))
                              .toLongLong();
        PaymentVoucherWindow w(f.session, {QStringLiteral("支付确认清单"), QString(), {id}});
        w.show();
        QTRY_VERIFY(w.activated());
        const QString pdf = f.dir.filePath(QStringLiteral("payment.pdf"));
        // The PDF path is chosen first; Command2 takes it as the printer and Command1 then prints
        // into it.
        f.choosePdf(pdf);
        Fixture::click(w, QStringLiteral("Command2"));
        Fixture::click(w, QStringLiteral("Command1"));
        QCOMPARE(f.prompter.entries().size(), std::size_t(0));
        // The words of the screen's recording are the PDF's, at their millimetres.
        const auto approval = Fixture::findWord(pdf, QStringLiteral("审批:财务部"));
        QCOMPARE(approval.size(), 1);
        // The approval caption is found within 0.3 mm of 10 mm, the 审批 slot's left edge.
        QVERIFY2(std::abs(approval[0].x - 10) < 0.3, qPrintable(QString::number(approval[0].x)));
        // pdftotext splits words at spaces, so the label 受 款 人: yields 受 as a word of its own,
        // found once.
        QCOMPARE(Fixture::findWord(pdf, QStringLiteral("受")).size(), 1);
        QCOMPARE(Fixture::findWord(pdf, QStringLiteral("6222021001112233445")).size(), 1);
        QCOMPARE(Fixture::findWord(pdf, QStringLiteral("附件张数:4")).size(), 1);
        QCOMPARE(Fixture::findWord(pdf, QStringLiteral("1088.43")).size(),
                 1); // 860 + 215.50 + 12.93
        // When FINANCE_SHOTS names a directory, the PDF is copied there to be kept.
        if (!qEnvironmentVariableIsEmpty("FINANCE_SHOTS")) {
            QFile::copy(pdf, qEnvironmentVariable("FINANCE_SHOTS") +
                                 QStringLiteral("/payment_voucher.pdf"));
        }
    }

    // A 60-character department name on the 审批 line: printed, every word
    // of the page ends on the sheet, and the whole chain is there.
    void aLongApprovalStepIsPrintedOnThePaper()
    {
        Fixture f;
        forms(f);
        // The name is 22 characters, so three copies make 66, cut to 60.
        const QString longName =
            QStringLiteral("华东区域第一分公司物业管理中心工程维修保障部").repeated(3).left(60);
        f.db().execute(QStringLiteral("INSERT INTO 职能部门new (职能部门编号, 职能部门名称, "
                                      "职能部门类别代号, 序号) VALUES ('77', ?, '01', 77)"),
                       {longName});
        // Step 1 belongs to the long department 77 and step 2 to department 03, both with post
        // CW02.
        for (const auto &[step, dept] : {std::pair{1, "77"}, {2, "03"}}) {
            f.db().execute(QStringLiteral("INSERT INTO 报销单审批 (报销单ID, 审批环节序号, "
                                          "审批日期, 部门代号, 岗位代号) "
                                          "VALUES (9001, ?, ?, ?, 'CW02')"),
                           {step, QDate(2026, 6, 1), QString::fromLatin1(dept)});
        }
        PaymentVoucherWindow w(f.session, {QStringLiteral("支付确认清单"), QString(), {9001}});
        w.show();
        QTRY_VERIFY(w.activated());
        const QString pdf = f.dir.filePath(QStringLiteral("long.pdf"));
        f.choosePdf(pdf);
        Fixture::click(w, QStringLiteral("Command2"));
        Fixture::click(w, QStringLiteral("Command1"));
        QCOMPARE(f.prompter.entries().size(), std::size_t(0));

        // pdftotext -bbox writes each page's size and each word's box in points, as HTML-like
        // markup on standard output.
        const QString html = Fixture::run(QStringLiteral("pdftotext"),
                                          {QStringLiteral("-bbox"), pdf, QStringLiteral("-")});
        // The two alternatives match either a page tag (group 1, its width) or a word (group 2,
        // its right edge; group 3, its text).
        static const QRegularExpression re(QStringLiteral(
            R"re(<page width="([\d.]+)"|<word xMin="[\d.]+" yMin="[\d.]+" xMax="([\d.]+)" yMax="[\d.]+">([^<]*)</word>)re"));
        double sheetWidth = 0;
        QString words;
        for (auto it = re.globalMatch(html); it.hasNext();) {
            const auto m = it.next();
            // A page tag comes before its words, so every word is checked against the width of the
            // page it is on.
            if (!m.captured(1).isEmpty()) {
                sheetWidth = m.captured(1).toDouble();
                continue;
            }
            // Each word has to end at or before the sheet's right edge.
            QVERIFY2(m.captured(2).toDouble() <= sheetWidth, qPrintable(m.captured(3)));
            // Words are joined without the spaces between them, so the expected chain below is
            // written without spaces.
            words += m.captured(3);
        }
        QVERIFY(sheetWidth > 0);
        // The chain, highest step first, the long name starting a line of its
        // own and going on over the next.
        const QString chain = QStringLiteral("审批:工程部李丽") + longName + QStringLiteral("李丽");
        QVERIFY2(words.contains(chain), qPrintable(words));
        if (!qEnvironmentVariableIsEmpty("FINANCE_SHOTS")) {
            QFile::copy(pdf, qEnvironmentVariable("FINANCE_SHOTS") +
                                 QStringLiteral("/payment_voucher_long_approval.pdf"));
        }
    }

    // Sixty approval steps with long department names: refused before
    // printing on A5 in landscape, with the reason, and no file written;
    // printed whole on A4 in landscape, every word on the sheet.
    void aLongApprovalChainPrintsWholeOrIsRefusedForItsPaper()
    {
        Fixture f;
        forms(f);
        // All sixty steps use this one 22-character department.
        const QString longName = QStringLiteral("华东区域第一分公司物业管理中心工程维修保障部");
        f.db().execute(QStringLiteral("INSERT INTO 职能部门new (职能部门编号, 职能部门名称, "
                                      "职能部门类别代号, 序号) VALUES ('77', ?, '01', 77)"),
                       {longName});
        for (int step = 1; step <= 60; ++step) {
            f.db().execute(QStringLiteral("INSERT INTO 报销单审批 (报销单ID, 审批环节序号, "
                                          "审批日期, 部门代号, 岗位代号) "
                                          "VALUES (9001, ?, ?, '77', 'CW02')"),
                           {step, QDate(2026, 6, 1)});
        }
        PaymentVoucherWindow w(f.session, {QStringLiteral("支付确认清单"), QString(), {9001}});
        w.show();
        QTRY_VERIFY(w.activated());
        // Installs a set-up hook that stores a PDF file, a paper size and an orientation as the
        // voucher printer in the settings; Command2 runs that hook and Command1 prints on what it
        // stored.
        const auto printOn = [&](const QString &pdf, const QPageSize &paper,
                                 QPageLayout::Orientation orientation) {
            // The values are captured by copy because the hook is kept and called later, when
            // Command2 is clicked.
            setVoucherPrinterSetUp([&f, pdf, paper, orientation](QWidget *) {
                PrinterChoice choice;
                choice.pdfFile = pdf;
                choice.paper = paper;
                choice.orientation = orientation;
                setVoucherPrinter(f.settings, choice);
                return true;
            });
            Fixture::click(w, QStringLiteral("Command2"));
            Fixture::click(w, QStringLiteral("Command1"));
        };

        const QString small = f.dir.filePath(QStringLiteral("a5-landscape.pdf"));
        printOn(small, QPageSize(QPageSize::A5), QPageLayout::Landscape);
        // The refusal is the only message.
        QCOMPARE(f.prompter.entries().size(), std::size_t(1));
        QVERIFY2(f.prompter.entries()[0].text.startsWith(
                     QStringLiteral("打印失败：这张付款凭证的审批环节（60个）在所选纸张上印不下")),
                 qPrintable(f.prompter.entries()[0].text));
        // Refused before printing, so no file is created at all.
        QVERIFY(!QFile::exists(small));

        const QString wide = f.dir.filePath(QStringLiteral("a4-landscape.pdf"));
        printOn(wide, QPageSize(QPageSize::A4), QPageLayout::Landscape);
        // A4 in landscape prints without adding any message.
        QCOMPARE(f.prompter.entries().size(), std::size_t(1));
        const QString html = Fixture::run(QStringLiteral("pdftotext"),
                                          {QStringLiteral("-bbox"), wide, QStringLiteral("-")});
        // Group 1 and group 2 are the page's width and height; groups 3 and 4 are a word's right
        // edge and foot, and group 5 is its text.
        static const QRegularExpression re(QStringLiteral(
            R"re(<page width="([\d.]+)" height="([\d.]+)"|<word xMin="[\d.]+" yMin="[\d.]+" xMax="([\d.]+)" yMax="([\d.]+)">([^<]*)</word>)re"));
        double sheetWidth = 0;
        double sheetHeight = 0;
        QString words;
        for (auto it = re.globalMatch(html); it.hasNext();) {
            const auto m = it.next();
            if (!m.captured(1).isEmpty()) {
                sheetWidth = m.captured(1).toDouble();
                sheetHeight = m.captured(2).toDouble();
                continue;
            }
            QVERIFY2(m.captured(3).toDouble() <= sheetWidth, qPrintable(m.captured(5)));
            QVERIFY2(m.captured(4).toDouble() <= sheetHeight, qPrintable(m.captured(5)));
            words += m.captured(5);
        }
        // A landscape sheet is wider than it is tall.
        QVERIFY(sheetWidth > sheetHeight);
        // Every step's holder is there, sixty times besides 制单人.
        QCOMPARE(words.count(QStringLiteral("李丽")) - words.count(QStringLiteral("制单人:李丽")),
                 60);
        if (!qEnvironmentVariableIsEmpty("FINANCE_SHOTS")) {
            QFile::copy(wide, qEnvironmentVariable("FINANCE_SHOTS") +
                                  QStringLiteral("/payment_voucher_long_chain_a4.pdf"));
        }

        // Refused onto the file just printed: refused before the clerk is
        // asked to replace it, the file stays as it was, and no half-made
        // file is left beside it.
        QFile printed(wide);
        QVERIFY(printed.open(QIODevice::ReadOnly));
        // Keeps the bytes of the A4 file to show afterwards that the refused print left them
        // untouched.
        const QByteArray before = printed.readAll();
        printed.close();
        // Prints on A5 again, this time onto the A4 file that now exists.
        printOn(wide, QPageSize(QPageSize::A5), QPageLayout::Landscape);
        QCOMPARE(f.prompter.entries().size(), std::size_t(2));
        // The refusal comes before any replace question, so no question is asked.
        QVERIFY(!f.prompter.entries()[1].question);
        QVERIFY2(f.prompter.entries()[1].text.startsWith(
                     QStringLiteral("打印失败：这张付款凭证的审批环节（60个）在所选纸张上印不下")),
                 qPrintable(f.prompter.entries()[1].text));
        QVERIFY(printed.open(QIODevice::ReadOnly));
        QCOMPARE(printed.readAll(), before);
        // The pattern *.pdf* together with hidden files also catches a temporary or partly written
        // file beside the target.
        const QStringList pdfs =
            QDir(f.dir.path()).entryList({QStringLiteral("*.pdf*")}, QDir::Files | QDir::Hidden);
        QCOMPARE(pdfs, QStringList{QStringLiteral("a4-landscape.pdf")});
    }

    void noTickedFormShowsTheBareLayout()
    {
        Fixture f;
        forms(f);
        // No IDs are ticked, so the window has no form to show.
        PaymentVoucherWindow w(f.session,
                               {QStringLiteral("报销支付确认"), QStringLiteral("支票支付"), {}});
        w.show();
        QTRY_VERIFY(w.activated());
        QCOMPARE(Fixture::control<QLabel>(w, QStringLiteral("Label1"))->text(),
                 QStringLiteral("第 0 张 共 0 张"));
        // No page to go to: the page buttons are greyed.
        QVERIFY(!Fixture::control<QPushButton>(w, QStringLiteral("Command4(1)"))->isEnabled());
        // With no forms, the current page is 0, not 1.
        QCOMPARE(w.currentPage(), 0);
        QVERIFY(w.paper()->recording().texts(0).contains(QStringLiteral("凭证编号")));
        // The bare layout is no voucher: 打印 is off, and nothing is written.
        QVERIFY(!Fixture::control<QPushButton>(w, QStringLiteral("Command1"))->isEnabled());
        const QString pdf = f.dir.filePath(QStringLiteral("blank.pdf"));
        f.choosePdf(pdf);
        Fixture::click(w, QStringLiteral("Command2"));
        // The click goes straight to the greyed button; neither a file nor a message may come of
        // it.
        Fixture::control<QPushButton>(w, QStringLiteral("Command1"))->click();
        QVERIFY(!QFile::exists(pdf));
        QCOMPARE(f.prompter.entries().size(), std::size_t(0));
        Fixture::shot(w, QStringLiteral("payment_voucher_no_form"));
    }

    // Printing to a PDF file that exists asks first: No keeps the voucher
    // printed before, Yes replaces it. A new file is written without a word.
    void aPdfFileIsReplacedOnlyAfterYes()
    {
        Fixture f;
        forms(f);
        PaymentVoucherWindow w(
            f.session, {QStringLiteral("报销支付确认"), QStringLiteral("现金"), {9001, 9002}});
        w.show();
        QTRY_VERIFY(w.activated());
        const QString pdf = f.dir.filePath(QStringLiteral("凭证.pdf"));
        f.choosePdf(pdf);
        Fixture::click(w, QStringLiteral("Command2"));
        // The file does not exist yet, so it is written without a question.
        Fixture::click(w, QStringLiteral("Command1"));
        QCOMPARE(f.prompter.entries().size(), std::size_t(0));
        QCOMPARE(Fixture::findWord(pdf, QStringLiteral("凭证编号:付-9001")).size(), 1);
        // The job's name is the document's title.
        QVERIFY(
            Fixture::run(QStringLiteral("pdfinfo"), {pdf})
                .contains(QRegularExpression(QStringLiteral("Title:\\s+财务凭证打印 付-9001\\n"))));

        Fixture::click(w, QStringLiteral("Command4(1)"));
        // Queues a No for the replace question the next print asks.
        f.prompter.answer({false});
        Fixture::click(w, QStringLiteral("Command1"));
        // The question gives the file's path with the platform's native separators.
        QCOMPARE(
            f.prompter.texts(),
            QStringList{
                QStringLiteral("%1 已经存在，要替换它吗？").arg(QDir::toNativeSeparators(pdf))});
        QVERIFY(f.prompter.entries().back().question);
        // After No, the file still holds voucher 付-9001 and nothing of 付-9002.
        QCOMPARE(Fixture::findWord(pdf, QStringLiteral("凭证编号:付-9001")).size(), 1);
        QCOMPARE(Fixture::findWord(pdf, QStringLiteral("凭证编号:付-9002")).size(), 0);

        f.prompter.answer({true});
        Fixture::click(w, QStringLiteral("Command1"));
        // Two entries: one replace question each for the No and the Yes.
        QCOMPARE(f.prompter.entries().size(), std::size_t(2));
        QCOMPARE(Fixture::findWord(pdf, QStringLiteral("凭证编号:付-9002")).size(), 1);
        QCOMPARE(Fixture::findWord(pdf, QStringLiteral("凭证编号:付-9001")).size(), 0);
        // Every queued answer has been used.
        QCOMPARE(f.prompter.unanswered(), 0);
    }

    // Each job is named after the window and the voucher it prints, so a
    // queue or a PDF printer lists which voucher is which.
    void jobsAreNamedAfterTheirVoucher()
    {
        Fixture f;
        forms(f);
        PaymentVoucherWindow w(
            f.session, {QStringLiteral("报销支付确认"), QStringLiteral("现金"), {9001, 9002}});
        w.show();
        QTRY_VERIFY(w.activated());
        QStringList titles;
        // The title is read while the runner runs, so each recorded title is the one of the job
        // being printed.
        setVoucherPrintRunner([&](const PageDrawing &) { titles << printJobTitle(); });
        Fixture::click(w, QStringLiteral("Command1"));
        Fixture::click(w, QStringLiteral("Command4(1)"));
        Fixture::click(w, QStringLiteral("Command1"));
        QCOMPARE(titles, (QStringList{QStringLiteral("财务凭证打印 付-9001"),
                                      QStringLiteral("财务凭证打印 付-9002")}));
        // Once the jobs are done, the title is empty again.
        QCOMPARE(printJobTitle(), QString());
    }

    // A print that fails reads as every window's print failure, under the
    // program's title, and leaves no file.
    void aFailedPrintIsSaidAsEverywhere()
    {
        Fixture f;
        forms(f);
        PaymentVoucherWindow w(f.session, {QStringLiteral("支付确认清单"), QString(), {9001}});
        w.show();
        QTRY_VERIFY(w.activated());
        // A runner that throws stands in for a printer that cannot start.
        setVoucherPrintRunner(
            [](const PageDrawing &) { throw PrintError(QStringLiteral("打印机无法开始打印")); });
        Fixture::click(w, QStringLiteral("Command1"));
        // The runner's message is shown behind the prefix 打印失败：.
        QCOMPARE(f.prompter.texts(), QStringList{QStringLiteral("打印失败：打印机无法开始打印")});
        // An empty title means the message appears under the program's own title.
        QCOMPARE(f.prompter.entries().back().title, QString());
    }

    void registersItsOpener()
    {
        // Registers the opener that openPaymentVoucher below uses.
        registerPaymentVoucherWindow();
        Fixture f;
        // The opener is registered: the hand-off finds a window to open.
        QTimer::singleShot(0, [] {
            for (QWidget *w : QApplication::topLevelWidgets()) {
                if (auto *window = qobject_cast<PaymentVoucherWindow *>(w)) {
                    window->reject();
                }
            }
        });
        QTimer::singleShot(50, [] {
            for (QWidget *w : QApplication::topLevelWidgets()) {
                auto *window = qobject_cast<PaymentVoucherWindow *>(w);
                if (window && window->isVisible()) {
                    window->reject();
                }
            }
        });
        // Passes only if a registered opener was found and opened a window.
        QVERIFY(openPaymentVoucher(f.session, {QStringLiteral("支付确认清单"), QString(), {1}},
                                   nullptr));
    }
};

// The test class is declared in this .cpp with Q_OBJECT, so its moc output is included just below.
FIN_QTEST_MAIN(PaymentVoucherWindowTest)
#include "payment_voucher_window_qtest.moc"
