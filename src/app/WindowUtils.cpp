/*
 * Helpers the business windows share: placing and framing MDI children, fitting, stretching and
 * wheel-scrolling FlexGrid columns, status-bar clocks, the busy pointer and busy note, the
 * Database wait indicators, error guarding and a style that keeps its standard icons. Work that
 * must wait for a window's placement is done by small QObject event filters parented to the widget
 * they concern, so they die with it. placementFilter and findFilter look an existing filter up by
 * object name, so each widget carries at most one of each kind. The indicator setters hand
 * Database factories of scoped objects whose lifetime spans one wait.
 */
#include "WindowUtils.h"

#include "platform/base/Prompter.h"

#include "platform/db/Database.h"

#include "platform/base/Clock.h"
#include "platform/paint/FlexGrid.h"

#include <QApplication>
#include <QComboBox>
#include <QFontMetrics>
#include <QLabel>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QProxyStyle>
#include <QPushButton>
#include <QScreen>
#include <QStatusBar>
#include <QStyle>
#include <QStyleOption>
#include <QTimer>
#include <QWheelEvent>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>

namespace fin {

namespace {

// Object names by which findFilter and placementFilter tell their own filter apart from a widget's
// other children.
const char *const WheelFilterName = "fin_wheel_filter";
const char *const PlacementFilterName = "fin_placement_filter";

// Watches a window until it has its MDI sub-window, then follows the area's
// activations.
class ActivationWatch final : public QObject
{
public:
    // Parented to the window, so it is deleted with it; the filter watches the window itself.
    ActivationWatch(QWidget *window, std::function<void()> work)
        : QObject(window)
        , m_window(window)
        , m_work(std::move(work))
    {
        window->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // Only the first Show connects, as the sub-window must exist by then; later showings are
        // followed through the activation signal alone.
        if (watched == m_window && event->type() == QEvent::Show && !m_connected) {
            m_connected = true;
            auto *sub = qobject_cast<QMdiSubWindow *>(m_window->parentWidget());
            QMdiArea *area = sub ? sub->mdiArea() : nullptr;
            // No MDI area means a window of its own: work runs once here and never again.
            if (!area) {
                m_work();
                return false;
            }
            // Connected with this as context, so the connection ends when the watch is deleted
            // with its window.
            connect(area, &QMdiArea::subWindowActivated, this, [this, sub](QMdiSubWindow *now) {
                // A null activation is the main window losing the focus (a
                // message box): the child stays the one last active.
                if (!now || now == m_last) {
                    return;
                }
                // Every non-null activation is recorded, so returning to sub after another child
                // runs work again, while a repeated signal for the same child does not.
                m_last = now;
                if (now == sub) {
                    m_work();
                }
            });
            // If sub is already active at its first showing, work runs now; setting m_last turns a
            // later activation signal for sub into a no-op.
            if (area->activeSubWindow() == sub) {
                m_last = sub;
                m_work();
            }
        }
        return false;
    }

private:
    QWidget *m_window;
    std::function<void()> m_work;
    // A QPointer, so a deleted sub-window compares as null rather than as a dangling address.
    QPointer<QMdiSubWindow> m_last;
    bool m_connected = false;
};

// Parented to the grid and found again by its name, so HookWheel can tell the grid is already
// hooked.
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
        // Only the sign of the turn counts: each event with a non-zero vertical delta moves one
        // row, and returning true keeps the grid's own scrolling out.
        wheelStep(m_grid, delta.y());
        return true;
    }

private:
    FlexGrid &m_grid;
};

// Looks only at direct children of the grid, where WheelFilter is parented; null when the grid is
// not hooked.
WheelFilter *findFilter(const FlexGrid &grid)
{
    for (QObject *child : grid.children()) {
        if (child->objectName() == QLatin1String(WheelFilterName)) {
            return static_cast<WheelFilter *>(child);
        }
    }
    return nullptr;
}

