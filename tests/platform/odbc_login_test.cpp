// What reaches SQL Server when the desk connects through Qt's ODBC driver,
// unixODBC and FreeTDS, checked on the wire: a loopback listener answers the
// pre-login, decodes the LOGIN7 packet and reports what it carried.

#include "platform/db/Database.h"
#include "platform/files/SupportLog.h"
#include "support/LoginListener.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSqlDatabase>
#include <QTcpServer>

#include <gtest/gtest.h>

#include <functional>
#include <list>
#include <memory>
#include <string>

namespace fin {
namespace {

struct Values
{
    const char *server; // before ",port"
    const char *user;
    const char *password;
    const char *database;
};

// Connects with these values; the listener drops every log-in, so the open
// fails after the LOGIN7 was sent. Returns the refusal text when the desk
// refused the values before connecting.
QString connectWith(const Values &v, int port)
{
    const ConnectionSpec spec = ConnectionSpec::sqlServer(
        QString::fromUtf8(v.server) + QLatin1Char(',') + QString::number(port),
        QString::fromUtf8(v.user), QString::fromUtf8(v.password), QString::fromUtf8(v.database));
    try {
        Database::open(spec);
    } catch (const DbError &e) {
        return e.text();
    }
    return {};
}

class OdbcLogin : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(QSqlDatabase::isDriverAvailable(QStringLiteral("QODBC")));
        ASSERT_GT(m_listener.port(), 0) << "the loopback listener did not start";
    }

    LoginListener m_listener;
};

// A text of n copies of one character, kept for the test's run.
const char *repeated(const char *piece, int n)
{
    static std::list<std::string> kept;
    std::string text;
    for (int i = 0; i < n; ++i) {
        text += piece;
    }
    return kept.emplace_back(std::move(text)).c_str();
}

TEST_F(OdbcLogin, EveryValueReachesTheServerAsGiven)
{
    const Values cases[] = {
        {"127.0.0.1", repeated("u", 128), repeated("财", 128), repeated("d}", 64)},
        {"127.0.0.1", "sa", "a}b{c", "d}b"},
        {"127.0.0.1", "finance", "abc}", "archive.dsn"},
        {"127.0.0.1", "my.DSNuser", "my.DSNpass", "物业管理"},
        {"127.0.0.1", " 财务 ", " p;w='x\"=y{ ", " 库;名 "},
        {"127.0.0.1", "u}=v", "{abc", "{"},
        {"127.0.0.1", "x}}y", "FILEDSN=/tmp/x.dsn", "a=b}c"},
        {"127.0.0.1", "sa", "", ""},
        {"127.0.0.1\\archive.DSN", "sa", "x", "y"},
    };
    for (const Values &v : cases) {
        const QString refused = connectWith(v, m_listener.port());
        EXPECT_FALSE(refused.contains(QStringLiteral("没有连接"))) << refused.toStdString();
        const QJsonObject login = m_listener.nextLogin();
        ASSERT_FALSE(login.isEmpty())
            << "no log-in arrived for " << v.password << " / " << refused.toStdString();
        EXPECT_EQ(login.value(QStringLiteral("user")).toString(), QString::fromUtf8(v.user));
        EXPECT_EQ(login.value(QStringLiteral("password")).toString(),
                  QString::fromUtf8(v.password));
        EXPECT_EQ(login.value(QStringLiteral("database")).toString(),
                  QString::fromUtf8(v.database));
        EXPECT_EQ(login.value(QStringLiteral("server")).toString(), QString::fromUtf8(v.server));
    }
}

TEST_F(OdbcLogin, ValuesTheOdbcTextCannotCarryAreRefusedBeforeConnecting)
{
    const struct
    {
        Values values;
        const char *setting;
    } cases[] = {
        {{"127.0.0.1", "sa", "a};b", "db"}, "数据库密码（PWD）"},
        {{"127.0.0.1", "sa", "p}q;r", "db"}, "数据库密码（PWD）"},
        {{"127.0.0.1", "{sa}", "p", "db"}, "数据库登录名（UID）"},
        {{"127.0.0.1", "sa", "p", "d};DRIVER=/tmp/x.so"}, "数据库名（DBname）"},
        {{"127.0.0.1\\a};b", "sa", "p", "db"}, "数据库服务器（Svr）"},
        // The log-in packet would cut these to 128 characters.
        {{"127.0.0.1", "sa", repeated("p", 129), "db"}, "数据库密码（PWD）"},
        {{"127.0.0.1", repeated("财", 200), "p", "db"}, "数据库登录名（UID）"},
        {{"127.0.0.1", "sa", "p", repeated("库", 129)}, "数据库名（DBname）"},
    };
    for (const auto &c : cases) {
        const QString refused = connectWith(c.values, m_listener.port());
        EXPECT_TRUE(refused.startsWith(QString::fromUtf8(c.setting))) << refused.toStdString();
        EXPECT_TRUE(refused.contains(QStringLiteral("没有连接"))) << refused.toStdString();
    }
    // Nothing reached the listener: the next log-in it sees is this one.
    connectWith({"127.0.0.1", "after", "p", "db"}, m_listener.port());
    EXPECT_EQ(m_listener.nextLogin().value(QStringLiteral("user")).toString(),
              QStringLiteral("after"));
}

