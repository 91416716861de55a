#pragma once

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

bool runPrintJob(QWidget *parent, const PageDrawing &draw);
// Replaces how print jobs find their printer (tests print into a recorder or a
// PDF); an empty runner puts the print dialog back.
void setPrintJobRunner(PrintJobRunner runner);

} // namespace fin
