#include "platform/db/LinkWatch.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>

namespace fin::detail {

LinkTimes::LinkTimes(int deadLinkSeconds)
{
    const int dead = std::max(deadLinkSeconds, 3);
    // Keepalives: a third of the time quiet, then three unanswered a sixth apart.
    keepIdleSeconds = std::max(1, dead / 3);
    keepIntervalSeconds = std::max(1, dead / 6);
    keepCount = 3;
    userTimeoutMs = dead * 1000;
    noteAfterMs = std::min(2000, dead * 1000 / 3);
    // Asked after a sixth of the time, the server has two thirds to answer.
    probeAfterMs = std::max(1000, dead * 1000 / 6);
    probeWaitSeconds = std::max(2, dead * 2 / 3);
}

QString postgresLinkOptions(const LinkTimes &times)
{
    return QStringLiteral(
               "keepalives=1;keepalives_idle=%1;keepalives_interval=%2;keepalives_count=%3;"
               "tcp_user_timeout=%4")
        .arg(times.keepIdleSeconds)
        .arg(times.keepIntervalSeconds)
        .arg(times.keepCount)
        .arg(times.userTimeoutMs);
}

void keepLinkWatched(int socket, const LinkTimes &times)
{
    if (socket < 0) {
        return;
    }
    const auto set = [socket](int level, int name, int value) {
        ::setsockopt(socket, level, name, &value, sizeof value);
    };
    set(SOL_SOCKET, SO_KEEPALIVE, 1);
    set(IPPROTO_TCP, TCP_KEEPIDLE, times.keepIdleSeconds);
    set(IPPROTO_TCP, TCP_KEEPINTVL, times.keepIntervalSeconds);
    set(IPPROTO_TCP, TCP_KEEPCNT, times.keepCount);
    set(IPPROTO_TCP, TCP_USER_TIMEOUT, times.userTimeoutMs);
}

namespace {

int localPortOf(int fd)
{
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    if (::getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length) != 0) {
        return -1;
    }
    if (address.ss_family == AF_INET) {
        return ntohs(reinterpret_cast<const sockaddr_in &>(address).sin_port);
    }
    if (address.ss_family == AF_INET6) {
        return ntohs(reinterpret_cast<const sockaddr_in6 &>(address).sin6_port);
    }
    return -1;
}

// The two ends of a connected socket, to know it again.
struct Ends
{
    sockaddr_storage local{};
    sockaddr_storage peer{};
    socklen_t peerLength = 0;
    bool known = false;
};

Ends endsOf(int fd)
{
    Ends ends;
    socklen_t localLength = sizeof ends.local;
    ends.peerLength = sizeof ends.peer;
    ends.known = fd >= 0 &&
                 ::getsockname(fd, reinterpret_cast<sockaddr *>(&ends.local), &localLength) == 0 &&
                 ::getpeername(fd, reinterpret_cast<sockaddr *>(&ends.peer), &ends.peerLength) == 0;
    return ends;
}

bool sameEnds(const Ends &a, const Ends &b)
{
    return a.known && b.known && std::memcmp(&a.local, &b.local, sizeof a.local) == 0 &&
           std::memcmp(&a.peer, &b.peer, sizeof a.peer) == 0;
}

int msLeft(const std::chrono::steady_clock::time_point until)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                          until - std::chrono::steady_clock::now())
                          .count();
    return static_cast<int>(std::max<long long>(left, 0));
}

// Whether a server listening at peer answers hello on a new connection with a
// byte of its own within waitSeconds.
bool serverAnswers(const sockaddr_storage &peer, socklen_t peerLength, const QByteArray &hello,
                   int waitSeconds)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(waitSeconds);
    const int fd = ::socket(peer.ss_family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
        return true; // cannot ask: the link is not judged
    }
    const auto waitFor = [&](short events) {
        pollfd p{fd, events, 0};
        int n = 0;
        do {
            n = ::poll(&p, 1, msLeft(until));
        } while (n < 0 && errno == EINTR);
        return n > 0 && (p.revents & events) != 0 && (p.revents & (POLLERR | POLLNVAL)) == 0;
    };
    bool answered = false;
    if (::connect(fd, reinterpret_cast<const sockaddr *>(&peer), peerLength) == 0 ||
        (errno == EINPROGRESS && waitFor(POLLOUT))) {
        int error = 0;
        socklen_t length = sizeof error;
        ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length);
        if (error == 0 &&
            ::send(fd, hello.constData(), static_cast<size_t>(hello.size()), MSG_NOSIGNAL) ==
                hello.size() &&
            waitFor(POLLIN)) {
            char byte = 0;
            answered = ::recv(fd, &byte, 1, 0) == 1;
        }
    }
    ::close(fd);
    return answered;
}

} // namespace