// The suite's OLE DB texts, and those of SQL Native Client, as the launcher
// passes them: blanks around values and before the port do not count.
TEST_F(OdbcLogin, LauncherTextsInEveryCommonSpellingReachTheServer)
{
    const char *texts[] = {
        "Provider=SQLOLEDB.1;Password=pw;Persist Security Info=False;User ID = sa ;"
        "Initial Catalog='物业管理';Data Source='127.0.0.1 ,%1'",
        "Provider=SQLOLEDB.1;Password = pw ;User ID=sa;Initial Catalog = 物业管理 ;"
        "Data Source = 127.0.0.1 , %1 ",
        "Provider=SQLNCLI11;Server=127.0.0.1,%1;Uid=sa;Pwd=pw;Database=物业管理",
        "Provider=MSOLEDBSQL;Address=[127.0.0.1],%1;User=sa;Password=\"pw\";"
        "Database=\"物业管理\"",
    };
    for (const char *text : texts) {
        const QString connection = QString::fromUtf8(text).arg(m_listener.port());
        SCOPED_TRACE(connection.toStdString());
        try {
            Database::open(ConnectionSpec::parse(connection));
        } catch (const DbError &e) {
            EXPECT_FALSE(e.text().contains(QStringLiteral("没有连接"))) << e.text().toStdString();
        }
        const QJsonObject login = m_listener.nextLogin();
        ASSERT_FALSE(login.isEmpty()) << "no log-in arrived";
        EXPECT_EQ(login.value(QStringLiteral("server")).toString(), QStringLiteral("127.0.0.1"));
        EXPECT_EQ(login.value(QStringLiteral("user")).toString(), QStringLiteral("sa"));
        EXPECT_EQ(login.value(QStringLiteral("password")).toString(), QStringLiteral("pw"));
        EXPECT_EQ(login.value(QStringLiteral("database")).toString(), QStringLiteral("物业管理"));
    }
}

TEST_F(OdbcLogin, PortsThatAreNoPortsAndOpenQuotesAreRefusedBeforeConnecting)
{
    for (const char *server :
         {"127.0.0.1,14344x", "127.0.0.1,", "127.0.0.1,P,x", "127.0.0.1,99999", "127.0.0.1,0",
          "127.0.0.1,-1433", ",1433", " , 1433", "127.0.0.1:1433"}) {
        try {
            Database::open(ConnectionSpec::sqlServer(QString::fromUtf8(server),
                                                     QStringLiteral("sa"), QStringLiteral("pw"),
                                                     QStringLiteral("db")));
            ADD_FAILURE() << server << " was taken";
        } catch (const DbError &e) {
            EXPECT_TRUE(e.text().startsWith(QStringLiteral("数据库服务器（Svr）")))
                << e.text().toStdString();
            EXPECT_TRUE(e.text().contains(QStringLiteral("没有连接"))) << e.text().toStdString();
        }
    }
    const struct
    {
        const char *text;
        const char *says;
    } launcher[] = {
        // The braces rule names the value as the launcher's text holds it.
        {"Provider=SQLOLEDB.1;Password='a}b;c';User ID=sa;Data Source=127.0.0.1,%1",
         "启动程序传来的连接字符串中的密码（Password）含有“}”"},
        {"Provider=SQLOLEDB.1;Data Source=127.0.0.1,%1x;User ID=sa;Password=pw",
         "启动程序传来的连接字符串中的服务器（Data Source）“127.0.0.1,"},
        {"Provider=SQLOLEDB.1;Data Source= ;User ID=sa;Password=pw;Application Name=%1",
         "启动程序传来的连接字符串中没有数据库服务器（Data Source 或 Server）"},
        // An open quote would swallow the rest of the text into the password.
        {"Provider=SQLOLEDB.1;User ID=sa;Password='secret;Data Source=127.0.0.1,%1",
         "启动程序传来的连接字符串中“Password”的值的引号没有结束"},
        // Braces, text after a closing quote and a missing ';' would cut or
        // join values.
        {"Provider=SQLOLEDB.1;Password={a;secret};User ID=sa;Data Source=127.0.0.1,%1",
         "启动程序传来的连接字符串中“Password”的值以 { 开头"},
        {"Provider=SQLOLEDB.1;Password=\"secret\"junk;User ID=sa;Data Source=127.0.0.1,%1",
         "启动程序传来的连接字符串中“Password”的值在引号结束后还有文字"},
        {"Provider=SQLOLEDB.1;Data Source=127.0.0.1,%1;User ID=sa Password=secret",
         "启动程序传来的连接字符串中“User ID”的值里有“Password”和等号"},
        {"Provider=SQLOLEDB;Data Source=127.0.0.1:%1;User ID=sa;Password=secret",
         "启动程序传来的连接字符串中的服务器（Data Source）“127.0.0.1:"},
        {"Provider=SQLOLE;Data Source=127.0.0.1,%1", "启动程序传来的连接字符串中的数据库提供程序"},
        // A name that only begins like a provider's is none.
        {"Provider=SQLOLEDB1x;Data Source=127.0.0.1,%1",
         "启动程序传来的连接字符串中的数据库提供程序（Provider）“SQLOLEDB1x”是本程序不认识的"},
    };
    for (const auto &c : launcher) {
        const QString text = QString::fromUtf8(c.text).arg(m_listener.port());
        try {
            Database::open(ConnectionSpec::parse(text, QStringLiteral("启动程序传来的连接字符串")));
            ADD_FAILURE() << c.text << " was taken";
        } catch (const DbError &e) {
            EXPECT_TRUE(e.text().startsWith(QString::fromUtf8(c.says))) << e.text().toStdString();
            EXPECT_FALSE(e.text().contains(QStringLiteral("数据库密码（PWD）")));
            EXPECT_FALSE(e.text().contains(QStringLiteral("secret")));
        }
    }
    // Nothing reached the listener: the next log-in it sees is this one.
    connectWith({"127.0.0.1", "after", "p", "db"}, m_listener.port());
    EXPECT_EQ(m_listener.nextLogin().value(QStringLiteral("user")).toString(),
              QStringLiteral("after"));
}

