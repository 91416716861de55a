#include "WindowUtils.h"

#include "platform/Prompter.h"

#include "platform/Database.h"

#include "platform/FlexGrid.h"

#include <QFontMetrics>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QWheelEvent>
#include <QWidget>

#include <cmath>

namespace fin {

namespace {

const char *const WheelFilterName = "fin_wheel_filter";
const char *const CentreLaterProperty = "fin_centre_in_mdi";

class WheelFilter final : public QObject
{
public:
    WheelFilter(FlexGrid &grid)
        : QObject(&grid)
        , m_grid(grid)
    {
        setObjectName(QLatin1String(WheelFilterName));
    }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() != QEvent::Wheel) {
            return false;
        }
        const auto *wheel = static_cast<QWheelEvent *>(event);
        const QPoint delta = wheel->angleDelta();
        if (delta.y() == 0) {
            // A sideways wheel is not ours; an event without any turn (the start or
            // end of a touchpad scroll) moves nothing.
            return delta.x() == 0;
        }
        wheelStep(m_grid, delta.y());
        return true;
    }

private:
    FlexGrid &m_grid;
};

WheelFilter *findFilter(const FlexGrid &grid)
{
    for (QObject *child : grid.children()) {
        if (child->objectName() == QLatin1String(WheelFilterName)) {
            return static_cast<WheelFilter *>(child);
        }
    }
    return nullptr;
}

} // namespace

void CenterFormInMdi(QWidget *window)
{
    if (!window) {
        return;
    }
    if (window->isWindow()) {
        // A window of its own: centre it over the main window's inner area.
        QWidget *owner = window->parentWidget() ? window->parentWidget()->window() : nullptr;
        if (!owner) {
            return;
        }
        QWidget *inner = owner;
        if (auto *main = qobject_cast<QMainWindow *>(owner); main && main->centralWidget()) {
            inner = main->centralWidget();
        }
        const QPoint origin = inner->mapToGlobal(QPoint(0, 0));
        const QSize outer = window->frameGeometry().size();
        window->move(origin.x() + (inner->width() - outer.width()) / 2,
                     origin.y() + (inner->height() - outer.height()) / 2);
        return;
    }
    auto *sub = qobject_cast<QMdiSubWindow *>(window->parentWidget());
    if (!sub) {
        // Called while the window is being built, before the main window put it
        // into its sub-window: the main window centres it once it is placed.
        window->setProperty(CentreLaterProperty, true);
        return;
    }
    window->setProperty(CentreLaterProperty, false);
    QWidget *frame = sub;
    QWidget *area = frame->parentWidget();
    if (!area) {
        return;
    }
    const QSize inner = area->size();
    const QSize outer = frame->frameGeometry().size();
    frame->move((inner.width() - outer.width()) / 2, (inner.height() - outer.height()) / 2);
}

bool wantsCentring(const QWidget &window)
{
    return window.property(CentreLaterProperty).toBool();
}

void AutoFitGridColumns(FlexGrid &grid, const QWidget &measuringWindow)
{
    const QFontMetrics metrics(measuringWindow.font());
    for (int c = 0; c < grid.cols(); ++c) {
        if (grid.fixedAlignment(c) == FlexGrid::General) {
            continue;
        }
        double width = 0;
        for (int r = 0; r < grid.rows(); ++r) {
            const double w =
                metrics.horizontalAdvance(grid.textMatrix(r, c)) * FlexGrid::TwipsPerPixel + 90.0;
            width = std::max(width, w);
        }
        if (width != 0) {
            grid.setColWidth(c, static_cast<int>(std::nearbyint(width)));
        }
    }
}

void StretchGridColumns(FlexGrid &grid, int first, int last)
{
    const int cols = grid.cols();
    if (first < 0 || last < first || last >= cols) {
        return;
    }
    double sum = 0;
    for (int c = 0; c < cols; ++c) {
        sum += grid.colWidth(c);
    }
    const double width = static_cast<double>(grid.width()) * FlexGrid::TwipsPerPixel;
    if (width <= sum) {
        return;
    }
    double free = width;
    for (int c = 0; c < first; ++c) {
        free -= grid.colWidth(c);
    }
    for (int c = last + 1; c < cols; ++c) {
        free -= grid.colWidth(c);
    }
    const double share = free / (last - first + 1);
    for (int c = first; c <= last; ++c) {
        grid.setColWidth(c, static_cast<int>(std::nearbyint(share - 40)));
    }
}

void wheelStep(FlexGrid &grid, int distance)
{
    const int top = grid.topRow();
    if (distance < 0) {
        const int rows = grid.rows();
        int r = top;
        while (r <= rows - 1 && grid.rowIsVisible(r)) {
            ++r;
        }
        int next = top + 1;
        if (r < rows && r == rows - 1) {
            next = top + 2;
        }
        grid.setTopRow(next);
    } else if (top > 0) {
        grid.setTopRow(top - 1);
    }
}

void HookWheel(FlexGrid &grid)
{
    if (findFilter(grid)) {
        return;
    }
    grid.viewport()->installEventFilter(new WheelFilter(grid));
}

void UnhookWheel(FlexGrid &grid)
{
    if (WheelFilter *filter = findFilter(grid)) {
        grid.viewport()->removeEventFilter(filter);
        delete filter;
    }
}

bool isWheelHooked(const FlexGrid &grid)
{
    return findFilter(grid) != nullptr;
}

void UnloadWindow(QWidget *window)
{
    if (!window) {
        return;
    }
    if (auto *sub = qobject_cast<QMdiSubWindow *>(window->parentWidget())) {
        sub->setAttribute(Qt::WA_DeleteOnClose);
        sub->close();
        return;
    }
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->close();
}

bool guarded(Prompter &prompter, const std::function<void()> &work)
{
    try {
        work();
        return true;
    } catch (const DbError &e) {
        prompter.message(e.text(), {}, MsgIcon::Critical);
        return false;
    }
}

} // namespace fin
