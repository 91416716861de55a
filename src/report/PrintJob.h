#pragma once

#include <QPageLayout>

#include <functional>

class QWidget;

namespace fin {

class PageSurface;

using PageDrawing = std::function<void(PageSurface &printer)>;
// Runs one print job: finds the printer (on screen: the print dialog, parented
// to parent), lets draw fill it and ends the document if draw did not. Returns
// false when the user cancelled the dialog. A failure (PrintError or any other
// exception from draw) drops the job and is passed on.
using PrintJobRunner = std::function<bool(QWidget *parent, const PageDrawing &draw)>;

// orientation is set on the printer before the dialog opens (the user may
// still change it there).
bool runPrintJob(QWidget *parent, const PageDrawing &draw,
                 QPageLayout::Orientation orientation = QPageLayout::Portrait);
// The orientation the job now running asked for, for a runner that sets up a
// printer of its own; portrait outside a job.
QPageLayout::Orientation printJobOrientation();
// Replaces how print jobs find their printer (tests print into a recorder or a
// PDF); an empty runner puts the print dialog back.
void setPrintJobRunner(PrintJobRunner runner);

} // namespace fin
