#include "platform/Prompter.h"
#include "report/PrintJob.h"

#include <gtest/gtest.h>

namespace fin {
namespace {

// The orientation a job asks for is there for the runner that sets up the
// printer, and only while that job runs.
TEST(PrintJob, OrientationAskedForHoldsWhileTheJobRuns)
{
    ScriptedPrompter prompter;
    std::vector<QPageLayout::Orientation> seen;
    setPrintJobRunner([&](QWidget *, const PageDrawing &) {
        seen.push_back(printJobOrientation());
        return true;
    });
    EXPECT_TRUE(runPrintJob(
        nullptr, prompter, [](PageSurface &) {}, QPageLayout::Landscape));
    EXPECT_TRUE(runPrintJob(nullptr, prompter, [](PageSurface &) {}));
    setPrintJobRunner({});
    EXPECT_EQ(seen, (std::vector{QPageLayout::Landscape, QPageLayout::Portrait}));
    EXPECT_EQ(printJobOrientation(), QPageLayout::Portrait);
}

} // namespace
} // namespace fin
