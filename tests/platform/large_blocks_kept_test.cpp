// Large blocks kept in the heap while a window holds them, mapped apart again
// once the last holder goes, at once or a while later.
#include "platform/base/LargePages.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace {

#if defined(__GLIBC__) && !defined(__SANITIZE_ADDRESS__)
// Whether a block of 40 MB, written and let go of, was mapped apart from the
// heap: the library counts the bytes of such blocks while they live.
bool fortyMbIsMappedApart()
{
    constexpr std::size_t bytes = std::size_t(40) << 20;
    const std::size_t before = mallinfo2().hblkhd;
    char *block = static_cast<char *>(std::malloc(bytes));
    EXPECT_NE(block, nullptr);
    std::memset(block, 1, 4096);
    const bool apart = mallinfo2().hblkhd >= before + bytes;
    std::free(block);
    return apart;
}
#endif

} // namespace

TEST(LargeBlocksKept, ComeFromTheHeapWhileAHolderLives)
{
#if defined(__GLIBC__) && !defined(__SANITIZE_ADDRESS__)
    fin::keepFreedMemoryForReuse(); // as main does
    EXPECT_TRUE(fortyMbIsMappedApart());
    {
        const fin::LargeBlocksKept window;
        EXPECT_FALSE(fortyMbIsMappedApart());
        {
            // A second holder going leaves the first's setting in place.
            const fin::LargeBlocksKept other;
        }
        EXPECT_FALSE(fortyMbIsMappedApart());
    }
    EXPECT_TRUE(fortyMbIsMappedApart());
#else
    GTEST_SKIP() << "the C library's own allocator is not the one in use";
#endif
}

TEST(LargeBlocksKept, TheLastHolderKeepsThemForAWhileThenGivesThemBack)
{
#if defined(__GLIBC__) && !defined(__SANITIZE_ADDRESS__)
    using namespace std::chrono_literals;
    fin::keepFreedMemoryForReuse(); // as main does
    // Processes the application's events until large blocks are mapped apart
    // again; false if that never came.
    const auto givenBackLater = [] {
        QDeadlineTimer deadline(60s);
        while (!deadline.hasExpired()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            if (fortyMbIsMappedApart()) {
                return true;
            }
            QThread::msleep(5);
        }
        return false;
    };
    {
        const fin::LargeBlocksKept window(50ms);
    }
    // Closed, the window's blocks stay in the heap until the timer ran.
    EXPECT_FALSE(fortyMbIsMappedApart());
    EXPECT_TRUE(givenBackLater());

    // A window opened again in the meantime keeps them; the release put off
    // by the one before it does nothing, and the new one's own comes later.
    {
        const fin::LargeBlocksKept window(50ms);
    }
    {
        const fin::LargeBlocksKept again(50ms);
        QCoreApplication::processEvents();
        QThread::msleep(120);
        QCoreApplication::processEvents();
        EXPECT_FALSE(fortyMbIsMappedApart());
    }
    EXPECT_FALSE(fortyMbIsMappedApart());
    EXPECT_TRUE(givenBackLater());

    // Given back at once on asking, and by a holder that keeps nothing after.
    {
        const fin::LargeBlocksKept window(1h);
    }
    EXPECT_FALSE(fortyMbIsMappedApart());
    fin::giveKeptMemoryBack();
    EXPECT_TRUE(fortyMbIsMappedApart());
    {
        const fin::LargeBlocksKept window;
    }
    EXPECT_TRUE(fortyMbIsMappedApart());
#else
    GTEST_SKIP() << "the C library's own allocator is not the one in use";
#endif
}
