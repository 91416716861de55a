// How a server's link is watched: the socket an ODBC driver opened, found
// among the process's sockets (never another one opened at the same time),
// and the thread a connection's statements run on while the windows' events
// go on: a second statement started from those events is refused for as long
// as the first one's caller has not had its outcome, even once the statement
// itself has ended (its outcome, a lost COMMIT say, waits to be handed back).

#include "platform/base/DbError.h"
#include "platform/db/LinkWatch.h"

#include <QTimer>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>
#include <vector>

namespace fin::detail {
namespace {

// A listener on the loopback and connections to it, closed at the end.
class Sockets
{
public:
    Sockets()
    {
        m_listener = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof a;
        if (::bind(m_listener, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0 &&
            ::listen(m_listener, 8) == 0 &&
            ::getsockname(m_listener, reinterpret_cast<sockaddr *>(&a), &length) == 0) {
            m_address = a;
        }
    }
    ~Sockets()
    {
        for (const int fd : m_open) {
            ::close(fd);
        }
        ::close(m_listener);
    }
    Sockets(const Sockets &) = delete;
    Sockets &operator=(const Sockets &) = delete;

    bool listening() const { return m_address.sin_port != 0; }
    // A connection, left unaccepted (no second socket of this process's).
    int connect()
    {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        m_open.push_back(fd);
        return ::connect(fd, reinterpret_cast<const sockaddr *>(&m_address), sizeof m_address) == 0
                   ? fd
                   : -1;
    }

private:
    int m_listener = -1;
    sockaddr_in m_address{};
    std::vector<int> m_open;
};

TEST(LinkWatchTest, TheDriversSocketIsFoundOnlyWhenItIsTheOneOpened)
{
    Sockets sockets;
    ASSERT_TRUE(sockets.listening());
    // One opened: found, and set to be given up when it stops answering.
    std::vector<OpenSocket> before = openTcpSockets();
    const int driver = sockets.connect();
    ASSERT_GE(driver, 0);
    EXPECT_EQ(socketOpenedSince(before), driver);
    const LinkTimes times(30);
    keepLinkWatched(driver, times);
    int value = 0;
    socklen_t length = sizeof value;
    ASSERT_EQ(::getsockopt(driver, IPPROTO_TCP, TCP_USER_TIMEOUT, &value, &length), 0);
    EXPECT_EQ(value, 30000);
    ASSERT_EQ(::getsockopt(driver, SOL_SOCKET, SO_KEEPALIVE, &value, &length), 0);
    EXPECT_EQ(value, 1);
    // Another opened at the same time (on another thread): neither is taken.
    before = openTcpSockets();
    ASSERT_GE(sockets.connect(), 0);
    ASSERT_GE(sockets.connect(), 0);
    EXPECT_EQ(socketOpenedSince(before), -1);
    // None opened: none.
    EXPECT_EQ(socketOpenedSince(openTcpSockets()), -1);
}

TEST(StatementThreadTest, BusyUntilItsCallerHasTheOutcome)
{
    StatementThread thread;
    const LinkTimes times(30);
    StatementThread::Watch watch;
    watch.times = &times;
    std::promise<void> release;
    const std::shared_future<void> released = release.get_future().share();
    bool busyOnceEnded = false;
    bool secondRan = false;
    // Fires among the events the first statement's caller handles meanwhile.
    QTimer::singleShot(0, [&] {
        release.set_value();
        // The first statement ends on its thread; its caller has not yet
        // looked (busy() may turn false here only when the statement before
        // was wrongly taken for over; the wait is bounded for that case).
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
        while (thread.busy() && std::chrono::steady_clock::now() < until) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        busyOnceEnded = thread.busy();
        if (!busyOnceEnded) {
            // What a connection does when the thread is not busy: runs it.
            thread.run([&] { secondRan = true; }, watch);
        }
    });
    EXPECT_THROW(thread.run(
                     [&] {
                         released.wait();
                         throw DbError(QStringLiteral("提交时与数据库的连接中断"));
                     },
                     watch),
                 DbError)
        << "the first statement's failure was lost to the second";
    EXPECT_TRUE(busyOnceEnded);
    EXPECT_FALSE(secondRan);
    EXPECT_FALSE(thread.busy());
    // Free again once its caller has the outcome.
    bool thirdRan = false;
    thread.run([&] { thirdRan = true; }, watch);
    EXPECT_TRUE(thirdRan);
}

} // namespace
} // namespace fin::detail
