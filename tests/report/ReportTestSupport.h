#pragma once

#include "platform/Clock.h"
#include "platform/PageSurface.h"
#include "platform/Prompter.h"
#include "platform/ReportContext.h"
#include "platform/Shell.h"
#include "report/PrintJob.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPrinter>
#include <QProcess>
#include <QStringList>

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

// Runs a program and returns its standard output; empty output and the error
// text in error when it fails.
inline QString runTool(const QString &program, const QStringList &args, QString *error = nullptr,
                       const QByteArray &input = {})
{
    QProcess p;
    p.start(program, args);
    if (!p.waitForStarted(10000)) {
        if (error) {
            *error = program + QStringLiteral(" did not start");
        }
        return {};
    }
    if (!input.isEmpty()) {
        p.write(input);
    }
    p.closeWriteChannel();
    p.waitForFinished(120000);
    const QString out = QString::fromUtf8(p.readAllStandardOutput());
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        if (error) {
            *error = QString::fromUtf8(p.readAllStandardError());
        }
        return {};
    }
    return out;
}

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

// The text layer of a PDF as pdftotext reads it: pages end with a form feed.
inline QString pdfText(const QString &pdf, QString *error = nullptr)
{
    return runTool(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")}, error);
}

// A Python with openpyxl: the system's, else the first on the path.
inline QString pythonWithOpenpyxl()
{
    for (const QString &candidate :
         {QStringLiteral("/usr/bin/python3"), QStringLiteral("python3")}) {
        if (runTool(candidate,
                    {QStringLiteral("-c"), QStringLiteral("import openpyxl; print('ok')")})
                .trimmed() == QLatin1String("ok")) {
            return candidate;
        }
    }
    return {};
}

// The texts of a worksheet as openpyxl reads them, row by row from A1, an
// empty cell as an empty text; nothing when the sheet cannot be read.
inline std::vector<QStringList> sheetTexts(const QString &path, const QString &sheet)
{
    const char *script = R"PY(
import json, sys, openpyxl
ws = openpyxl.load_workbook(sys.argv[1])[sys.argv[2]]
print(json.dumps([["" if c.value is None else str(c.value) for c in row]
                  for row in ws.iter_rows(min_row=1, min_col=1)], ensure_ascii=False))
)PY";
    std::vector<QStringList> rows;
    const QString out = runTool(pythonWithOpenpyxl(),
                                {QStringLiteral("-c"), QString::fromUtf8(script), path, sheet});
    for (const QJsonValue &row : QJsonDocument::fromJson(out.toUtf8()).array()) {
        QStringList texts;
        for (const QJsonValue &v : row.toArray()) {
            texts << v.toString();
        }
        rows.push_back(texts);
    }
    return rows;
}

} // namespace fin::test
