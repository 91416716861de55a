#pragma once

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <gtest/gtest.h>

#include <vector>

// Programs the tests read their results back with: a Python with openpyxl for
// workbooks, pdftotext for PDFs.
namespace fin::test {

// Runs a program and returns its standard output; empty output and the error
// text in error when it fails. It is waited for however long it takes: on a
// busy machine a conversion can take minutes, and CTest's limit on the whole
// test is what ends one that hangs.
inline QString runTool(const QString &program, const QStringList &args, QString *error = nullptr,
                       const QByteArray &input = {})
{
    QProcess p;
    p.start(program, args);
    if (!p.waitForStarted(-1)) {
        if (error) {
            *error = program + QStringLiteral(" did not start");
        }
        return {};
    }
    if (!input.isEmpty()) {
        p.write(input);
    }
    p.closeWriteChannel();
    p.waitForFinished(-1);
    const QString out = QString::fromUtf8(p.readAllStandardOutput());
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        if (error) {
            *error = QString::fromUtf8(p.readAllStandardError());
        }
        return {};
    }
    return out;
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

// The texts of a JSON array.
inline QStringList strings(const QJsonValue &v)
{
    QStringList out;
    for (const QJsonValue &x : v.toArray()) {
        out << x.toString();
    }
    return out;
}

// What a Python script prints as JSON about a file (run as: script path).
inline QJsonObject scriptJson(const QString &python, const char *script, const QString &path)
{
    QString error;
    const QString out =
        runTool(python, {QStringLiteral("-c"), QString::fromUtf8(script), path}, &error);
    EXPECT_FALSE(out.isEmpty()) << error.toStdString();
    return QJsonDocument::fromJson(out.toUtf8()).object();
}

} // namespace fin::test