// A line break missing in the settings file: a value that swallowed the next
// key ("Svr=host,port PWD=…") is refused before anything is sent, the
// message names the key it holds and never the text after it, and the support
// log keeps the whole reason.
TEST_F(OdbcLogin, AValueThatSwallowedTheNextKeyIsRefusedBeforeAnythingIsSent)
{
    const QString port = QString::number(m_listener.port());
    const struct
    {
        QString server, user, database;
        QString says;
    } cases[] = {
        {QStringLiteral("127.0.0.1,%1 PWD=S3cr3t-Pw").arg(port), QStringLiteral("sa"),
         QStringLiteral("db"),
         QStringLiteral("数据库服务器（Svr）的值里有“PWD”和等号：它前面少了换行，没有连接。"
                        "请把 PWD 写在单独的一行后再试。")},
        {QStringLiteral("127.0.0.1\\INST PWD=S3cr3t-Pw"), QStringLiteral("sa"),
         QStringLiteral("db"),
         QStringLiteral("数据库服务器（Svr）的值里有“PWD”和等号：它前面少了换行，没有连接。"
                        "请把 PWD 写在单独的一行后再试。")},
        {QStringLiteral("127.0.0.1,%1").arg(port), QStringLiteral("sa pwd = S3cr3t-Pw"),
         QStringLiteral("db"),
         QStringLiteral("数据库登录名（UID）的值里有“pwd”和等号：它前面少了换行，没有连接。"
                        "请把 pwd 写在单独的一行后再试。")},
        {QStringLiteral("127.0.0.1,%1").arg(port), QStringLiteral("sa"),
         QStringLiteral("物业管理 Password=S3cr3t-Pw"),
         QStringLiteral("数据库名（DBname）的值里有“Password”和等号：它前面少了换行，没有连接。"
                        "请把 Password 写在单独的一行后再试。")},
        {QStringLiteral("127.0.0.1,%1 UID=sa").arg(port), QString(), QStringLiteral("db"),
         QStringLiteral("数据库服务器（Svr）的值里有“UID”和等号：它前面少了换行，没有连接。"
                        "请把 UID 写在单独的一行后再试。")},
        // A connection string's ';' or ',', a tab, and the full-width signs a
        // Chinese input method types in place of the line break or "=".
        {QStringLiteral("127.0.0.1,%1;PWD=S3cr3t-Pw").arg(port), QStringLiteral("sa"),
         QStringLiteral("db"),
         QStringLiteral("数据库服务器（Svr）的值里有“PWD”和等号：它前面少了换行，没有连接。"
                        "请把 PWD 写在单独的一行后再试。")},
        {QStringLiteral("127.0.0.1,PWD=S3cr3t-Pw"), QStringLiteral("sa"), QStringLiteral("db"),
         QStringLiteral("数据库服务器（Svr）的值里有“PWD”和等号：它前面少了换行，没有连接。"
                        "请把 PWD 写在单独的一行后再试。")},
        {QStringLiteral("127.0.0.1\\INST\tpwd=S3cr3t-Pw"), QStringLiteral("sa"),
         QStringLiteral("db"),
         QStringLiteral("数据库服务器（Svr）的值里有“pwd”和等号：它前面少了换行，没有连接。"
                        "请把 pwd 写在单独的一行后再试。")},
        {QStringLiteral("127.0.0.1,%1 PWD＝S3cr3t-Pw").arg(port), QStringLiteral("sa"),
         QStringLiteral("db"),
         QStringLiteral("数据库服务器（Svr）的值里有“PWD”和等号：它前面少了换行，没有连接。"
                        "请把 PWD 写在单独的一行后再试。")},
        {QStringLiteral("127.0.0.1,%1").arg(port), QStringLiteral("sa;PWD=S3cr3t-Pw"),
         QStringLiteral("db"),
         QStringLiteral("数据库登录名（UID）的值里有“PWD”和等号：它前面少了换行，没有连接。"
                        "请把 PWD 写在单独的一行后再试。")},
        {QStringLiteral("127.0.0.1,%1").arg(port), QStringLiteral("sa"),
         QStringLiteral("物业；Password=S3cr3t-Pw"),
         QStringLiteral("数据库名（DBname）的值里有“Password”和等号：它前面少了换行，没有连接。"
                        "请把 Password 写在单独的一行后再试。")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.server.toStdString());
        try {
            Database::open(
                ConnectionSpec::sqlServer(c.server, c.user, QStringLiteral("pw"), c.database));
            ADD_FAILURE() << "taken";
        } catch (const DbError &e) {
            EXPECT_EQ(e.text(), c.says);
            EXPECT_EQ(withoutPasswords(e.text()).toStdString(), c.says.toStdString())
                << "the support log would lose the reason";
        }
    }
    // Nothing reached the listener: the next log-in it sees is this one.
    connectWith({"127.0.0.1", "after", "p", "db"}, m_listener.port());
    EXPECT_EQ(m_listener.nextLogin().value(QStringLiteral("user")).toString(),
              QStringLiteral("after"));
    // Nor was the browser service asked for "INST PWD=…".
    LoginListener browser({QStringLiteral("--browser")});
    if (browser.taken()) {
        return; // UDP 1434 is another program's here
    }
    EXPECT_THROW(Database::open(ConnectionSpec::sqlServer(
                     QStringLiteral("127.0.0.1\\INST PWD=x"), QStringLiteral("sa"),
                     QStringLiteral("pw"), QStringLiteral("db"))),
                 DbError);
    EXPECT_THROW(Database::open(ConnectionSpec::sqlServer(
                     QStringLiteral("127.0.0.1\\FINANCE"), QStringLiteral("sa"),
                     QStringLiteral("pw"), QStringLiteral("db"))),
                 DbError);
    EXPECT_EQ(browser.nextLogin().value(QStringLiteral("browser")).toString(),
              QStringLiteral("FINANCE"));
}

