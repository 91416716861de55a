#pragma once

#include "platform/db/Database.h"
#include "support/TestDb.h"

#include <QString>

#include <atomic>
#include <exception>
#include <functional>
#include <thread>
#include <vector>

namespace fin::test {

// A desk's posting, built before the start.
using DeskPosting = std::function<void()>;

// Several desks post at the same moment, each on its own connection to the
// scratch database: prepare(connection, desk) builds desk's posting (desks
// counted from 0) before the start, then every desk posts at once. Returns what
// each desk threw, preparing or posting; null where it threw nothing. A desk
// that failed to connect or prepare still lets the others start.
inline std::vector<std::exception_ptr>
raceDesks(const ScratchDatabase &scratch, int desks,
          const std::function<DeskPosting(Database &, int)> &prepare)
{
    std::vector<std::exception_ptr> thrown(static_cast<size_t>(desks));
    std::atomic<int> ready{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < desks; ++i) {
        threads.emplace_back([&, i] {
            std::unique_ptr<Database> connection;
            DeskPosting post;
            try {
                connection = scratch.connect();
                post = prepare(*connection, i);
            } catch (...) {
                thrown[static_cast<size_t>(i)] = std::current_exception();
            }
            ++ready;
            while (ready.load() < desks) {
                std::this_thread::yield();
            }
            if (!post) {
                return;
            }
            try {
                post();
            } catch (...) {
                thrown[static_cast<size_t>(i)] = std::current_exception();
            }
        });
    }
    for (auto &t : threads) {
        t.join();
    }
    return thrown;
}

struct DeskOutcome
{
    int wins = 0;
    int refused = 0;
};

// raceDesks, counting the desks that posted and those that threw Refusal;
// any other throw reaches the caller.
template<typename Refusal>
DeskOutcome desksAtOnce(const ScratchDatabase &scratch, int desks,
                        const std::function<DeskPosting(Database &, int)> &prepare)
{
    DeskOutcome outcome;
    for (const std::exception_ptr &e : raceDesks(scratch, desks, prepare)) {
        if (!e) {
            ++outcome.wins;
            continue;
        }
        try {
            std::rethrow_exception(e);
        } catch (const Refusal &) {
            ++outcome.refused;
        }
    }
    return outcome;
}

// What a desk threw, as text: a database error's text, another exception's
// what(); empty when it threw nothing.
inline QString thrownText(const std::exception_ptr &thrown)
{
    if (!thrown) {
        return {};
    }
    try {
        std::rethrow_exception(thrown);
    } catch (const DbError &e) {
        return e.text();
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("unknown exception");
    }
}

} // namespace fin::test
