#include "VoucherPrinting.h"

#include "platform/Database.h"
#include "platform/PageSurface.h"
#include "platform/Prompter.h"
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

} // namespace

PrinterChoice voucherPrinter(const SettingsStore &settings)
{
    return PrinterChoice::load(settings, kVoucherPrinter);
}

void setVoucherPrinter(SettingsStore &settings, const PrinterChoice &choice)
{
    choice.store(settings, kVoucherPrinter);
}

void setVoucherPrintRunner(VoucherPrintRunner r)
{
    runner() = std::move(r);
}

void setVoucherPrinterSetUp(VoucherPrinterSetUp s)
{
    setUp() = std::move(s);
}

void printOnVoucherPrinter(const SettingsStore &settings, const PageDrawing &draw)
{
    if (runner()) {
        runner()(draw);
        return;
    }
    const PrinterChoice choice = voucherPrinter(settings);
    QPrinter printer(QPrinter::HighResolution);
    choice.applyTo(printer);
    // A PDF is the whole sheet: L, T mm lands L, T mm from its corner.
    printer.setFullPage(choice.toPdf());
    PrinterPageSurface surface(printer);
    try {
        draw(surface);
        surface.endDoc();
    } catch (...) {
        surface.abortDoc();
        throw;
    }
}

bool setUpVoucherPrinter(QWidget *parent, SettingsStore &settings, Prompter &prompter)
{
    if (setUp()) {
        return setUp()(parent);
    }
    PrinterSetUpDialog dialog(voucherPrinter(settings), PrinterSetUpDialog::Purpose::SetUp,
                              prompter, parent);
    if (dialog.exec() != QDialog::Accepted) {
        return false;
    }
    setVoucherPrinter(settings, dialog.choice());
    return true;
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
