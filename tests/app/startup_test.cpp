/*
 * Tests the steps a desk takes at startup. It splits the launcher's line into login fields, a
 * connection text and an organisation, builds a connection spec from the [DBConfig] settings, and
 * shows the clerk messages through a scripted prompter when the connection is refused or fails. It
 * also covers the hashed maintenance log-in, the demo settings overlay, the version label, and the
 * banner's slice layout. The connection tests pass an opener that records each spec and throws
 * DbError. That lets them see what would reach the server and which messages follow, without any
 * server.
 */
#include "app/Banner.h"
#include "app/DemoSetup.h"
#include "app/LoginLogic.h"

#include <QApplication>
#include <QCursor>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace fin {
namespace {

// Builds a launcher line in the format parseLauncherLine splits: fields joined by "{}", then the
// three parts joined by full-width "【】".
QString line(const QStringList &fields, const QString &connection, const QString &org)
{
    return fields.join(QStringLiteral("{}")) + QStringLiteral("【】") + connection +
           QStringLiteral("【】") + org;
}

// Ten fields in the order applyLauncherFields assigns them to the login context.
const QStringList TenFields = {QStringLiteral("1002"), QStringLiteral("李丽"),
                               QStringLiteral("02"),   QStringLiteral("财务部"),
                               QStringLiteral("CW02"), QStringLiteral("出纳"),
                               QStringLiteral("01"),   QStringLiteral("职能部门"),
                               QStringLiteral("02"),   QStringLiteral("财务岗")};

// A line must have at least three parts and ten fields. Anything beyond the first three parts and
// ten fields is dropped, no field is trimmed, and an empty connection part is still accepted.
TEST(LauncherLine, SplitsExactlyAndKeepsBlanks)
{
    struct Case
    {
        const char *what;
        QString text;
        bool parsed;
        QStringList fields;
        QString connection;
        QString org;
    };
    // Leading and trailing spaces, so any trimming by the parser would show in the comparison.
    QStringList padded = TenFields;
    padded[0] = QStringLiteral(" 1002 ");
    padded[1] = QStringLiteral("李 丽 ");
    const QString conn = QStringLiteral("Provider=SQLite;Data Source=/tmp/a.db");
    const std::vector<Case> cases = {
        {"empty line", QString(), false, {}, {}, {}},
        {"three parts, ten fields", line(TenFields, conn, QStringLiteral("宏远")), true, TenFields,
         conn, QStringLiteral("宏远")},
        {"two parts",
         TenFields.join(QStringLiteral("{}")) + QStringLiteral("【】") + conn,
         false,
         {},
         {},
         {}},
        {"nine fields", line(TenFields.mid(0, 9), conn, QStringLiteral("宏远")), false, {}, {}, {}},
        {"extra parts and fields",
         line(TenFields + QStringList{QStringLiteral("extra")}, conn, QStringLiteral("宏远")) +
             QStringLiteral("【】more【】again"),
         true, TenFields, conn, QStringLiteral("宏远")},
        {"blanks kept", line(padded, QStringLiteral(" ") + conn, QStringLiteral(" 宏远 ")), true,
         padded, QStringLiteral(" ") + conn, QStringLiteral(" 宏远 ")},
        {"empty part 1", line(TenFields, QString(), QStringLiteral("宏远")), true, TenFields,
         QString(), QStringLiteral("宏远")},
        {"half-width or split separators do not count",
         TenFields.join(QStringLiteral("{ }")) + QStringLiteral("【】x【】y"),
         false,
         {},
         {},
         {}},
        {"single bracket is no separator",
         TenFields.join(QStringLiteral("{}")) + QStringLiteral("【x】y【z"),
         false,
         {},
         {},
         {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const auto parsed = parseLauncherLine(c.text);
        // ASSERT rather than EXPECT, so the checks below dereference parsed only when it holds a
        // value.
        ASSERT_EQ(parsed.has_value(), c.parsed);
        if (parsed) {
            EXPECT_EQ(parsed->fields, c.fields);
            EXPECT_EQ(parsed->connectionString, c.connection);
            EXPECT_EQ(parsed->organisationName, c.org);
        }
    }
}

TEST(LauncherLine, FieldsGoIntoTheContextInOrderUnchanged)
{
    QStringList fields;
    // Every field is padded with spaces, so a trimmed or reordered assignment would fail the
    // comparison.
    for (int i = 0; i < 10; ++i) {
        fields << QStringLiteral(" f%1 ").arg(i);
    }
    LoginContext login;
    login.OrganisationName = QStringLiteral("kept");
    // Only the ten launcher fields are written: OrganisationName keeps the value set before.
    applyLauncherFields(login, fields);
    const QStringList got = {login.UserCode,         login.UserName,         login.DeptCode,
                             login.DeptName,         login.PostCode,         login.PostName,
                             login.DeptCategoryCode, login.DeptCategoryName, login.PostCategoryCode,
                             login.PostCategoryName};
    EXPECT_EQ(got, fields);
    EXPECT_EQ(login.OrganisationName, QStringLiteral("kept"));
}

// Writes the four [DBConfig] keys that a settings connection is built from when no Connection key
// is present.
void setDbConfig(SettingsStore &s, const QString &svr, const QString &uid, const QString &pwd,
                 const QString &dbName)
{
    s.setValue(QStringLiteral("DBConfig"), QStringLiteral("Svr"), svr);
    s.setValue(QStringLiteral("DBConfig"), QStringLiteral("UID"), uid);
    s.setValue(QStringLiteral("DBConfig"), QStringLiteral("PWD"), pwd);
    s.setValue(QStringLiteral("DBConfig"), QStringLiteral("DBname"), dbName);
}

TEST(SettingsConnection, TakesTheFourValuesAsTheyAreOrAFullString)
{
    MemorySettingsStore s;
    setDbConfig(s, QStringLiteral("db01 "), QStringLiteral("sa"), QStringLiteral(" pw"),
                QStringLiteral("wygl"));
    // The four values are taken as written, so the trailing space in the server and the leading
    // space in the password survive.
    const ConnectionSpec plain = settingsConnection(s);
    EXPECT_EQ(plain.backend, Backend::SqlServer);
    EXPECT_EQ(plain.host, QStringLiteral("db01 "));
    EXPECT_EQ(plain.port, 1433); // no port, no instance: SQL Server's own port
    EXPECT_EQ(plain.user, QStringLiteral("sa"));
    EXPECT_EQ(plain.password, QStringLiteral(" pw"));
    EXPECT_EQ(plain.database, QStringLiteral("wygl"));
    // A server with a port, as the OLE DB text takes it.
    setDbConfig(s, QStringLiteral("db01,1433"), QStringLiteral("sa"), QStringLiteral("pw"),
                QStringLiteral("wygl"));
    EXPECT_EQ(settingsConnection(s).host, QStringLiteral("db01"));
    EXPECT_EQ(settingsConnection(s).port, 1433);

    // Once a Connection key exists it is used instead of the four keys still present, and its
    // Provider chooses the backend.
    s.setValue(QStringLiteral("DBConfig"), QStringLiteral("Connection"),
               QStringLiteral("Provider=SQLite;Data Source=/tmp/x.db"));
    EXPECT_EQ(settingsConnection(s).backend, Backend::SQLite);
    EXPECT_EQ(settingsConnection(s).database, QStringLiteral("/tmp/x.db"));
    s.setValue(QStringLiteral("DBConfig"), QStringLiteral("Connection"),
               QStringLiteral("Provider=Jet;Data Source=x"));
    // A provider that maps to no backend is refused with DbError.
    EXPECT_THROW(settingsConnection(s), DbError);
}

// What a Session needs besides settings: a scripted prompter whose texts the tests read back, a
// fixed clock and a recording shell.
struct Desk
{
    ScriptedPrompter prompter;
    FixedClock clock{QDateTime(QDate(2026, 3, 2), QTime(9, 0))};
    RecordingShell shell;
};

// Without a server in the settings nothing is tried: the clerk is told which
// file lacks it.
TEST(SettingsConnection, NoServerNamesTheSettingsFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Rodeduri2011.ini"));
    const QString how = QStringLiteral("请在其中的 [DBConfig] 一节写上 Svr=数据库服务器"
                                       "（以及 UID、PWD、DBname），或写上 Connection=连接字符串。");
    // Each call builds a fresh session with an opener that counts calls and throws, and connects
    // with an empty launcher text and organisation so the settings are used. It returns what the
    // clerk was told.
    const auto shown = [](SettingsStore &settings) {
        Desk desk;
        Session session(desk.prompter, desk.clock, settings, desk.shell);
        int opened = 0;
        session.setOpener([&](const ConnectionSpec &) -> std::unique_ptr<Database> {
            ++opened;
            throw DbError(QStringLiteral("tried"));
        });
        EXPECT_FALSE(ConnectDatabase(session, {}, {}));
        // No open is attempted when no server is set, so the opener count stays zero.
        EXPECT_EQ(opened, 0);
        return desk.prompter.texts();
    };
    QtSettingsStore missing(path);
    // The first message names the missing file and adds the hint; the second is the general
    // failure message.
    EXPECT_EQ(
        shown(missing),
        (QStringList{
            QStringLiteral("错误信息：没有找到设置文件 %1，所以没有设置数据库服务器。").arg(path) +
                how,
            QStringLiteral("数据库连接失败!")}));
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // A Svr line holding only spaces counts as no server.
        file.write("[CompanyName]\r\nName=宏远物业\r\n[DBConfig]\r\nSvr=  \r\nUID=sa\r\n");
    }
    QtSettingsStore noServer(path);
    EXPECT_EQ(shown(noServer).value(0),
              QStringLiteral("错误信息：设置文件 %1 中没有设置数据库服务器。").arg(path) + how);
    // Through the overlay the message still names the underlying file's path.
    OverlaySettingsStore overlay(noServer);
    EXPECT_EQ(shown(overlay).value(0),
              QStringLiteral("错误信息：设置文件 %1 中没有设置数据库服务器。").arg(path) + how);
    // A file no encoding reads is not said to lack a server: it is said unreadable.
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // Writes five bytes the store cannot read as text.
        file.write(QByteArray("\xFF\xFE[\0D\0", 5));
    }
    QtSettingsStore unreadable(path);
    OverlaySettingsStore overUnreadable(unreadable);
    EXPECT_EQ(shown(overUnreadable).value(0),
              QStringLiteral("错误信息：设置文件 %1 的文字既不是 UTF-8、UTF-16，也不是 GBK 编码，"
                             "无法读取。请用记事本打开它，另存为“UTF-8”或“ANSI”编码。")
                  .arg(path));
}

// A value from the launcher's line is named as the launcher's text holds it;
// the busy pointer shows while the connection is made.
TEST(LauncherConnection, RefusalsNameTheLauncherTextAndTheBusyPointerShowsWhileConnecting)
{
    Desk desk;
    MemorySettingsStore settings;
    Session session(desk.prompter, desk.clock, settings, desk.shell);
    // The password value in this launcher text holds "}". It is refused, and the message names the
    // key as the launcher spelled it (Password), never the settings key PWD.
    EXPECT_FALSE(ConnectDatabase(
        session, QStringLiteral("Provider=SQLOLEDB.1;Password='a}b;c';User ID=sa;Data Source=db01"),
        QStringLiteral("宏远")));
    ASSERT_EQ(desk.prompter.texts().size(), 2);
    EXPECT_TRUE(desk.prompter.texts()[0].startsWith(
        QStringLiteral("错误信息：启动程序传来的连接字符串中的密码（Password）含有“}”")))
        << desk.prompter.texts()[0].toStdString();
    EXPECT_FALSE(desk.prompter.texts()[0].contains(QStringLiteral("PWD")));

    desk.prompter.clear();
    Qt::CursorShape shape = Qt::ArrowCursor;
    // What stands on screen while the connection is made (from the launcher no
    // other window is there yet).
    QString noteShown;
    // Collects visible top-level widgets named busyNote, the label shown while a connection is
    // made.
    const auto busyNotes = [] {
        QList<QLabel *> notes;
        for (QWidget *w : QApplication::topLevelWidgets()) {
            if (w->objectName() == QLatin1String("busyNote") && w->isVisible()) {
                notes.append(qobject_cast<QLabel *>(w));
            }
        }
        return notes;
    };
    // Runs while ConnectDatabase is connecting: records the override cursor and the single busy
    // note's text, then fails as a timeout would.
    session.setOpener([&](const ConnectionSpec &) -> std::unique_ptr<Database> {
        shape = QApplication::overrideCursor() ? QApplication::overrideCursor()->shape()
                                               : Qt::ArrowCursor;
        const QList<QLabel *> notes = busyNotes();
        noteShown = notes.size() == 1 ? notes.front()->text() : QString();
        throw DbError(QStringLiteral("数据库服务器 db01,1433 在 10 秒内没有应答。"));
    });
    EXPECT_FALSE(ConnectDatabase(
        session, QStringLiteral("Provider=SQLNCLI11;Server=db01;Uid=sa;Pwd=x;Database=wygl"),
        QStringLiteral("宏远")));
    EXPECT_EQ(shape, Qt::WaitCursor);
    // The note names the host with port 1433 although the launcher text gave only the server name.
    EXPECT_EQ(noteShown,
              QStringLiteral("正在连接数据库服务器 db01,1433，请稍候（最多约 10 秒）……"));
    // After a failed connect both the note and the override cursor are gone.
    EXPECT_TRUE(busyNotes().isEmpty());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    // The clerk sees the opener's DbError text after the error prefix.
    EXPECT_EQ(desk.prompter.texts().value(0),
              QStringLiteral("错误信息：数据库服务器 db01,1433 在 10 秒内没有应答。"));
}

// Values holding the characters of a connection text reach the connection whole:
// nothing of one value is cut off or read as another.
TEST(SettingsConnection, ValuesWithConnectionTextCharactersReachTheConnectionWhole)
{
    // The last holds another key followed by "=": a password may hold it, any
    // other value is refused naming that key (its ';' or line break is
    // missing), before anything is opened.
    const QString anotherKey = QStringLiteral("';Data Source='evil");
    // Each value holds characters that separate or quote parts of a connection text; the last also
    // holds another key with an equals sign.
    const QStringList odd = {QStringLiteral("ab;cd"),    QStringLiteral("it's"),
                             QStringLiteral("k=v"),      QStringLiteral("x}y{"),
                             QStringLiteral("\"te\"st"), anotherKey};
    // A fresh prompter, settings and session per case. The opener records each spec and throws, so
    // connect always fails after at most one attempt.
    struct Connecting
    {
        ScriptedPrompter prompter;
        FixedClock clock{QDateTime(QDate(2026, 3, 2), QTime(9, 0))};
        MemorySettingsStore settings;
        RecordingShell shell;
        std::vector<ConnectionSpec> opened;
        bool connect(const QString &svr, const QString &uid, const QString &pwd, const QString &db)
        {
            Session session(prompter, clock, settings, shell);
            session.setOpener([this](const ConnectionSpec &spec) -> std::unique_ptr<Database> {
                opened.push_back(spec);
                throw DbError(QStringLiteral("服务器不可用"));
            });
            setDbConfig(settings, svr, uid, pwd, db);
            return ConnectDatabase(session, {}, {});
        }
    };
    for (const QString &value : odd) {
        SCOPED_TRACE(value.toStdString());
        // The value holding another key goes only into the password, the one field allowed to
        // carry it; the other fields get just their prefixes.
        const QString other = value == anotherKey ? QString() : value;
        Connecting c;
        // The prefixes keep each value non-empty and distinct, so a value moved into another field
        // or cut short would show.
        EXPECT_FALSE(c.connect(QStringLiteral("svr ") + other, QStringLiteral("uid ") + other,
                               QStringLiteral("pwd ") + value, QStringLiteral("db ") + other));
        // Exactly one open is attempted, and every field reaches the spec unchanged.
        ASSERT_EQ(c.opened.size(), 1u);
        EXPECT_EQ(c.opened[0].backend, Backend::SqlServer);
        EXPECT_EQ(c.opened[0].host, QStringLiteral("svr ") + other);
        EXPECT_EQ(c.opened[0].user, QStringLiteral("uid ") + other);
        EXPECT_EQ(c.opened[0].password, QStringLiteral("pwd ") + value);
        EXPECT_EQ(c.opened[0].database, QStringLiteral("db ") + other);
        EXPECT_EQ(c.prompter.texts(), QStringList({QStringLiteral("错误信息：服务器不可用"),
                                                   QStringLiteral("数据库连接失败!")}));
    }
    const char *const names[] = {"数据库服务器（Svr）", "数据库登录名（UID）",
                                 "数据库名（DBname）"};
    for (int which = 0; which < 3; ++which) {
        SCOPED_TRACE(names[which]);
        // Puts the other key into the server, the login name or the database name in turn; the two
        // remaining fields get only their prefixes.
        const auto held = [&](int value) { return value == which ? anotherKey : QString(); };
        Connecting c;
        EXPECT_FALSE(c.connect(QStringLiteral("svr ") + held(0), QStringLiteral("uid ") + held(1),
                               QStringLiteral("pw"), QStringLiteral("db ") + held(2)));
        // That value is refused before any open, and the message names the field it was found in.
        EXPECT_TRUE(c.opened.empty());
        EXPECT_EQ(c.prompter.texts().value(0),
                  QStringLiteral("错误信息：%1的值里有“Data Source”和等号：它前面少了换行，没有"
                                 "连接。请把 Data Source 写在单独的一行后再试。")
                      .arg(QString::fromUtf8(names[which])));
    }
}

// A key of [DBConfig] on its own line, written in full-width letters or with a
// character that shows nothing, is refused by the name it reads as, before
// anything is opened, as a launcher's text is: passed over, the desk would log
// in without the password the clerk sees in the file. A byte order mark before
// the section's header (two files joined) still leaves it the section.
TEST(SettingsConnection, ADisguisedKeyOnItsOwnLineIsRefusedByTheNameItReadsAs)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Rodeduri2011.ini"));
    // Overwrites the settings file with the text as UTF-8, so each case starts from a file holding
    // only its own lines.
    const auto write = [&](const QString &text) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text.toUtf8());
    };
    const struct
    {
        QString line;
        const char *key;
    } disguised[] = {
        {QStringLiteral("P\u200BWD=S3cr3t-Pw"), "PWD"},
        {QStringLiteral("ＰＷＤ=S3cr3t-Pw"), "PWD"},
        {QStringLiteral("P\u034FWD=S3cr3t-Pw"), "PWD"},
        {QStringLiteral("PW\uFE0FD = S3cr3t-Pw"), "PWD"},
        {QStringLiteral("\u00ADpwd=S3cr3t-Pw"), "pwd"},
        {QStringLiteral("PWD\u2060=S3cr3t-Pw"), "PWD"},
        {QStringLiteral("DB\u180Bname=db1"), "DBname"},
        {QStringLiteral("Ｕ\u3164ＩＤ=sa"), "UID"},
        {QStringLiteral("P\u061CWD=S3cr3t-Pw"), "PWD"}, // the Arabic letter mark
        {QStringLiteral("Connection\U000E0020=Provider=SQLite;Data Source=/tmp/x.db"),
         "Connection"},
    };
    for (const auto &c : disguised) {
        SCOPED_TRACE(c.line.toStdString());
        // The disguised line sits among well-formed Svr, UID and DBname lines, so only it can
        // cause the refusal.
        write(
            QStringLiteral("[DBConfig]\r\nSvr=db01\r\nUID=sa\r\n%1\r\nDBname=db1\r\n").arg(c.line));
        QtSettingsStore settings(path);
        try {
            settingsConnection(settings);
            ADD_FAILURE() << "taken";
        } catch (const DbError &e) {
            // The message names the file in native separators, and the key as it reads once the
            // hidden or full-width characters are taken out, keeping its case (pwd stays lower
            // case).
            EXPECT_EQ(e.text(),
                      QStringLiteral("设置文件 %1 的 [DBConfig] 一节中的名称“%2”是用全角字母或"
                                     "看不见的字符写的，没有连接。请用半角字母重新输入“%2”后再试。")
                          .arg(QDir::toNativeSeparators(path), QString::fromUtf8(c.key)));
        }
    }
    // A password's key run into a value with such a character inside it is
    // refused by its name too, the password never reaching the server.
    write(QStringLiteral("[DBConfig]\r\nSvr=db01\r\nUID=sa\r\nDBname=db1P\u034FWD=S3cr3t-Pw\r\n"));
    // Here the PWD key with a hidden character is run into the DBname value. The refusal names the
    // DBname field and the key found in it, not the file.
    try {
        settingsConnection(QtSettingsStore(path));
        ADD_FAILURE() << "taken";
    } catch (const DbError &e) {
        EXPECT_EQ(e.text(), QStringLiteral("数据库名（DBname）的值里有“PWD”和等号：它前面少了换行，"
                                           "没有连接。请把 PWD 写在单独的一行后再试。"));
    }
    // Keys the section does not read stay unread, whatever their letters; a
    // mark before a header or a key is the start of a file joined on.
    write(QStringLiteral("[Printer]\r\nＰＷＤ=x\r\n\uFEFF[DBConfig]\r\n\uFEFFSvr=db01\r\n"
                         "UID=sa\r\nPWD=S3cr3t-Pw\r\nＡｐｐ=财务\r\nPass\u200Bword=x\r\n"));
    // A key in another section is not looked at, and a byte order mark before the header or before
    // Svr still leaves the section and key read. With a PWD line present, a disguised Password key
    // is passed over.
    QtSettingsStore settings(path);
    const ConnectionSpec spec = settingsConnection(settings);
    EXPECT_EQ(spec.host, QStringLiteral("db01"));
    EXPECT_EQ(spec.user, QStringLiteral("sa"));
    EXPECT_EQ(spec.password, QStringLiteral("S3cr3t-Pw"));
    // With a whole connection text the section's other keys are not read.
    write(QStringLiteral("[DBConfig]\r\nConnection=Provider=SQLite;Data Source=/tmp/x.db\r\n"
                         "P\u200BWD=x\r\n"));
    // With a Connection key, the disguised PWD line that follows is not refused.
    EXPECT_EQ(settingsConnection(settings).database, QStringLiteral("/tmp/x.db"));
}

