#include "../VoucherWindowFixture.h"
#include "platform/paint/Fonts.h"
#include "support/PrivateCups.h"
#include "support/QtTestMain.h"
#include "vouchers/layout/VoucherPage.h"
#include "vouchers/payment/PaymentVoucherWindow.h"

#include <QFile>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>

#include <memory>

using namespace fin;
using Fixture = fin::test::VoucherWindowFixture;

namespace {

const QString kOffice = QStringLiteral("财务室打印机");   // declares no margins
const QString kVoucher = QStringLiteral("凭证打印机");    // 18 pt left, 36 pt top
const QString kRefusing = QStringLiteral("停用的打印机"); // takes no jobs
// 9 pt left, 18 pt top, 27 pt right, 36 pt bottom; turns landscape clockwise
const QString kTurning = QStringLiteral("针式打印机");
const QString kLetter = QStringLiteral("美国纸打印机"); // Letter by default
// Drivers that lie: an area 20 pt beyond every edge of the sheet, and one
// whose corners are swapped (no area at all).
const QString kBeyond = QStringLiteral("出界的打印机");
const QString kNoArea = QStringLiteral("无区域的打印机");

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

    // Where a word's top-left corner lies on the paper as the page is turned
    // for reading (millimetres from its top-left corner), one entry for each
    // time it is printed. A page printed in landscape on an upright sheet
    // (the queue turned it, counterClockwise or not) is turned back.
    static QList<QPointF> wordAsTurned(const QString &pdf, const QString &word, bool landscape,
                                       bool counterClockwise)
    {
        const QString html = Fixture::run(QStringLiteral("pdftotext"),
                                          {QStringLiteral("-bbox"), pdf, QStringLiteral("-")});
        static const QRegularExpression re(QStringLiteral(
            R"re(<page width="([\d.]+)" height="([\d.]+)">|<word xMin="(-?[\d.]+)" yMin="(-?[\d.]+)" xMax="(-?[\d.]+)" yMax="(-?[\d.]+)">([^<]*)</word>)re"));
        QList<QPointF> out;
        QSizeF sheet;
        for (auto it = re.globalMatch(html); it.hasNext();) {
            const auto m = it.next();
            if (!m.captured(1).isEmpty()) {
                sheet = QSizeF(m.captured(1).toDouble(), m.captured(2).toDouble());
                continue;
            }
            if (m.captured(7) != word) {
                continue;
            }
            const double xMin = m.captured(3).toDouble();
            const double yMin = m.captured(4).toDouble();
            const double xMax = m.captured(5).toDouble();
            const double yMax = m.captured(6).toDouble();
            QPointF pt(xMin, yMin);
            if (landscape && sheet.width() < sheet.height()) {
                // Turned counter-clockwise, the page's top lies along the
                // sheet's left edge and its lines run up the sheet; clockwise,
                // along the right edge, running down.
                pt = counterClockwise ? QPointF(sheet.height() - yMax, xMin)
                                      : QPointF(yMin, sheet.width() - xMax);
            }
            out.append(pt * kMmPerPt);
        }
        return out;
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
        QCOMPARE(m_cups->addQueue(kTurning, QMarginsF(9, 18, 27, 36),
                                  {QStringLiteral("A4"), QStringLiteral("Minus90")}),
                 QString());
        QCOMPARE(m_cups->addQueue(kLetter, {}, {QStringLiteral("Letter")}), QString());
        QCOMPARE(m_cups->addQueue(kBeyond, QMarginsF(-20, -20, -20, -20)), QString());
        QCOMPARE(m_cups->addQueue(kNoArea, QMarginsF(400, 642, 495, 500)), QString());
    }

    void cleanupTestCase() { m_cups.reset(); }

