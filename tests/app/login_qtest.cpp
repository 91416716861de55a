/*
 * Drives the log-in dialog, the launcher start and the main window through QtTest, against a demo
 * SQLite database and recording fakes for prompts, clock, settings and shell. The fixture
 * registers a few business windows: some count how often they are built, one centres itself, one
 * closes itself, one throws DbError. This lets the tests check menu rights, one window per entry,
 * log-off with re-log-in, and failure handling. Local QTcpServers that accept but never reply
 * check that cancelling a connection wait returns within a second. init gives each test a fresh
 * Session, while settings and the registry persist, so a test that changes the connection setting
 * puts it back.
 */
#include "app/AboutDialog.h"
#include "app/AppVersion.h"
#include "app/LoginDialog.h"
#include "app/LoginLogic.h"
#include "app/MainWindow.h"
#include "app/SessionLog.h"
#include "app/WindowRegistry.h"
#include "app/WindowUtils.h"
#include "db/Schema.h"
#include "platform/files/SupportLog.h"
#include "platform/paint/Fonts.h"
#include "support/QtTestMain.h"
#include "support/TestDb.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPushButton>
#include <QSqlDatabase>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

using namespace fin;

namespace {

// A business window that counts how often it was built.
QWidget *makeWindow(const QString &title, int &built)
{
    // Counted before the window is made, so a test can compare with the count it saw before
    // choosing the entry.
    ++built;
    auto *w = new QWidget;
    w->setWindowTitle(title);
    w->resize(300, 200);
    return w;
}

// A window that closes itself while it is being shown.
class SelfClosing final : public QWidget
{
protected:
    // Closing inside showEvent makes the window go while openEntry is still placing it; the desk
    // must end with no sub-window and a null result.
    void showEvent(QShowEvent *) override { close(); }
};

// A window that asks to be centred while it is being built.
class Centred final : public QWidget
{
public:
    explicit Centred(QWidget *parent)
        : QWidget(parent)
    {
        resize(320, 180);
        // Called before the widget has an MDI frame; the test expects the centring to take effect
        // once the frame is placed.
        CenterFormInMdi(this);
    }
};

// Types a log-in into a dialog and presses OK.
void typeLogin(LoginDialog &dialog, const QString &user, const QString &password)
{
    auto *u = dialog.findChild<QLineEdit *>(QStringLiteral("TxtUser"));
    auto *p = dialog.findChild<QLineEdit *>(QStringLiteral("txtPassword"));
    // Both boxes are cleared first, so a second attempt on the same dialog replaces the earlier
    // text instead of appending to it.
    u->clear();
    QTest::keyClicks(u, user);
    p->clear();
    QTest::keyClicks(p, password);
    QTest::mouseClick(dialog.findChild<QPushButton *>(QStringLiteral("cmdOK")), Qt::LeftButton);
}

// A keyboard user: the number, Enter (on to the password box), the password,
// Enter.
void keyInLogin(LoginDialog &dialog, const QString &user, const QString &password)
{
    auto *u = dialog.findChild<QLineEdit *>(QStringLiteral("TxtUser"));
    auto *p = dialog.findChild<QLineEdit *>(QStringLiteral("txtPassword"));
    u->setFocus();
    QTest::keyClicks(u, user);
    QTest::keyClick(u, Qt::Key_Return);
    // A failed QCOMPARE returns from this helper only; the calling test carries on.
    QCOMPARE(dialog.focusWidget(), p);
    QTest::keyClicks(p, password);
    QTest::keyClick(p, Qt::Key_Return);
}

void doubleClickEntry(LoginDialog &dialog, int row)
{
    auto *list = dialog.findChild<QListWidget *>(QStringLiteral("List1"));
    const QRect r = list->visualItemRect(list->item(row));
    // A single click first, then the double click at the item's centre.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, r.center());
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, r.center());
}

// With FINANCE_SCREENSHOTS set to a folder, saves a picture of the window there.
void shot(QWidget &window, const QString &name)
{
    const QString folder = qEnvironmentVariable("FINANCE_SCREENSHOTS");
    if (!folder.isEmpty()) {
        // Lets pending paints land before the grab.
        QApplication::processEvents();
        window.grab().save(folder + QLatin1Char('/') + name + QStringLiteral(".png"));
    }
}

// Runs action on the modal re-login dialog once it is up.
void whenDialogOpens(std::function<void(LoginDialog &)> action)
{
    // A zero timer fires on the first event loop run, which is the modal dialog's own loop once
    // logOff opens it. A failing QVERIFY returns from this lambda only.
    QTimer::singleShot(0, [action] {
        auto *dialog = qobject_cast<LoginDialog *>(QApplication::activeModalWidget());
        QVERIFY(dialog);
        QVERIFY(dialog->isRelogin());
        action(*dialog);
    });
}

// A server that never answered hangs up on whoever it took and takes no one
// else: an abandoned attempt's driver gives up at once rather than after its
// 10 s time-out.
void hangUpOnEveryone(QTcpServer &server)
{
    // close stops new connections. Aborting each queued one resets the socket the driver is
    // blocked on, so the driver fails at once.
    server.close();
    while (QTcpSocket *socket = server.nextPendingConnection()) {
        socket->abort();
    }
}

} // namespace

class LoginFlowTest : public QObject
{
    Q_OBJECT

private:
    // Holds the demo database file for the whole run.
    QTemporaryDir m_dir;
    QString m_connection;
    ScriptedPrompter m_prompter;
    // A fixed time, so the support log's timestamps can be compared exactly.
    FixedClock m_clock{QDateTime(QDate(2026, 3, 2), QTime(9, 0))};
    MemorySettingsStore m_settings;
    RecordingShell m_shell;
    std::unique_ptr<Session> m_session;
    WindowRegistry m_registry;
    int m_stockInBuilt = 0;
    int m_paymentBuilt = 0;
    int m_exits = 0;

    std::unique_ptr<MainWindow> mainWindow()
    {
        // The exit handler only counts, so that cancelling a re-log-in does not end the test
        // process.
        auto w = std::make_unique<MainWindow>(*m_session, m_registry);
        w->setExitHandler([this] { ++m_exits; });
        w->show();
        return w;
    }
    bool enabled(MainWindow &w, const char *name)
    {
        QAction *a = w.menuControl(QString::fromUtf8(name));
        // A missing action warns and reads as disabled, so a renamed entry fails the test instead
        // of crashing it.
        if (!a) {
            qWarning("no menu control %s", name);
            return false;
        }
        return a->isEnabled();
    }

private slots:
    void init()
    {
        m_prompter.clear();
        m_exits = 0;
        // Every test starts with an empty prompter and a new Session, but shares m_settings and
        // m_registry with the others.
        m_session = std::make_unique<Session>(m_prompter, m_clock, m_settings, m_shell);
    }

