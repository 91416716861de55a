#include "platform/base/Prompter.h"
#include "report/PrintJob.h"

#include <QWidget>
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

// A job is named by its title; without one, after the window it is printed
// from, else after the program. The name holds only while the job runs.
TEST(PrintJob, NamedByItsTitleOrItsWindow)
{
    ScriptedPrompter prompter;
    QStringList seen;
    setPrintJobRunner([&](QWidget *, const PageDrawing &) {
        seen << printJobTitle();
        return true;
    });
    QWidget window;
    window.setWindowTitle(QStringLiteral("票据领用"));
    auto *button = new QWidget(&window);
    const PageDrawing draw = [](PageSurface &) {};
    runPrintJob(button, prompter, draw, std::nullopt, QStringLiteral("领用清单 LY-0001"));
    runPrintJob(button, prompter, draw);
    runPrintJob(nullptr, prompter, draw);
    setPrintJobRunner({});
    EXPECT_EQ(seen, (QStringList{QStringLiteral("领用清单 LY-0001"), QStringLiteral("票据领用"),
                                 programTitle()}));
    EXPECT_EQ(printJobTitle(), QString());
}

// Every window says a failed print in one wording, under the program's title.
TEST(PrintJob, OneWordingForEveryFailure)
{
    ScriptedPrompter prompter;
    showPrintFailure(prompter, QStringLiteral("打印机无法开始打印"));
    ASSERT_EQ(prompter.entries().size(), std::size_t(1));
    EXPECT_EQ(prompter.entries()[0].text, QStringLiteral("打印失败：打印机无法开始打印"));
    EXPECT_EQ(prompter.entries()[0].title, QString());
}

} // namespace
} // namespace fin