// A line break deleted between two lines runs a key into the last letter of
// the value before it ("Svr=127.0.0.1,1433PWD=…"), in the settings file and in
// the launcher's text alike: refused by the key's name, with nothing of the
// text after it in the message or on the wire.
TEST_F(OdbcLogin, AKeyRunIntoTheLastLetterOfAValueIsRefusedByItsName)
{
    const QString port = QString::number(m_listener.port());
    const QString svr = QStringLiteral("数据库服务器（Svr）");
    const QString uid = QStringLiteral("数据库登录名（UID）");
    const QString dbname = QStringLiteral("数据库名（DBname）");
    const struct
    {
        QString server, user, database;
        QString value, key;
    } settings[] = {
        {QStringLiteral("127.0.0.1,%1PWD=S3cr3t-Pw").arg(port), QStringLiteral("sa"),
         QStringLiteral("db1"), svr, QStringLiteral("PWD")},
        {QStringLiteral("dbserverPWD=S3cr3t-Pw"), QStringLiteral("sa"), QStringLiteral("db1"), svr,
         QStringLiteral("PWD")},
        {QStringLiteral("127.0.0.1\\INSTPWD=S3cr3t-Pw"), QStringLiteral("sa"),
         QStringLiteral("db1"), svr, QStringLiteral("PWD")},
        {QStringLiteral("127.0.0.1,%1").arg(port), QStringLiteral("saPWD=S3cr3t-Pw"),
         QStringLiteral("db1"), uid, QStringLiteral("PWD")},
        {QStringLiteral("127.0.0.1,%1").arg(port), QStringLiteral("sa"),
         QStringLiteral("db1PWD=S3cr3t-Pw"), dbname, QStringLiteral("PWD")},
        {QStringLiteral("127.0.0.1,%1").arg(port), QStringLiteral("saPassword = S3cr3t-Pw"),
         QStringLiteral("db1"), uid, QStringLiteral("Password")},
        {QStringLiteral("127.0.0.1,%1PWD＝S3cr3t-Pw").arg(port), QStringLiteral("sa"),
         QStringLiteral("db1"), svr, QStringLiteral("PWD")},
        {QStringLiteral("127.0.0.1,%1").arg(port), QStringLiteral("sa"),
         QStringLiteral("物业管理Pwd=S3cr3t-Pw"), dbname, QStringLiteral("Pwd")},
        {QStringLiteral("127.0.0.1,%1UID=sa").arg(port), QString(), QStringLiteral("db1"), svr,
         QStringLiteral("UID")},
        {QStringLiteral("127.0.0.1,%1").arg(port), QStringLiteral("saDBname=db1"), QString(), uid,
         QStringLiteral("DBname")},
        // Disguised: a byte order mark before the sign, a password's third
        // name run into the value, full-width letters and sign.
        {QStringLiteral("127.0.0.1,%1").arg(port), QStringLiteral("sa"),
         QStringLiteral("db1PWD\uFEFF=S3cr3t-Pw"), dbname, QStringLiteral("PWD")},
        {QStringLiteral("127.0.0.1,%1").arg(port), QStringLiteral("sapasswd=S3cr3t-Pw"),
         QStringLiteral("db1"), uid, QStringLiteral("passwd")},
        {QStringLiteral("127.0.0.1,%1ＰＷＤ＝S3cr3t-Pw").arg(port), QStringLiteral("sa"),
         QStringLiteral("db1"), svr, QStringLiteral("PWD")},
        {QStringLiteral("127.0.0.1,%1 ｐｗｄ ＝ S3cr3t-Pw").arg(port), QStringLiteral("sa"),
         QStringLiteral("db1"), svr, QStringLiteral("pwd")},
        {QStringLiteral("127.0.0.1,%1").arg(port), QStringLiteral("sa\u200BPassword=S3cr3t-Pw"),
         QStringLiteral("db1"), uid, QStringLiteral("Password")},
        // Within the key's name: a combining grapheme joiner, a variation
        // selector, a Hangul filler, a tag; none shows.
        {QStringLiteral("127.0.0.1,%1").arg(port), QStringLiteral("sa"),
         QStringLiteral("db1P\u034FWD=S3cr3t-Pw"), dbname, QStringLiteral("PWD")},
        {QStringLiteral("127.0.0.1,%1").arg(port), QStringLiteral("sa"),
         QStringLiteral("db1PW\uFE0FD=S3cr3t-Pw"), dbname, QStringLiteral("PWD")},
        {QStringLiteral("127.0.0.1,%1 P\u3164WD=S3cr3t-Pw").arg(port), QStringLiteral("sa"),
         QStringLiteral("db1"), svr, QStringLiteral("PWD")},
        {QStringLiteral("127.0.0.1,%1").arg(port), QStringLiteral("saPass\U000E0041word=S3cr3t-Pw"),
         QStringLiteral("db1"), uid, QStringLiteral("Password")},
    };
    for (const auto &c : settings) {
        SCOPED_TRACE(c.server.toStdString() + " / " + c.user.toStdString() + " / " +
                     c.database.toStdString());
        try {
            Database::open(
                ConnectionSpec::sqlServer(c.server, c.user, QStringLiteral("pw"), c.database));
            ADD_FAILURE() << "taken";
        } catch (const DbError &e) {
            EXPECT_EQ(e.text(), QStringLiteral("%1的值里有“%2”和等号：它前面少了换行，没有连接。"
                                               "请把 %2 写在单独的一行后再试。")
                                    .arg(c.value, c.key));
            EXPECT_EQ(withoutPasswords(e.text()), e.text());
        }
    }
    const QString launcher = QStringLiteral("启动程序传来的连接字符串");
    const struct
    {
        const char *text;
        const char *value, *key;
    } strings[] = {
        {"Provider=SQLOLEDB.1;Initial Catalog=db1Password=S3cr3t-Pw;User ID=sa;"
         "Data Source=127.0.0.1,%1",
         "Initial Catalog", "Password"},
        {"Provider=SQLOLEDB.1;User ID=saPassword=S3cr3t-Pw;Initial Catalog=db1;"
         "Data Source=127.0.0.1,%1",
         "User ID", "Password"},
        {"Provider=SQLOLEDB.1;Data Source=127.0.0.1,%1Password=S3cr3t-Pw;User ID=sa", "Data Source",
         "Password"},
        {"Provider=SQLOLEDB.1;Password=S3cr3t-Pw;User ID=saInitial Catalog=db1;"
         "Data Source=127.0.0.1,%1",
         "User ID", "Initial Catalog"},
        {"Provider=SQLOLEDB.1;Password=S3cr3t-Pw;User ID=sa;"
         "Data Source=127.0.0.1,%1Initial Catalog=db1",
         "Data Source", "Initial Catalog"},
        {"Provider=SQLOLEDB.1Data Source=127.0.0.1,%1;User ID=sa;Password=S3cr3t-Pw", "Provider",
         "Data Source"},
        {"Provider=SQLOLEDB.1;Data Source=127.0.0.1,%1;User ID=sa;Initial Catalog=db1PWD=S3cr3t-Pw",
         "Initial Catalog", "PWD"},
        {"Provider=SQLOLEDB.1;Server=127.0.0.1,%1;UID=saPWD＝S3cr3t-Pw;Database=db1", "UID", "PWD"},
        {"Provider=PostgreSQL;Host=127.0.0.1;Database=db1Password=S3cr3t-Pw;User ID=sa", "Database",
         "Password"},
        {"Provider=SQLOLEDB.1;Data Source=127.0.0.1,%1;User ID=sa;Password=pw;"
         "Database=db1Provider=SQLOLEDB.1",
         "Database", "Provider"},
        {"Provider=SQLOLEDB.1;Data Source=127.0.0.1,%1;User ID=sapasswd=S3cr3t-Pw;Database=db1",
         "User ID", "passwd"},
        {"Provider=SQLOLEDB.1;Data Source=127.0.0.1,%1;User ID=sa;"
         "Initial Catalog=db1PWD\xEF\xBB\xBF=S3cr3t-Pw",
         "Initial Catalog", "PWD"},
        {"Provider=SQLOLEDB.1;Data Source=127.0.0.1,%1ＰＡＳＳＷＯＲＤ＝S3cr3t-Pw;User ID=sa",
         "Data Source", "PASSWORD"},
        {"Provider=SQLOLEDB.1;Data Source=127.0.0.1,%1;User ID=sa;"
         "Initial Catalog=db1P\xCD\x8FWD=S3cr3t-Pw",
         "Initial Catalog", "PWD"},
        {"Provider=SQLOLEDB.1;Data Source=127.0.0.1,%1;User ID=sa;"
         "Initial Catalog=db1PW\xEF\xB8\x8F"
         "D=S3cr3t-Pw",
         "Initial Catalog", "PWD"},
    };
    // A text without "%1" is taken as it stands: QString::arg would print it,
    // password and all, into the test's log.
    const auto withPort = [&](const char *text) {
        const QString t = QString::fromUtf8(text);
        return t.contains(QLatin1String("%1")) ? t.arg(port) : t;
    };
    for (const auto &c : strings) {
        const QString text = withPort(c.text);
        SCOPED_TRACE(c.text);
        try {
            Database::open(ConnectionSpec::parse(text, launcher));
            ADD_FAILURE() << "taken";
        } catch (const DbError &e) {
            EXPECT_EQ(e.text(),
                      QStringLiteral("%1中“%2”的值里有“%3”和等号：它前面少了分号，没有连接。"
                                     "请在 %3 前补上分号后再试。")
                          .arg(launcher, QString::fromUtf8(c.value), QString::fromUtf8(c.key)));
            EXPECT_EQ(withoutPasswords(e.text()), e.text());
        }
    }
    // A password's key typed with a full-width "＝": no ASCII "=" ends that
    // piece, which would otherwise run into the next key up to its "=" (and be
    // quoted as that key's name) or, last in the text, be dropped with the
    // password. A piece with no sign at all is refused naming nothing of it.
    const struct
    {
        const char *text;
        const char *key; // nullptr: a piece without any sign
    } withoutSign[] = {
        {"Provider=SQLOLEDB.1;Data Source=127.0.0.1,%1;User ID=sa;Password＝S3cr3t-Pw;"
         "Initial Catalog='db1",
         "Password"},
        {"Provider=SQLOLEDB.1;Data Source=127.0.0.1,%1;Password＝S3cr3t-Pw;User ID=saPWD=x",
         "Password"},
        {"Provider=SQLOLEDB.1;Data Source=127.0.0.1,%1;User ID=sa;Initial Catalog=db1;"
         "Password＝S3cr3t-Pw",
         "Password"},
        {"Provider=SQLOLEDB.1;Data Source=127.0.0.1,%1;User ID=sa;ＰＷＤ＝S3cr3t-Pw;"
         "Initial Catalog=db1",
         "PWD"},
        {"Provider=SQLOLEDB.1;Data Source=127.0.0.1,%1;User ID=sa;S3cr3t-Pw;Initial Catalog=db1",
         nullptr},
        {"Provider=SQLOLEDB.1;Data Source=127.0.0.1,%1;User ID=sa;Password S3cr3t-Pw", nullptr},
    };
    for (const auto &c : withoutSign) {
        SCOPED_TRACE(c.text);
        try {
            Database::open(ConnectionSpec::parse(withPort(c.text), launcher));
            ADD_FAILURE() << "taken";
        } catch (const DbError &e) {
            EXPECT_EQ(e.text(), c.key
                                    ? QStringLiteral("%1中“%2”后面的等号是全角的“＝”，没有连接。"
                                                     "请改成半角的等号 = 后再试。")
                                          .arg(launcher, QString::fromUtf8(c.key))
                                    : QStringLiteral("%1中有一段文字不是“名称=值”的形式，没有连接。"
                                                     "请检查其中的分号和等号后再试。")
                                          .arg(launcher));
            EXPECT_EQ(withoutPasswords(e.text()), e.text());
        }
    }
    // Nothing reached the listener: the next log-in it sees is this one.
    connectWith({"127.0.0.1", "after", "p", "db"}, m_listener.port());
    EXPECT_EQ(m_listener.nextLogin().value(QStringLiteral("user")).toString(),
              QStringLiteral("after"));
}

