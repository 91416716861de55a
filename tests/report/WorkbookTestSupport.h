#pragma once

#include "ReportTestSupport.h"
#include "platform/FlexGrid.h"
#include "report/GridExport.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace fin::test {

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

// Exports into workbooks that are read back with openpyxl: a Python with
// openpyxl, a folder of their own, a grid and the export's title lines.
class WorkbookTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        python = pythonWithOpenpyxl();
        ASSERT_FALSE(python.isEmpty()) << "python3 with openpyxl is needed";
        layout.title = QStringLiteral("收支明细");
        layout.subtitle = QStringLiteral("票据本编号A001");
        layout.today = QDate(2011, 3, 5);
    }

    QString python;
    QTemporaryDir dir;
    FlexGrid grid;
    GridExportLayout layout;
};

} // namespace fin::test
