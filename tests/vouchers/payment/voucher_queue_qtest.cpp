#include "../VoucherWindowFixture.h"
#include "platform/Fonts.h"
#include "support/PrivateCups.h"
#include "vouchers/payment/PaymentVoucherWindow.h"

#include <QFile>
#include <QPushButton>
#include <QTest>

#include <memory>

using namespace fin;
using Fixture = fin::test::VoucherWindowFixture;

namespace {

const QString kOffice = QStringLiteral("财务室打印机");   // declares no margins
const QString kVoucher = QStringLiteral("凭证打印机");    // 18 pt left, 36 pt top
const QString kRefusing = QStringLiteral("停用的打印机"); // takes no jobs

constexpr double kMmPerPt = 25.4 / 72;

} // namespace

// The payment voucher printed through a print system of the test's own (a
// private cupsd whose queues write their jobs into files), against the same
// voucher printed to "PDF 文件".
class VoucherQueueTest : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<test::PrivateCups> m_cups;

    // The demo's form BX-0101 in a window, its voucher number read off the paper.
    struct Shown
    {
        std::unique_ptr<PaymentVoucherWindow> window;
        QString number;
    };
    static Shown showDemoForm(Fixture &f)
    {
        const qint64 id = f.db()
                              .scalar(QStringLiteral(
                                  "SELECT 报销单ID FROM 报销单表 WHERE 报销单编号 = 'BX-0101'"))
                              .toLongLong();
        Shown s;
        s.window = std::make_unique<PaymentVoucherWindow>(
            f.session, PaymentVoucherRequest{QStringLiteral("支付确认清单"), QString(), {id}});
        s.window->show();
        if (!QTest::qWaitFor([&] { return s.window->activated(); })) {
            return s;
        }
        for (const QString &text : s.window->paper()->recording().texts(0)) {
            if (text.startsWith(QStringLiteral("凭证编号:"))) {
                s.number = text.mid(5);
            }
        }
        return s;
    }

    static PrinterChoice onQueue(const QString &queue)
    {
        PrinterChoice c;
        c.printer = queue;
        c.paper = QPageSize(QPageSize::A4);
        return c;
    }

    // The pages the queue printed, once the print system logged atLeast pages
    // in all.
    QStringList pagesOf(const QString &queue, int atLeast = 0) const
    {
        QStringList out;
        for (const QString &line : m_cups->printedPages(atLeast)) {
            if (line.startsWith(queue + QLatin1Char('|'))) {
                out << line;
            }
        }
        return out;
    }

