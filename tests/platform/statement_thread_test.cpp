// The thread a connection's statements run on while the windows' events go on:
// a second statement started from those events is refused for as long as the
// first one's caller has not had its outcome, even once the statement itself
// has ended (its outcome, a lost COMMIT say, waits to be handed back).

#include "platform/base/DbError.h"
#include "platform/db/LinkWatch.h"

#include <QTimer>

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

namespace fin::detail {
namespace {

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