// A value may hold a key's name and "=" where no key was run into it: within
// a word ("report=2024", the "port" of it), or a name the settings file does
// not use ("user=1"). Each reaches the server as written.
TEST_F(OdbcLogin, AValueHoldingAKeysNameWithinAWordReachesTheServer)
{
    const Values settings[] = {
        {"127.0.0.1", "sa", "pw", "report=2024"},
        {"127.0.0.1", "user=1", "pw", "db1"},
        {"127.0.0.1", "clerk", "pw", "airport=1"},
        {"127.0.0.1", "user=1", "pw", "database=report"},
    };
    for (const Values &v : settings) {
        SCOPED_TRACE(std::string(v.user) + " / " + v.database);
        EXPECT_EQ(connectWith(v, m_listener.port()).contains(QStringLiteral("没有连接")), false);
        const QJsonObject login = m_listener.nextLogin();
        EXPECT_EQ(login.value(QStringLiteral("user")).toString(), QString::fromUtf8(v.user));
        EXPECT_EQ(login.value(QStringLiteral("database")).toString(),
                  QString::fromUtf8(v.database));
    }
    const QString text =
        QStringLiteral("Provider=SQLOLEDB.1;Data Source=127.0.0.1,%1;User ID=clerk;Password=pw;"
                       "Initial Catalog=report=2024")
            .arg(m_listener.port());
    EXPECT_THROW(Database::open(ConnectionSpec::parse(text)), DbError); // the listener drops it
    const QJsonObject login = m_listener.nextLogin();
    EXPECT_EQ(login.value(QStringLiteral("database")).toString(), QStringLiteral("report=2024"));
    EXPECT_EQ(login.value(QStringLiteral("user")).toString(), QStringLiteral("clerk"));
}