    void initTestCase()
    {
        installFontSubstitutions();
        QVERIFY(m_dir.isValid());
        // The connection string that ensureDemoDatabase returns goes into DBConfig/Connection,
        // where the dialog and the sessions read it.
        m_connection = ensureDemoDatabase(m_dir.filePath(QStringLiteral("demo.db")));
        m_settings.setValue(QStringLiteral("DBConfig"), QStringLiteral("Connection"), m_connection);
        m_settings.setValue(QStringLiteral("CompanyName"), QStringLiteral("Name"),
                            QStringLiteral("宏远物业管理有限公司"));
        MaintenanceLogin::store(m_settings, QStringLiteral("keeper"), QStringLiteral("k-pass"),
                                1000);
        // Only these five entries have windows. A granted entry without one, such as 票据领用, stays
        // disabled in the tests below.
        m_registry.add(QStringLiteral("票据入库"), {[this](Session &, QWidget *) {
                           return makeWindow(QStringLiteral("票据入库"), m_stockInBuilt);
                       }});
        m_registry.add(QStringLiteral("报销支付确认"), {[this](Session &, QWidget *) {
                           return makeWindow(QStringLiteral("报销支付确认"), m_paymentBuilt);
                       }});
        m_registry.add(QStringLiteral("封帐及解封"),
                       {[](Session &, QWidget *parent) { return new Centred(parent); }});
        m_registry.add(QStringLiteral("税控机设置"),
                       {[](Session &, QWidget *) { return new SelfClosing; }});
        // openEntry is expected to show the error text and return null, which a later test checks.
        m_registry.add(QStringLiteral("票据核销"), {[](Session &, QWidget *) -> QWidget * {
                           throw DbError(QStringLiteral("表不存在"));
                       }});
    }

    // A server that takes the connection and never answers: 取消, Esc or
    // closing the dialog ends the wait at once, the dialog stays with its
    // fields for another try, nothing is logged in, nothing is said, and the
    // abandoned attempt lets go of its connection by itself.
    void endingTheWaitForAServerThatNeverAnswers_data()
    {
        QTest::addColumn<int>("how");
        // how: 0 clicks 取消, 1 presses Esc, 2 closes the dialog, 3 clicks the note's 取消 over a
        // modal dialog.
        QTest::newRow("取消") << 0;
        QTest::newRow("Esc") << 1;
        QTest::newRow("closing the dialog") << 2;
        // As the desk shows the log-in: modal, the note over it.
        QTest::newRow("the note's 取消 over the modal dialog") << 3;
    }

    void endingTheWaitForAServerThatNeverAnswers()
    {
        QFETCH(int, how);
        QTcpServer silent;
        QVERIFY(silent.listen(QHostAddress::LocalHost));
        MemorySettingsStore settings;
        settings.setValue(QStringLiteral("DBConfig"), QStringLiteral("Connection"),
                          QStringLiteral("Provider=PostgreSQL;Host=127.0.0.1;Port=%1;"
                                         "Database=wygl;User ID=finance;Password=pw")
                              .arg(silent.serverPort()));
        Session session(m_prompter, m_clock, settings, m_shell);
        LoginDialog dialog(session);
        dialog.setModal(how == 3);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        auto *ok = dialog.findChild<QPushButton *>(QStringLiteral("cmdOK"));
        auto *cancel = dialog.findChild<QPushButton *>(QStringLiteral("cmdCancel"));
        auto *user = dialog.findChild<QLineEdit *>(QStringLiteral("TxtUser"));
        auto *password = dialog.findChild<QLineEdit *>(QStringLiteral("txtPassword"));
        QTest::keyClicks(user, QStringLiteral("1001"));
        QTest::keyClicks(password, QStringLiteral("123456"));

        QElapsedTimer clock;
        bool busyWhileWaiting = false;
        QString noteWhileWaiting;
        qint64 endedAt = -1;
        // The click at the OK button does not return until the wait ends, so this timer runs
        // inside the dialog's wait loop. It records what the dialog and the note look like, then
        // ends the wait in the chosen way.
        QTimer::singleShot(500, &dialog, [&] {
            // The dialog is live: it paints and takes input, but only 取消.
            busyWhileWaiting = !ok->isEnabled() && user->isReadOnly() && password->isReadOnly();
            for (QWidget *w : QApplication::topLevelWidgets()) {
                if (w->objectName() == QLatin1String("busyNote") && w->isVisible()) {
                    noteWhileWaiting = qobject_cast<QLabel *>(w)->text();
                    shot(*w, QStringLiteral("login-waiting-note"));
                }
            }
            shot(dialog, QStringLiteral("login-waiting"));
            // Taken just before the wait is ended, as the baseline for the one-second check.
            endedAt = clock.elapsed();
            if (how == 0) {
                QTest::mouseClick(cancel, Qt::LeftButton);
            } else if (how == 3) {
                for (QWidget *w : QApplication::topLevelWidgets()) {
                    if (w->objectName() == QLatin1String("busyNote") && w->isVisible()) {
                        // Through the note's window, as a click arrives: a
                        // window the modal dialog blocks never gets it.
                        const auto *button =
                            w->findChild<QPushButton *>(QStringLiteral("busyNoteCancel"));
                        QTest::mouseClick(w->windowHandle(), Qt::LeftButton, {},
                                          button->mapTo(w, button->rect().center()));
                    }
                }
            } else if (how == 1) {
                QTest::keyClick(&dialog, Qt::Key_Escape);
            } else {
                dialog.close();
            }
        });
        clock.start();
        QTest::mouseClick(ok, Qt::LeftButton);
        // Taken when the click returns, that is, when the dialog's wait has ended.
        const qint64 returnedAt = clock.elapsed();

        // If the timer never fired, the wait blocked the event loop.
        QVERIFY2(endedAt > 0, "the dialog took no input while it waited");
        QVERIFY(busyWhileWaiting);
        QCOMPARE(noteWhileWaiting,
                 QStringLiteral("正在连接数据库服务器 127.0.0.1:%1，请稍候（最多约 10 秒）……")
                     .arg(silent.serverPort()));
        // Back within a second of the click, not after the 10 s time-out.
        QVERIFY2(returnedAt - endedAt < 1000, qPrintable(QString::number(returnedAt - endedAt)));
        QVERIFY(dialog.isVisible());
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
        QVERIFY(ok->isEnabled());
        QVERIFY(!user->isReadOnly() && !password->isReadOnly());
        // A cancelled attempt leaves the session without a database and the log-in context empty,
        // and no prompt is shown.
        QVERIFY(!session.hasDatabase());
        QVERIFY(session.login().UserCode.isEmpty());
        QCOMPARE(m_prompter.texts(), QStringList());
        // The fields take typing again.
        QTest::keyClicks(password, QStringLiteral("7"));
        QCOMPARE(password->text(), QStringLiteral("1234567"));
        // The abandoned attempt closes its connection once the driver gives up.
        hangUpOnEveryone(silent);
        // Polls for up to 20 s until the abandoned attempt has removed its QSqlDatabase
        // connection.
        QTRY_VERIFY_WITH_TIMEOUT(QSqlDatabase::connectionNames().isEmpty(), 20000);
    }

