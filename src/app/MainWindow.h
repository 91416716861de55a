#pragma once

#include "Session.h"
#include "WindowRegistry.h"

#include <QHash>
#include <QMainWindow>
#include <QPixmap>
#include <QPointer>

#include <functional>
#include <vector>

class QAction;
class QMdiArea;
class QMdiSubWindow;
class QMenu;

namespace fin {

class BannerStrip;
class AboutDialog;

// One entry of the main menu: its control name and caption, and whether its
// window is opened under the busy pointer. The window it opens stands in the
// WindowRegistry; who may use it, in the database (MenuRights).
struct MenuEntryDef
{
    QString name; // "-" for a separator
    bool busyPointer = false;
};

struct MenuGroupDef
{
    QString caption;
    QString name;
    std::vector<MenuEntryDef> entries;
};

// The six menu groups of the main window, in menu-bar order.
const std::vector<MenuGroupDef> &mainMenuDefinition();
// The entry of that name in the menu table, or null.
const MenuEntryDef *findMenuEntry(const QString &name);
// The entries the main window answers itself (退出, 注销, 关于软件, 联系我们);
// every other entry opens a registered window.
bool isBuiltInEntry(const QString &name);

// Where the background picture MDI.BMP is looked for: the program's data folder,
// then beside the executable. Empty when neither has it.
QString backgroundPicturePath();

// The main window (MDIForm1): the MDI frame with the menu, the banner and the background.
// The business windows come from the registry; an entry without a registered
// window stays disabled whatever the rights say.
class MainWindow final : public QMainWindow
{
    Q_OBJECT

public:
    MainWindow(Session &session, const WindowRegistry &registry, QWidget *parent = nullptr);
    ~MainWindow() override;

    // Sets the menu from the rights of the post in the log-in context.
    void applyPostRights();
    // The menu control (group or entry) of that name, or null.
    QAction *menuControl(const QString &name) const;
    QStringList menuControlNames() const;

    // Opens (or brings to the front) the window of a menu entry; the open window.
    QWidget *openEntry(const QString &name);
    // The open window of an entry, or null.
    QWidget *entryWindow(const QString &name) const;
    QMdiArea *mdiArea() const { return m_mdi; }

    void logOff();
    void showAbout();
    void contactUs();

    // How the program is ended (退出, closing the window, Cancel of the re-login).
    void setExitHandler(std::function<void()> exitProgram) { m_exit = std::move(exitProgram); }
    // The background picture file (tests).
    void setBackgroundPath(const QString &path);

protected:
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    using Action = void (MainWindow::*)();
    // What a built-in entry runs, or null for an entry that opens a window.
    static Action builtInAction(const QString &name);
    friend bool isBuiltInEntry(const QString &name);

    void exitProgram() { m_exit(); }
    void buildMenu();
    void applyRights();
    void applyEnabled(const QSet<QString> &enabled);
    bool hasWindow(const QString &name) const;
    void refreshBackground();
    void fillWindowList();
    void closeAllChildren();

    Session &m_session;
    const WindowRegistry &m_registry;
    QMdiArea *m_mdi;
    BannerStrip *m_banner;
    QMenu *m_aboutMenu = nullptr;
    std::vector<QAction *> m_controls; // groups and entries, in control order
    std::vector<QAction *> m_windowListActions;
    QHash<QString, QPointer<QMdiSubWindow>> m_open;
    QPointer<AboutDialog> m_about;
    std::function<void()> m_exit;
    QString m_backgroundPath;
    QPixmap m_background;
    QBrush m_plainBackground;
};

} // namespace fin