// A log-in the server turns down, to an instance named with its port: the
// server was reached, so the first line says no more than that it could not
// log in (the instance is no part of the host's name the desk looks up).
TEST_F(OdbcLogin, AnInstanceWithItsPortThatTurnsTheLogInDownIsNotCalledUnknown)
{
    const QString server = QStringLiteral("127.0.0.1\\FINANCE,%1").arg(m_listener.port());
    ConnectionSpec spec = ConnectionSpec::sqlServer(
        server, QStringLiteral("sa"), QStringLiteral("wrong-pw"), QStringLiteral("db"));
    spec.connectTimeoutSeconds = 3;
    try {
        Database::open(spec);
        FAIL() << "the listener took the log-in";
    } catch (const DbError &e) {
        EXPECT_EQ(e.text().section(QLatin1Char('\n'), 0, 0),
                  QStringLiteral("无法连接数据库服务器 %1。").arg(server))
            << e.text().toStdString();
        EXPECT_FALSE(e.text().contains(QStringLiteral("wrong-pw")));
    }
    EXPECT_EQ(m_listener.nextLogin().value(QStringLiteral("user")).toString(),
              QStringLiteral("sa"));
}

// A connection that does not open leaves nothing behind: no connection stays
// registered with Qt, on any back end (a thread that tried it may be gone).
TEST_F(OdbcLogin, AConnectionThatDoesNotOpenLeavesNoneBehind)
{
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const quint16 nothingThere = closed.serverPort();
    closed.close();
    const QString cases[] = {
        QStringLiteral("Provider=SQLite;Data Source=/nonexistent/finance-i44.db"),
        QStringLiteral("Provider=PostgreSQL;Host=127.0.0.1;Port=%1;Database=d;User ID=u;"
                       "Password=p")
            .arg(nothingThere),
        QStringLiteral("Provider=SQLOLEDB.1;Data Source=127.0.0.1,%1;User ID=sa;Password=p")
            .arg(m_listener.port()),
    };
    const QStringList before = QSqlDatabase::connectionNames();
    for (const QString &connection : cases) {
        SCOPED_TRACE(connection.toStdString());
        EXPECT_THROW(Database::open(connection), DbError);
        EXPECT_EQ(QSqlDatabase::connectionNames(), before);
    }
}

// The values of a statement's call as the server reads them, each as
// "TYPE:value", and the declaration of them the call carries ("@P1 ...").
struct CallValues
{
    QStringList values;
    QString declaration;
};

