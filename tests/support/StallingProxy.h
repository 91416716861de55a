#pragma once

// A TCP proxy on 127.0.0.1 that stops forwarding, for tests of a link to a
// database server that stops answering.

#include <QByteArray>
#include <QString>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace fin::test {

// A TCP proxy on 127.0.0.1 to a server, on a thread of its own. Once a
// message from the client holding the stall text has been forwarded, it
// forwards nothing more on any connection, new ones included, and closes none:
// to both ends the link looks alive and silent.
class StallingProxy
{
public:
    StallingProxy(const QString &host, int port)
    {
        m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (::bind(m_listener, reinterpret_cast<sockaddr *>(&address), length) != 0 ||
            ::listen(m_listener, 16) != 0 ||
            ::getsockname(m_listener, reinterpret_cast<sockaddr *>(&address), &length) != 0) {
            return;
        }
        m_port = ntohs(address.sin_port);
        m_target = {host, port};
        if (::pipe2(m_stop, O_CLOEXEC) != 0) {
            m_port = 0;
            return;
        }
        m_thread = std::thread([this] { serve(); });
    }

    ~StallingProxy()
    {
        if (m_thread.joinable()) {
            const char quit = 'q';
            [[maybe_unused]] const auto n = ::write(m_stop[1], &quit, 1);
            m_thread.join();
        }
        for (const Pair &p : m_pairs) {
            ::close(p.client);
            ::close(p.server);
        }
        for (int fd : {m_listener, m_stop[0], m_stop[1]}) {
            if (fd >= 0) {
                ::close(fd);
            }
        }
    }

    int port() const { return m_port; }

    // Stalls once a client message holding text went through.
    void stallAfter(const QString &text)
    {
        const std::lock_guard lock(m_mutex);
        m_stallText = text.toUtf8();
    }
    bool stalled() const { return m_stalled; }
    // Forwards again, on the connections made from now on (those taken while
    // it stalled are closed once their client lets go).
    void resume()
    {
        const std::lock_guard lock(m_mutex);
        m_stallText.clear();
        m_stalled = false;
    }

private:
    struct Pair
    {
        int client;
        int server;
    };

    int connectTarget() const
    {
        addrinfo hints{};
        hints.ai_socktype = SOCK_STREAM;
        addrinfo *found = nullptr;
        if (::getaddrinfo(m_target.first.toUtf8().constData(),
                          QByteArray::number(m_target.second).constData(), &hints, &found) != 0) {
            return -1;
        }
        int fd = -1;
        for (addrinfo *a = found; a && fd < 0; a = a->ai_next) {
            fd = ::socket(a->ai_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
            if (fd >= 0 && ::connect(fd, a->ai_addr, a->ai_addrlen) != 0) {
                ::close(fd);
                fd = -1;
            }
        }
        ::freeaddrinfo(found);
        return fd;
    }

    // Forwards what from holds to to; false when from closed.
    bool forward(int from, int to, bool fromClient)
    {
        char buffer[65536];
        const ssize_t n = ::recv(from, buffer, sizeof buffer, 0);
        if (n <= 0) {
            return false;
        }
        ::send(to, buffer, static_cast<size_t>(n), MSG_NOSIGNAL);
        if (fromClient) {
            const std::lock_guard lock(m_mutex);
            if (!m_stallText.isEmpty() &&
                QByteArray::fromRawData(buffer, static_cast<qsizetype>(n)).contains(m_stallText)) {
                m_stalled = true;
            }
        }
        return true;
    }

    void serve()
    {
        while (true) {
            std::vector<pollfd> fds{{m_stop[0], POLLIN, 0}, {m_listener, POLLIN, 0}};
            if (!m_stalled) {
                for (const Pair &p : m_pairs) {
                    fds.push_back({p.client, POLLIN, 0});
                    fds.push_back({p.server, POLLIN, 0});
                }
            }
            if (::poll(fds.data(), fds.size(), -1) < 0) {
                continue;
            }
            if (fds[0].revents) {
                return;
            }
            if (fds[1].revents & POLLIN) {
                const int client = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
                // Stalled: taken, never served (a server that does not answer).
                const int server = m_stalled ? -1 : connectTarget();
                if (client >= 0) {
                    m_pairs.push_back({client, server});
                }
            }
            // A connection one end closed is closed at both.
            std::vector<Pair> open;
            for (std::size_t i = 2; i + 1 < fds.size(); i += 2) {
                const Pair p = m_pairs[(i - 2) / 2];
                const auto ready = [](const pollfd &f) {
                    return (f.revents & (POLLIN | POLLHUP | POLLERR)) != 0;
                };
                if (!m_stalled &&
                    ((ready(fds[i]) && !forward(p.client, p.server, true)) ||
                     (!m_stalled && ready(fds[i + 1]) && !forward(p.server, p.client, false)))) {
                    ::close(p.client);
                    ::close(p.server);
                    continue;
                }
                open.push_back(p);
            }
            if (fds.size() > 2) {
                open.insert(open.end(), m_pairs.begin() + (fds.size() - 2) / 2, m_pairs.end());
                m_pairs = std::move(open);
            }
        }
    }

    int m_listener = -1;
    int m_stop[2] = {-1, -1};
    int m_port = 0;
    std::pair<QString, int> m_target;
    std::vector<Pair> m_pairs;
    std::mutex m_mutex;
    QByteArray m_stallText;
    std::atomic<bool> m_stalled = false;
    std::thread m_thread;
};

} // namespace fin::test
