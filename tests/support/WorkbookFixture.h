#pragma once

#include "platform/paint/FlexGrid.h"
#include "support/ExternalTools.h"

#include <QDate>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace fin::test {

// Lists written into workbooks that are read back with openpyxl: a Python
// with openpyxl, a folder of their own, a grid and the list's title lines
// (Layout: title, subtitle and today).
template<typename Layout> class WorkbookFixture : public ::testing::Test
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
    Layout layout;
};

} // namespace fin::test
