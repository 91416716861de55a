// What the clerk reads when the database server cannot be reached: a first
// line naming the server and what happened, then the driver's own text.

#include "platform/db/Database.h"

#include <QSqlDatabase>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace fin {
namespace {

// A TCP socket on 127.0.0.1: bound only (a connection is refused), or
// listening without ever answering (the kernel completes the handshake, then
// nothing comes back).
class LoopbackSocket
{
public:
    // Binds with port 0, left so by the zero-filled address, letting the kernel pick a free port,
    // which getsockname then reads back.
    explicit LoopbackSocket(bool listening)
        : m_fd(::socket(AF_INET, SOCK_STREAM, 0))
    {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        // Any failed step leaves m_port at 0, which the test's port checks turn into a failure
        // rather than a connect to port 0.
        if (m_fd < 0 || ::bind(m_fd, reinterpret_cast<sockaddr *>(&address), size) != 0 ||
            ::getsockname(m_fd, reinterpret_cast<sockaddr *>(&address), &size) != 0 ||
            (listening && ::listen(m_fd, 8) != 0)) {
            return;
        }
        // sin_port comes back in network byte order.
        m_port = ntohs(address.sin_port);
    }
    // The refusing or silent port lasts only as long as this object; closing the descriptor ends
    // it.
    ~LoopbackSocket()
    {
        if (m_fd >= 0) {
            ::close(m_fd);
        }
    }
    // Not copyable, so the descriptor is closed once.
    LoopbackSocket(const LoopbackSocket &) = delete;
    LoopbackSocket &operator=(const LoopbackSocket &) = delete;

    int port() const { return m_port; }

private:
    int m_fd;
    int m_port = 0;
};

// Used in every spec so each message can be checked for it.
const QString Password = QStringLiteral("Geheim-77");

ConnectionSpec serverSpec(Backend backend, const QString &host, int port)
{
    ConnectionSpec spec;
    if (backend == Backend::SqlServer) {
        // SQL Server takes host and port as one "host,port" server string; PostgreSQL takes them
        // as separate fields.
        spec = ConnectionSpec::sqlServer(host + QLatin1Char(',') + QString::number(port),
                                         QStringLiteral("finance"), Password,
                                         QStringLiteral("物业管理"));
    } else {
        spec.backend = Backend::PostgreSQL;
        spec.host = host;
        spec.port = port;
        spec.user = QStringLiteral("finance");
        spec.password = Password;
        spec.database = QStringLiteral("suite");
    }
    // Two seconds, the wait the silent-server case's expected first line names.
    spec.connectTimeoutSeconds = 2;
    return spec;
}

// Yields the failure's text, or an empty string when the open succeeds (the connection is
// dropped), which then fails every first-line comparison.
QString openFailure(const ConnectionSpec &spec)
{
    try {
        Database::open(spec);
    } catch (const DbError &e) {
        return e.text();
    }
    return {};
}

class ConnectFailure : public ::testing::TestWithParam<Backend>
{
protected:
    void SetUp() override
    {
        // A missing Qt driver would fail every case for an unrelated reason; the fatal assertion
        // in SetUp stops the test before its body runs.
        const char *driver = GetParam() == Backend::SqlServer ? "QODBC" : "QPSQL";
        ASSERT_TRUE(QSqlDatabase::isDriverAvailable(QString::fromLatin1(driver)));
    }

