#pragma once

#include "report/PrintJob.h"

#include <QString>

class QPrinter;
class QWidget;

namespace fin {

class Prompter;

// The printer the voucher windows print on without a dialog: the system's
// default until 打印机设置 chooses another (a PDF file is one choice); the
// choice holds for the prints that follow. Tests replace both steps.
using VoucherPrintRunner = std::function<void(const PageDrawing &draw)>;
using VoucherPrinterSetUp = std::function<bool(QWidget *parent)>;
void setVoucherPrintRunner(VoucherPrintRunner runner);
void setVoucherPrinterSetUp(VoucherPrinterSetUp setUp);

// The voucher printer itself (what the set-up dialog changes).
QPrinter &voucherPrinter();

// Prints one document; a failure drops the job (no half PDF is left) and is
// thrown as PrintError.
void printOnVoucherPrinter(const PageDrawing &draw);
// The print dialog on the voucher printer; false when cancelled.
bool setUpVoucherPrinter(QWidget *parent);

// The voucher windows' failure message: "错误号:" number " 错误描述: " text.
void showVoucherFailure(Prompter &prompter, const QString &number, const QString &description);
// Runs work; a database or other failure is shown in that form. False on failure.
bool voucherGuarded(Prompter &prompter, const std::function<void()> &work);

} // namespace fin