    // From the launcher no window is up yet: the note's own 取消 ends the wait,
    // and the start goes on to the log-in dialog without a word.
    void theLaunchersWaitEndsByTheNotesCancel()
    {
        QTcpServer silent;
        QVERIFY(silent.listen(QHostAddress::LocalHost));
        MemorySettingsStore settings;
        // Settings are empty on purpose: the connection comes only from the launcher line.
        Session session(m_prompter, m_clock, settings, m_shell);
        QElapsedTimer clock;
        qint64 clickedAt = -1;
        QTimer::singleShot(500, [&] {
            for (QWidget *w : QApplication::topLevelWidgets()) {
                if (w->objectName() == QLatin1String("busyNote") && w->isVisible()) {
                    auto *cancel = w->findChild<QPushButton *>(QStringLiteral("busyNoteCancel"));
                    QVERIFY(cancel);
                    QCOMPARE(cancel->text(), QStringLiteral("取消"));
                    // The button must lie fully inside the note, so a user can reach it.
                    QVERIFY(w->rect().contains(cancel->geometry()));
                    clickedAt = clock.elapsed();
                    QTest::mouseClick(cancel, Qt::LeftButton);
                }
            }
        });
        clock.start();
        // Launcher line: fields joined by "{}", then "【】", the connection string, "【】" and the
        // organisation name. A false result means the start did not log in.
        QVERIFY(!startFromLauncher(
            session, QStringLiteral("1001{}张三{}01{}财务部{}CW01{}会计{}1{}职能{}1{}财务【】"
                                    "Provider=PostgreSQL;Host=127.0.0.1;Port=%1;Database=wygl;"
                                    "User ID=finance;Password=pw【】宏远")
                         .arg(silent.serverPort())));
        const qint64 returnedAt = clock.elapsed();
        QVERIFY2(clickedAt > 0, "no note with 取消 was up");
        QVERIFY2(returnedAt - clickedAt < 1000,
                 qPrintable(QString::number(returnedAt - clickedAt)));
        QVERIFY(!session.hasDatabase());
        QCOMPARE(m_prompter.texts(), QStringList());
        hangUpOnEveryone(silent);
        QTRY_VERIFY_WITH_TIMEOUT(QSqlDatabase::connectionNames().isEmpty(), 20000);
    }

    // On a server the connection is tried on a thread of its own: a log-in
    // that works goes through as before, on the session's own connection,
    // and a wrong password is said as before.
    void aServerThatAnswersLogsIn()
    {
        // Needs a real PostgreSQL server, so the test is skipped unless FINANCE_TEST_PG is set.
        if (!test::postgresWanted()) {
            QSKIP("FINANCE_TEST_PG is not set");
        }
        test::ScratchDatabase scratch(test::Kind::Postgres);
        {
            std::unique_ptr<Database> db = scratch.connect();
            createSchema(*db);
            loadDemoData(*db);
        }
        MemorySettingsStore settings;
        settings.setValue(QStringLiteral("DBConfig"), QStringLiteral("Connection"),
                          scratch.connectionString());
        Session session(m_prompter, m_clock, settings, m_shell);
        LoginDialog dialog(session);
        dialog.show();
        typeLogin(dialog, QStringLiteral("1001"), QStringLiteral("654321"));
        // The wrong password is refused with the usual message, even though the connection was
        // tried on its own thread.
        QCOMPARE(m_prompter.texts(), QStringList{QStringLiteral("用户名或密码不正确,请重新输入!")});
        typeLogin(dialog, QStringLiteral("1001"), QStringLiteral("123456"));
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QCOMPARE(session.login().PostCode, QStringLiteral("CW01"));
        QVERIFY(session.hasDatabase());
        QCOMPARE(session.db().backend(), Backend::PostgreSQL);
        // The session's connection and no other.
        QCOMPARE(QSqlDatabase::connectionNames().size(), 1);
    }

    void dialogRefusesEmptyInputAndWrongPasswords()
    {
        LoginDialog dialog(*m_session);
        dialog.show();
        QCOMPARE(dialog.windowTitle(), QStringLiteral("财务处理"));
        QCOMPARE(dialog.findChild<QLabel *>(QStringLiteral("Label1"))->text(),
                 QStringLiteral("V1.0版"));
        // The checks run in order: an empty number first, then an empty password, then a wrong
        // password, then a number with no post.
        typeLogin(dialog, QString(), QString());
        QCOMPARE(m_prompter.lastText(), QStringLiteral("用户名不能为空!"));
        typeLogin(dialog, QStringLiteral("1001"), QString());
        QCOMPARE(m_prompter.lastText(), QStringLiteral("密码不能为空!"));
        typeLogin(dialog, QStringLiteral("1001"), QStringLiteral("654321"));
        QCOMPARE(m_prompter.lastText(), QStringLiteral("用户名或密码不正确,请重新输入!"));
        typeLogin(dialog, QStringLiteral("1005"), QStringLiteral("123456"));
        QCOMPARE(m_prompter.lastText(), QStringLiteral("对不起，您没有岗位，请选择系统管理员"));
        QVERIFY(dialog.isVisible());
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
        // None of the refused attempts leaves a post in the session.
        QVERIFY(m_session->login().PostCode.isEmpty());
    }

