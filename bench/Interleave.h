#pragma once

// Setting the desk against a reference the only way that gives a true ratio:
// both in the same program, interleaved (the order alternating from one round
// to the next), each run on a state its setup has just made and that is not
// timed, the minimum and the median of each side printed with the ratios, the
// target and the machine's load average.
//
// The number of runs of each side is FINANCE_BENCH_RUNS (at least 3, 3 when
// unset).

#include <QtGlobal>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace fin::bench {

// One side of a comparison: setup brings the state the work starts from (a
// fresh file or table, the caches as the work finds them) and is not timed;
// work is timed; check, when given, looks at the result afterwards, untimed.
struct Side
{
    std::function<void()> setup;
    std::function<void()> work;
    std::function<void()> check;
};

// The seconds of each run of one side.
struct Times
{
    std::vector<double> seconds;

    double min() const { return *std::min_element(seconds.begin(), seconds.end()); }
    double median() const
    {
        std::vector<double> s = seconds;
        std::sort(s.begin(), s.end());
        const std::size_t n = s.size();
        return n % 2 ? s[n / 2] : (s[n / 2 - 1] + s[n / 2]) / 2;
    }
};

inline int runsEach()
{
    const int asked = qEnvironmentVariableIntValue("FINANCE_BENCH_RUNS");
    return std::max(3, asked);
}

// "load 1.23 0.98 0.75" from /proc/loadavg (1, 5 and 15 minutes).
inline std::string loadAverage()
{
    double one = -1, five = -1, fifteen = -1;
    if (std::FILE *f = std::fopen("/proc/loadavg", "r")) {
        if (std::fscanf(f, "%lf %lf %lf", &one, &five, &fifteen) != 3) {
            one = five = fifteen = -1;
        }
        std::fclose(f);
    }
    char text[64];
    std::snprintf(text, sizeof text, "load %.2f %.2f %.2f", one, five, fifteen);
    return text;
}

// Seconds of one run of side: setup, then the timed work, then the check.
inline double runOnce(const Side &side)
{
    if (side.setup) {
        side.setup();
    }
    const auto start = std::chrono::steady_clock::now();
    side.work();
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    if (side.check) {
        side.check();
    }
    return took.count();
}

struct Comparison
{
    Times desk;
    Times raw;
    std::string loadBefore; // the load average when the first round began

    double ratio() const { return desk.median() / raw.median(); }
    double ratioOfMins() const { return desk.min() / raw.min(); }
};

// runs rounds, each running both sides once, the desk first in even rounds and
// the reference first in odd ones. Each function runs one side once and gives
// its seconds (for work that times itself, such as a child process).
inline Comparison interleaveTimed(const std::function<double()> &desk,
                                  const std::function<double()> &raw, int runs = runsEach())
{
    Comparison c;
    c.loadBefore = loadAverage();
    for (int round = 0; round < runs; ++round) {
        if (round % 2 == 0) {
            c.desk.seconds.push_back(desk());
            c.raw.seconds.push_back(raw());
        } else {
            c.raw.seconds.push_back(raw());
            c.desk.seconds.push_back(desk());
        }
    }
    return c;
}

// The same for two sides timed here.
inline Comparison interleave(const Side &desk, const Side &raw, int runs = runsEach())
{
    return interleaveTimed([&] { return runOnce(desk); }, [&] { return runOnce(raw); }, runs);
}

// Times of one side alone (a figure with no reference), runs times.
inline Times repeat(const Side &side, int runs = runsEach())
{
    Times t;
    for (int i = 0; i < runs; ++i) {
        t.seconds.push_back(runOnce(side));
    }
    return t;
}

// Rounds of a comparison of work that takes milliseconds, where one slow round
// among three flips the verdict: 15, or FINANCE_BENCH_RUNS when that is more.
inline int shortWorkRuns()
{
    return std::max(15, runsEach());
}

// Two lines:
//   what (engine)
//     desk min 0.512 s med 0.530 s | raw min 0.410 s med 0.420 s | ratio 1.26x (mins 1.25x)
//     | target <= 1.50x: met | 15 rounds | before load 1.02 0.80 0.60 | after load 1.05 0.81 0.60
inline void printComparison(const char *what, const Comparison &c, double target)
{
    const double ratio = c.ratio();
    std::printf("  %s\n", what);
    std::printf("    desk min %8.4f s med %8.4f s | raw min %8.4f s med %8.4f s | ratio %5.2fx "
                "(mins %5.2fx) | target <= %.2fx: %s | %zu rounds | before %s | after %s\n",
                c.desk.min(), c.desk.median(), c.raw.min(), c.raw.median(), ratio, c.ratioOfMins(),
                target, ratio <= target ? "met" : "MISSED", c.desk.seconds.size(),
                c.loadBefore.c_str(), loadAverage().c_str());
    std::fflush(stdout);
}

// The same with no target (a figure printed against its reference only).
inline void printAgainst(const char *what, const Comparison &c)
{
    std::printf("  %s\n", what);
    std::printf("    desk min %8.4f s med %8.4f s | raw min %8.4f s med %8.4f s | ratio %5.2fx "
                "(mins %5.2fx) | no ratio target | %zu rounds | before %s | after %s\n",
                c.desk.min(), c.desk.median(), c.raw.min(), c.raw.median(), c.ratio(),
                c.ratioOfMins(), c.desk.seconds.size(), c.loadBefore.c_str(),
                loadAverage().c_str());
    std::fflush(stdout);
}

// One side's figure against an absolute target in seconds.
inline void printTimes(const char *what, const Times &t, double targetSeconds)
{
    const double median = t.median();
    std::printf("  %-52s min %8.4f s med %8.4f s | target <= %.3f s: %s | %s\n", what, t.min(),
                median, targetSeconds, median <= targetSeconds ? "met" : "MISSED",
                loadAverage().c_str());
    std::fflush(stdout);
}

} // namespace fin::bench
