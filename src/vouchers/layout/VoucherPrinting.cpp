#include "VoucherPrinting.h"

#include "platform/base/Prompter.h"
#include "platform/db/Database.h"
#include "platform/paint/PageSurface.h"
#include "report/PrinterSetUpDialog.h"

#include <QPrinter>

namespace fin {

namespace {

VoucherPrintRunner &runner()
{
    static VoucherPrintRunner r;
    return r;
}

const QString kVoucherPrinter = QStringLiteral("VoucherPrinter");

VoucherPrinterSetUp &setUp()
{
    static VoucherPrinterSetUp s;
    return s;
}

// The choice's printer (refused, advice following, where it is gone), paper
// and orientation, set up for the full page: the voucher is drawn from the
// corner of the printable area that returns.
QMarginsF setUpVoucherPage(QPrinter &printer, const PrinterChoice &choice, const QString &advice)
{
    setUpPrinter(printer, choice, advice);
    // The layout's millimetres count from the printable area's corner, which
    // lies at the printer's least margins (a PDF has none), turned with the
    // page in landscape. Qt's own default margins would move every field off
    // its box on pre-printed paper, and Qt keeps the upright margins in
    // landscape: the origin is set here.
    const QMarginsF area = printableMargins(printer);
    printer.setFullPage(true);
    return area;
}

} // namespace

PrinterChoice voucherPrinter(const SettingsStore &settings)
{
    return PrinterChoice::load(settings, kVoucherPrinter);
}

QString setVoucherPrinter(SettingsStore &settings, const PrinterChoice &choice)
{
    return choice.store(settings, kVoucherPrinter);
}

void setVoucherPrintRunner(VoucherPrintRunner r)
{
    runner() = std::move(r);
}

void setVoucherPrinterSetUp(VoucherPrinterSetUp s)
{
    setUp() = std::move(s);
}

bool printOnVoucherPrinter(const SettingsStore &settings, Prompter &prompter, const QString &title,
                           const PageDrawing &draw)
{
    if (runner()) {
        withPrintJob(title, QPageLayout::Portrait, [&] { runner()(draw); });
        return true;
    }
    const PrinterChoice choice = voucherPrinter(settings);
    const QString advice = QStringLiteral("请在“打印机设置”中另选打印机。");
    if (choice.toPdf()) {
        if (const QString refusal = pdfFileRefusal(choice.pdfFile); !refusal.isEmpty()) {
            throw PrintError(refusal);
        }
    } else if (const QString refusal = printerRefusal(choice, advice); !refusal.isEmpty()) {
        throw PrintError(refusal);
    }
    QPrinter printer(QPrinter::HighResolution);
    const QMarginsF area = setUpVoucherPage(printer, choice, advice);
    if (choice.toPdf()) {
        // Laid out on the file's page first: a voucher that would be refused
        // (its approvals do not fit) is refused before the clerk is asked to
        // replace a file that then stays as it was.
        RecordingPageSurface probe(PrinterPageSurface(printer, area).drawnPageTwips());
        draw(probe);
        if (!mayReplaceFile(prompter, choice.pdfFile)) {
            return false;
        }
    }
    printer.setDocName(title);
    printDocument(printer, area, choice, prompter, advice, draw);
    return true;
}

bool setUpVoucherPrinter(QWidget *parent, SettingsStore &settings, Prompter &prompter)
{
    if (setUp()) {
        return setUp()(parent);
    }
    PrinterSetUpDialog dialog(voucherPrinter(settings), PrinterSetUpDialog::Purpose::SetUp,
                              prompter, parent);
    dialog.keepChoiceWith(
        [&settings](const PrinterChoice &choice) { return setVoucherPrinter(settings, choice); });
    return dialog.exec() == QDialog::Accepted;
}

void showVoucherFailure(Prompter &prompter, const QString &number, const QString &description)
{
    prompter.message(QStringLiteral("错误号:") + number + QStringLiteral(" 错误描述: ") +
                         description,
                     SystemTitle, MsgIcon::Information);
}

bool voucherGuarded(Prompter &prompter, const std::function<void()> &work)
{
    try {
        work();
        return true;
    } catch (const DbError &e) {
        showVoucherFailure(prompter, e.nativeCode(), e.text());
    } catch (const std::exception &e) {
        showVoucherFailure(prompter, QString(), QString::fromUtf8(e.what()));
    }
    return false;
}

} // namespace fin
