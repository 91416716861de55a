#include "ReportTestSupport.h"
#include "report/PrintPreviewWindow.h"
#include "support/PageSurfaceChecks.h"

#include <gtest/gtest.h>

#include <memory>

namespace fin {
namespace {

// The preview's page draws a line of 宋体 and 微软雅黑 as paper does: near the
// original face's height, so 50 lines of 10.5 pt fit the page.
TEST(PreviewPageSurfaceTest, LinesStayNearTheOriginalFacesHeight)
{
    test::ReportSession rs;
    std::unique_ptr<frm打印预览> preview(frm打印预览::instance(rs.context()));
    test::expectLinesNearTheFacesHeight(preview->Picture2());
}

} // namespace
} // namespace fin
