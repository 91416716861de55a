#pragma once

#include "ReportTestSupport.h"
#include "platform/paint/FlexGrid.h"
#include "report/GridExport.h"
#include "support/WorkbookFixture.h"

namespace fin::test {

// Exports into workbooks that are read back with openpyxl.
using WorkbookTest = WorkbookFixture<GridExportLayout>;

} // namespace fin::test
