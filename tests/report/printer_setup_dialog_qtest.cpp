#include "platform/base/DialogFileGuard.h"
#include "platform/base/Prompter.h"
#include "platform/db/Database.h"
#include "platform/paint/PageSurface.h"
#include "report/PrintJob.h"
#include "report/PrinterSetUpDialog.h"
#include "support/PrinterSetUpDriver.h"
#include "support/QtTestMain.h"
#include "support/SqliteLocks.h"

#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QtTest>

using namespace fin;
using namespace fin::test;

namespace {

QStringList buttonTexts(const QWidget &dialog)
{
    QStringList out;
    for (const QPushButton *b : dialog.findChildren<QPushButton *>()) {
        out << b->text();
    }
    out.sort();
    return out;
}

QString pdfPageSize(const QString &pdf)
{
    QProcess p;
    p.start(QStringLiteral("pdfinfo"), {pdf});
    p.waitForFinished(-1);
    const QString info = QString::fromUtf8(p.readAllStandardOutput());
    static const QRegularExpression re(QStringLiteral("Page size:\\s+([\\d.]+) x ([\\d.]+)"));
    const auto m = re.match(info);
    return m.hasMatch() ? QStringLiteral("%1x%2")
                              .arg(qRound(m.captured(1).toDouble()))
                              .arg(qRound(m.captured(2).toDouble()))
                        : info;
}

} // namespace

class PrinterSetUpDialogTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { keepDialogsOutOfFiles(*qobject_cast<QApplication *>(qApp)); }
    void cleanup() { setListPrinter({}); }

    // Set up, the dialog chooses a printer or a PDF file, the paper and the
    // orientation and confirms with 确定: it has no button that prints, and
    // choosing writes nothing.
    void setUpOnlyChooses()
    {
        QTemporaryDir dir;
        ScriptedPrompter prompter;
        const QString pdf = dir.filePath(QStringLiteral("凭证.pdf"));
        PrinterSetUpDialog dialog({}, PrinterSetUpDialog::Purpose::SetUp, prompter);
        dialog.show();
        QCOMPARE(dialog.windowTitle(), QStringLiteral("打印机设置"));
        QCOMPARE(buttonTexts(dialog),
                 (QStringList{QStringLiteral("取消"), QStringLiteral("浏览..."),
                              QStringLiteral("确定")}));
        browseTo(dialog, pdf);
        auto *paper = dialog.findChild<QComboBox *>(QStringLiteral("paper"));
        paper->setCurrentIndex(paper->findData(QStringLiteral("A5")));
        dialog.findChild<QRadioButton *>(QStringLiteral("landscape"))->click();
        confirm(dialog);

        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        const PrinterChoice chosen = dialog.choice();
        QCOMPARE(chosen.pdfFile, pdf);
        QCOMPARE(chosen.paper.key(), QStringLiteral("A5"));
        QCOMPARE(chosen.orientation, QPageLayout::Landscape);
        QVERIFY(!QFile::exists(pdf));
        QCOMPARE(prompter.texts(), QStringList{});
    }

    // A PDF file that exists is replaced only when the clerk says so.
    void anExistingPdfIsReplacedOnlyAfterYes()
    {
        QTemporaryDir dir;
        const QString pdf = dir.filePath(QStringLiteral("list.pdf"));
        QFile old(pdf);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.close();
        ScriptedPrompter prompter;
        PrinterChoice start;
        start.pdfFile = pdf;
        PrinterSetUpDialog dialog(start, PrinterSetUpDialog::Purpose::Print, prompter);
        dialog.show();
        prompter.answer({false, true});
        auto *print = dialog.findChild<QPushButton *>(QStringLiteral("accept"));
        QCOMPARE(print->text(), QStringLiteral("打印"));
        print->click();
        QVERIFY(dialog.isVisible());
        print->click();
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        const QString question =
            QDir::toNativeSeparators(pdf) + QStringLiteral(" 已经存在，要替换它吗？");
        QCOMPARE(prompter.texts(), (QStringList{question, question}));
    }

    // Whatever names the database's files as the PDF file, chosen in the
    // chooser or kept from before, the dialog refuses it before anything has
    // opened it, asks nothing about replacing it, and the desk keeps its locks:
    // another desk's postings and this desk's next one are all in the file.
    void theDatabaseFilesAreNeverOpenedAsThePdf_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("purpose");
        QTest::addColumn<bool>("answer");
        for (const char *name : {"x.db", "x.db-wal", "x.db-shm", "hard link"}) {
            for (const bool answer : {false, true}) {
                QTest::addRow("%s, print, answer %s", name, answer ? "yes" : "no")
                    << QString::fromLatin1(name) << int(PrinterSetUpDialog::Purpose::Print)
                    << answer;
            }
            QTest::addRow("%s, set up", name)
                << QString::fromLatin1(name) << int(PrinterSetUpDialog::Purpose::SetUp) << true;
        }
    }

    void theDatabaseFilesAreNeverOpenedAsThePdf()
    {
        QFETCH(QString, name);
        QFETCH(int, purpose);
        QFETCH(bool, answer);
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("x.db"));
        const QString connection = QStringLiteral("Provider=SQLite;Data Source=") + file;
        auto desk = deskWithOnePosting(connection);
        QVERIFY(holdsLock(file));
        QVERIFY(holdsLock(file + QStringLiteral("-shm")));
        QString target = dir.filePath(name);
        if (name == QStringLiteral("hard link")) {
            target = dir.filePath(QStringLiteral("报表.pdf"));
            QVERIFY(::link(QFile::encodeName(file).constData(),
                           QFile::encodeName(target).constData()) == 0);
        }
        const QString before = dir.filePath(QStringLiteral("before.pdf"));

        ScriptedPrompter prompter;
        // Chosen in the file chooser: refused there, the earlier file stays.
        {
            PrinterChoice start;
            start.pdfFile = before;
            PrinterSetUpDialog dialog(start, PrinterSetUpDialog::Purpose(purpose), prompter);
            dialog.show();
            browseTo(dialog, target);
            QCOMPARE(dialog.choice().pdfFile, before);
            QCOMPARE(prompter.texts().size(), 1);
            QVERIFY2(prompter.lastText().contains(QStringLiteral("是本程序正在使用的数据库文件")),
                     qPrintable(prompter.lastText()));
        }
        // Kept from an earlier choice: refused on 打印 or 确定, whatever the
        // answer a question would get; the dialog stays open.
        {
            PrinterChoice start;
            start.pdfFile = target;
            PrinterSetUpDialog dialog(start, PrinterSetUpDialog::Purpose(purpose), prompter);
            dialog.show();
            prompter.answer({answer});
            confirm(dialog);
            QVERIFY(dialog.isVisible());
            QCOMPARE(prompter.texts().size(), 2);
            QVERIFY(prompter.lastText().contains(QStringLiteral("是本程序正在使用的数据库文件")));
            QVERIFY(!prompter.entries().back().question);
        }
        QVERIFY(holdsLock(file));
        QVERIFY(holdsLock(file + QStringLiteral("-shm")));

        // The file has one name again before it is opened anew: a database
        // file with two names is refused at opening.
        if (name == QStringLiteral("hard link")) {
            QVERIFY(QFile::remove(target));
        }
        QCOMPARE(rowsAfterBothDesksPosted(std::move(desk), file, connection),
                 QStringLiteral("1,2,3,4"));
    }

    // A list print starts on what the last list print of the session chose:
    // the PDF file, the paper and the orientation. A job that asks for an
    // orientation starts on it, and does not change what the next list gets.
    void aListPrintStartsOnTheLastOnesChoice()
    {
        QTemporaryDir dir;
        ScriptedPrompter prompter;
        const QString pdf = dir.filePath(QStringLiteral("清单.pdf"));
        const PageDrawing draw = [](PageSurface &page) { page.print(QStringLiteral("清单")); };

        onNextModal<PrinterSetUpDialog>([pdf](PrinterSetUpDialog *dialog) {
            QCOMPARE(dialog->windowTitle(), QStringLiteral("打印"));
            browseTo(*dialog, pdf);
            auto *paper = dialog->findChild<QComboBox *>(QStringLiteral("paper"));
            paper->setCurrentIndex(paper->findData(QStringLiteral("A5")));
            dialog->findChild<QRadioButton *>(QStringLiteral("landscape"))->click();
            confirm(*dialog);
        });
        QVERIFY(runPrintJob(nullptr, prompter, draw));
        QCOMPARE(pdfPageSize(pdf), QStringLiteral("595x420")); // A5 landscape, in points

        PrinterChoice seen;
        const auto look = [&seen](PrinterSetUpDialog *dialog) {
            seen = dialog->choice();
            dialog->reject();
        };
        onNextModal<PrinterSetUpDialog>(look);
        QVERIFY(!runPrintJob(nullptr, prompter, draw));
        QCOMPARE(seen.pdfFile, pdf);
        QCOMPARE(seen.paper.key(), QStringLiteral("A5"));
        QCOMPARE(seen.orientation, QPageLayout::Landscape);

        onNextModal<PrinterSetUpDialog>(look);
        QVERIFY(!runPrintJob(nullptr, prompter, draw, QPageLayout::Portrait));
        QCOMPARE(seen.orientation, QPageLayout::Portrait);
        onNextModal<PrinterSetUpDialog>([](PrinterSetUpDialog *dialog) { confirm(*dialog); });
        prompter.answer({true}); // replace the list printed above
        QVERIFY(runPrintJob(nullptr, prompter, draw, QPageLayout::Portrait));
        QCOMPARE(pdfPageSize(pdf), QStringLiteral("420x595"));
        QCOMPARE(listPrinter().orientation, QPageLayout::Landscape);
        QCOMPARE(prompter.unanswered(), 0);
    }

    // A chosen printer that the system no longer has stays chosen, marked, in
    // the set-up and in a list print's dialog, and 确定 or 打印 refuses it with
    // its name: the choice never turns into another printer unseen.
    void aPrinterThatIsGoneIsShownAndRefused()
    {
        const QString gone = QStringLiteral("已删除的测试打印机");
        const QString refusal =
            QStringLiteral("打印机“已删除的测试打印机”不存在或不接受打印任务：打印系统里没有这台"
                           "打印机（它已被删除，或打印系统没有运行）。请另选打印机。");
        ScriptedPrompter prompter;
        PrinterChoice start;
        start.printer = gone;
        PrinterSetUpDialog dialog(start, PrinterSetUpDialog::Purpose::SetUp, prompter);
        dialog.show();
        auto *printer = dialog.findChild<QComboBox *>(QStringLiteral("printer"));
        QCOMPARE(printer->currentText(), QStringLiteral("已删除的测试打印机（找不到）"));
        QCOMPARE(dialog.choice().printer, gone);
        if (!qEnvironmentVariableIsEmpty("FINANCE_SHOTS")) {
            dialog.grab().save(qEnvironmentVariable("FINANCE_SHOTS") +
                               QStringLiteral("/printer_setup_gone.png"));
        }
        confirm(dialog);
        QVERIFY(dialog.isVisible());
        QCOMPARE(prompter.texts(), QStringList{refusal});
        dialog.reject();

        // A list print: said in the dialog, which stays for another choice.
        setListPrinter(start);
        prompter.clear();
        bool drawn = false;
        bool stayed = false;
        onNextModal<PrinterSetUpDialog>([&stayed](PrinterSetUpDialog *d) {
            confirm(*d);
            stayed = d->isVisible();
            d->findChild<QPushButton *>(QStringLiteral("cancel"))->click();
        });
        QVERIFY(!runPrintJob(nullptr, prompter, [&drawn](PageSurface &) { drawn = true; }));
        QVERIFY(stayed);
        QVERIFY(!drawn);
        QCOMPARE(prompter.texts(), QStringList{refusal});
    }

    // A list print's job carries its title; a PDF printer keeps it as the
    // document's title.
    void aListJobCarriesItsTitle()
    {
        QTemporaryDir dir;
        ScriptedPrompter prompter;
        const QString pdf = dir.filePath(QStringLiteral("清单.pdf"));
        onNextModal<PrinterSetUpDialog>([pdf](PrinterSetUpDialog *dialog) {
            browseTo(*dialog, pdf);
            confirm(*dialog);
        });
        QVERIFY(runPrintJob(
            nullptr, prompter, [](PageSurface &page) { page.print(QStringLiteral("清单")); },
            std::nullopt, QStringLiteral("票据领用清单")));
        QProcess p;
        p.start(QStringLiteral("pdfinfo"), {pdf});
        p.waitForFinished(-1);
        QVERIFY(QString::fromUtf8(p.readAllStandardOutput())
                    .contains(QRegularExpression(QStringLiteral("Title:\\s+票据领用清单\\n"))));
    }
};

FIN_QTEST_MAIN(PrinterSetUpDialogTest)
#include "printer_setup_dialog_qtest.moc"