// Without a PWD line, a password written under the name a connection text
// gives it is refused by that name: passed over, the desk would log in without
// a password.
TEST(SettingsConnection, APasswordUnderAnotherNameIsRefusedByThatName)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Rodeduri2011.ini"));
    // Each line writes the password under a name other than PWD, and the last has an empty value,
    // which is still refused.
    for (const QString &line :
         {QStringLiteral("Password=S3cr3t-Pw"), QStringLiteral("password = S3cr3t-Pw"),
          QStringLiteral("Passwd=S3cr3t-Pw"), QStringLiteral("Ｐａｓｓｗｏｒｄ=S3cr3t-Pw"),
          QStringLiteral("Password=")}) {
        SCOPED_TRACE(line.toStdString());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(QStringLiteral("[DBConfig]\r\nSvr=db01\r\nUID=sa\r\n%1\r\nDBname=db1\r\n")
                       .arg(line)
                       .toUtf8());
        file.close();
        // The expected name is the text before "=", trimmed and NFKC-normalised: "password =
        // S3cr3t-Pw" gives "password", and the full-width spelling gives half-width "Password".
        const QString key = line.left(line.indexOf(QLatin1Char('=')))
                                .trimmed()
                                .normalized(QString::NormalizationForm_KC);
        try {
            settingsConnection(QtSettingsStore(path));
            ADD_FAILURE() << "taken";
        } catch (const DbError &e) {
            EXPECT_EQ(e.text(),
                      QStringLiteral("设置文件 %1 的 [DBConfig] 一节中的名称“%2”不是本程序读取的"
                                     "名称，其中的密码不会用来登录，没有连接。数据库密码请写成"
                                     "“PWD=密码”（或写在 Connection= 连接字符串里）后再试。")
                          .arg(QDir::toNativeSeparators(path), key));
        }
    }
}