private slots:
    void initTestCase()
    {
        installFontSubstitutions();
        m_cups = std::make_unique<test::PrivateCups>();
        if (!m_cups->running()) {
            QSKIP(qPrintable(QStringLiteral("no print system of the test's own: ") +
                             m_cups->failure()));
        }
        QCOMPARE(m_cups->addQueue(kOffice, {}), QString());
        QCOMPARE(m_cups->addQueue(kVoucher, QMarginsF(18, 36, 18, 36)), QString());
        QCOMPARE(m_cups->addQueue(kRefusing, {}), QString());
        QCOMPARE(m_cups->reject(kRefusing), QString());
    }

    void cleanupTestCase() { m_cups.reset(); }

    // The same voucher on a queue lands where it lands in the PDF, moved by
    // the queue's own least margins and by nothing else; the job is one page
    // named after the window and the voucher.
    void landsWhereThePdfPutsItLessTheQueuesMargins_data()
    {
        QTest::addColumn<QString>("queue");
        QTest::addColumn<double>("rightMm");
        QTest::addColumn<double>("downMm");
        QTest::newRow("no margins") << kOffice << 0.0 << 0.0;
        QTest::newRow("18 pt, 36 pt") << kVoucher << 18 * kMmPerPt << 36 * kMmPerPt;
    }
    void landsWhereThePdfPutsItLessTheQueuesMargins()
    {
        QFETCH(QString, queue);
        QFETCH(double, rightMm);
        QFETCH(double, downMm);
        Fixture f;
        const Shown shown = showDemoForm(f);
        QVERIFY(!shown.number.isEmpty());
        const QString pdf = f.dir.filePath(QStringLiteral("voucher.pdf"));
        PrinterChoice toPdf;
        toPdf.pdfFile = pdf;
        setVoucherPrinter(f.settings, toPdf);
        Fixture::click(*shown.window, QStringLiteral("Command1"));
        const int logged = static_cast<int>(m_cups->printedPages().size());
        const int before = static_cast<int>(pagesOf(queue).size());
        setVoucherPrinter(f.settings, onQueue(queue));
        Fixture::click(*shown.window, QStringLiteral("Command1"));
        QCOMPARE(f.prompter.texts(), QStringList{});

        const QStringList pages = pagesOf(queue, logged + 1).mid(before);
        QVERIFY2(pages.size() == 1, qPrintable(m_cups->printedPages().join(QLatin1Char('\n')) +
                                               m_cups->errorLog().right(3000)));
        QVERIFY2(pages[0].endsWith(QStringLiteral("|财务凭证打印 ") + shown.number),
                 qPrintable(pages[0]));
        const QString printed = m_cups->output(queue);
        for (const QString &word :
             {QStringLiteral("凭证编号:") + shown.number, QStringLiteral("审批:财务部")}) {
            const auto onPaper = Fixture::findWord(printed, word);
            const auto inPdf = Fixture::findWord(pdf, word);
            QCOMPARE(onPaper.size(), 1);
            QCOMPARE(inPdf.size(), 1);
            const double dx = onPaper[0].x - inPdf[0].x;
            const double dy = onPaper[0].y - inPdf[0].y;
            QVERIFY2(
                std::abs(dx - rightMm) < 0.1 && std::abs(dy - downMm) < 0.1,
                qPrintable(
                    QStringLiteral("%1 moved %2 mm right, %3 mm down").arg(word).arg(dx).arg(dy)));
        }
    }

    // A queue that takes no jobs, or one removed after it was chosen: the
    // clerk is told which printer and why, and nothing goes anywhere.
    void aPrinterThatCannotPrintIsNamedAndNothingPrints()
    {
        const QString gone = QStringLiteral("已删除的打印机");
        QCOMPARE(m_cups->addQueue(gone, {}), QString());
        Fixture f;
        const Shown shown = showDemoForm(f);
        QVERIFY(!shown.number.isEmpty());
        const int pagesBefore = static_cast<int>(m_cups->printedPages().size());

        setVoucherPrinter(f.settings, onQueue(kRefusing));
        Fixture::click(*shown.window, QStringLiteral("Command1"));
        setVoucherPrinter(f.settings, onQueue(gone));
        QCOMPARE(m_cups->remove(gone), QString());
        Fixture::click(*shown.window, QStringLiteral("Command1"));

        QCOMPARE(f.prompter.texts(),
                 (QStringList{
                     QStringLiteral("打印失败：打印机“停用的打印机”不存在或不接受打印任务："
                                    "它已被设为拒绝打印任务。请在“打印机设置”中另选打印机。"),
                     QStringLiteral("打印失败：打印机“已删除的打印机”不存在或不接受打印任务："
                                    "打印系统里没有这台打印机（它已被删除，或打印系统没有运行）。"
                                    "请在“打印机设置”中另选打印机。")}));
        QCOMPARE(f.prompter.entries().back().title, QString());
        QCOMPARE(static_cast<int>(m_cups->printedPages().size()), pagesBefore);
        QVERIFY(!QFile::exists(m_cups->output(kRefusing)));
        QVERIFY(!QFile::exists(m_cups->output(gone)));
        // The stored choice is left as it was, for the clerk to change.
        QCOMPARE(voucherPrinter(f.settings).printer, gone);
    }
};

QTEST_MAIN(VoucherQueueTest)
#include "voucher_queue_qtest.moc"