    // The same voucher on a queue lands where it lands in the PDF, moved by
    // the queue's own least margins and by nothing else: in landscape by the
    // margins as they turn with the page. The job is one page named after the
    // window and the voucher.
    void landsWhereThePdfPutsItLessTheQueuesMargins_data()
    {
        QTest::addColumn<QString>("queue");
        QTest::addColumn<bool>("landscape");
        QTest::addColumn<double>("rightPt");
        QTest::addColumn<double>("downPt");
        QTest::newRow("no margins") << kOffice << false << 0.0 << 0.0;
        QTest::newRow("18 pt, 36 pt") << kVoucher << false << 18.0 << 36.0;
        // Turned counter-clockwise: the bottom strip is the page's left, the
        // left strip its top.
        QTest::newRow("18 pt, 36 pt, landscape") << kVoucher << true << 36.0 << 18.0;
        // Turned clockwise: the top strip is the page's left, the right strip
        // its top.
        QTest::newRow("9, 18, 27, 36 pt, landscape turned clockwise")
            << kTurning << true << 18.0 << 27.0;
        // A driver's area beyond the sheet, or none at all, is not believed:
        // the fields count from the paper's corner, never from off the paper.
        QTest::newRow("area beyond the sheet") << kBeyond << false << 0.0 << 0.0;
        QTest::newRow("area beyond the sheet, landscape") << kBeyond << true << 0.0 << 0.0;
        QTest::newRow("no area") << kNoArea << false << 0.0 << 0.0;
        QTest::newRow("no area, landscape") << kNoArea << true << 0.0 << 0.0;
    }
    void landsWhereThePdfPutsItLessTheQueuesMargins()
    {
        QFETCH(QString, queue);
        QFETCH(bool, landscape);
        QFETCH(double, rightPt);
        QFETCH(double, downPt);
        Fixture f;
        const Shown shown = showDemoForm(f);
        QVERIFY(!shown.number.isEmpty());
        const QString pdf = f.dir.filePath(QStringLiteral("voucher.pdf"));
        const auto orientation = landscape ? QPageLayout::Landscape : QPageLayout::Portrait;
        PrinterChoice toPdf;
        toPdf.pdfFile = pdf;
        toPdf.paper = QPageSize(QPageSize::A4);
        toPdf.orientation = orientation;
        setVoucherPrinter(f.settings, toPdf);
        Fixture::click(*shown.window, QStringLiteral("Command1"));
        const int logged = static_cast<int>(m_cups->printedPages().size());
        const int before = static_cast<int>(pagesOf(queue).size());
        PrinterChoice toQueue = onQueue(queue);
        toQueue.orientation = orientation;
        setVoucherPrinter(f.settings, toQueue);
        Fixture::click(*shown.window, QStringLiteral("Command1"));
        QCOMPARE(f.prompter.texts(), QStringList{});

        const QStringList pages = pagesOf(queue, logged + 1).mid(before);
        QVERIFY2(pages.size() == 1, qPrintable(m_cups->printedPages().join(QLatin1Char('\n')) +
                                               m_cups->errorLog().right(3000)));
        QVERIFY2(pages[0].endsWith(QStringLiteral("|财务凭证打印 ") + shown.number),
                 qPrintable(pages[0]));
        const QString printed = m_cups->output(queue);
        const bool counterClockwise = queue != kTurning;
        for (const QString &word :
             {QStringLiteral("凭证编号:") + shown.number, QStringLiteral("审批:财务部")}) {
            const auto onPaper = wordAsTurned(printed, word, landscape, counterClockwise);
            const auto inPdf = wordAsTurned(pdf, word, landscape, counterClockwise);
            QCOMPARE(onPaper.size(), 1);
            QCOMPARE(inPdf.size(), 1);
            const double dx = onPaper[0].x() - inPdf[0].x();
            const double dy = onPaper[0].y() - inPdf[0].y();
            QVERIFY2(
                std::abs(dx - rightPt * kMmPerPt) < 0.1 && std::abs(dy - downPt * kMmPerPt) < 0.1,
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

    // A queue deleted once the voucher printer was checked takes no job: the clerk is
    // told that the print failed and why, and nothing prints anywhere.
    void aQueueDeletedWhileTheVoucherIsDrawnFailsThePrint()
    {
        const QString going = QStringLiteral("将删的打印机");
        QCOMPARE(m_cups->addQueue(going, {}), QString());
        Fixture f;
        const Shown shown = showDemoForm(f);
        QVERIFY(!shown.number.isEmpty());
        const int logged = static_cast<int>(m_cups->printedPages().size());
        setVoucherPrinter(f.settings, onQueue(going));
        QString failure;
        try {
            printOnVoucherPrinter(f.settings, f.prompter, QStringLiteral("财务凭证打印"),
                                  [&](PageSurface &page) {
                                      // Gone after the check, before the page ends.
                                      QCOMPARE(m_cups->remove(going), QString());
                                      printVoucherPage(*shown.window->page(), page);
                                  });
        } catch (const PrintError &e) {
            failure = e.message();
        }
        QCOMPARE(failure,
                 QStringLiteral("打印机“将删的打印机”不存在或不接受打印任务：打印系统里没有这台"
                                "打印机（它已被删除，或打印系统没有运行）。请在“打印机设置”中另选"
                                "打印机。"));
        QCOMPARE(f.prompter.texts(), QStringList{});
        QCOMPARE(static_cast<int>(m_cups->printedPages().size()), logged);
    }

    // No voucher printer chosen: the voucher goes to the system's default;
    // once there is no default, nothing prints, not on any other queue, and
    // the clerk is told to choose one.
    void withoutAChoiceOrADefaultNothingPrints()
    {
        const QString preferred = QStringLiteral("默认打印机");
        QCOMPARE(m_cups->addQueue(preferred, {}), QString());
        QCOMPARE(m_cups->makeDefault(preferred), QString());
        Fixture f;
        const Shown shown = showDemoForm(f);
        QVERIFY(!shown.number.isEmpty());
        QCOMPARE(voucherPrinter(f.settings), PrinterChoice());
        const int logged = static_cast<int>(m_cups->printedPages().size());
        Fixture::click(*shown.window, QStringLiteral("Command1"));
        QCOMPARE(pagesOf(preferred, logged + 1).size(), 1);

        QCOMPARE(m_cups->remove(preferred), QString());
        Fixture::click(*shown.window, QStringLiteral("Command1"));
        QCOMPARE(f.prompter.texts(),
                 QStringList{
                     QStringLiteral("打印失败：没有默认打印机，请在“打印机设置”中选择打印机。")});
        QCOMPARE(static_cast<int>(m_cups->printedPages().size()), logged + 1);
    }

    // A paused queue takes the voucher and keeps it: the clerk is told so
    // (not to print it again), and it prints once the queue is resumed.
    void aPausedQueueKeepsTheVoucherAndSaysSo()
    {
        const QString paused = QStringLiteral("暂停的打印机");
        QCOMPARE(m_cups->addQueue(paused, {}), QString());
        QCOMPARE(m_cups->pause(paused), QString());
        Fixture f;
        const Shown shown = showDemoForm(f);
        QVERIFY(!shown.number.isEmpty());
        const int logged = static_cast<int>(m_cups->printedPages().size());
        setVoucherPrinter(f.settings, onQueue(paused));
        Fixture::click(*shown.window, QStringLiteral("Command1"));
        QCOMPARE(f.prompter.texts(),
                 QStringList{QStringLiteral(
                     "打印机“暂停的打印机”已暂停：打印任务在它的队列里等待，打印机恢复后才会"
                     "打印。请不要再次打印。")});
        QCOMPARE(m_cups->waitingJobs(paused).size(), 1);
        QCOMPARE(m_cups->resume(paused), QString());
        QCOMPARE(pagesOf(paused, logged + 1).size(), 1);
    }

    // A voucher printer stored without a paper prints on the printer's own
    // default paper.
    void noPaperMeansThePrintersOwn()
    {
        Fixture f;
        const Shown shown = showDemoForm(f);
        QVERIFY(!shown.number.isEmpty());
        PrinterChoice choice;
        choice.printer = kLetter;
        setVoucherPrinter(f.settings, choice);
        const int logged = static_cast<int>(m_cups->printedPages().size());
        Fixture::click(*shown.window, QStringLiteral("Command1"));
        QCOMPARE(f.prompter.texts(), QStringList{});
        QCOMPARE(pagesOf(kLetter, logged + 1).size(), 1);
        QVERIFY(Fixture::run(QStringLiteral("pdfinfo"), {m_cups->output(kLetter)})
                    .contains(QStringLiteral("612 x 792 pts (letter)")));
    }
};

FIN_QTEST_MAIN(VoucherQueueTest)
#include "voucher_queue_qtest.moc"
