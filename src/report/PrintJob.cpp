#include "PrintJob.h"

#include "platform/PageSurface.h"

#include <QPrintDialog>
#include <QPrinter>

namespace fin {

namespace {

PrintJobRunner &customRunner()
{
    static PrintJobRunner runner;
    return runner;
}

bool printWithDialog(QWidget *parent, const PageDrawing &draw)
{
    QPrinter printer(QPrinter::HighResolution);
    QPrintDialog dialog(&printer, parent);
    // A job prints every page it draws: offering a page range would promise
    // what the printout does not keep.
    dialog.setOption(QAbstractPrintDialog::PrintPageRange, false);
    if (dialog.exec() != QDialog::Accepted) {
        return false;
    }
    PrinterPageSurface surface(printer);
    try {
        draw(surface);
        surface.endDoc();
    } catch (...) {
        surface.abortDoc();
        throw;
    }
    return true;
}

} // namespace

bool runPrintJob(QWidget *parent, const PageDrawing &draw)
{
    if (customRunner()) {
        return customRunner()(parent, draw);
    }
    return printWithDialog(parent, draw);
}

void setPrintJobRunner(PrintJobRunner runner)
{
    customRunner() = std::move(runner);
}

} // namespace fin