void centreNow(QWidget &window)
{
    // E.g. an inner area 1000 wide and a frame 400 wide give x = origin + 300; a frame wider than
    // the area gives a left edge before the area's.
    if (window.isWindow()) {
        // A window of its own: centre it over the main window's inner area.
        QWidget *owner = window.parentWidget() ? window.parentWidget()->window() : nullptr;
        // A top-level window without a parent has nothing to be centred over and stays where it
        // is.
        if (!owner) {
            return;
        }
        QWidget *inner = owner;
        if (auto *main = qobject_cast<QMainWindow *>(owner); main && main->centralWidget()) {
            inner = main->centralWidget();
        }
        // Screen coordinates, since a window of its own is moved on the screen; frameGeometry
        // includes the title bar, so the whole frame is centred.
        const QPoint origin = inner->mapToGlobal(QPoint(0, 0));
        const QSize outer = window.frameGeometry().size();
        window.move(origin.x() + (inner->width() - outer.width()) / 2,
                    origin.y() + (inner->height() - outer.height()) / 2);
        return;
    }
    // A child window is moved through its QMdiSubWindow frame, in the coordinates of the frame's
    // parent.
    auto *frame = qobject_cast<QMdiSubWindow *>(window.parentWidget());
    QWidget *area = frame ? frame->parentWidget() : nullptr;
    // Not yet in a sub-window: nothing to centre, so the call does nothing.
    if (!area) {
        return;
    }
    const QSize inner = area->size();
    const QSize outer = frame->frameGeometry().size();
    frame->move((inner.width() - outer.width()) / 2, (inner.height() - outer.height()) / 2);
}

// Keeps the title and the close button of a frame, drops minimise and maximise.
void dropMinMax(QWidget &frame)
{
    const Qt::WindowFlags flags = frame.windowFlags();
    // CustomizeWindowHint makes the listed hints the whole set of decorations, so title, system
    // menu and close stay while minimise and maximise go.
    const Qt::WindowFlags wanted =
        (flags & ~(Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)) |
        Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
        Qt::WindowCloseButtonHint;
    // setWindowFlags hides a visible widget, so it is called only on a real change and the frame
    // is shown again afterwards.
    if (wanted != flags) {
        const bool visible = frame.isVisible();
        frame.setWindowFlags(wanted);
        if (visible) {
            frame.show();
        }
    }
}

// What a window asked for that can only be done once it is placed: centring at
// its first showing, a frame without minimise and maximise buttons once it is
// put into a sub-window.
class PlacementFilter final : public QObject
{
public:
    explicit PlacementFilter(QWidget &window)
        : QObject(&window)
    {
        setObjectName(QLatin1String(PlacementFilterName));
        window.installEventFilter(this);
    }

    // Cleared at the first Show it serves, so later showings keep wherever the user moved the
    // window.
    bool centreOnShow = false;
    // Stays set, so every later move into a new sub-window gets the same frame.
    bool noMinMax = false;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        auto *window = static_cast<QWidget *>(watched);
        // ParentChange arrives when the window is put into a QMdiSubWindow, which is the first
        // moment that frame can be changed.
        if (event->type() == QEvent::ParentChange && noMinMax) {
            if (auto *sub = qobject_cast<QMdiSubWindow *>(window->parentWidget())) {
                dropMinMax(*sub);
            }
        } else if (event->type() == QEvent::Show && centreOnShow) {
            centreOnShow = false;
            centreNow(*window);
        }
        return false;
    }
};

// Returns the window's existing filter or makes one, so repeated calls share one filter and its
// flags.
PlacementFilter &placementFilter(QWidget &window)
{
    for (QObject *child : window.children()) {
        if (child->objectName() == QLatin1String(PlacementFilterName)) {
            return *static_cast<PlacementFilter *>(child);
        }
    }
    return *new PlacementFilter(window);
}

} // namespace

void CenterFormInMdi(QWidget *window)
{
    if (!window) {
        return;
    }
    // A hidden window's final frame is not known yet, so centring waits for its first Show.
    if (!window->isVisible()) {
        placementFilter(*window).centreOnShow = true;
        return;
    }
    centreNow(*window);
}

void RemoveMinMaxButtons(QWidget *window)
{
    if (!window) {
        return;
    }
    // A window of its own changes its own frame; a child changes its sub-window's frame if it
    // already has one.
    if (window->isWindow()) {
        dropMinMax(*window);
    } else if (auto *sub = qobject_cast<QMdiSubWindow *>(window->parentWidget())) {
        dropMinMax(*sub);
    }
    // A sub-window made later for the window gets the same frame.
    placementFilter(*window).noMinMax = true;
}

