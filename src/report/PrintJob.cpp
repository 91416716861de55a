/*
 * Runs print jobs. runPrintJob takes the document name from the given title, else the caller's
 * window title, else the program title. It sets that name and the orientation as job-wide state
 * for the job's duration through JobScope. It then either hands drawing to a runner installed by
 * setPrintJobRunner, or shows the printer set-up dialog, keeps the chosen printer for the session
 * and prints through printDocument. The runner, the current title and orientation, and the session
 * printer all live in function-local statics.
 */
#include "PrintJob.h"

#include "platform/base/Prompter.h"
#include "platform/paint/PageSurface.h"
#include "report/PrinterChoice.h"
#include "report/PrinterSetUpDialog.h"

#include <QPrinter>
#include <QWidget>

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

QString &jobTitle()
{
    static QString title;
    return title;
}

PrinterChoice &sessionPrinter()
{
    static PrinterChoice choice;
    return choice;
}

// Keeps the name and the orientation of a job while it runs.
class JobScope
{
public:
    // Saves the previous title and orientation and puts them back on destruction, so a nested job
    // or an exception leaves the outer job's values in place.
    JobScope(const QString &title, QPageLayout::Orientation orientation)
        : m_title(jobTitle())
        , m_orientation(jobOrientation())
    {
        jobTitle() = title;
        jobOrientation() = orientation;
    }
    ~JobScope()
    {
        jobTitle() = m_title;
        jobOrientation() = m_orientation;
    }
    JobScope(const JobScope &) = delete;
    JobScope &operator=(const JobScope &) = delete;

private:
    QString m_title;
    QPageLayout::Orientation m_orientation;
};

bool printWithDialog(QWidget *parent, Prompter &prompter, const PageDrawing &draw,
                     std::optional<QPageLayout::Orientation> orientation)
{
    PrinterChoice start = sessionPrinter();
    if (orientation) {
        start.orientation = *orientation;
    }
    const QString advice = QStringLiteral("请另选打印机。");
    PrinterChoice chosen;
    // The dialog repeats until printerRefusal accepts the choice or the user cancels; cancelling
    // returns false before anything prints. A refused choice reopens the dialog with that choice
    // preselected.
    for (;;) {
        PrinterSetUpDialog dialog(start, PrinterSetUpDialog::Purpose::Print, prompter, parent);
        if (dialog.exec() != QDialog::Accepted) {
            return false;
        }
        chosen = dialog.choice();
        // The dialog checked the printer; it may have gone since.
        const QString refusal = printerRefusal(chosen, advice);
        if (refusal.isEmpty()) {
            break;
        }
        prompter.message(refusal, {}, MsgIcon::Information);
        start = chosen;
    }
    // The next list starts where this one went; an orientation this job
    // asked for is the job's own and is not carried over.
    PrinterChoice kept = chosen;
    // Example: a job that asks for landscape while the session is portrait prints landscape but
    // leaves the session printer portrait.
    if (orientation) {
        kept.orientation = sessionPrinter().orientation;
    }
    sessionPrinter() = kept;

    QPrinter printer(QPrinter::HighResolution);
    setUpPrinter(printer, chosen, advice);
    printer.setDocName(jobTitle());
    printDocument(printer, {}, chosen, prompter, advice, draw);
    return true;
}

} // namespace

bool runPrintJob(QWidget *parent, Prompter &prompter, const PageDrawing &draw,
                 std::optional<QPageLayout::Orientation> orientation, const QString &title)
{
    QString name = title;
    if (name.isEmpty() && parent) {
        name = parent->window()->windowTitle();
    }
    if (name.isEmpty()) {
        name = programTitle();
    }
    // Without an orientation, printJobOrientation reports Portrait, while the dialog still starts
    // from the session printer's orientation.
    const JobScope scope(name, orientation.value_or(QPageLayout::Portrait));
    // An installed runner replaces both the dialog and the session printer; setting an empty
    // runner brings them back.
    if (customRunner()) {
        return customRunner()(parent, draw);
    }
    return printWithDialog(parent, prompter, draw, orientation);
}

QPageLayout::Orientation printJobOrientation()
{
    return jobOrientation();
}

QString printJobTitle()
{
    return jobTitle();
}

void withPrintJob(const QString &title, QPageLayout::Orientation orientation,
                  const std::function<void()> &work)
{
    const JobScope scope(title, orientation);
    work();
}

void showPrintFailure(Prompter &prompter, const QString &reason)
{
    prompter.message(QStringLiteral("打印失败：") + reason, {}, MsgIcon::Information);
}

void printDocument(QPrinter &printer, const QMarginsF &area, const PrinterChoice &choice,
                   Prompter &prompter, const QString &advice, const PageDrawing &draw)
{
    PrinterPageSurface surface(printer, area);
    try {
        draw(surface);
        surface.endDoc();
    } catch (...) {
        surface.abortDoc();
        throw;
    }
    // A document that drew nothing never went to the print system.
    if (surface.started()) {
        if (const QString refusal = printJobRefusal(printer, advice); !refusal.isEmpty()) {
            throw PrintError(refusal);
        }
    }
    if (const QString note = printerPausedNote(choice); !note.isEmpty()) {
        prompter.message(note, {}, MsgIcon::Information);
    }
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