TEST(MaintenanceLogin, MatchesOnlyTheExactStoredPair)
{
    MemorySettingsStore none;
    // With nothing stored, even an empty user and password do not match.
    EXPECT_FALSE(MaintenanceLogin::configured(none));
    EXPECT_FALSE(MaintenanceLogin::matches(none, QString(), QString()));

    MemorySettingsStore s;
    MaintenanceLogin::store(s, QStringLiteral("admin"), QStringLiteral("Secret 9"), 1000);
    const QString section = QStringLiteral("Maintenance");
    EXPECT_TRUE(MaintenanceLogin::configured(s));
    // The stored hash does not contain the password text, and the salt is 32 characters long.
    EXPECT_FALSE(s.value(section, QStringLiteral("Hash")).contains(QStringLiteral("Secret")));
    EXPECT_EQ(s.value(section, QStringLiteral("Salt")).size(), 32);

    struct Case
    {
        QString user;
        QString password;
        bool match;
    };
    // Only the exact pair matches: a trailing space, a change of letter case or an empty value on
    // either side fails.
    const std::vector<Case> cases = {
        {QStringLiteral("admin"), QStringLiteral("Secret 9"), true},
        {QStringLiteral("admin "), QStringLiteral("Secret 9"), false},
        {QStringLiteral("Admin"), QStringLiteral("Secret 9"), false},
        {QStringLiteral("admin"), QStringLiteral("Secret 9 "), false},
        {QStringLiteral("admin"), QStringLiteral("secret 9"), false},
        {QStringLiteral("admin"), QString(), false},
        {QString(), QStringLiteral("Secret 9"), false},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(MaintenanceLogin::matches(s, c.user, c.password), c.match)
            << c.user.toStdString() << "/" << c.password.toStdString();
    }

    // A damaged setting turns the maintenance log-in off rather than letting anyone in.
    s.setValue(section, QStringLiteral("Iterations"), QStringLiteral("abc"));
    // A non-numeric Iterations value makes matching fail even for the right pair.
    EXPECT_FALSE(MaintenanceLogin::matches(s, QStringLiteral("admin"), QStringLiteral("Secret 9")));

    // Two stores of the same password get different salts.
    MemorySettingsStore t;
    MaintenanceLogin::store(t, QStringLiteral("admin"), QStringLiteral("Secret 9"), 1000);
    EXPECT_NE(t.value(section, QStringLiteral("Salt")), s.value(section, QStringLiteral("Salt")));
}