void fitGridColumns(FlexGrid &grid, const QWidget &window)
{
    // E.g. a cell text padding of 3 and a header margin of 4 give max(3 + 1, 2 × 4 + 1) = 9
    // pixels.
    const int cell = grid.cellTextPadding() + 1;
    const int heading = 2 * grid.style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, &grid) + 1;
    FlexGrid::ColumnFit fit;
    fit.paddingPixels = std::max(cell, heading);
    fit.marginTwips = 90;
    fit.alignedOnly = true;
    fit.setExactly = true;
    // Kept in a local because fit holds only its address, which must stay valid through
    // fitColumnsToTexts.
    const QFont font = window.font();
    fit.font = &font;
    grid.fitColumnsToTexts(fit);
}

void StretchGridColumns(FlexGrid &grid, int first, int last, int trim)
{
    const int cols = grid.cols();
    // A range outside the grid's columns changes nothing.
    if (first < 0 || last < first || last >= cols) {
        return;
    }
    double sum = 0;
    for (int c = 0; c < cols; ++c) {
        sum += grid.colWidth(c);
    }
    // The grid's width in pixels turned into twips, the unit colWidth uses.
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
    // E.g. a grid 6000 twips wide, column 0 of 1000 twips, range 1..3, trim 40: free = 5000, share
    // ≈ 1666.67, each gets nearbyint(1626.67) = 1627 twips.
    const double share = free / (last - first + 1);
    for (int c = first; c <= last; ++c) {
        grid.setColWidth(c, static_cast<int>(std::nearbyint(share - trim)));
    }
}