// The next call that runs a statement with values (sp_prepexec or
// sp_executesql), skipping the others (the driver's cursors for statements
// without values).
CallValues nextStatementCall(LoginListener &listener)
{
    while (true) {
        const QJsonObject call = listener.nextCall();
        if (call.isEmpty()) {
            return {};
        }
        const QJsonArray params = call.value(QStringLiteral("params")).toArray();
        const QString name = call.value(QStringLiteral("rpc")).toString();
        qsizetype declared = -1;
        for (qsizetype i = 0; i < params.size(); ++i) {
            if (params[i]
                    .toObject()
                    .value(QStringLiteral("value"))
                    .toString()
                    .startsWith(QLatin1String("@P1 "))) {
                declared = i;
                break;
            }
        }
        if (declared < 0) {
            continue;
        }
        CallValues out;
        out.declaration = params[declared].toObject().value(QStringLiteral("value")).toString();
        // sp_prepexec: handle, declaration, statement, values; sp_executesql:
        // statement, declaration, values.
        const qsizetype first = declared + (name == QLatin1String("sp_prepexec") ? 2 : 1);
        for (qsizetype i = first; i < params.size(); ++i) {
            const QJsonObject param = params[i].toObject();
            const QJsonValue value = param.value(QStringLiteral("value"));
            out.values << param.value(QStringLiteral("type")).toString() + QLatin1Char(':') +
                              (value.isNull() ? QStringLiteral("NULL")
                                              : value.toVariant().toString());
        }
        return out;
    }
}

// Every text value reaches SQL Server as Unicode, declared NVARCHAR, whole,
// whichever way the statement runs; the other values keep their types.
TEST(OdbcParameters, TextValuesReachTheServerAsNVarChar)
{
    LoginListener listener({QStringLiteral("--serve")});
    ASSERT_GT(listener.port(), 0) << "the loopback listener did not start";
    std::unique_ptr<Database> db = Database::open(servedSpec(listener));
    ASSERT_EQ(listener.nextLogin().value(QStringLiteral("database")).toString(),
              QStringLiteral("物业管理"));

    const QString longText = QString(4100, QChar(0x8D22)); // 财 4100 times
    const struct
    {
        const char *how;
        std::function<void()> run;
        QStringList values;
        QString declaration;
    } cases[] = {
        {"a look-up",
         [&] {
             db->query(QStringLiteral("SELECT 帐号密码 FROM 员工档案 WHERE 工号 = ?"),
                       {QStringLiteral("钱禄")});
         },
         {QStringLiteral("NVARCHAR:钱禄")},
         QStringLiteral("@P1 NVARCHAR(4000)")},
        {"a change with texts among other values",
         [&] {
             db->execute(
                 QStringLiteral("UPDATE 员工档案 SET 姓名 = ?, 备注 = ?, 部门 = ?, 序号 = ? "
                                "WHERE 工号 = ?"),
                 {QStringLiteral("顺泰"), QStringLiteral("€100 卓越"), QString(), qint64(7),
                  QStringLiteral("A01")});
         },
         {QStringLiteral("NVARCHAR:顺泰"), QStringLiteral("NVARCHAR:€100 卓越"),
          QStringLiteral("NVARCHAR:NULL"), QStringLiteral("INTN:7"),
          QStringLiteral("NVARCHAR:A01")},
         QStringLiteral("@P1 NVARCHAR(4000),@P2 NVARCHAR(4000),@P3 NVARCHAR(4000),@P4 BIGINT,"
                        "@P5 NVARCHAR(4000)")},
        {"a text longer than NVARCHAR(4000)",
         [&] {
             db->execute(QStringLiteral("UPDATE 员工档案 SET 备注 = ? WHERE 工号 = ?"),
                         {longText, QStringLiteral("A01")});
         },
         {QStringLiteral("NVARCHAR:") + longText, QStringLiteral("NVARCHAR:A01")},
         QStringLiteral("@P1 NVARCHAR(MAX),@P2 NVARCHAR(4000)")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.how);
        c.run();
        const CallValues sent = nextStatementCall(listener);
        EXPECT_EQ(sent.values, c.values);
        EXPECT_EQ(sent.declaration, c.declaration);
    }
}

// What the desk sets on a new session: the lock time-out goes as a SQL batch
// of its own, which the session keeps (the listener, like SQL Server, undoes
// a SET made inside a call such as a server cursor's sp_cursoropen), and is
// read back the same way. Each line is a batch's text or a call's name with
// its text values.
TEST(OdbcSession, TheLockTimeOutGoesAsABatchOfItsOwnAndIsReadBack)
{
    LoginListener listener({QStringLiteral("--serve")});
    ASSERT_GT(listener.port(), 0) << "the loopback listener did not start";
    std::unique_ptr<Database> db = Database::open(servedSpec(listener));
    const QJsonObject login = listener.next();
    ASSERT_EQ(login.value(QStringLiteral("database")).toString(), QStringLiteral("物业管理"));
    // An ODBC client's log-in: SQL Server turns ANSI_DEFAULTS on for the
    // session, QUOTED_IDENTIFIER with them.
    EXPECT_TRUE(login.value(QStringLiteral("odbc")).toBool());

    QStringList sent;
    while (true) {
        const QJsonObject o = listener.next();
        ASSERT_FALSE(o.isEmpty()) << "the lock time-out was not read back; sent: "
                                  << sent.join(QStringLiteral(" | ")).toStdString();
        if (o.contains(QStringLiteral("batch"))) {
            sent << QStringLiteral("batch: ") + o.value(QStringLiteral("batch")).toString();
            if (sent.last().contains(QLatin1String("@@LOCK_TIMEOUT"))) {
                break;
            }
            continue;
        }
        // A call's texts (the statement of a cursor it opens); calls that
        // carry no statement (the cursor's options, its closing) are left out.
        QStringList texts;
        for (const QJsonValue p : o.value(QStringLiteral("params")).toArray()) {
            const QString type = p.toObject().value(QStringLiteral("type")).toString();
            const QString value = p.toObject().value(QStringLiteral("value")).toString();
            if (type.contains(QLatin1String("TEXT")) || type.contains(QLatin1String("CHAR"))) {
                texts << value;
            }
        }
        if (texts.join(QLatin1Char(' ')).contains(QLatin1String("SET "))) {
            sent << o.value(QStringLiteral("rpc")).toString() + QStringLiteral(": ") +
                        texts.join(QLatin1Char(' '));
        }
    }
    // Qt's driver sends its own SET QUOTED_IDENTIFIER ON inside a server
    // cursor, where the server undoes it: the log-in's setting is the one
    // the session keeps.
    EXPECT_EQ(sent.join(QLatin1Char('\n')).toStdString(),
              "sp_cursoropen: SET QUOTED_IDENTIFIER ON\n"
              "batch: SET LOCK_TIMEOUT 10000\n"
              "batch: SELECT @@LOCK_TIMEOUT");
}