TEST(DemoSettings, PointAtTheDemoInMemoryAndKeepTheUsersOwnValues)
{
    MemorySettingsStore user;
    user.setValue(QStringLiteral("DBConfig"), QStringLiteral("Svr"), QStringLiteral("prod"));
    // The demo settings are written through an overlay on the user's store.
    OverlaySettingsStore settings(user);
    prepareDemoSettings(settings, QStringLiteral("Provider=SQLite;Data Source=/tmp/demo.db"));

    // The demo's Connection key decides the backend, though the user's store sets Svr.
    EXPECT_EQ(settingsConnection(settings).backend, Backend::SQLite);
    EXPECT_EQ(settingsConnection(settings).database, QStringLiteral("/tmp/demo.db"));
    EXPECT_EQ(settings.value(QStringLiteral("CompanyName"), QStringLiteral("Name")),
              demoCompanyName());
    EXPECT_TRUE(MaintenanceLogin::configured(settings));
    // Nothing of the demo reached the user's own settings.
    EXPECT_FALSE(user.contains(QStringLiteral("DBConfig"), QStringLiteral("Connection")));
    EXPECT_FALSE(user.contains(QStringLiteral("Maintenance"), QStringLiteral("Hash")));
    EXPECT_FALSE(user.contains(QStringLiteral("CompanyName"), QStringLiteral("Name")));
    // Ordinary writes still reach the user's file.
    settings.setValue(QStringLiteral("About"), QStringLiteral("Url"), QStringLiteral("https://x"));
    EXPECT_EQ(user.value(QStringLiteral("About"), QStringLiteral("Url")),
              QStringLiteral("https://x"));

    // A maintenance log-in and a company the user set up are kept.
    MemorySettingsStore own;
    own.setValue(QStringLiteral("CompanyName"), QStringLiteral("Name"), QStringLiteral("本公司"));
    MaintenanceLogin::store(own, QStringLiteral("admin"), QStringLiteral("pw"), 1000);
    OverlaySettingsStore ownSettings(own);
    prepareDemoSettings(ownSettings, QStringLiteral("Provider=SQLite;Data Source=/tmp/demo.db"));
    // prepareDemoSettings keeps a company name and maintenance log-in the user already set up
    // instead of writing the demo's.
    EXPECT_EQ(ownSettings.value(QStringLiteral("CompanyName"), QStringLiteral("Name")),
              QStringLiteral("本公司"));
    EXPECT_TRUE(
        MaintenanceLogin::matches(ownSettings, QStringLiteral("admin"), QStringLiteral("pw")));
}

