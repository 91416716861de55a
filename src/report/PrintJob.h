#pragma once

#include <QPageLayout>

#include <functional>
#include <optional>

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
// messages (a refused file, replacing a file) go to prompter.
bool runPrintJob(QWidget *parent, Prompter &prompter, const PageDrawing &draw,
                 std::optional<QPageLayout::Orientation> orientation = std::nullopt);
// The orientation the job now running asked for, for a runner that sets up a
// printer of its own; portrait outside a job and for a job that asked none.
QPageLayout::Orientation printJobOrientation();
// Replaces how print jobs find their printer (tests print into a recorder or a
// PDF); an empty runner puts the print dialog back.
void setPrintJobRunner(PrintJobRunner runner);

// The list printer of this session: what the next print dialog starts on.
PrinterChoice listPrinter();
void setListPrinter(const PrinterChoice &choice);

} // namespace fin
