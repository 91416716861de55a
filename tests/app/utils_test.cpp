#include "app/Controls.h"
#include "app/WindowUtils.h"
#include "platform/base/Prompter.h"
#include "platform/db/Database.h"
#include "platform/files/Workbook.h"
#include "platform/paint/FlexGrid.h"
#include "platform/paint/PageSurface.h"

#include <QApplication>
#include <QFontMetrics>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QPushButton>
#include <QWheelEvent>
#include <gtest/gtest.h>

namespace fin {
namespace {

// A grid of 1 heading row and n data rows, about 10 rows high on screen.
struct GridFixture
{
    explicit GridFixture(int dataRows)
    {
        grid.setCols(2);
        grid.setFixedRows(1);
        grid.setHeadings({QStringLiteral("编号"), QStringLiteral("名称")});
        for (int i = 0; i < dataRows; ++i) {
            grid.addRow({QString::number(i + 1), QStringLiteral("行%1").arg(i + 1)});
        }
        for (int r = 1; r <= dataRows; ++r) {
            grid.setRowHeight(r, 300);
        }
        grid.resize(300, grid.horizontalHeader()->height() + 10 * 20 + 2 * grid.frameWidth());
        grid.show();
        QApplication::processEvents();
    }
    FlexGrid grid;
};

TEST(WheelStep, MovesOneRowPerStepWithinTheGridsLimits)
{
    GridFixture f(40);
    ASSERT_EQ(f.grid.topRow(), 1);
    wheelStep(f.grid, 120); // away from the user at the top: nothing moves
    EXPECT_EQ(f.grid.topRow(), 1);
    wheelStep(f.grid, -120);
    EXPECT_EQ(f.grid.topRow(), 2);
    wheelStep(f.grid, -1); // a fine wheel: still one row per message
    EXPECT_EQ(f.grid.topRow(), 3);
    wheelStep(f.grid, 120);
    EXPECT_EQ(f.grid.topRow(), 2);
}

TEST(WheelStep, AllRowsVisibleAsksForOneRowAndTheGridKeepsItsPlace)
{
    GridFixture f(3);
    wheelStep(f.grid, -120);
    EXPECT_EQ(f.grid.topRow(), 1);
}

TEST(WheelHook, OnlyAHookedGridTakesWheelStepsAndUnhookingRestoresIt)
{
    GridFixture f(40);
    const auto wheel = [&](QPoint angle, Qt::ScrollPhase phase = Qt::NoScrollPhase) {
        QWheelEvent e(QPointF(10, 10), f.grid.viewport()->mapToGlobal(QPointF(10, 10)), QPoint(),
                      angle, Qt::NoButton, Qt::NoModifier, phase, false);
        QApplication::sendEvent(f.grid.viewport(), &e);
    };
    HookWheel(f.grid);
    HookWheel(f.grid); // a second hook changes nothing
    EXPECT_TRUE(isWheelHooked(f.grid));
    wheel(QPoint(0, -360)); // three notches at once are still one step
    EXPECT_EQ(f.grid.topRow(), 2);
    wheel(QPoint(-120, 0)); // sideways: not ours
    EXPECT_EQ(f.grid.topRow(), 2);
    // The start and end of a touchpad scroll carry no turn: nothing moves.
    wheel(QPoint(0, 0), Qt::ScrollBegin);
    wheel(QPoint(0, 0), Qt::ScrollEnd);
    EXPECT_EQ(f.grid.topRow(), 2);
    UnhookWheel(f.grid);
    EXPECT_FALSE(isWheelHooked(f.grid));
}

// The legacy fit: aligned columns only, set to the widest text (headings
// included) plus 90 twips, in the measuring font.
TEST(FitColumnsToTexts, FitsOnlyColumnsWithANonGeneralHeading)
{
    FlexGrid grid;
    grid.setCols(3);
    grid.setFixedRows(1);
    grid.setHeadings({QStringLiteral("名称"), QStringLiteral("很长的标题文字"), QString()});
    grid.addRow({QStringLiteral("甲乙丙丁戊己庚辛"), QStringLiteral("短"), QString()});
    grid.setColWidth(0, 999);
    grid.setFixedAlignment(0, FlexGrid::General);
    grid.setFixedAlignment(1, FlexGrid::CenterCenter);
    grid.setFixedAlignment(2, FlexGrid::LeftCenter);
    QWidget measuring;
    QFont font = measuring.font();
    font.setPixelSize(20);
    measuring.setFont(font);

    FlexGrid::ColumnFit fit;
    fit.paddingPixels = 0;
    fit.marginTwips = 90;
    fit.alignedOnly = true;
    fit.setExactly = true;
    fit.font = &font;
    grid.fitColumnsToTexts(fit);
    const QFontMetrics m(font);
    EXPECT_EQ(grid.colWidth(0), 999);
    EXPECT_EQ(grid.colWidth(1), m.horizontalAdvance(QStringLiteral("很长的标题文字")) * 15 + 90);
    EXPECT_EQ(grid.colWidth(2), 90);
}

// The grid's free width goes in equal shares, less 40 twips each, to the
// stretched columns; a grid narrower than its columns keeps them.
TEST(StretchGridColumns, SharesTheFreeWidthToTheTwip)
{
    const struct
    {
        int gridPixels;
        int first;
        int last;
        std::vector<int> before;
        std::vector<int> after;
    } cases[] = {
        // 9000 twips: (9000 - 500 - 600 - 0) / 3 - 40 = 2593.33
        {600, 2, 4, {500, 600, 1000, 1000, 1000, 0}, {500, 600, 2593, 2593, 2593, 0}},
        // (9000 - 500 - 600 - 1003) / 2 - 40 = 3408.5: half to even
        {600, 2, 3, {500, 600, 100, 100, 1003}, {500, 600, 3408, 3408, 1003}},
        // Columns narrowed by an earlier stretch grow again with the grid.
        {800, 1, 1, {300, 20, 300}, {300, 11360, 300}},
        // 3000 twips for 4100: it scrolls, nothing changes.
        {200, 2, 4, {500, 600, 1000, 1000, 1000, 0}, {500, 600, 1000, 1000, 1000, 0}},
    };
    for (const auto &c : cases) {
        FlexGrid grid;
        grid.setCols(static_cast<int>(c.before.size()));
        for (int i = 0; i < grid.cols(); ++i) {
            grid.setColWidth(i, c.before[i]);
        }
        grid.resize(c.gridPixels, 100);
        StretchGridColumns(grid, c.first, c.last);
        std::vector<int> widths;
        for (int i = 0; i < grid.cols(); ++i) {
            widths.push_back(grid.colWidth(i));
        }
        EXPECT_EQ(widths, c.after) << c.gridPixels << " " << c.first << ".." << c.last;
    }
}

// A window's own trim comes off each share; a share ending in half a twip
// rounds to the even twip.
TEST(StretchGridColumns, TakesTheWindowsTrimAndRoundsHalvesToEven)
{
    const struct
    {
        int first;
        int trim;
        std::vector<int> before;
        std::vector<int> after;
    } cases[] = {
        // (9000 - 4299) / 2 - 40 = 2310.5; (9000 - 4297) / 2 - 40 = 2311.5
        {1, 40, {4299, 100, 100}, {4299, 2310, 2310}},
        {1, 40, {4297, 100, 100}, {4297, 2312, 2312}},
        // (9000 - 1000 - 2979) / 2 - 200 = 2310.5; with 2977: 2311.5
        {2, 200, {1000, 2979, 100, 100}, {1000, 2979, 2310, 2310}},
        {2, 200, {1000, 2977, 100, 100}, {1000, 2977, 2312, 2312}},
        // Wider columns than the grid: nothing changes, whatever the trim.
        {2, 200, {1000, 7000, 600, 600}, {1000, 7000, 600, 600}},
    };
    for (const auto &c : cases) {
        FlexGrid grid;
        grid.setCols(static_cast<int>(c.before.size()));
        for (int i = 0; i < grid.cols(); ++i) {
            grid.setColWidth(i, c.before[i]);
        }
        grid.resize(600, 100);
        StretchGridColumns(grid, c.first, grid.cols() - 1, c.trim);
        std::vector<int> widths;
        for (int i = 0; i < grid.cols(); ++i) {
            widths.push_back(grid.colWidth(i));
        }
        EXPECT_EQ(widths, c.after) << c.first << " " << c.trim;
    }
}

TEST(UnloadWindow, ClosesAndDeletesTheWindowWithItsFrame)
{
    QMdiArea area;
    QPointer<QWidget> child = new QWidget;
    QPointer<QMdiSubWindow> frame = area.addSubWindow(child);
    QPointer<QWidget> alone = new QWidget;
    alone->show();
    UnloadWindow(child);
    UnloadWindow(alone);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(frame.isNull());
    EXPECT_TRUE(child.isNull());
    EXPECT_TRUE(alone.isNull());
    EXPECT_TRUE(area.subWindowList().isEmpty());
}

TEST(Guarded, ADatabaseErrorIsShownAndTheHandlerGoesOn)
{
    ScriptedPrompter prompter;
    EXPECT_TRUE(guarded(prompter, [] {}));
    EXPECT_FALSE(guarded(prompter, [] { throw DbError(QStringLiteral("磁盘已满")); }));
    ASSERT_EQ(prompter.entries().size(), 1u);
    EXPECT_EQ(prompter.entries()[0].text, QStringLiteral("磁盘已满"));
    EXPECT_EQ(prompter.entries()[0].icon, MsgIcon::Critical);
}

TEST(Guarded, EveryOtherFailureIsShownTooAndNothingEscapes)
{
    struct Case
    {
        const char *what;
        std::function<void()> work;
        QString shown;
    };
    const std::vector<Case> cases = {
        {"workbook", [] { throw WorkbookError(QStringLiteral("工作簿已被占用")); },
         QStringLiteral("工作簿已被占用")},
        {"printer", [] { throw PrintError(QStringLiteral("打印机缺纸")); },
         QStringLiteral("打印机缺纸")},
        {"standard", [] { throw std::out_of_range("index 7"); }, QStringLiteral("index 7")},
        {"no text", [] { throw std::runtime_error(""); }, QStringLiteral("发生未知错误")},
        {"not an exception class", [] { throw 42; }, QStringLiteral("发生未知错误")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ScriptedPrompter prompter;
        bool ok = true;
        EXPECT_NO_THROW(ok = guarded(prompter, c.work));
        EXPECT_FALSE(ok);
        ASSERT_EQ(prompter.entries().size(), 1u);
        EXPECT_EQ(prompter.entries()[0].text, c.shown);
        EXPECT_EQ(prompter.entries()[0].icon, MsgIcon::Critical);
        // The next handler runs as usual.
        EXPECT_TRUE(guarded(prompter, [] {}));
    }
}

TEST(CenterFormInMdi, CentresAChildAndGoesNegativeWhenItIsLarger)
{
    QMdiArea area;
    area.resize(600, 400);
    area.show();
    QWidget *small = new QWidget;
    small->resize(200, 100);
    QMdiSubWindow *s1 = area.addSubWindow(small);
    s1->resize(200, 100);
    s1->show();
    CenterFormInMdi(small);
    const QSize inner = s1->parentWidget()->size();
    EXPECT_EQ(s1->pos(),
              QPoint((inner.width() - s1->width()) / 2, (inner.height() - s1->height()) / 2));

    QWidget *big = new QWidget;
    big->resize(900, 700);
    QMdiSubWindow *s2 = area.addSubWindow(big);
    s2->resize(900, 700);
    s2->show();
    CenterFormInMdi(big);
    EXPECT_LT(s2->pos().x(), 0);
    EXPECT_LT(s2->pos().y(), 0);
}

// A window asks while it is being built, before it has its sub-window: it is
// centred when it is first shown, after the area has placed it.
TEST(CenterFormInMdi, AWindowNotShownYetIsCentredWhenItIsShown)
{
    QMdiArea area;
    area.resize(700, 500);
    area.show();
    auto *early = new QWidget;
    early->setFixedSize(240, 120);
    CenterFormInMdi(early);
    QMdiSubWindow *frame = area.addSubWindow(early);
    frame->show();
    const QSize inner = frame->parentWidget()->size();
    EXPECT_EQ(frame->pos(),
              QPoint((inner.width() - frame->width()) / 2, (inner.height() - frame->height()) / 2));
    // Only the first showing: a window the user moved stays where it was put.
    frame->move(5, 5);
    frame->hide();
    frame->show();
    EXPECT_EQ(frame->pos(), QPoint(5, 5));
}

TEST(RemoveMinMaxButtons, TheFrameKeepsOnlyTitleAndClose)
{
    QMdiArea area;
    area.resize(700, 500);
    area.show();
    // Asked before the window has its sub-window, and after.
    auto *early = new QWidget;
    RemoveMinMaxButtons(early);
    QMdiSubWindow *first = area.addSubWindow(early);
    first->show();
    auto *late = new QWidget;
    QMdiSubWindow *second = area.addSubWindow(late);
    second->show();
    RemoveMinMaxButtons(late);
    for (QMdiSubWindow *frame : {first, second}) {
        const Qt::WindowFlags flags = frame->windowFlags();
        EXPECT_FALSE(flags & Qt::WindowMinimizeButtonHint);
        EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);
        EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);
        EXPECT_TRUE(flags & Qt::WindowTitleHint);
        EXPECT_TRUE(frame->isVisible());
    }
}

// A control made by newControl carries its legacy name and shows its caption,
// whichever way the control takes one (a frame's is its title).
TEST(NewControl, NamesTheControlAndShowsItsCaption)
{
    QWidget window;
    auto *button =
        newControl<QPushButton>(&window, QStringLiteral("Command3"), QStringLiteral("删除"));
    auto *frame = newControl<QGroupBox>(&window, QStringLiteral("Frame1"), QRect(5, 6, 70, 80),
                                        QStringLiteral("上传状态"));
    auto *label = newControl<QLabel>(&window, QStringLiteral("Label1"), QStringLiteral("部门"));
    auto *grid = newControl<FlexGrid>(&window, QStringLiteral("MSFlexGrid1"));
    EXPECT_EQ(window.findChild<QPushButton *>(QStringLiteral("Command3")), button);
    EXPECT_EQ(button->text(), QStringLiteral("删除"));
    EXPECT_EQ(window.findChild<QGroupBox *>(QStringLiteral("Frame1")), frame);
    EXPECT_EQ(frame->title(), QStringLiteral("上传状态"));
    EXPECT_EQ(frame->geometry(), QRect(5, 6, 70, 80));
    EXPECT_EQ(label->text(), QStringLiteral("部门"));
    EXPECT_EQ(grid->parentWidget(), &window);
    EXPECT_EQ(grid->objectName(), QStringLiteral("MSFlexGrid1"));
}

} // namespace
} // namespace fin