TEST(VersionLabel, ShowsMajorAndMinor)
{
    // The label is built from the major and minor version only.
    EXPECT_EQ(versionLabelText(), QStringLiteral("V1.0版"));
}

TEST(BannerLayout, SlicesFillTheMiddleAndTheEndPieceSitsAtTheRight)
{
    struct Case
    {
        int width;
        int slices;
    };
    // 8850 + 300 + 4000 = 13150: the first slice would start at the end piece.
    const std::vector<Case> cases = {{5000, 0}, {13150, 0}, {13151, 1}, {20000, 23}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.width);
        // Each slice is copied from the 300-wide column at x 8850. Slice i goes to x 8850 + 300 *
        // (i + 1), and slices are added while that stays below width - 4000, where the end piece
        // starts. For width 20000 the limit is 16000: slice 22 starts at 15750 and slice 23 would
        // start at 16050, so there are 23 slices.
        const auto pieces = bannerLayout(c.width, 810, 810);
        ASSERT_EQ(static_cast<int>(pieces.size()), c.slices + 1);
        for (int i = 0; i < c.slices; ++i) {
            EXPECT_EQ(pieces[i].source, QRect(8850, 0, 300, 810));
            EXPECT_EQ(pieces[i].target, QRect(8850 + 300 * (i + 1), 0, 300, 810));
            EXPECT_LT(pieces[i].target.x(), c.width - 4000);
        }
        // The end piece, 4000 wide, always ends at the right edge, however many slices come before
        // it.
        EXPECT_EQ(pieces.back().target, QRect(c.width - 4000, 0, 4000, 810));
        EXPECT_EQ(pieces.back().source.topLeft(), QPoint(8850, 0));
    }
}

} // namespace
} // namespace fin
