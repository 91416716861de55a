// platform/db: the database engines: connections, statements, cursors, SQLite recovery.
#pragma once

#include <QString>

#include <condition_variable>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace fin::detail {

// How a link to a database server that stops answering (a pulled cable, a
// dropped Wi-Fi, a tunnel whose far end went) is told within deadLinkSeconds:
// TCP keepalives on an idle link, a user time-out on data the server never
// acknowledged, and, while a statement waits, a new connection to the same
// server asked for a first answer. A statement the server is still working on
// is never cut: the server answers the new connection.
struct LinkTimes
{
    explicit LinkTimes(int deadLinkSeconds);
    int keepIdleSeconds;     // quiet before the first keepalive
    int keepIntervalSeconds; // between keepalives
    int keepCount;           // keepalives unanswered before the link is given up
    int userTimeoutMs;       // data unacknowledged before the link is given up
    int noteAfterMs;         // a statement waits this long: the busy note shows
    int probeAfterMs;        // ... this long: the server is asked (and again after as long)
    int probeWaitSeconds;    // how long the server has to answer that question
};

// libpq's connection keywords for LinkTimes (Qt's driver takes them ';'-separated).
QString postgresLinkOptions(const LinkTimes &times);

// Sets LinkTimes' keepalives and user time-out on a connected TCP socket (the
// ODBC driver's, which takes no such options of its own).
void keepLinkWatched(int socket, const LinkTimes &times);

// The TCP sockets the process holds, each as its descriptor and local port.
struct OpenSocket
{
    int fd;
    int localPort;
    bool operator==(const OpenSocket &) const = default;
};
std::vector<OpenSocket> openTcpSockets();
// The one TCP socket opened since before was taken; -1 when none or several.
int socketOpenedSince(const std::vector<OpenSocket> &before);

// A statement's blocking call, run on a thread of the connection's own while
// the calling (user-interface) thread goes on handling its events but the
// clerk's input: windows repaint, timers fire, and after a few seconds the busy
// note shows. While it waits the server is asked, on a new connection, whether
// it still answers; when it does not within the time given, the statement's
// link is shut down, so the statement ends as on any lost link.
class StatementThread
{
public:
    StatementThread();
    ~StatementThread();
    StatementThread(const StatementThread &) = delete;
    StatementThread &operator=(const StatementThread &) = delete;

    struct Watch
    {
        // The statement's link (-1: none to watch, only the note shows) and
        // the first bytes its server answers on a new connection.
        int socket = -1;
        QByteArray hello;
        const LinkTimes *times = nullptr;
        std::function<std::shared_ptr<void>()> showNote;
    };

    // Runs job there and returns once it ended; what it threw is thrown here.
    void run(const std::function<void()> &job, const Watch &watch);
    // True on the thread that runs the jobs.
    bool onWorker() const { return std::this_thread::get_id() == m_worker.get_id(); }
    // True from the moment run() is called until it has returned (a job that
    // ended while its caller still waits for its events to stop counts too).
    bool busy() const;

private:
    void work();
    bool finished();

    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_ended;
    const std::function<void()> *m_job = nullptr;
    bool m_done = true;
    bool m_running = false; // see busy()
    bool m_stop = false;
    std::exception_ptr m_error;
    std::thread m_worker;
};

// The first bytes a PostgreSQL server and a SQL Server answer on a new
// connection: a request for encryption, a PRELOGIN.
QByteArray postgresHello();
QByteArray sqlServerHello();

} // namespace fin::detail
