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

QPageLayout::Orientation &jobOrientation()
{
    static QPageLayout::Orientation orientation = QPageLayout::Portrait;
    return orientation;
}

// Keeps the orientation asked for while a job runs.
class OrientationScope
{
public:
    explicit OrientationScope(QPageLayout::Orientation orientation)
        : m_before(jobOrientation())
    {
        jobOrientation() = orientation;
    }
    ~OrientationScope() { jobOrientation() = m_before; }
    OrientationScope(const OrientationScope &) = delete;
    OrientationScope &operator=(const OrientationScope &) = delete;

private:
    QPageLayout::Orientation m_before;
};

bool printWithDialog(QWidget *parent, const PageDrawing &draw, QPageLayout::Orientation orientation)
{
    QPrinter printer(QPrinter::HighResolution);
    printer.setPageOrientation(orientation);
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

bool runPrintJob(QWidget *parent, const PageDrawing &draw, QPageLayout::Orientation orientation)
{
    const OrientationScope scope(orientation);
    if (customRunner()) {
        return customRunner()(parent, draw);
    }
    return printWithDialog(parent, draw, orientation);
}

QPageLayout::Orientation printJobOrientation()
{
    return jobOrientation();
}

void setPrintJobRunner(PrintJobRunner runner)
{
    customRunner() = std::move(runner);
}

} // namespace fin
