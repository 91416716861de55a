#include "VoucherPrinting.h"

#include "platform/Database.h"
#include "platform/PageSurface.h"
#include "platform/Prompter.h"

#include <QPrintDialog>
#include <QPrinter>

#include <memory>

namespace fin {

namespace {

VoucherPrintRunner &runner()
{
    static VoucherPrintRunner r;
    return r;
}

VoucherPrinterSetUp &setUp()
{
    static VoucherPrinterSetUp s;
    return s;
}

} // namespace

QPrinter &voucherPrinter()
{
    static std::unique_ptr<QPrinter> printer;
    if (!printer) {
        printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    }
    return *printer;
}

void setVoucherPrintRunner(VoucherPrintRunner r)
{
    runner() = std::move(r);
}

void setVoucherPrinterSetUp(VoucherPrinterSetUp s)
{
    setUp() = std::move(s);
}

void printOnVoucherPrinter(const PageDrawing &draw)
{
    if (runner()) {
        runner()(draw);
        return;
    }
    QPrinter &printer = voucherPrinter();
    // A PDF is the whole sheet: L, T mm lands L, T mm from its corner.
    printer.setFullPage(printer.outputFormat() == QPrinter::PdfFormat);
    PrinterPageSurface surface(printer);
    try {
        draw(surface);
        surface.endDoc();
    } catch (...) {
        surface.abortDoc();
        throw;
    }
}

bool setUpVoucherPrinter(QWidget *parent)
{
    if (setUp()) {
        return setUp()(parent);
    }
    QPrintDialog dialog(&voucherPrinter(), parent);
    dialog.setOption(QAbstractPrintDialog::PrintPageRange, false);
    return dialog.exec() == QDialog::Accepted;
}

void showVoucherFailure(Prompter &prompter, const QString &number, const QString &description)
{
    prompter.message(QStringLiteral("错误号:") + number + QStringLiteral(" 错误描述: ") +
                         description,
                     QStringLiteral("系统提示"), MsgIcon::Information);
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