    // "127.0.0.1,5000" for SQL Server, "127.0.0.1:5000" for PostgreSQL.
    QString server(const QString &host, int port) const
    {
        // Same separators as serverSpec builds, so expected texts match what the connection was
        // given.
        return host + QLatin1Char(GetParam() == Backend::SqlServer ? ',' : ':') +
               QString::number(port);
    }
};

TEST_P(ConnectFailure, TheFirstLineNamesTheServerAndWhatHappened)
{
    LoopbackSocket closed(false);
    // Two sockets, two distinct kernel-chosen ports: one refuses, one accepts and stays silent.
    LoopbackSocket silent(true);
    ASSERT_GT(closed.port(), 0);
    ASSERT_GT(silent.port(), 0);
    const struct
    {
        const char *what;
        QString host;
        int port;
        QString firstLine;
    } cases[] = {
        {"refused", QStringLiteral("127.0.0.1"), closed.port(),
         QStringLiteral("数据库服务器 %1 拒绝连接：那里没有数据库服务在等待连接。")
             .arg(server(QStringLiteral("127.0.0.1"), closed.port()))},
        {"no answer", QStringLiteral("127.0.0.1"), silent.port(),
         QStringLiteral("数据库服务器 %1 在 2 秒内没有应答。")
             .arg(server(QStringLiteral("127.0.0.1"), silent.port()))},
        {"unknown host", QStringLiteral("nosuchhost.invalid"), 5000,
         QStringLiteral("找不到数据库服务器 %1：这个服务器名查不到地址。")
             .arg(server(QStringLiteral("nosuchhost.invalid"), 5000))},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const QString text = openFailure(serverSpec(GetParam(), c.host, c.port));
        // Only the first line is compared whole; the driver's text after it varies.
        const QStringList lines = text.split(QLatin1Char('\n'));
        EXPECT_EQ(lines.first(), c.firstLine) << text.toStdString();
        // The driver's own words follow, for whoever looks into it.
        EXPECT_GT(lines.size(), 1) << text.toStdString();
        // The whole text, driver part included, is checked for the password.
        EXPECT_FALSE(text.contains(Password));
    }
}

// A named instance without a port is asked of the browser service on UDP 1434
// first: when it never answers, the first line says so, with the time waited.
TEST(ConnectFailureNamedInstance, ABrowserThatNeverAnswersIsNamed)
{
    // Holding UDP 1434 on loopback makes the browser query reach a socket that never reads or
    // replies.
    const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(1434);
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) {
        if (fd >= 0) {
            ::close(fd);
        }
        // With the port held elsewhere, a silent browser cannot be guaranteed.
        GTEST_SKIP() << "UDP 127.0.0.1:1434 is taken on this machine";
    }
    // A host with an instance name and no port makes the connection ask the browser service first.
    ConnectionSpec spec =
        ConnectionSpec::sqlServer(QStringLiteral("127.0.0.1\\FINANCE"), QStringLiteral("finance"),
                                  Password, QStringLiteral("物业管理"));
    spec.connectTimeoutSeconds = 2;
    // The socket stays bound until the open attempt returns.
    const QString text = openFailure(spec);
    ::close(fd);
    const QString first = text.section(QLatin1Char('\n'), 0, 0);
    // Start and end are checked apart because the middle names the seconds waited, which the test
    // does not fix.
    EXPECT_TRUE(first.startsWith(QStringLiteral(
        "找不到数据库服务器 127.0.0.1 上的实例 FINANCE：127.0.0.1 的 SQL Server Browser 服务"
        "（UDP 1434 端口）在 ")))
        << text.toStdString();
    EXPECT_TRUE(first.endsWith(QStringLiteral(
        "秒内没有说出这个实例的端口。请确认该服务已启动、防火墙放行 UDP 1434，或在服务器名后写上"
        "实例的端口（127.0.0.1\\FINANCE,端口）。")))
        << text.toStdString();
    EXPECT_FALSE(text.contains(Password));
}

// The name generator gives readable suffixes instead of parameter indexes.
INSTANTIATE_TEST_SUITE_P(Servers, ConnectFailure,
                         ::testing::Values(Backend::PostgreSQL, Backend::SqlServer),
                         [](const auto &info) {
                             return info.param == Backend::SqlServer ? std::string("SqlServer")
                                                                     : std::string("PostgreSQL");
                         });

} // namespace
} // namespace fin
