// 打印机设置 on the voucher printer, through the real dialog and a real
// settings file: a choice is stored whole or not at all, and one that cannot
// be stored is said, naming the file and why, with the dialog left open.

#include "platform/base/DialogFileGuard.h"
#include "platform/base/Prompter.h"
#include "platform/files/SettingsStore.h"
#include "support/FileBytes.h"
#include "support/PrinterSetUpDriver.h"
#include "support/PrivateCups.h"
#include "support/QtTestMain.h"
#include "vouchers/layout/VoucherPrinting.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QRadioButton>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using namespace fin;
using namespace fin::test;

namespace {

QByteArray inGbk(const QString &text)
{
    QStringEncoder encoder("GBK");
    return encoder(text);
}

// The stored choice before each test: the office printer on A4, upright.
const QString kBefore = QStringLiteral("; 凭证打印机\r\n"
                                       "[VoucherPrinter]\r\n"
                                       "Printer=财务室打印机\r\n"
                                       "PdfFile=\r\n"
                                       "Paper=A4\r\n"
                                       "Orientation=Portrait\r\n");

} // namespace

class VoucherPrinterSetUpTest : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<PrivateCups> m_cups;

    // Runs 打印机设置 on settings; act works the dialog (its 确定 and
    // 取消 included). Returns what setUpVoucherPrinter returned.
    static bool setUp(SettingsStore &settings, Prompter &prompter,
                      const std::function<void(PrinterSetUpDialog &)> &act)
    {
        onNextModal<PrinterSetUpDialog>([act](PrinterSetUpDialog *dialog) { act(*dialog); });
        return setUpVoucherPrinter(nullptr, settings, prompter);
    }