void wheelStep(FlexGrid &grid, int distance)
{
    const int top = grid.topRow();
    if (distance < 0) {
        const int rows = grid.rows();
        int r = top;
        // r stops at the first row from the top that rowIsVisible reports as not visible, or at
        // rows.
        while (r <= rows - 1 && grid.rowIsVisible(r)) {
            ++r;
        }
        int next = top + 1;
        // When that row is the last one, the top advances by two; e.g. 20 rows, top 10, rows 10 to
        // 18 visible: r = 19 = rows - 1, so next = 12.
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
    // A second call does nothing, so one wheel turn never moves the grid twice.
    if (findFilter(grid)) {
        return;
    }
    // The filter is the grid's child but watches its viewport.
    grid.viewport()->installEventFilter(new WheelFilter(grid));
}

void UnhookWheel(FlexGrid &grid)
{
    if (WheelFilter *filter = findFilter(grid)) {
        grid.viewport()->removeEventFilter(filter);
        // Deleting it also removes it from the grid's children, so isWheelHooked turns false.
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
    // Closing the sub-window with WA_DeleteOnClose deletes the frame and, as its child, the
    // window.
    if (auto *sub = qobject_cast<QMdiSubWindow *>(window->parentWidget())) {
        sub->setAttribute(Qt::WA_DeleteOnClose);
        sub->close();
        return;
    }
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->close();
}

bool maximiseInFrame(QWidget *window)
{
    auto *sub = qobject_cast<QMdiSubWindow *>(window->parentWidget());
    if (!sub) {
        return false;
    }
    if (!sub->isMaximized()) {
        sub->showMaximized();
    }
    return true;
}

void onBecomingActiveChild(QWidget *window, std::function<void()> work)
{
    // The watch is parented to the window, which owns it from here on.
    new ActivationWatch(window, std::move(work));
}

void keepOnClock(QLabel *panel, const Clock &clock, const QString &format)
{
    // clock is captured by reference, so it must outlive the panel; the timer is the panel's child
    // and stops with it.
    auto show = [panel, &clock, format] { panel->setText(clock.now().toString(format)); };
    // Shown at once, so the panel is not empty for the first second.
    show();
    auto *timer = new QTimer(panel);
    QObject::connect(timer, &QTimer::timeout, panel, show);
    timer->start(1000);
}

void fillStatusBar(QStatusBar &bar, const QStringList &texts, const Clock &clock, int stretch)
{
    const auto panel = [&bar](int number, const QString &text) {
        auto *label = new QLabel(text, &bar);
        // E.g. a bar named "sb" with two texts gives "sb(1)" and "sb(2)", then the date "sb(3)"
        // and the time "sb(4)".
        label->setObjectName(QStringLiteral("%1(%2)").arg(bar.objectName()).arg(number));
        return label;
    };
    int number = 0;
    for (const QString &text : texts) {
        ++number;
        bar.addWidget(panel(number, text), number == stretch ? 1 : 0);
    }
    // Date and time take the next two numbers, so stretch may point at them too: with two texts,
    // stretch 3 widens the date.
    QLabel *date = panel(++number, {});
    QLabel *time = panel(++number, {});
    keepOnClock(date, clock, QStringLiteral("yyyy-MM-dd"));
    keepOnClock(time, clock, QStringLiteral("HH:mm"));
    bar.addWidget(date, number - 1 == stretch ? 1 : 0);
    bar.addWidget(time, number == stretch ? 1 : 0);
}

BusyPointer::BusyPointer(bool on)
    : m_on(on)
{
    // m_on records whether an override cursor was pushed, so restore pops exactly once and the
    // destructor after restore does nothing.
    if (m_on) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
    }
}

BusyPointer::~BusyPointer()
{
    restore();
}

void BusyPointer::restore()
{
    if (m_on) {
        m_on = false;
        QApplication::restoreOverrideCursor();
    }
}

BusyNote::BusyNote(const QString &text)
{
    // Only a QApplication can show widgets; under a plain QCoreApplication m_note stays null and
    // every member does nothing.
    if (!qobject_cast<QApplication *>(QCoreApplication::instance())) {
        return;
    }
    // Over a modal dialog (the log-in) the note is that dialog's own window:
    // a window outside it would take no clicks, its 取消 included.
    auto *label = new QLabel(text, QApplication::activeModalWidget());
    label->setObjectName(QStringLiteral("busyNote"));
    // A frameless tool-tip window: it floats above the others without a title bar.
    label->setWindowFlags(Qt::ToolTip | Qt::FramelessWindowHint);
    // Shown without activation, so the window behind keeps the focus and the keyboard.
    label->setAttribute(Qt::WA_ShowWithoutActivating);
    label->setFrameShape(QFrame::Box);
    label->setMargin(16);
    // A QPointer: if the modal dialog owning the label is deleted first, m_note turns null and the
    // destructor has nothing to delete.
    m_note = label;
    label->adjustSize();
    // Centred on the active window's frame, or on the primary screen's available area when no
    // window is active.
    const QWidget *over = QApplication::activeWindow();
    const QRect area =
        over ? over->frameGeometry() : QApplication::primaryScreen()->availableGeometry();
    label->move(area.center() - label->rect().center());
    label->show();
    label->raise();
    // Painted now: the connection that follows holds the event loop.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    // repaint paints at once rather than scheduling a paint as update would.
    label->repaint();
}

void BusyNote::offerCancel(const std::function<void()> &cancel)
{
    // No note (no GUI application): there is nothing to add the button to.
    if (!m_note) {
        return;
    }
    auto *label = static_cast<QLabel *>(m_note.data());
    auto *button = new QPushButton(QStringLiteral("取消"), label);
    button->setObjectName(QStringLiteral("busyNoteCancel"));
    button->setMinimumWidth(90);
    button->adjustSize();
    // The button is the connection's context, so the connection ends with the note.
    QObject::connect(button, &QPushButton::clicked, button, cancel);
    // The text keeps its place; the button stands under it, in the middle.
    const QPoint centre = label->geometry().center();
    label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    // E.g. a note 60 pixels high with margin 16 and a button 30 high becomes 106, and the button's
    // top sits at 106 - 30 - 16 = 60.
    label->resize(label->width(), label->height() + button->height() + label->margin());
    button->move((label->width() - button->width()) / 2,
                 label->height() - button->height() - label->margin());
    button->show();
    label->move(centre - label->rect().center());
    // Painted again at once, for the same reason as in the constructor.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

BusyNote::~BusyNote()
{
    // Deleting a null pointer does nothing, so a note already gone with its dialog is not touched.
    delete m_note.data();
}

void showLockWaits()
{
    // Each lock wait gets a new BusyPointer; the cursor comes back when the last shared_ptr to it
    // is released.
    Database::setLockWaitIndicator([] { return std::make_shared<BusyPointer>(); });
}

void showServerWaits()
{
    // Under the busy pointer too: the clerk's clicks wait until it ends.
    struct Waiting
    {
        explicit Waiting(const QString &text)
            : note(text)
        {}
        // Declared before note, so the pointer is made first and destroyed last: the cursor comes
        // back only after the note is gone.
        BusyPointer pointer;
        BusyNote note;
    };
    Database::setStatementWaitIndicator(
        [](const QString &text) { return std::make_shared<Waiting>(text); });
}

void showFileChecks(Prompter &prompter)
{
    Database::setFileCheckIndicator(
        [](const QString &text) { return std::make_shared<BusyNote>(text); });
    // prompter is captured by reference, so it must outlive every later file notice.
    Database::setFileNoticeHandler(
        [&prompter](const QString &text) { prompter.message(text, {}, MsgIcon::Warning); });
}

bool chooseOnlyEntry(QComboBox &list)
{
    // Zero or several entries leave the current index as it was.
    if (list.count() != 1) {
        return false;
    }
    list.setCurrentIndex(0);
    return true;
}

bool guarded(Prompter &prompter, const std::function<void()> &work)
{
    QString text;
    try {
        work();
        return true;
    } catch (const DbError &e) {
        text = e.text();
    } catch (const std::exception &e) {
        text = QString::fromUtf8(e.what());
    } catch (...) {
    }
    // A failure without a text, or a thrown value that is no exception, gets the generic message.
    prompter.message(text.isEmpty() ? QStringLiteral("发生未知错误") : text, {}, MsgIcon::Critical);
    return false;
}

namespace {

// The standard icons made so far, one per picture and layout direction, let go
// of with the application while the picture cache still stands.
const QIcon &keptStandardIcon(const QStyle &maker, QStyle::StandardPixmap which,
                              Qt::LayoutDirection direction)
{
    using Key = std::pair<QStyle::StandardPixmap, Qt::LayoutDirection>;
    static std::map<Key, QIcon> *icons = nullptr;
    // Built on the first call; qAddPostRoutine frees it, and resets the pointer, when the
    // application object goes.
    if (!icons) {
        icons = new std::map<Key, QIcon>;
        qAddPostRoutine([] {
            delete icons;
            icons = nullptr;
        });
    }
    // Keyed by picture and direction only: the rest of the option and the widget never select a
    // different icon.
    auto it = icons->find({which, direction});
    if (it == icons->end()) {
        QStyleOption option;
        option.direction = direction;
        // Made by the style passed by the first caller for this key; later callers get that same
        // icon whatever style they pass.
        it = icons->emplace(Key{which, direction}, maker.standardIcon(which, &option)).first;
    }
    return it->second;
}

// The application style, except that each standard icon is made once: the
// style would otherwise make a new icon, with new pictures in the picture
// cache, every time it paints one (the MDI controls in the menu bar of a
// maximised window on every paint).
class KeptIconStyle final : public QProxyStyle
{
public:
    using QProxyStyle::QProxyStyle;

    QIcon standardIcon(StandardPixmap which, const QStyleOption *option,
                       const QWidget *) const override
    {
        // Made by baseStyle rather than by this proxy, which would come back into its own
        // standardIcon; without an option the application's layout direction applies.
        return keptStandardIcon(*baseStyle(), which,
                                option ? option->direction : QGuiApplication::layoutDirection());
    }
};

} // namespace

void keepStandardIcons()
{
    // The check makes a second call change nothing.
    if (!dynamic_cast<KeptIconStyle *>(QApplication::style())) {
        // The application owns the new style and lets go of the one it wraps.
        QApplication::setStyle(new KeptIconStyle(QApplication::style()->name()));
    }
}

const QIcon &cachedStandardIcon(QStyle::StandardPixmap which)
{
    const QStyle *style = QApplication::style();
    // Looked up through the proxy's base style, so this path and the proxy share one map entry
    // whichever runs first.
    if (const auto *kept = dynamic_cast<const KeptIconStyle *>(style)) {
        style = kept->baseStyle();
    }
    return keptStandardIcon(*style, which, QGuiApplication::layoutDirection());
}

} // namespace fin
