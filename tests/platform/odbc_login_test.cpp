// What reaches SQL Server when the desk connects through Qt's ODBC driver,
// unixODBC and FreeTDS, checked on the wire: a loopback listener answers the
// pre-login, decodes the LOGIN7 packet and reports what it carried.

#include "platform/Database.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSqlDatabase>

#include <gtest/gtest.h>

#include <list>
#include <memory>
#include <string>

namespace fin {
namespace {

class LoginListener
{
public:
    LoginListener()
    {
        const QString script = QFileInfo(QStringLiteral(__FILE__))
                                   .dir()
                                   .filePath(QStringLiteral("tds_login_listener.py"));
        m_process.start(QStringLiteral("python3"), {script});
        const QByteArray first = nextLine();
        m_port = first.trimmed().toInt();
    }

    ~LoginListener()
    {
        m_process.kill();
        m_process.waitForFinished(5000);
    }

    int port() const { return m_port; }

    // The next log-in the listener saw, or nothing within a few seconds.
    QJsonObject nextLogin() { return QJsonDocument::fromJson(nextLine()).object(); }

private:
    QByteArray nextLine()
    {
        while (!m_process.canReadLine()) {
            if (!m_process.waitForReadyRead(10000)) {
                return {};
            }
        }
        return m_process.readLine();
    }

    QProcess m_process;
    int m_port = 0;
};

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

} // namespace
} // namespace fin
