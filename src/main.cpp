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
#include "platform/base/Clock.h"
#include "platform/base/DialogFileGuard.h"
#include "platform/base/LargePages.h"
#include "platform/base/Prompter.h"
#include "platform/base/Shell.h"
#include "platform/db/ConnectionSpec.h"
#include "platform/files/SettingsStore.h"
#include "platform/files/SupportLog.h"
#include "platform/paint/Fonts.h"
#include "reimbursement/DemoAttachments.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

namespace {

// The steps of --create-schema, after createSchemaOnly below.
std::optional<int> answerArguments(const QStringList &given, const QString &usage);
int refuseWithoutConnection(const fin::QtSettingsStore &settings, const QString &path,
                            const QString &usage);
int createSchemaOn(const QString &connection, bool fromSettings, bool demoRows);

void say(std::FILE *to, const QString &text)
{
    std::fputs((text + QLatin1Char('\n')).toUtf8().constData(), to);
}

// The program's arguments, copied before the ones the system shows as its
// command line are overwritten, the program's own name apart: a connection
// string from the launcher or --create-schema holds the database password,
// which any local user's process list would show for as long as it stands
// there. The copies are what the program reads.
class KeptArguments
{
public:
    KeptArguments(int argc, char **argv)
        : m_texts(argv, argv + argc)
        , m_count(argc)
    {
        for (std::string &text : m_texts) {
            m_values.push_back(text.data());
        }
        m_values.push_back(nullptr);
        for (int i = 1; i < argc; ++i) {
            std::memset(argv[i], 0, std::strlen(argv[i]));
        }
    }
    KeptArguments(const KeptArguments &) = delete;
    KeptArguments &operator=(const KeptArguments &) = delete;