    // The support log names the database once the connection opens, and the
    // 工号 of a refused log-in; never a password.
    void theSupportLogNamesTheDatabaseAndTheNumberTried()
    {
        QTemporaryDir folder;
        SupportLog log(folder.filePath(QStringLiteral("finance-desk.log")));
        // The prompter wraps m_prompter and also writes each message to the log, with the fixed
        // clock's time.
        LoggingPrompter prompter(m_prompter, log, m_clock);
        Session session(prompter, m_clock, m_settings, m_shell);
        attachSupportLog(session, prompter, log);
        LoginDialog dialog(session);
        dialog.show();
        typeLogin(dialog, QStringLiteral("1001"), QStringLiteral("654321"));
        // Two refusals, one for a wrong password and one for a number without a post, then a
        // log-in that succeeds.
        typeLogin(dialog, QStringLiteral("1005"), QStringLiteral("123456"));
        typeLogin(dialog, QStringLiteral("1003"), QStringLiteral("123456"));
        QCOMPARE(dialog.result(), int(QDialog::Accepted));

        QFile file(log.path());
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QStringList lines =
            QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        // The start line names the database by the name parsed from the demo connection string.
        const QString database = ConnectionSpec::parse(m_connection).database;
        const QString start = QStringLiteral("2026-03-02T09:00:00\tstart\tuser=\twindow=\t"
                                             "finance-desk %1, database SQLite %2")
                                  .arg(versionNumberText(), database);
        // One start line for the database, however often the log-ins open it.
        QCOMPARE(lines.size(), 3);
        QCOMPARE(lines[0], start);
        // Each refusal line carries the number tried after user=, and ends with the message shown.
        const QString refused = QStringLiteral("\tnotice\tuser=%1\twindow=");
        QVERIFY2(lines[1].contains(refused.arg(QStringLiteral("1001"))), qPrintable(lines[1]));
        QVERIFY2(lines[1].endsWith(QStringLiteral("\t用户名或密码不正确,请重新输入!")),
                 qPrintable(lines[1]));
        QVERIFY2(lines[2].contains(QStringLiteral("\tuser=1005\t")), qPrintable(lines[2]));
        QVERIFY2(lines[2].endsWith(QStringLiteral("\t对不起，您没有岗位，请选择系统管理员")),
                 qPrintable(lines[2]));
        // Neither the wrong password nor the right one appears anywhere in the log.
        QVERIFY(!lines.join(u'\n').contains(QStringLiteral("654321")));
        QVERIFY(!lines.join(u'\n').contains(QStringLiteral("123456")));
        // The refused numbers were not left in the log-in context.
        QCOMPARE(session.login().UserCode, QStringLiteral("1003"));
    }

    // Enter in the number box moves to the password, Enter in the password box
    // logs in. The list of posts takes the keyboard with none highlighted, so
    // an Enter pressed once too often chooses nothing; the first Down
    // highlights the first post, the first Up the last, and Enter or Space
    // chooses the highlighted one.
    void aKeyboardUserLogsInAndChoosesAPost()
    {
        // 1002 holds two posts, CW02 listed first and CW04 second. Down from no highlight gives
        // the first and Up the last, so Up twice lands back on CW02.
        const struct
        {
            const char *user;
            QList<Qt::Key> onList; // keys pressed once the posts are listed
            const char *post;      // null: none chosen, the dialog stays open
        } cases[] = {
            {"1001", {}, "CW01"}, // one post: logged in at once
            {"1002", {Qt::Key_Return}, nullptr},
            {"1002", {Qt::Key_Enter, Qt::Key_Return}, nullptr},
            {"1002", {Qt::Key_Space}, nullptr},
            {"1002", {Qt::Key_Return, Qt::Key_Down, Qt::Key_Return}, "CW02"},
            {"1002", {Qt::Key_Down, Qt::Key_Enter}, "CW02"},
            {"1002", {Qt::Key_Down, Qt::Key_Down, Qt::Key_Return}, "CW04"},
            {"1002", {Qt::Key_Down, Qt::Key_Down, Qt::Key_Space}, "CW04"},
            {"1002", {Qt::Key_Up, Qt::Key_Space}, "CW04"},
            {"1002", {Qt::Key_Up, Qt::Key_Up, Qt::Key_Enter}, "CW02"},
        };
        for (const auto &c : cases) {
            m_prompter.clear();
            // Cleared for every case, so a post chosen in one case cannot satisfy the next.
            m_session->login().clear();
            LoginDialog dialog(*m_session);
            dialog.show();
            QVERIFY(QTest::qWaitForWindowActive(&dialog));
            auto *list = dialog.findChild<QListWidget *>(QStringLiteral("List1"));
            keyInLogin(dialog, QString::fromLatin1(c.user), QStringLiteral("123456"));
            QVERIFY2(m_prompter.texts().isEmpty(), qPrintable(m_prompter.texts().join(u'|')));
            if (!c.onList.isEmpty()) {
                QCOMPARE(dialog.result(), int(QDialog::Rejected));
                QVERIFY(list->isVisible());
                QCOMPARE(dialog.focusWidget(), list);
                QVERIFY(list->selectedItems().isEmpty());
                for (Qt::Key key : c.onList) {
                    // Each key goes to whatever holds the focus at that moment, so any focus move
                    // the dialog makes is followed.
                    QTest::keyClick(dialog.focusWidget(), key);
                }
            }
            if (!c.post) {
                QCOMPARE(dialog.result(), int(QDialog::Rejected));
                QVERIFY(dialog.isVisible());
                QCOMPARE(dialog.focusWidget(), list);
                QVERIFY(m_session->login().PostCode.isEmpty());
                continue;
            }
            QCOMPARE(dialog.result(), int(QDialog::Accepted));
            QCOMPARE(m_session->login().PostCode, QString::fromLatin1(c.post));
        }
    }