std::vector<OpenSocket> openTcpSockets()
{
    std::vector<OpenSocket> sockets;
    const QStringList fds =
        QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::Files | QDir::System);
    for (const QString &name : fds) {
        bool ok = false;
        const int fd = name.toInt(&ok);
        int type = 0;
        socklen_t length = sizeof type;
        if (ok && ::getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &length) == 0 &&
            type == SOCK_STREAM) {
            if (const int port = localPortOf(fd); port >= 0) {
                sockets.push_back({fd, port});
            }
        }
    }
    return sockets;
}

int socketOpenedSince(const std::vector<OpenSocket> &before)
{
    int found = -1;
    for (const OpenSocket &s : openTcpSockets()) {
        if (std::find(before.begin(), before.end(), s) == before.end()) {
            if (found >= 0) {
                return -1;
            }
            found = s.fd;
        }
    }
    return found;
}

QByteArray postgresHello()
{
    // GSSENCRequest: the server answers 'N' (or 'G') at once, with nothing in
    // its log when the connection then ends.
    return QByteArray::fromHex("0000000804d21630");
}

QByteArray sqlServerHello()
{
    // PRELOGIN: a version and "no encryption"; the server answers with its own.
    return QByteArray::fromHex("1201001a00000100" // packet header, 26 bytes
                               "00000b0006"       // VERSION at 11, 6 bytes
                               "0100110001"       // ENCRYPTION at 17, 1 byte
                               "ff"               // end of the options
                               "090000000000"
                               "02"); // version 9.0, not supported
}

StatementThread::StatementThread()
    : m_worker([this] { work(); })
{}

StatementThread::~StatementThread()
{
    {
        const std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    m_wake.notify_all();
    m_worker.join();
}

bool StatementThread::busy() const
{
    const std::lock_guard lock(m_mutex);
    return m_running;
}

bool StatementThread::finished()
{
    const std::lock_guard lock(m_mutex);
    return m_done;
}

void StatementThread::work()
{
    std::unique_lock lock(m_mutex);
    while (true) {
        m_wake.wait(lock, [this] { return m_stop || m_job; });
        if (m_stop) {
            return;
        }
        const std::function<void()> *job = std::exchange(m_job, nullptr);
        lock.unlock();
        std::exception_ptr error;
        try {
            (*job)();
        } catch (...) {
            error = std::current_exception();
        }
        lock.lock();
        m_error = error;
        m_done = true;
        m_ended.notify_all();
    }
}

void StatementThread::run(const std::function<void()> &job, const Watch &watch)
{
    const Ends link = endsOf(watch.socket);
    QElapsedTimer waited;
    waited.start();
    // Busy until this call returns: a job that ended while its events still
    // run has its outcome waiting in m_error, which a second call started
    // from those events would take or clear. (Let go of after the lock.)
    struct Running
    {
        StatementThread &thread;
        ~Running()
        {
            const std::lock_guard held(thread.m_mutex);
            thread.m_running = false;
        }
    } running{*this};
    std::unique_lock lock(m_mutex);
    m_running = true;
    m_job = &job;
    m_done = false;
    m_error = nullptr;
    m_wake.notify_all();
    // Most statements end at once: the events wait for those that do not.
    if (!m_ended.wait_for(lock, std::chrono::milliseconds(50), [this] { return m_done; })) {
        lock.unlock();
        std::shared_ptr<void> note;
        // The server's answer to the last question: 0 none yet, 1 it answered,
        // 2 it did not. Shared with a question that may outlive the statement.
        std::shared_ptr<std::atomic<int>> answer;
        qint64 askedAt = 0;
        bool cut = false;
        QEventLoop loop;
        QTimer tick;
        tick.setInterval(50);
        QObject::connect(&tick, &QTimer::timeout, &loop, [&] {
            if (finished()) {
                loop.quit();
                return;
            }
            const qint64 ms = waited.elapsed();
            if (!note && watch.showNote && ms >= watch.times->noteAfterMs) {
                note = watch.showNote();
            }
            if (!link.known || cut) {
                return;
            }
            if (answer && answer->load() == 2) {
                // The link is shut down from this end: the statement's read
                // ends, and the statement fails as on a lost link. (Only the
                // statement's own socket: its two ends are checked first.)
                if (sameEnds(link, endsOf(watch.socket))) {
                    ::shutdown(watch.socket, SHUT_RDWR);
                }
                cut = true;
                return;
            }
            if ((!answer && ms >= watch.times->probeAfterMs) ||
                (answer && answer->load() == 1 && ms - askedAt >= watch.times->probeAfterMs)) {
                answer = std::make_shared<std::atomic<int>>(0);
                askedAt = ms;
                std::thread([answer, peer = link.peer, length = link.peerLength,
                             hello = watch.hello, wait = watch.times->probeWaitSeconds] {
                    answer->store(serverAnswers(peer, length, hello, wait) ? 1 : 2);
                }).detach();
            }
        });
        tick.start();
        if (!finished()) {
            loop.exec(QEventLoop::ExcludeUserInputEvents);
        }
        lock.lock();
    }
    if (const std::exception_ptr error = std::exchange(m_error, nullptr)) {
        lock.unlock();
        std::rethrow_exception(error);
    }
}

} // namespace fin::detail
