#pragma once

#include <QMarginsF>
#include <QPageLayout>
#include <QString>

#include <functional>
#include <optional>

class QPrinter;
class QWidget;

namespace fin {

class PageSurface;
class Prompter;
struct PrinterChoice;

using PageDrawing = std::function<void(PageSurface &printer)>;
// Runs one print job: finds the printer (on screen: the desk's print dialog,
// parented to parent), lets draw fill it and ends the document if draw did not.
// Returns false when the user cancelled the dialog. A failure (PrintError or
// any other exception from draw) drops the job and is passed on.
using PrintJobRunner = std::function<bool(QWidget *parent, const PageDrawing &draw)>;

// The dialog starts on the printer, paper, PDF file and orientation the last
// list print of this session chose; a job that asks for an orientation starts
// on that one instead (the user may still change it there). The dialog's
// messages (a refused file, replacing a file, a printer that is gone or takes
// no jobs) go to prompter; a printer found gone after the dialog is said there
// too and the dialog comes back, so nothing is printed elsewhere.
//
// The job carries title as its name in the printer's queue (a PDF printer
// files it under that name); an empty title names it after parent's window.
bool runPrintJob(QWidget *parent, Prompter &prompter, const PageDrawing &draw,
                 std::optional<QPageLayout::Orientation> orientation = std::nullopt,
                 const QString &title = {});
// The orientation the job now running asked for, for a runner that sets up a
// printer of its own; portrait outside a job and for a job that asked none.
QPageLayout::Orientation printJobOrientation();
// The name of the job now running (see runPrintJob); empty outside a job.
QString printJobTitle();

// Runs work with the job's name and orientation set for printJobTitle() and
// printJobOrientation(), for the printers that run without runPrintJob.
void withPrintJob(const QString &title, QPageLayout::Orientation orientation,
                  const std::function<void()> &work);

// A print that failed or could not start, in the one wording of every window:
// "打印失败：" and the reason, under the program's title. The prompter's log
// keeps it.
void showPrintFailure(Prompter &prompter, const QString &reason);
// Draws one document on printer, set up for choice, and ends it: positions
// count from the corner of the printer's paint rectangle, or with area (for a
// printer set up for the full page) from the area within those margins of the
// paper's edges (points). A failure while drawing drops the job and is passed
// on; a print system that took no job from the finished document is a
// PrintError with advice at the end of its message (the printer went, or
// stopped taking jobs, while it was drawn); a job that went to a paused
// printer is said to prompter (it waits in the queue: not to be printed twice).
void printDocument(QPrinter &printer, const QMarginsF &area, const PrinterChoice &choice,
                   Prompter &prompter, const QString &advice, const PageDrawing &draw);
// Replaces how print jobs find their printer (tests print into a recorder or a
// PDF); an empty runner puts the print dialog back.
void setPrintJobRunner(PrintJobRunner runner);

// The list printer of this session: what the next print dialog starts on.
PrinterChoice listPrinter();
void setListPrinter(const PrinterChoice &choice);

} // namespace fin
