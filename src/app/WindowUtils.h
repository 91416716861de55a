#pragma once

#include <QIcon>
#include <QPointer>
#include <QStringList>
#include <QStyle>

#include <functional>
#include <memory>

class QComboBox;
class QLabel;
class QStatusBar;
class QWidget;
class QTableView;

namespace fin {

class Clock;
class Prompter;

class FlexGrid;

// Places a child window in the middle of the main window's inner area (the MDI
// area it lives in); the edges may be negative when it is larger. A window of its
// own (a dialog parented to the main window) is centred over that inner area.
// Called by a window that is not shown yet (one under construction, before the
// main window puts it into its sub-window), it is done when the window is first
// shown, wherever it was placed by then.
void CenterFormInMdi(QWidget *window);

// Maximises the MDI sub-window the window sits in, unless it already is.
// Returns false when the window sits in no sub-window (nothing is done).
bool maximiseInFrame(QWidget *window);

// Gives the window a frame without minimise and maximise buttons: the frame of
// its MDI sub-window (also one it is put into later), or its own frame when it is
// a window of its own.
void RemoveMinMaxButtons(QWidget *window);

// Sets every column whose heading alignment is not general to its widest text
// (heading rows included), measured in the window's font, plus 90 twips and the
// room the view takes around a text: the margins of a cell or of a heading, both
// sides, and the grid line. Without that room a fitted text comes out cut short
// ("物业服…").
void fitGridColumns(FlexGrid &grid, const QWidget &window);

// Shares the grid's free width among columns first..last: when the grid is
// wider than all its columns together, each of them becomes (the grid's width
// less the columns before first and after last) / (last - first + 1) - trim
// twips, rounded to the twip (halves to even). A grid narrower than its columns
// keeps them (it scrolls).
void StretchGridColumns(FlexGrid &grid, int first, int last, int trim = 40);

// Lets the mouse wheel move the grid one row per wheel step (an event filter,
// installed once per grid). Unhooking gives the grid its own wheel scrolling back.
void HookWheel(FlexGrid &grid);
void UnhookWheel(FlexGrid &grid);
bool isWheelHooked(const FlexGrid &grid);

// Unloads a business window: closes its MDI frame (or the window itself when it
// has none) and deletes it; the next use creates it anew. The window must have
// been created with new.
void UnloadWindow(QWidget *window);

// Runs work each time the window's MDI sub-window becomes the active child of
// its area, and once when it is shown as the active one. The main window getting
// the focus back (a message box or a dialog closed, the user back from another
// program) is no activation: the child that was active stays so and nothing
// runs. A window without a sub-window runs work once when first shown.
void onBecomingActiveChild(QWidget *window, std::function<void()> work);

// Shows the clock's time in a status-bar panel in the given format, now and
// again every second for the life of the panel.
void keepOnClock(QLabel *panel, const Clock &clock, const QString &format);

// Fills a status bar with its panels: the texts given, in order, then the
// current date (yyyy-MM-dd) and the current time (HH:mm), both kept on the
// clock's time. Panel i (counted from 1) is named "<bar's name>(i)"; panel
// stretch (from 1; 0 for none) takes the spare width.
void fillStatusBar(QStatusBar &bar, const QStringList &texts, const Clock &clock, int stretch = 0);

// The busy pointer while the scope runs (when on); restored when the scope
// ends, also on an exception, or earlier by restore() (before a message box).
class BusyPointer
{
public:
    explicit BusyPointer(bool on = true);
    ~BusyPointer();
    BusyPointer(const BusyPointer &) = delete;
    BusyPointer &operator=(const BusyPointer &) = delete;
    void restore();

private:
    bool m_on;
};

// A small note on screen while the scope runs (a connection being made, which
// holds the program until it is made or gives up): shown and painted at once,
// over the active window or in the middle of the screen, gone when the scope
// ends. Shows nothing without a GUI application.
class BusyNote
{
public:
    explicit BusyNote(const QString &text);
    ~BusyNote();

    // Adds a 取消 button ("busyNoteCancel") under the text, which calls
    // cancel: for a wait the clerk may end.
    void offerCancel(const std::function<void()> &cancel);
    BusyNote(const BusyNote &) = delete;
    BusyNote &operator=(const BusyNote &) = delete;

private:
    QPointer<QWidget> m_note; // gone with the dialog it may belong to
};

// From this call on, the busy pointer shows while a posting waits for another
// desk to finish saving into the same database.
void showLockWaits();

// From this call on, a statement on a database server runs while the windows
// keep painting (the clerk's input waits), and the busy note shows while one
// waits longer than a few seconds for the server's answer.
void showServerWaits();

// From this call on, the busy note shows while the desk checks a log left
// beside an SQLite file before it opens the file, and what the check did to
// the files (a log of another file renamed aside) is shown through prompter,
// which keeps it in the support log.
void showFileChecks(Prompter &prompter);

// Runs a handler's work; whatever it throws (a database, workbook or print error,
// any other exception) is shown (its text, critical icon, the program's title)
// and the window stays usable. An open transaction has already been rolled back
// by its guard. False when the work failed.
bool guarded(Prompter &prompter, const std::function<void()> &work);

// Chooses a list's only entry, as a clerk with one choice would: true when
// the list holds exactly one (now current), false otherwise (left as it was).
bool chooseOnlyEntry(QComboBox &list);

// The application style's standard icon, made on first use and the same icon
// ever after: each icon made anew would add pictures of its own to Qt's global
// picture cache on every fill or repaint. For the user-interface thread.
const QIcon &cachedStandardIcon(QStyle::StandardPixmap which);

// Makes the application style hand out the same kept icons for its own
// standard pictures (the title bar buttons it paints, a message box's icon),
// so that a long session's repaints add nothing to the picture cache. Called
// once the application exists; calling it again changes nothing.
void keepStandardIcons();

// One wheel step on a grid: distance below 0 (towards the user) moves the top
// row down, 0 or above moves it up; the grid's own limits apply.
void wheelStep(FlexGrid &grid, int distance);

} // namespace fin
