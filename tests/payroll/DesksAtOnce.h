#pragma once

#include "support/TestDb.h"

#include <atomic>
#include <functional>
#include <thread>
#include <vector>

namespace fin::test {

struct DeskOutcome
{
    int wins = 0;
    int refused = 0;
};

// Several desks post at the same moment, each on its own connection to the
// scratch database: prepare(connection, desk) builds a desk's posting before
// the start, then every desk posts at once. A throw of Refusal counts as a
// refused posting.
template<typename Refusal>
DeskOutcome desksAtOnce(const ScratchDatabase &scratch, int desks,
                        const std::function<std::function<void()>(Database &, int)> &prepare)
{
    std::atomic<int> wins{0}, refused{0}, ready{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < desks; ++i) {
        threads.emplace_back([&, i] {
            auto conn = scratch.connect();
            const std::function<void()> post = prepare(*conn, i);
            ++ready;
            while (ready < desks) {
                std::this_thread::yield();
            }
            try {
                post();
                ++wins;
            } catch (const Refusal &) {
                ++refused;
            }
        });
    }
    for (auto &t : threads) {
        t.join();
    }
    return {wins.load(), refused.load()};
}

} // namespace fin::test