// A server whose session does not keep the lock time-out is refused at
// connect, loudly: every read and posting would wait without limit behind
// another desk.
TEST(OdbcSession, ASessionThatDoesNotKeepTheLockTimeOutIsRefused)
{
    LoginListener listener({QStringLiteral("--serve"), QStringLiteral("--lock-timeout-ignored")});
    ASSERT_GT(listener.port(), 0) << "the loopback listener did not start";
    try {
        Database::open(servedSpec(listener));
        FAIL() << "a session without a lock time-out was taken";
    } catch (const DbError &e) {
        EXPECT_EQ(e.text(),
                  QStringLiteral("数据库服务器没有保持本程序设定的锁等待时限（SET LOCK_TIMEOUT "
                                 "10000），会话的 @@LOCK_TIMEOUT 是 -1：读写会无限期地等待别的"
                                 "连接的锁，没有连接。"));
    }
}

// A date and time reaches SQL Server in whole seconds, as a DATETIME2:
// FreeTDS's driver sends no DATETIME on TDS 7.3 and later, whatever the value
// is described as (OdbcParameters.cpp).
TEST(OdbcParameters, DateTimesReachTheServerInWholeSecondsAsDateTime2)
{
    LoginListener listener({QStringLiteral("--serve")});
    ASSERT_GT(listener.port(), 0) << "the loopback listener did not start";
    std::unique_ptr<Database> db = Database::open(servedSpec(listener));
    db->execute(QStringLiteral("UPDATE 报销单表 SET 财务支付确认日期 = ? WHERE 报销单ID = ?"),
                {QDateTime(QDate(2024, 3, 5), QTime(13, 14, 15, 678)), qint64(7)});
    const CallValues sent = nextStatementCall(listener);
    EXPECT_EQ(sent.values, (QStringList{QStringLiteral("DATETIME2:2024-03-05 13:14:15.0000000"),
                                        QStringLiteral("INTN:7")}));
    EXPECT_TRUE(sent.declaration.startsWith(QLatin1String("@P1 DATETIME2")))
        << sent.declaration.toStdString();
}

// A server named without a port or an instance is SQL Server's default
// instance, on port 1433; a named instance is asked of the browser service.
TEST(OdbcServer, WithoutAPortReachesPort1433)
{
    LoginListener listener({QStringLiteral("--port"), QStringLiteral("1433")});
    if (listener.taken()) {
        GTEST_SKIP() << "127.0.0.1:1433 is taken on this machine, so a listener cannot stand in "
                        "for SQL Server's default port there";
    }
    ASSERT_EQ(listener.port(), 1433);
    for (const QString &connection :
         {QStringLiteral("Provider=SQLOLEDB.1;Data Source=127.0.0.1;User ID=sa;Password=pw;"
                         "Initial Catalog=db"),
          QStringLiteral("Provider=SQLNCLI11;Server=[127.0.0.1];Uid=sa;Pwd=pw;Database=db")}) {
        const ConnectionSpec fromSettings =
            ConnectionSpec::sqlServer(QStringLiteral("127.0.0.1"), QStringLiteral("sa"),
                                      QStringLiteral("pw"), QStringLiteral("db"));
        for (const ConnectionSpec &spec : {fromSettings, ConnectionSpec::parse(connection)}) {
            EXPECT_THROW(Database::open(spec), DbError);
            const QJsonObject login = listener.nextLogin();
            ASSERT_FALSE(login.isEmpty()) << "nothing reached 127.0.0.1:1433";
            EXPECT_EQ(login.value(QStringLiteral("server")).toString(),
                      QStringLiteral("127.0.0.1"));
            EXPECT_EQ(login.value(QStringLiteral("user")).toString(), QStringLiteral("sa"));
        }
    }
}

TEST(OdbcServer, ANamedInstanceIsAskedOfTheBrowserService)
{
    LoginListener listener({QStringLiteral("--browser")});
    if (listener.taken()) {
        GTEST_SKIP() << "UDP 127.0.0.1:1434 is taken on this machine, so a listener cannot stand "
                        "in for SQL Server's browser service there";
    }
    EXPECT_THROW(Database::open(ConnectionSpec::sqlServer(
                     QStringLiteral("127.0.0.1\\FINANCE"), QStringLiteral("sa"),
                     QStringLiteral("pw"), QStringLiteral("db"))),
                 DbError);
    EXPECT_EQ(listener.nextLogin().value(QStringLiteral("browser")).toString(),
              QStringLiteral("FINANCE"));
    const QJsonObject login = listener.nextLogin();
    ASSERT_FALSE(login.isEmpty()) << "no log-in arrived at the instance's port";
    EXPECT_EQ(login.value(QStringLiteral("server")).toString(),
              QStringLiteral("127.0.0.1\\FINANCE"));
    EXPECT_EQ(login.value(QStringLiteral("instance")).toString(), QStringLiteral("FINANCE"));
}

} // namespace
} // namespace fin
