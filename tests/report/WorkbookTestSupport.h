#pragma once

#include "ReportTestSupport.h"
#include "platform/FlexGrid.h"
#include "report/GridExport.h"

#include <QJsonArray>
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
