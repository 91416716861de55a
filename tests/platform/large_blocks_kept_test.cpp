// Large blocks kept in the heap while a window holds them, mapped apart again
// once the last holder goes.
#include "platform/LargePages.h"

#include <gtest/gtest.h>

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