    void aWrongPasswordLeavesTheKeyboardInThePasswordBox()
    {
        m_prompter.clear();
        m_session->login().clear();
        LoginDialog dialog(*m_session);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowActive(&dialog));
        auto *password = dialog.findChild<QLineEdit *>(QStringLiteral("txtPassword"));
        keyInLogin(dialog, QStringLiteral("1001"), QStringLiteral("wrong"));
        QCOMPARE(m_prompter.texts(), QStringList{QStringLiteral("用户名或密码不正确,请重新输入!")});
        // After the refusal, the focus stays in the password box with the wrong text selected, so
        // typing replaces it.
        QCOMPARE(dialog.focusWidget(), password);
        QCOMPARE(password->selectedText(), QStringLiteral("wrong"));
        QTest::keyClicks(password, QStringLiteral("123456"));
        QTest::keyClick(password, Qt::Key_Return);
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QCOMPARE(m_session->login().PostCode, QStringLiteral("CW01"));
    }

    void failedConnectionKeepsTheDialogOpen()
    {
        m_settings.setValue(QStringLiteral("DBConfig"), QStringLiteral("Connection"),
                            QStringLiteral("Provider=Nothing"));
        LoginDialog dialog(*m_session);
        dialog.show();
        typeLogin(dialog, QStringLiteral("1001"), QStringLiteral("123456"));
        m_settings.setValue(QStringLiteral("DBConfig"), QStringLiteral("Connection"), m_connection);
        // Two prompts; only the second, the connection failure, is checked here.
        QCOMPARE(m_prompter.texts().size(), 2);
        QCOMPARE(m_prompter.texts().at(1), QStringLiteral("数据库连接失败!"));
        QVERIFY(dialog.isVisible());
        // Blanks around the password are ignored.
        typeLogin(dialog, QStringLiteral("1001"), QStringLiteral(" 123456 "));
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QCOMPARE(m_session->login().PostCode, QStringLiteral("CW01"));
        // With no organisation given, the name comes from the CompanyName setting.
        QCOMPARE(m_session->login().OrganisationName, QStringLiteral("宏远物业管理有限公司"));
    }

    // A database that is not the desk's (no tables): said plainly, on the
    // dialog's path and on the launcher's.
    void aDatabaseWithoutTheDesksTablesIsSaidPlainly()
    {
        const QString file = m_dir.filePath(QStringLiteral("empty.db"));
        {
            // An empty file: SQLite opens it, but it holds no tables.
            QFile empty(file);
            QVERIFY(empty.open(QIODevice::WriteOnly));
        }
        const QString connection = QStringLiteral("Provider=SQLite;Data Source=") + file;
        const QString said =
            QStringLiteral("数据库文件 %1里没有本程序的数据表。请确认连接的是本程序的数据库；"
                           "新的数据库要先用 finance-desk --create-schema 建立数据表"
                           "（见说明文件中的“Pointing the desk at another database”）。\n")
                .arg(file);
        m_settings.setValue(QStringLiteral("DBConfig"), QStringLiteral("Connection"), connection);
        LoginDialog dialog(*m_session);
        dialog.show();
        typeLogin(dialog, QStringLiteral("1001"), QStringLiteral("123456"));
        m_settings.setValue(QStringLiteral("DBConfig"), QStringLiteral("Connection"), m_connection);
        // A single prompt that names the file, says how to create the tables, and mentions the
        // 员工档案 table.
        QCOMPARE(m_prompter.texts().size(), 1);
        QVERIFY2(m_prompter.lastText().startsWith(said), qPrintable(m_prompter.lastText()));
        QVERIFY(m_prompter.lastText().contains(QStringLiteral("员工档案")));
        QVERIFY(dialog.isVisible());

        m_prompter.clear();
        const QStringList fields = {QStringLiteral("1001"), QStringLiteral("王建国"),
                                    QStringLiteral("02"),   QStringLiteral("财务部"),
                                    QStringLiteral("CW01"), QStringLiteral("财务经理"),
                                    QStringLiteral("01"),   QStringLiteral("职能部门"),
                                    QStringLiteral("02"),   QStringLiteral("财务岗")};
        Session launched(m_prompter, m_clock, m_settings, m_shell);
        // The same empty database reached through the launcher must give the same message, and
        // must not blame the launcher's identity.
        QVERIFY(!startFromLauncher(launched, fields.join(QStringLiteral("{}")) +
                                                 QStringLiteral("【】") + connection +
                                                 QStringLiteral("【】宏远")));
        // The identity the launcher gave is not what failed.
        QVERIFY2(m_prompter.lastText().startsWith(said), qPrintable(m_prompter.lastText()));
        QVERIFY2(!m_prompter.lastText().contains(QStringLiteral("登录身份")),
                 qPrintable(m_prompter.lastText()));
    }

    void dialogLeadsToTheMainWindowWithThePostsRights()
    {
        LoginDialog dialog(*m_session);
        dialog.show();
        typeLogin(dialog, QStringLiteral("1002"), QStringLiteral("123456"));
        auto *list = dialog.findChild<QListWidget *>(QStringLiteral("List1"));
        QVERIFY(list->isVisible());
        QVERIFY(dialog.findChild<QLabel *>(QStringLiteral("Label2"))->isVisible());
        // 1002 has two posts, so the list and its label appear instead of an immediate log-in.
        QCOMPARE(list->count(), 2);
        QCOMPARE(list->item(0)->text(), QStringLiteral("财务部 出纳(主要)"));
        QCOMPARE(list->item(1)->text(), QStringLiteral("财务部 票据管理员(兼职)"));
        shot(dialog, QStringLiteral("frmLogin"));
        // Double-clicking the second entry chooses CW04 and accepts the dialog.
        doubleClickEntry(dialog, 1);
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        const LoginContext &login = m_session->login();
        QCOMPARE(login.UserCode, QStringLiteral("1002"));
        QCOMPARE(login.UserName, QStringLiteral("李丽"));
        QCOMPARE(login.PostCode, QStringLiteral("CW04"));
        QCOMPARE(login.DeptName, QStringLiteral("财务部"));

        auto w = mainWindow();
        QCOMPARE(w->windowTitle(), QStringLiteral(" 财务处理"));
        QVERIFY(enabled(*w, "票据管理"));
        QVERIFY(enabled(*w, "票据入库"));
        // An entry needs both the post's right and a registered window to be enabled.
        QVERIFY(!enabled(*w, "票据领用")); // granted, but no window registered yet
        QVERIFY(!enabled(*w, "财务处理C"));
        QVERIFY(!enabled(*w, "报销支付确认")); // registered, not granted
        QVERIFY(enabled(*w, "退出系统"));
        QVERIFY(enabled(*w, "注销"));
        QVERIFY(enabled(*w, "关于软件"));

        // One window per entry, brought to the front on a second choice.
        const int builtBefore = m_stockInBuilt;
        w->menuControl(QStringLiteral("票据入库"))->trigger();
        QWidget *first = w->entryWindow(QStringLiteral("票据入库"));
        QVERIFY(first);
        w->menuControl(QStringLiteral("票据入库"))->trigger();
        QCOMPARE(w->entryWindow(QStringLiteral("票据入库")), first);
        // A second trigger brings the same window to the front without building another.
        QCOMPARE(m_stockInBuilt, builtBefore + 1);
        QCOMPARE(w->mdiArea()->activeSubWindow()->widget(), first);
        shot(*w, QStringLiteral("MDIForm1"));
    }

    void logOffThenAnotherUserGetsOnlyThatPostsRights()
    {
        // Sets the database and the launcher's identity directly, without the dialog.
        m_session->setDatabase(Database::open(m_connection), m_connection);
        applyLauncherFields(m_session->login(), {QStringLiteral("1001"), QStringLiteral("王建国"),
                                                 QStringLiteral("02"), QStringLiteral("财务部"),
                                                 QStringLiteral("CW01"), QStringLiteral("财务经理"),
                                                 QStringLiteral("01"), QStringLiteral("职能部门"),
                                                 QStringLiteral("02"), QStringLiteral("财务岗")});
        auto w = mainWindow();
        QVERIFY(enabled(*w, "票据入库"));
        QPointer<QWidget> stockIn = w->openEntry(QStringLiteral("票据入库"));
        QPointer<QWidget> payment = w->openEntry(QStringLiteral("报销支付确认"));
        QVERIFY(stockIn && payment);

        whenDialogOpens(
            [](LoginDialog &d) { typeLogin(d, QStringLiteral("1003"), QStringLiteral("123456")); });
        // logOff opens the modal re-log-in dialog; the queued action logs in as 1003 inside it,
        // and logOff returns once the dialog ends.
        w->logOff();
        // Every window opened under the previous log-in is destroyed, and the program has not
        // exited.
        QVERIFY(!stockIn);
        QVERIFY(!payment);
        QVERIFY(w->mdiArea()->subWindowList().isEmpty());
        QCOMPARE(m_exits, 0);
        const LoginContext &login = m_session->login();
        QCOMPARE(login.UserCode, QStringLiteral("1003"));
        QCOMPARE(login.UserName, QStringLiteral("张敏"));
        QCOMPARE(login.PostCode, QStringLiteral("CW03"));
        QCOMPARE(login.PostName, QStringLiteral("会计"));
        QVERIFY(!enabled(*w, "票据管理"));
        QVERIFY(!enabled(*w, "票据入库"));
        QVERIFY(enabled(*w, "财务处理C"));
        QVERIFY(enabled(*w, "报销支付确认"));

        // The next choice builds the window anew.
        const int built = m_paymentBuilt;
        // The entry builds a new window, not the one destroyed by the log-off.
        QVERIFY(w->openEntry(QStringLiteral("报销支付确认")));
        QCOMPARE(m_paymentBuilt, built + 1);

        // The maintenance log-in after a log-off: every entry with a window.
        whenDialogOpens([](LoginDialog &d) {
            typeLogin(d, QStringLiteral("keeper"), QStringLiteral("k-pass"));
        });
        w->logOff();
        // The maintenance log-in sets the user code to 超级用户 with no name and no post, and enables
        // every entry with a registered window.
        QCOMPARE(login.UserCode, QStringLiteral("超级用户"));
        QVERIFY(login.UserName.isEmpty());
        QVERIFY(login.PostCode.isEmpty());
        QVERIFY(enabled(*w, "票据管理"));
        QVERIFY(enabled(*w, "票据入库"));
        QVERIFY(enabled(*w, "设置"));
        QVERIFY(!enabled(*w, "票据领用"));
    }

    // A workstation set up for the launcher alone (no database or company in its
    // settings): log-off and a new log-in stay on the launcher's database and
    // organisation, and the employee number stays in its box.
    void reloginAfterALauncherStartKeepsItsConnectionAndOrganisation()
    {
        MemorySettingsStore launcherOnly;
        Session session(m_prompter, m_clock, launcherOnly, m_shell);
        const QStringList fields = {QStringLiteral("1001"), QStringLiteral("王建国"),
                                    QStringLiteral("02"),   QStringLiteral("财务部"),
                                    QStringLiteral("CW01"), QStringLiteral("财务经理"),
                                    QStringLiteral("01"),   QStringLiteral("职能部门"),
                                    QStringLiteral("02"),   QStringLiteral("财务岗")};
        const QString line = fields.join(QStringLiteral("{}")) + QStringLiteral("【】") +
                             m_connection + QStringLiteral("【】启动器物业公司");
        // The launcher line alone gives this session its connection and organisation.
        QVERIFY(startFromLauncher(session, line));
        MainWindow w(session, m_registry);
        w.setExitHandler([this] { ++m_exits; });
        w.show();

        QString shownNumber;
        whenDialogOpens([&shownNumber](LoginDialog &d) {
            shownNumber = d.findChild<QLineEdit *>(QStringLiteral("TxtUser"))->text();
            typeLogin(d, QStringLiteral("1003"), QStringLiteral("123456"));
            if (d.isVisible()) {
                // Rejecting ends logOff's modal loop when the log-in fails, so the test reaches
                // its checks.
                d.reject(); // the log-in failed: end the dialog, not the test run
            }
        });
        w.logOff();
        // The re-log-in dialog opened with the previous user's number in the box.
        QCOMPARE(shownNumber, QStringLiteral("1001"));
        QVERIFY2(m_prompter.texts().isEmpty(), qPrintable(m_prompter.texts().join(u'|')));
        QCOMPARE(m_exits, 0);
        // The new log-in used the launcher's database even though the settings hold none.
        QCOMPARE(session.login().UserCode, QStringLiteral("1003"));
        QCOMPARE(session.login().PostCode, QStringLiteral("CW03"));
        QCOMPARE(session.login().OrganisationName, QStringLiteral("启动器物业公司"));
        QVERIFY(enabled(w, "报销支付确认"));
    }

    void logOffClosesWindowsThatCloseOthersOnTheWay()
    {
        m_session->setDatabase(Database::open(m_connection), m_connection);
        m_session->login().UserCode = QStringLiteral("超级用户");
        auto w = mainWindow();
        w->menuControl(QStringLiteral("关于软件"))->trigger();
        QPointer<AboutDialog> about = w->findChild<AboutDialog *>();
        QVERIFY(about && about->isVisible());
        QWidget *stockIn = w->openEntry(QStringLiteral("票据入库"));
        QWidget *payment = w->openEntry(QStringLiteral("报销支付确认"));
        QVERIFY(stockIn && payment);
        // A window that takes a companion window with it when it goes.
        QPointer<QWidget> companion = payment->parentWidget();
        connect(stockIn, &QObject::destroyed, companion, [companion] { delete companion.data(); });

        whenDialogOpens(
            [](LoginDialog &d) { typeLogin(d, QStringLiteral("1001"), QStringLiteral("123456")); });
        w->logOff();
        // The frame was destroyed on the way, and the MDI area still ends up empty.
        QVERIFY(!companion);
        QVERIFY(w->mdiArea()->subWindowList().isEmpty());
        QCOMPARE(m_session->login().PostCode, QStringLiteral("CW01"));
        // The About box is a window of its own: log-off leaves it open.
        QVERIFY(about && about->isVisible());
    }

    void cancellingOrClosingTheReloginEndsTheProgram()
    {
        m_session->setDatabase(Database::open(m_connection), m_connection);
        m_session->login().UserCode = QStringLiteral("1001");
        m_session->login().PostCode = QStringLiteral("CW01");
        auto w = mainWindow();
        whenDialogOpens([](LoginDialog &d) {
            QTest::mouseClick(d.findChild<QPushButton *>(QStringLiteral("cmdCancel")),
                              Qt::LeftButton);
        });
        // Cancelling the re-log-in calls the exit handler once; closing the dialog calls it again,
        // and 退出 does so a third time.
        w->logOff();
        QCOMPARE(m_exits, 1);
        whenDialogOpens([](LoginDialog &d) { d.close(); });
        w->logOff();
        QCOMPARE(m_exits, 2);
        w->menuControl(QStringLiteral("退出"))->trigger();
        QCOMPARE(m_exits, 3);
    }

    // After 注销 the box offers the last 工号 selected: a clerk who types a
    // new number at once, clicks into the box first, or comes back to it by
    // Shift+Tab or a click, replaces the number instead of adding to it.
    void aNumberTypedAfterLogOffReplacesTheLastOne()
    {
        m_session->setDatabase(Database::open(m_connection), m_connection);
        m_session->login().UserCode = QStringLiteral("1001");
        m_session->login().PostCode = QStringLiteral("CW01");
        auto w = mainWindow();
        whenDialogOpens([](LoginDialog &d) {
            auto *u = d.findChild<QLineEdit *>(QStringLiteral("TxtUser"));
            auto *p = d.findChild<QLineEdit *>(QStringLiteral("txtPassword"));
            // Near the right end of the box, so that a click would place the cursor after the text
            // if it did not select it.
            const QPoint end(u->width() - 4, u->height() / 2);
            QVERIFY(QTest::qWaitForWindowActive(&d));
            QTRY_VERIFY(u->hasFocus());
            // The previous number starts selected, so the digits typed next replace it.
            QTRY_COMPARE(u->selectedText(), QStringLiteral("1001"));
            // Typed at once.
            QTest::keyClicks(u, QStringLiteral("1009"));
            QCOMPARE(u->text(), QStringLiteral("1009"));
            // Away and back by Shift+Tab, then a click into the focused box.
            QTest::keyClick(u, Qt::Key_Tab);
            QTRY_VERIFY(p->hasFocus());
            QTest::keyClick(p, Qt::Key_Backtab);
            QTRY_VERIFY(u->hasFocus());
            QTRY_COMPARE(u->selectedText(), QStringLiteral("1009"));
            QTest::mouseClick(u, Qt::LeftButton, {}, end);
            QTRY_COMPARE(u->selectedText(), QStringLiteral("1009"));
            QTest::keyClicks(u, QStringLiteral("1002"));
            QCOMPARE(u->text(), QStringLiteral("1002"));
            // Back by a click from the password box.
            QTest::keyClick(u, Qt::Key_Tab);
            QTRY_VERIFY(p->hasFocus());
            QTest::mouseClick(u, Qt::LeftButton, {}, end);
            QTRY_VERIFY(u->hasFocus());
            QTRY_COMPARE(u->selectedText(), QStringLiteral("1002"));
            QTest::keyClicks(u, QStringLiteral("1003"));
            QCOMPARE(u->text(), QStringLiteral("1003"));
            // A second click places the cursor, as in any box.
            QTest::mouseClick(u, Qt::LeftButton, {}, end);
            QTRY_VERIFY(u->selectedText().isEmpty());
            QTest::keyClicks(p, QStringLiteral("123456"));
            QTest::mouseClick(d.findChild<QPushButton *>(QStringLiteral("cmdOK")), Qt::LeftButton);
        });
        w->logOff();
        QCOMPARE(m_exits, 0);
        QCOMPARE(m_session->login().UserCode, QStringLiteral("1003"));
    }

    // The number a log-off leaves in the box is selected from the start,
    // before the dialog is shown or given the focus.
    void theNumberLeftInTheBoxIsSelectedBeforeTheFocusComes()
    {
        LoginDialog d(*m_session);
        d.setRelogin(true);
        // Selection happens when the text is set, before any show or focus event.
        d.setUserText(QStringLiteral("1001"));
        auto *u = d.findChild<QLineEdit *>(QStringLiteral("TxtUser"));
        QCOMPARE(u->selectedText(), QStringLiteral("1001"));
        QTest::keyClicks(u, QStringLiteral("1003"));
        QCOMPARE(u->text(), QStringLiteral("1003"));
    }

    void windowsThatFailOrCloseThemselvesLeaveTheDeskUsable()
    {
        m_session->setDatabase(Database::open(m_connection), m_connection);
        m_session->login().UserCode = QStringLiteral("超级用户");
        auto w = mainWindow();
        // A window that closes itself yields null and no leftover sub-window.
        QVERIFY(!w->openEntry(QStringLiteral("税控机设置")));
        QVERIFY(w->mdiArea()->subWindowList().isEmpty());
        QVERIFY(!w->openEntry(QStringLiteral("票据核销")));
        // The DbError's text is shown as it stands, and the desk goes on opening windows.
        QCOMPARE(m_prompter.lastText(), QStringLiteral("表不存在"));
        QVERIFY(w->openEntry(QStringLiteral("票据入库")));
        QCOMPARE(w->mdiArea()->subWindowList().size(), 1);

        // Centring asked for while the window was built happens once it is placed.
        w->resize(1000, 700);
        // Lets the MDI area take its new size before the window is placed.
        QApplication::processEvents();
        QWidget *centred = w->openEntry(QStringLiteral("封帐及解封"));
        QVERIFY(centred);
        auto *frame = qobject_cast<QMdiSubWindow *>(centred->parentWidget());
        QVERIFY(frame);
        const QSize inner = frame->parentWidget()->size();
        // Example: a 900×600 area and a 340×210 frame give the position (280, 195).
        QCOMPARE(frame->pos(), QPoint((inner.width() - frame->width()) / 2,
                                      (inner.height() - frame->height()) / 2));
    }

    void backgroundStretchesAndTheWindowListFollowsTheChildren()
    {
        m_session->setDatabase(Database::open(m_connection), m_connection);
        m_session->login().UserCode = QStringLiteral("超级用户");
        auto w = mainWindow();
        const QString bmp = m_dir.filePath(QStringLiteral("MDI.BMP"));
        QImage picture(40, 30, QImage::Format_RGB32);
        picture.fill(Qt::darkGreen);
        QVERIFY(picture.save(bmp, "BMP"));
        w->setBackgroundPath(bmp);
        w->resize(900, 600);
        QApplication::processEvents();
        // The picture is stretched to the viewport on each resize, not tiled at its 40×30 size.
        QCOMPARE(w->mdiArea()->background().texture().size(), w->mdiArea()->viewport()->size());
        w->resize(700, 500);
        QApplication::processEvents();
        QCOMPARE(w->mdiArea()->background().texture().size(), w->mdiArea()->viewport()->size());
        w->setBackgroundPath(m_dir.filePath(QStringLiteral("missing.bmp")));
        // A path that cannot be loaded clears the background.
        QVERIFY(w->mdiArea()->background().texture().isNull());

        w->openEntry(QStringLiteral("票据入库"));
        w->openEntry(QStringLiteral("报销支付确认"));
        QMenu *about = w->menuControl(QStringLiteral("关于"))->menu();
        // The window list is rebuilt on aboutToShow; entries with no object name are the listed
        // windows.
        emit about->aboutToShow();
        QStringList listed;
        QString checked;
        for (QAction *a : about->actions()) {
            if (!a->isSeparator() && a->objectName().isEmpty()) {
                listed << a->text();
                if (a->isChecked()) {
                    checked = a->text();
                }
            }
        }
        QCOMPARE(listed,
                 (QStringList{QStringLiteral("&1 票据入库"), QStringLiteral("&2 报销支付确认")}));
        // Windows are numbered in the order they were opened, and the active one, the last opened,
        // is checked.
        QCOMPARE(checked, QStringLiteral("&2 报销支付确认"));

        // Ctrl+F4 closes the active window; the one used before it comes back.
        // (Where the platform's own key for it is Ctrl+W alone, as under X11,
        // only the desk's own binding closes it.)
        w->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(w.get()));
        // Closes the active payment window; the stock-in window becomes active again.
        QTest::keyClick(w->mdiArea()->activeSubWindow()->widget(), Qt::Key_F4, Qt::ControlModifier);
        QTRY_COMPARE(w->mdiArea()->subWindowList().size(), 1);
        QCOMPARE(w->mdiArea()->activeSubWindow()->widget()->windowTitle(),
                 QStringLiteral("票据入库"));
        QTest::keyClick(w->mdiArea()->activeSubWindow()->widget(), Qt::Key_F4, Qt::ControlModifier);
        QTRY_VERIFY(w->mdiArea()->subWindowList().isEmpty());
    }

    void aFailedRightsQueryLeavesOnlyTheExemptEntries()
    {
        // No connection: the rights cannot be read.
        m_session->login().UserCode = QStringLiteral("1001");
        m_session->login().PostCode = QStringLiteral("CW01");
        auto w = mainWindow();
        // Without a database, the rights query fails with a single 提示 prompt showing an error
        // number and description, and only the exempt entries stay enabled.
        QCOMPARE(m_prompter.entries().size(), size_t(1));
        QCOMPARE(m_prompter.entries()[0].title, QStringLiteral("提示"));
        QVERIFY(m_prompter.entries()[0].text.startsWith(QStringLiteral("错误号：")));
        QVERIFY(m_prompter.entries()[0].text.contains(QStringLiteral("\n错误描述：")));
        QVERIFY(!enabled(*w, "票据管理"));
        QVERIFY(!enabled(*w, "票据入库"));
        QVERIFY(enabled(*w, "注销"));
        QVERIFY(enabled(*w, "关于软件"));
    }

    void aboutBoxAndContact()
    {
        m_session->setDatabase(Database::open(m_connection), m_connection);
        m_session->login().UserCode = QStringLiteral("超级用户");
        auto w = mainWindow();
        w->menuControl(QStringLiteral("关于软件"))->trigger();
        w->menuControl(QStringLiteral("关于软件"))->trigger();
        const auto boxes = w->findChildren<AboutDialog *>();
        // Choosing 关于软件 twice leaves a single About box, and it is a top-level window, not an MDI
        // child.
        QCOMPARE(boxes.size(), 1);
        QVERIFY(boxes.first()->isWindow());
        shot(*boxes.first(), QStringLiteral("frmAbout"));
        QCOMPARE(boxes.first()->findChild<QLabel *>(QStringLiteral("Label7"))->text(),
                 QStringLiteral("物业财务处理系统1.0.0"));
        QCOMPARE(boxes.first()->findChild<QLabel *>(QStringLiteral("lblVersion"))->text(),
                 QStringLiteral("版本 1.0.0"));
        QTest::mouseClick(boxes.first()->findChild<QPushButton *>(QStringLiteral("cmdSysInfo")),
                          Qt::LeftButton);
        // Pressing the system-information button only shows this message.
        QCOMPARE(m_prompter.lastText(), QStringLiteral("此时系统信息不可用"));

        w->menuControl(QStringLiteral("联系我们"))->trigger();
        // Without an address it says where to set one.
        QCOMPARE(m_prompter.lastText(),
                 QStringLiteral("没有设置联系网址。请在设置中的 [About] 一节写上 Url=网址。"));
        m_settings.setValue(QStringLiteral("About"), QStringLiteral("Url"),
                            QStringLiteral("https://example.org/finance"));
        w->menuControl(QStringLiteral("联系我们"))->trigger();
        QCOMPARE(m_shell.opened.last(), QStringLiteral("https://example.org/finance"));
    }
};

// The .moc include is needed because LoginFlowTest is a Q_OBJECT class declared in this .cpp file.
FIN_QTEST_MAIN(LoginFlowTest)
#include "login_qtest.moc"
