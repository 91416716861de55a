#include "PrintJob.h"

#include "platform/PageSurface.h"
#include "report/PrinterChoice.h"
#include "report/PrinterSetUpDialog.h"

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

PrinterChoice &sessionPrinter()
{
    static PrinterChoice choice;
    return choice;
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

bool printWithDialog(QWidget *parent, Prompter &prompter, const PageDrawing &draw,
                     std::optional<QPageLayout::Orientation> orientation)
{
    PrinterChoice start = sessionPrinter();
    if (orientation) {
        start.orientation = *orientation;
    }
    PrinterSetUpDialog dialog(start, PrinterSetUpDialog::Purpose::Print, prompter, parent);
    if (dialog.exec() != QDialog::Accepted) {
        return false;
    }
    const PrinterChoice chosen = dialog.choice();
    // The next list starts where this one went; an orientation this job
    // asked for is the job's own and is not carried over.
    PrinterChoice kept = chosen;
    if (orientation) {
        kept.orientation = sessionPrinter().orientation;
    }
    sessionPrinter() = kept;

    QPrinter printer(QPrinter::HighResolution);
    chosen.applyTo(printer);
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

bool runPrintJob(QWidget *parent, Prompter &prompter, const PageDrawing &draw,
                 std::optional<QPageLayout::Orientation> orientation)
{
    const OrientationScope scope(orientation.value_or(QPageLayout::Portrait));
    if (customRunner()) {
        return customRunner()(parent, draw);
    }
    return printWithDialog(parent, prompter, draw, orientation);
}

QPageLayout::Orientation printJobOrientation()
{
    return jobOrientation();
}

void setPrintJobRunner(PrintJobRunner runner)
{
    customRunner() = std::move(runner);
}

PrinterChoice listPrinter()
{
    return sessionPrinter();
}

void setListPrinter(const PrinterChoice &choice)
{
    sessionPrinter() = choice;
}

} // namespace fin
