#include "platform/base/Prompter.h"
#include "platform/paint/PageSurface.h"
#include "report/PrintJob.h"
#include "report/PrinterChoice.h"
#include "report/PrinterSetUpDialog.h"
#include "support/PrinterSetUpDriver.h"
#include "support/PrivateCups.h"
#include "support/QtTestMain.h"

#include <QComboBox>
#include <QFile>
#include <QPrinter>
#include <QPushButton>
#include <QtTest>

#include <memory>

using namespace fin;
using namespace fin::test;

// A list print through a print system of the test's own (a private cupsd
// whose queues write their jobs into files).
class PrinterQueueTest : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<PrivateCups> m_cups;
    const QString m_office = QStringLiteral("财务室打印机");
    const QString m_refusing = QStringLiteral("停用的打印机");

private slots:
    void initTestCase()
    {
        m_cups = std::make_unique<PrivateCups>();
        if (!m_cups->running()) {
            QSKIP(qPrintable(QStringLiteral("no print system of the test's own: ") +
                             m_cups->failure()));
        }
        QCOMPARE(m_cups->addQueue(m_office, {}), QString());
        QCOMPARE(m_cups->addQueue(m_refusing, {}), QString());
        QCOMPARE(m_cups->reject(m_refusing), QString());
    }
    void cleanupTestCase() { m_cups.reset(); }
    void cleanup() { setListPrinter({}); }

    // The dialog lists the queues by their names; a queue that takes no jobs
    // is refused there with its name, and the dialog stays for another
    // choice; the one chosen then prints one job under the list's title.
    void aQueueThatTakesNoJobsIsRefusedInTheDialog()
    {
        ScriptedPrompter prompter;
        QStringList listed;
        bool stayed = false;
        onNextModal<PrinterSetUpDialog>([&](PrinterSetUpDialog *dialog) {
            auto *printer = dialog->findChild<QComboBox *>(QStringLiteral("printer"));
            for (int i = 0; i < printer->count(); ++i) {
                listed << printer->itemText(i);
            }
            printer->setCurrentIndex(printer->findData(m_refusing));
            confirm(*dialog);
            stayed = dialog->isVisible();
            printer->setCurrentIndex(printer->findData(m_office));
            confirm(*dialog);
        });
        QVERIFY(runPrintJob(
            nullptr, prompter, [](PageSurface &page) { page.print(QStringLiteral("票据清单")); },
            std::nullopt, QStringLiteral("票据领用清单")));
        QVERIFY(listed.contains(m_office));
        QVERIFY(listed.contains(m_refusing));
        QVERIFY(stayed);
        QCOMPARE(prompter.texts(),
                 QStringList{QStringLiteral("打印机“停用的打印机”不存在或不接受打印任务：它已被设为"
                                            "拒绝打印任务。请另选打印机。")});
        QCOMPARE(m_cups->printedPages(1),
                 QStringList{QStringLiteral("财务室打印机|1|票据领用清单")});
        QVERIFY(!QFile::exists(m_cups->output(m_refusing)));
        QCOMPARE(listPrinter().printer, m_office);
    }

    // A list sent to a paused queue waits there: the clerk is told so, and
    // it prints once the queue is resumed.
    void aPausedQueueKeepsTheListAndSaysSo()
    {
        const QString paused = QStringLiteral("暂停的打印机");
        QCOMPARE(m_cups->addQueue(paused, {}), QString());
        QCOMPARE(m_cups->pause(paused), QString());
        const int logged = static_cast<int>(m_cups->printedPages().size());
        ScriptedPrompter prompter;
        onNextModal<PrinterSetUpDialog>([&](PrinterSetUpDialog *dialog) {
            auto *printer = dialog->findChild<QComboBox *>(QStringLiteral("printer"));
            printer->setCurrentIndex(printer->findData(paused));
            confirm(*dialog);
        });
        QVERIFY(runPrintJob(
            nullptr, prompter, [](PageSurface &page) { page.print(QStringLiteral("票据清单")); },
            std::nullopt, QStringLiteral("票据领用清单")));
        QCOMPARE(prompter.texts(),
                 QStringList{QStringLiteral(
                     "打印机“暂停的打印机”已暂停：打印任务在它的队列里等待，打印机恢复后才会"
                     "打印。请不要再次打印。")});
        QCOMPARE(m_cups->waitingJobs(paused).size(), 1);
        QCOMPARE(m_cups->resume(paused), QString());
        QCOMPARE(m_cups->printedPages(logged + 1).mid(logged),
                 QStringList{QStringLiteral("暂停的打印机|2|票据领用清单")});
    }

    // A printer gone by the time its job is set up is not replaced: Qt keeps
    // the queue it had for an unknown name, and nothing may print there.
    void aPrinterGoneAtTheSetUpIsRefusedNotReplaced()
    {
        QPrinter printer(QPrinter::HighResolution);
        QVERIFY(!printer.printerName().isEmpty());
        PrinterChoice gone;
        gone.printer = QStringLiteral("已删除的打印机");
        QString failure;
        try {
            setUpPrinter(printer, gone, QStringLiteral("请另选打印机。"));
        } catch (const PrintError &e) {
            failure = e.message();
        }
        QCOMPARE(failure, QStringLiteral("打印机“已删除的打印机”不存在或不接受打印任务：打印系统里"
                                         "没有这台打印机（它已被删除，或打印系统没有运行）。"
                                         "请另选打印机。"));
    }

    // A queue that goes, or stops taking jobs, while the list is drawn takes
    // no job: the print fails with the printer's name and why, rather than
    // passing for printed.
    void aQueueThatGoesWhileTheListIsDrawnFailsThePrint_data()
    {
        QTest::addColumn<bool>("removed");
        QTest::addColumn<QString>("why");
        QTest::newRow("deleted") << true
                                 << QStringLiteral("打印系统里没有这台打印机（它已被删除，或打印"
                                                   "系统没有运行）。");
        QTest::newRow("refusing") << false << QStringLiteral("它已被设为拒绝打印任务。");
    }
    void aQueueThatGoesWhileTheListIsDrawnFailsThePrint()
    {
        QFETCH(bool, removed);
        QFETCH(QString, why);
        const QString going = QStringLiteral("将停的打印机");
        QCOMPARE(m_cups->addQueue(going, {}), QString());
        const int logged = static_cast<int>(m_cups->printedPages().size());
        ScriptedPrompter prompter;
        onNextModal<PrinterSetUpDialog>([&](PrinterSetUpDialog *dialog) {
            auto *printer = dialog->findChild<QComboBox *>(QStringLiteral("printer"));
            printer->setCurrentIndex(printer->findData(going));
            confirm(*dialog);
        });
        QString failure;
        try {
            runPrintJob(
                nullptr, prompter,
                [&](PageSurface &page) {
                    page.print(QStringLiteral("票据清单"));
                    QCOMPARE(removed ? m_cups->remove(going) : m_cups->reject(going), QString());
                },
                std::nullopt, QStringLiteral("票据领用清单"));
        } catch (const PrintError &e) {
            failure = e.message();
        }
        QCOMPARE(failure, QStringLiteral("打印机“将停的打印机”不存在或不接受打印任务：") + why +
                              QStringLiteral("请另选打印机。"));
        QCOMPARE(prompter.texts(), QStringList{});
        QCOMPARE(static_cast<int>(m_cups->printedPages().size()), logged);
        if (!removed) {
            QCOMPARE(m_cups->remove(going), QString());
        }
    }
};

FIN_QTEST_MAIN(PrinterQueueTest)
#include "printer_queue_qtest.moc"
