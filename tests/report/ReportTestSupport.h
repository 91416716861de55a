#pragma once

#include "platform/base/Clock.h"
#include "platform/base/Prompter.h"
#include "platform/base/ReportContext.h"
#include "platform/base/Shell.h"
#include "platform/paint/PageSurface.h"
#include "report/PrintJob.h"
#include "support/ExternalTools.h"

#include <QPrinter>

namespace fin::test {

// What reports get from the desk: scripted messages, a fixed date and a
// recording shell.
struct ReportSession
{
    QString organisation;
    ScriptedPrompter prompter;
    FixedClock clock{QDateTime(QDate(2011, 3, 5), QTime(10, 30))};
    RecordingShell shell;

    ReportContext context() { return {organisation, prompter, clock, shell}; }
};

// Print jobs go into a PDF on A4 at pdf, each job replacing the last, until
// setPrintJobRunner({}).
inline void printJobsIntoPdf(const QString &pdf)
{
    setPrintJobRunner([pdf](QWidget *, const PageDrawing &draw) {
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdf);
        printer.setPageSize(QPageSize(QPageSize::A4));
        PrinterPageSurface surface(printer);
        draw(surface);
        surface.endDoc();
        return true;
    });
}

} // namespace fin::test