private slots:
    void initTestCase()
    {
        keepDialogsOutOfFiles(*qobject_cast<QApplication *>(qApp));
        // Before anything asks for the printers: Qt asks the print system once.
        m_cups = std::make_unique<PrivateCups>();
        if (m_cups->running()) {
            for (const char *queue : {"Drucker_Büro", "Imprimante_réseau"}) {
                QCOMPARE(m_cups->addQueue(QString::fromUtf8(queue), {}), QString());
            }
        }
    }
    void cleanupTestCase() { m_cups.reset(); }

    // The file cannot take the choice (a PDF file whose name a GBK file cannot
    // hold, a read-only file, a folder that cannot be made): the clerk is told
    // why, naming the file, the dialog stays open, the file keeps every byte;
    // another choice is then stored whole, in one rewrite.
    void aChoiceThatCannotBeStoredIsSaidAndTheDialogStays()
    {
        QTemporaryDir dir;
        const QString blocker = dir.filePath(QStringLiteral("blocker"));
        QVERIFY(putBytes(blocker, "a file, not a folder"));
        const QString gbkIni = dir.filePath(QStringLiteral("gbk.ini"));
        const QString readOnlyIni = dir.filePath(QStringLiteral("read-only.ini"));
        const QString unmadeIni = blocker + QStringLiteral("/Rodeduri2011.ini");
        const QString korean = dir.filePath(QStringLiteral("프린터.pdf"));
        const QString kept = dir.filePath(QStringLiteral("凭证.pdf"));
        const struct
        {
            QString ini;
            QByteArray bytes;
            QString pdf;
            QString says;
        } cases[] = {
            {gbkIni, inGbk(kBefore), korean,
             QStringLiteral("设置没有保存：设置文件 %1 是 GBK 编码，写不下 [VoucherPrinter] 一节 "
                            "PdfFile 的值中的字符。请用记事本把它另存为“UTF-8”编码后再试。")
                 .arg(QDir::toNativeSeparators(gbkIni))},
            {readOnlyIni, kBefore.toUtf8(), kept,
             QStringLiteral("设置没有保存：设置文件 %1 是只读的。")
                 .arg(QDir::toNativeSeparators(readOnlyIni))},
            {unmadeIni,
             {},
             kept,
             QStringLiteral("设置没有保存：无法建立设置文件 %1 所在的文件夹。")
                 .arg(QDir::toNativeSeparators(unmadeIni))},
        };
        for (const auto &c : cases) {
            if (!c.bytes.isEmpty()) {
                QVERIFY(putBytes(c.ini, c.bytes));
            }
            if (c.ini == readOnlyIni) {
                QVERIFY(QFile::setPermissions(c.ini, QFileDevice::ReadOwner |
                                                         QFileDevice::ReadGroup |
                                                         QFileDevice::ReadOther));
            }
            QtSettingsStore settings(c.ini);
            ScriptedPrompter prompter;
            bool stayed = false;
            const bool accepted = setUp(settings, prompter, [&](PrinterSetUpDialog &dialog) {
                browseTo(dialog, c.pdf);
                dialog.findChild<QRadioButton *>(QStringLiteral("landscape"))->click();
                confirm(dialog);
                stayed = dialog.isVisible();
                dialog.reject();
            });
            QVERIFY2(stayed, qPrintable(c.ini));
            QVERIFY(!accepted);
            QCOMPARE(prompter.texts(), QStringList{c.says});
            QCOMPARE(fileBytes(c.ini), c.bytes.isEmpty() ? QByteArray("(no file)") : c.bytes);
        }
        // The owner's, the group's and the others' bits, as ls shows them.
        QCOMPARE(QFile::permissions(readOnlyIni) & QFileDevice::Permissions(0x7077),
                 QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther);

        // Another PDF file the GBK file holds: all four keys change at once.
        QtSettingsStore settings(gbkIni);
        ScriptedPrompter prompter;
        const bool accepted = setUp(settings, prompter, [&](PrinterSetUpDialog &dialog) {
            browseTo(dialog, korean);
            dialog.findChild<QRadioButton *>(QStringLiteral("landscape"))->click();
            confirm(dialog);
            QVERIFY(dialog.isVisible());
            browseTo(dialog, kept);
            confirm(dialog);
        });
        QVERIFY(accepted);
        QCOMPARE(prompter.texts().size(), 1);
        QCOMPARE(fileBytes(gbkIni), inGbk(QStringLiteral("; 凭证打印机\r\n"
                                                         "[VoucherPrinter]\r\n"
                                                         "Printer=\r\n"
                                                         "PdfFile=%1\r\n"
                                                         "Paper=A4\r\n"
                                                         "Orientation=Landscape\r\n")
                                              .arg(kept)));
        QCOMPARE(voucherPrinter(QtSettingsStore(gbkIni)).pdfFile, kept);
    }

    // Printers and PDF files with any letters, in a UTF-8 file as the desk
    // and Linux editors write it: the whole choice is stored and read back.
    void choicesWithAnyLettersAreStoredWhole()
    {
        const bool printers = m_cups->running();
        const QStringList queues = {QStringLiteral("Drucker_Büro"),
                                    QStringLiteral("Imprimante_réseau")};
        QTemporaryDir dir;
        QStringList targets;
        if (printers) {
            targets << queues;
        }
        targets << dir.filePath(QStringLiteral("顺泰Ⅱ期.pdf"))
                << dir.filePath(QStringLiteral("Zürich.pdf"));
        for (const QString &target : targets) {
            const QString ini = dir.filePath(QStringLiteral("Rodeduri2011.ini"));
            QVERIFY(putBytes(ini, kBefore.toUtf8()));
            QtSettingsStore settings(ini);
            ScriptedPrompter prompter;
            PrinterChoice chosen;
            const bool accepted = setUp(settings, prompter, [&](PrinterSetUpDialog &dialog) {
                if (target.endsWith(QStringLiteral(".pdf"))) {
                    browseTo(dialog, target);
                } else {
                    auto *printer = dialog.findChild<QComboBox *>(QStringLiteral("printer"));
                    printer->setCurrentIndex(printer->findData(target));
                }
                dialog.findChild<QRadioButton *>(QStringLiteral("landscape"))->click();
                chosen = dialog.choice();
                confirm(dialog);
                if (dialog.isVisible()) {
                    dialog.reject(); // refused: the failure below says why
                }
            });
            QVERIFY2(accepted, qPrintable(target + prompter.texts().join(QLatin1Char('\n'))));
            QCOMPARE(prompter.texts(), QStringList{});
            QCOMPARE(voucherPrinter(QtSettingsStore(ini)), chosen);
            const bool pdf = chosen.toPdf();
            QCOMPARE(fileBytes(ini), QStringLiteral("; 凭证打印机\r\n"
                                                    "[VoucherPrinter]\r\n"
                                                    "Printer=%1\r\n"
                                                    "PdfFile=%2\r\n"
                                                    "Paper=%3\r\n"
                                                    "Orientation=Landscape\r\n")
                                         .arg(pdf ? QString() : target, pdf ? target : QString(),
                                              chosen.paper.key())
                                         .toUtf8());
        }
        if (!printers) {
            QSKIP(qPrintable(QStringLiteral("printers not tried, no print system of the test's "
                                            "own: ") +
                             m_cups->failure()));
        }
    }
};

FIN_QTEST_MAIN(VoucherPrinterSetUpTest)
#include "voucher_printer_setup_qtest.moc"
