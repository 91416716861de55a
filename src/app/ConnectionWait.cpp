#include "ConnectionWait.h"

#include "platform/db/Database.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace fin {

namespace {

// One attempt, shared by its thread and the wait.
struct Attempt
{
    std::atomic<bool> done{false};
    std::optional<DbError> error; // written before done is set
};

// The attempts' threads, joined once they are done and when the application
// ends (an abandoned one may still be waiting for its server then).
using Running = std::vector<std::pair<std::thread, std::shared_ptr<Attempt>>>;

std::mutex g_threadsLock;

Running &running()
{
    // Joined at the latest when the program ends, also without an
    // application object.
    struct Threads
    {
        Running threads;
        ~Threads()
        {
            for (auto &entry : threads) {
                entry.first.join();
            }
        }
    };
    static Threads threads;
    return threads.threads;
}

void joinAll()
{
    Running threads;
    {
        const std::lock_guard lock(g_threadsLock);
        threads.swap(running());
    }
    for (auto &entry : threads) {
        entry.first.join();
    }
}

void keep(std::thread thread, std::shared_ptr<Attempt> attempt)
{
    // Before the application's own objects go.
    static std::once_flag routineAdded;
    std::call_once(routineAdded, [] { qAddPostRoutine(joinAll); });
    std::vector<std::thread> finished;
    {
        const std::lock_guard lock(g_threadsLock);
        Running &threads = running();
        for (auto it = threads.begin(); it != threads.end();) {
            if (it->second->done.load()) {
                finished.push_back(std::move(it->first));
                it = threads.erase(it);
            } else {
                ++it;
            }
        }
        threads.emplace_back(std::move(thread), std::move(attempt));
    }
    for (std::thread &t : finished) {
        t.join();
    }
}

// The wait running now (one at a time: the user-interface thread's).
QEventLoop *g_loop = nullptr;
bool g_abandoned = false;

} // namespace

ServerWait waitForServer(const ConnectionSpec &spec)
{
    auto attempt = std::make_shared<Attempt>();
    std::thread worker([attempt, spec] {
        try {
            Database::open(spec).reset();
        } catch (const DbError &e) {
            attempt->error = e;
        } catch (const std::exception &e) {
            attempt->error = DbError(QString::fromUtf8(e.what()));
        }
        attempt->done.store(true);
    });
    keep(std::move(worker), attempt);

    QEventLoop loop;
    QTimer poll;
    poll.setInterval(20);
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (attempt->done.load()) {
            loop.quit();
        }
    });
    poll.start();
    QEventLoop *const outer = g_loop;
    g_loop = &loop;
    g_abandoned = false;
    loop.exec();
    g_loop = outer;
    if (g_abandoned) {
        g_abandoned = false;
        return ServerWait::Abandoned;
    }
    if (attempt->error) {
        throw *attempt->error;
    }
    return ServerWait::Answered;
}

bool abandonServerWait()
{
    if (!g_loop) {
        return false;
    }
    g_abandoned = true;
    g_loop->quit();
    return true;
}

bool waitingForServer()
{
    return g_loop != nullptr;
}

} // namespace fin