    // As main's argc and argv, for the application object to keep.
    int &count() { return m_count; }
    char **values() { return m_values.data(); }

private:
    std::vector<std::string> m_texts;
    std::vector<char *> m_values;
    int m_count;
};

// "--create-schema [CONNECTION] [--demo-rows]": creates the suite's tables on an
// empty SQLite or PostgreSQL database (and the demo rows when asked), then ends.
// Without a connection string it takes the one of the settings file, so that a
// password need not stand on the command line. What it cannot do (SQL Server,
// a database that has the tables) is refused before anything is changed, on
// SQL Server before connecting.
int createSchemaOnly(int argc, char **argv)
{
    // The demo attachments' picture and document are drawn with text, which
    // needs the GUI application's fonts; no window is shown, so no display is
    // needed either.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    fin::installFontSubstitutions();
    const QStringList args = app.arguments().mid(2);
    const bool demoRows = args.contains(QStringLiteral("--demo-rows"));
    QStringList given = args;
    given.removeAll(QStringLiteral("--demo-rows"));
    const fin::QtSettingsStore settings;
    const QString path = QDir::toNativeSeparators(settings.filePath());
    const QString usage =
        QStringLiteral("用法：finance-desk --create-schema [连接字符串] [--demo-rows]\n"
                       "不写连接字符串时，用设置文件 %1 中 [DBConfig] 一节的 Connection=。")
            .arg(path);
    if (const std::optional<int> code = answerArguments(given, usage)) {
        return *code;
    }
    const QString connection =
        given.isEmpty() ? settings.value(QStringLiteral("DBConfig"), QStringLiteral("Connection"))
                        : given.front();
    if (connection.trimmed().isEmpty()) {
        return refuseWithoutConnection(settings, path, usage);
    }
    return createSchemaOn(connection, given.isEmpty(), demoRows);
}

// The arguments of --create-schema after the option, without --demo-rows:
// the exit code when they ask for the usage or cannot be taken, else nothing.
std::optional<int> answerArguments(const QStringList &given, const QString &usage)
{
    for (const QString &arg : given) {
        if (arg == QLatin1String("--help") || arg == QLatin1String("-h")) {
            say(stdout, usage);
            return 0;
        }
    }
    // No connection string starts with "-".
    for (const QString &arg : given) {
        if (arg.startsWith(QLatin1Char('-'))) {
            say(stderr, QStringLiteral("未知的选项 %1。\n").arg(arg) + usage);
            return 2;
        }
    }
    if (given.size() > 1) {
        say(stderr,
            QStringLiteral("只能给一个连接字符串（含空格的连接字符串要放在引号中）。\n") + usage);
        return 2;
    }
    return std::nullopt;
}

// Neither the command line nor the settings file (at path) gives a connection
// string: says why, and gives the exit code.
int refuseWithoutConnection(const fin::QtSettingsStore &settings, const QString &path,
                            const QString &usage)
{
    if (!settings.readable()) {
        say(stderr, QStringLiteral("设置文件 %1 的文字无法读取（既不是 UTF-8、UTF-16，也不是 "
                                   "GBK 编码），没有建立数据表。")
                        .arg(path));
        return 1;
    }
    const QString server = settings.value(QStringLiteral("DBConfig"), QStringLiteral("Svr"));
    if (!server.trimmed().isEmpty()) {
        // Read as the log-in reads it: a Svr that swallowed the password
        // is refused naming the key, never shown.
        QString place;
        try {
            place = fin::databasePlace(fin::settingsConnection(settings));
        } catch (const fin::DbError &e) {
            say(stderr, QStringLiteral("没有建立数据表：") + e.text());
            return 1;
        }
        say(stderr, QStringLiteral("设置文件 %1 中的%2在 SQL Server 上：SQL Server "
                                   "上的数据表由本套系统建立，--create-schema 只为 PostgreSQL "
                                   "和 SQLite 建立数据表。没有连接，什么也没有改变。")
                        .arg(path, place));
        return 1;
    }
    say(stderr,
        QStringLiteral("没有给连接字符串，设置文件 %1 中也没有 Connection=。\n").arg(path) + usage);
    return 2;
}

// Creates the tables (and the demo rows when asked) on the database of
// connection, which came from the settings file or the command line; the
// exit code.
int createSchemaOn(const QString &connection, bool fromSettings, bool demoRows)
{
    try {
        const fin::ConnectionSpec spec = fin::ConnectionSpec::parse(
            connection, fromSettings ? QStringLiteral("设置文件中的连接字符串（Connection）")
                                     : QStringLiteral("命令行上的连接字符串"));
        const QString place = fin::databasePlace(spec);
        if (spec.backend == fin::Backend::SqlServer) {
            say(stderr, QStringLiteral("%1在 SQL Server 上：SQL Server 上的数据表由本套系统建立，"
                                       "--create-schema 只为 PostgreSQL 和 SQLite 建立数据表。"
                                       "没有连接，什么也没有改变。")
                            .arg(place));
            return 1;
        }
        if (spec.backend == fin::Backend::SQLite) {
            const QFileInfo file(spec.database);
            if (!file.absoluteDir().exists()) {
                say(stderr, QStringLiteral("没有建立数据表：数据库文件 %1 所在的文件夹 %2 不存在。"
                                           "请先建立这个文件夹，或另选一个文件。")
                                .arg(QDir::toNativeSeparators(file.absoluteFilePath()),
                                     QDir::toNativeSeparators(file.absolutePath())));
                return 1;
            }
        }
        auto db = fin::Database::create(connection);
        if (fin::schemaExists(*db)) {
            say(stderr, QStringLiteral("%1里已经有本程序的数据表，没有建立数据表，什么也没有改变。")
                            .arg(place));
            return 1;
        }
        fin::createSchema(*db);
        if (demoRows) {
            fin::loadDemoData(*db);
        }
        say(stdout, QStringLiteral("已在%1里建立本程序的数据表，%2。")
                        .arg(place, demoRows ? QStringLiteral("并加入了演示公司的数据")
                                             : QStringLiteral("没有加入演示数据")));
    } catch (const fin::DbError &e) {
        say(stderr, QStringLiteral("没有建立数据表：") + e.text());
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

// A Qt option followed by its value as an argument of its own ("-style Fusion").
bool takesValue(const char *arg)
{
    static const char *const names[] = {"platform",
                                        "platformpluginpath",
                                        "platformtheme",
                                        "plugin",
                                        "qwindowgeometry",
                                        "qwindowicon",
                                        "qwindowtitle",
                                        "session",
                                        "display",
                                        "geometry",
                                        "name",
                                        "title",
                                        "visual",
                                        "style",
                                        "stylesheet"};
    if (std::strchr(arg, '=') != nullptr) {
        return false;
    }
    const char *name = arg + (arg[1] == '-' ? 2 : 1);
    return std::any_of(std::begin(names), std::end(names),
                       [name](const char *known) { return std::strcmp(name, known) == 0; });
}

// "--demo [FILE]", Qt's options anywhere after it: -1 when that is what it
// holds, else what the program ends with once it said why (the usage for
// --help or -h, an unknown option, a second file). Answered before any
// application object exists, so even without a display.
int demoArgumentsExit(int argc, char **argv)
{
    int files = 0;
    for (int i = 2; i < argc; ++i) {
        const char *arg = argv[i];
        if (std::strcmp(arg, "--help") == 0 || std::strcmp(arg, "-h") == 0) {
            std::fputs(fin::usageOutput().toUtf8().constData(), stdout);
            return 0;
        }
        if (arg[0] == '-' && arg[1] != '\0') {
            if (!isQtOption(arg)) {
                say(stderr, QStringLiteral("未知的选项 %1。\n").arg(QString::fromLocal8Bit(arg)) +
                                fin::usageOutput().trimmed());
                return 2;
            }
            i += takesValue(arg) ? 1 : 0;
            continue;
        }
        if (arg[0] == '\0') {
            // An empty name names no file: the database would be made as
            // ".new" in the working folder and then not be found.
            say(stderr,
                QStringLiteral("--demo 后的数据库文件名是空的。\n") + fin::usageOutput().trimmed());
            return 2;
        }
        if (++files > 1) {
            say(stderr, QStringLiteral("--demo 后只能给一个数据库文件，多出了 %1。\n")
                                .arg(QString::fromLocal8Bit(arg)) +
                            fin::usageOutput().trimmed());
            return 2;
        }
    }
    return -1;
}

// --help and --version, printed; false for any other arguments.
bool answerHelpOrVersion(int argc, char **argv)
{
    if (argc > 1 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        std::fputs(fin::usageOutput().toUtf8().constData(), stdout);
        return true;
    }
    if (argc > 1 && std::strcmp(argv[1], "--version") == 0) {
        std::fputs(fin::versionOutput().toUtf8().constData(), stdout);
        return true;
    }
    return false;
}

// The settings lead to the demo database in file, made when needed; false,
// told, when it cannot be made.
bool useDemoDatabase(const QString &file, fin::OverlaySettingsStore &settings,
                     fin::Prompter &prompter)
{
    try {
        settings.setOverlay(QStringLiteral("DBConfig"), QStringLiteral("Connection"),
                            fin::ensureDemoDatabase(file));
    } catch (const fin::DbError &e) {
        prompter.message(QStringLiteral("演示数据库无法建立：") + e.text(), {},
                         fin::MsgIcon::Critical);
        return false;
    }
    fin::prepareDemoSettings(
        settings, settings.value(QStringLiteral("DBConfig"), QStringLiteral("Connection")));
    return true;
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

int main(int shownCount, char **shown)
{
    // Before anything else: the password leaves the command line at once.
    KeptArguments kept(shownCount, shown);
    int &argc = kept.count();
    char **argv = kept.values();
    // Answered before any application object exists: they need no display.
    if (answerHelpOrVersion(argc, argv)) {
        return 0;
    }
    fin::setDemoDataExtension(fin::addDemoAttachmentFiles);
#ifdef SIGXFSZ
    // A write past the user's file-size limit fails (EFBIG) and is said as
    // such, instead of the system ending the program in the middle of it.
    std::signal(SIGXFSZ, SIG_IGN);
#endif
    fin::keepFreedMemoryForReuse();
    if (argc > 1 && std::strcmp(argv[1], "--create-schema") == 0) {
        return createSchemaOnly(argc, argv);
    }
    if (argc > 1 && std::strcmp(argv[1], "--demo") == 0) {
        if (const int exitCode = demoArgumentsExit(argc, argv); exitCode >= 0) {
            return exitCode;
        }
    }
    if (argc > 1 && isUnknownOption(argc, argv)) {
        // Answered before any application object exists: without a display
        // the application would end the program before a word is said.
        say(stderr, QStringLiteral("未知的选项 %1。\n").arg(QString::fromLocal8Bit(argv[1])) +
                        fin::usageOutput().trimmed());
        return 2;
    }
    QApplication app(argc, argv);
    app.setQuitOnLastWindowClosed(false);
    fin::installFontSubstitutions();
    fin::keepStandardIcons();
    fin::installQtTranslations(app);
    fin::keepDialogsOutOfFiles(app);
    fin::showLockWaits();
    fin::showServerWaits();

    // Every message shown also goes into the support log in the data folder.
    fin::QtPrompter messageBoxes;
    fin::SystemClock clock;
    fin::SupportLog supportLog(fin::appDataFolder() + QStringLiteral("/finance-desk.log"));
    fin::LoggingPrompter prompter(messageBoxes, supportLog, clock);
    fin::showFileChecks(prompter);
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
        if (!useDemoDatabase(file, settings, prompter)) {
            return 1;
        }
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
