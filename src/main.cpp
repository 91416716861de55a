#include "DeskWindows.h"
#include "app/AppVersion.h"
#include "app/DemoSetup.h"
#include "app/LoginDialog.h"
#include "app/LoginLogic.h"
#include "app/MainWindow.h"
#include "app/Session.h"
#include "app/SessionLog.h"
#include "app/Translations.h"
#include "app/WindowUtils.h"
#include "db/Schema.h"
#include "platform/Clock.h"
#include "platform/DialogFileGuard.h"
#include "platform/Fonts.h"
#include "platform/Prompter.h"
#include "platform/SettingsStore.h"
#include "platform/Shell.h"
#include "platform/SupportLog.h"
#include "reimbursement/DemoAttachments.h"

#include <QApplication>
#include <QGuiApplication>

#include <cstdio>
#include <cstring>

namespace {

// "--create-schema [CONNECTION] [--demo-rows]": creates the suite's tables on an
// empty SQLite or PostgreSQL database (and the demo rows when asked), then ends.
// Without a connection string it takes the one of the settings file, so that a
// password need not stand on the command line.
int createSchemaOnly(int argc, char **argv)
{
    // The demo attachments' picture and document are drawn with text, which
    // needs the GUI application's fonts; no window is shown, so no display is
    // needed either.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    fin::installFontSubstitutions();
    const QStringList args = app.arguments().mid(2);
    QStringList given = args;
    given.removeAll(QStringLiteral("--demo-rows"));
    const fin::QtSettingsStore settings;
    const QString connection =
        given.isEmpty() ? settings.value(QStringLiteral("DBConfig"), QStringLiteral("Connection"))
                        : given.front();
    if (given.size() > 1 || connection.isEmpty()) {
        std::fprintf(stderr,
                     "usage: finance-desk --create-schema [CONNECTION] [--demo-rows]\n"
                     "Without CONNECTION: the one in [DBConfig] Connection of %s\n",
                     qPrintable(settings.filePath()));
        return 2;
    }
    try {
        auto db = fin::Database::create(connection);
        fin::createSchema(*db);
        if (args.contains(QStringLiteral("--demo-rows"))) {
            fin::loadDemoData(*db);
        }
    } catch (const fin::DbError &e) {
        std::fprintf(stderr, "%s\n", qPrintable(e.text()));
        return 1;
    }
    return 0;
}

// The options Qt itself takes from the command line (a restored X session
// starts the program with -session, a user may choose -style or -platform).
bool isQtOption(const char *arg)
{
    static const char *const names[] = {"platform",      "platformpluginpath",
                                        "platformtheme", "plugin",
                                        "qmljsdebugger", "qwindowgeometry",
                                        "qwindowicon",   "qwindowtitle",
                                        "reverse",       "session",
                                        "display",       "geometry",
                                        "name",          "title",
                                        "visual",        "nograb",
                                        "dograb",        "style",
                                        "stylesheet",    "widgetcount"};
    const char *name = arg + (arg[1] == '-' ? 2 : 1);
    const size_t length = std::strcspn(name, "=");
    for (const char *known : names) {
        if (std::strlen(known) == length && std::strncmp(name, known, length) == 0) {
            return true;
        }
    }
    return false;
}

// An option the program does not know (a typing error, an option of another
// program): the usage is printed before any application object exists, so even
// without a display. The launcher's line is no option: its parts stand between
// 【】, and its first field, the user code, may start with anything.
bool isUnknownOption(int argc, char **argv)
{
    if (argv[1][0] != '-' || std::strcmp(argv[1], "--demo") == 0 || isQtOption(argv[1])) {
        return false;
    }
    for (int i = 1; i < argc; ++i) {
        if (std::strstr(argv[i], "【") != nullptr) {
            return false;
        }
    }
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    // Answered before any application object exists: they need no display.
    if (argc > 1 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        std::fputs(fin::usageOutput().toUtf8().constData(), stdout);
        return 0;
    }
    if (argc > 1 && std::strcmp(argv[1], "--version") == 0) {
        std::fputs(fin::versionOutput().toUtf8().constData(), stdout);
        return 0;
    }
    fin::setDemoDataExtension(fin::addDemoAttachmentFiles);
    if (argc > 1 && std::strcmp(argv[1], "--create-schema") == 0) {
        return createSchemaOnly(argc, argv);
    }
    if (argc > 1 && isUnknownOption(argc, argv)) {
        std::fprintf(stderr, "finance-desk: unknown option %s\n\n", argv[1]);
        std::fputs(fin::usageOutput().toUtf8().constData(), stderr);
        return 2;
    }
    QApplication app(argc, argv);
    app.setQuitOnLastWindowClosed(false);
    fin::installFontSubstitutions();
    fin::installQtTranslations(app);
    fin::keepDialogsOutOfFiles(app);
    fin::showLockWaits();

    // Every message shown also goes into the support log in the data folder.
    fin::QtPrompter messageBoxes;
    fin::SystemClock clock;
    fin::SupportLog supportLog(fin::appDataFolder() + QStringLiteral("/finance-desk.log"));
    fin::LoggingPrompter prompter(messageBoxes, supportLog, clock);
    fin::DesktopShell shell;
    fin::QtSettingsStore userSettings;
    fin::OverlaySettingsStore settings(userSettings);

    // "--demo [FILE]" runs on the SQLite demo database; any other arguments are
    // the launcher's command line, given as one text.
    const QStringList args = app.arguments().mid(1);
    QString commandLine;
    if (!args.isEmpty() && args[0] == QLatin1String("--demo")) {
        const QString file =
            args.size() > 1 ? args[1] : fin::appDataFolder() + QStringLiteral("/finance-demo.db");
        try {
            settings.setOverlay(QStringLiteral("DBConfig"), QStringLiteral("Connection"),
                                fin::ensureDemoDatabase(file));
        } catch (const fin::DbError &e) {
            prompter.message(QStringLiteral("演示数据库无法建立：") + e.text(), {},
                             fin::MsgIcon::Critical);
            return 1;
        }
        fin::prepareDemoSettings(
            settings, settings.value(QStringLiteral("DBConfig"), QStringLiteral("Connection")));
    } else {
        commandLine = args.join(QLatin1Char(' '));
    }

    fin::Session session(prompter, clock, settings, shell);
    fin::attachSupportLog(session, prompter, supportLog);
    fin::WindowRegistry registry;
    fin::registerDeskWindows(registry);

    if (!fin::startFromLauncher(session, commandLine)) {
        fin::LoginDialog login(session);
        if (login.exec() != QDialog::Accepted) {
            return 0;
        }
    }
    fin::MainWindow mainWindow(session, registry);
    mainWindow.showMaximized();
    mainWindow.raise();
    mainWindow.activateWindow();
    return app.exec();
}
