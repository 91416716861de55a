#include "platform/base/LargePages.h"

#include <QCoreApplication>
#include <QTimer>

#include <cstdint>
#include <mutex>

#if defined(__linux__)
#include <sys/mman.h>
#endif
#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace fin {

void adviseLargePages(const void *data, std::size_t bytes)
{
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    constexpr std::uintptr_t large = std::uintptr_t(2) << 20;
    if (bytes < 2 * large) {
        return;
    }
    const auto from = (reinterpret_cast<std::uintptr_t>(data) + large - 1) & ~(large - 1);
    const auto to = (reinterpret_cast<std::uintptr_t>(data) + bytes) & ~(large - 1);
    if (to > from) {
        (void)madvise(reinterpret_cast<void *>(from), to - from, MADV_HUGEPAGE);
    }
#else
    (void)data;
    (void)bytes;
#endif
}

void keepFreedMemoryForReuse()
{
#if defined(__GLIBC__)
    // Blocks under 32 MB come from the heap (the most the library would reach
    // by itself: setting the trim threshold stops it adjusting), and the heap
    // is cut back only when more than 512 MB of it is free. Larger blocks are
    // mapped apart, with large pages where advised.
    (void)mallopt(M_MMAP_THRESHOLD, 32 << 20);
    (void)mallopt(M_TRIM_THRESHOLD, 512 << 20);
#endif
}

void giveFreedMemoryBack()
{
#if defined(__GLIBC__)
    (void)malloc_trim(0);
#endif
}

namespace {

std::mutex keepersMutex;
int keepers = 0;
// Whether large blocks come from the heap now: from the first holder until
// the memory is given back, which the last holder to go puts off.
bool blocksKept = false;
// Counts the holders that came and the releases put off: a release put off
// runs only if nothing came after it.
unsigned long long turns = 0;

// Large blocks mapped apart again and the memory kept handed back.
void releaseKeptLocked()
{
#if defined(__GLIBC__)
    // The library's own default: up to 65,536 blocks mapped apart.
    (void)mallopt(M_MMAP_MAX, 65536);
#endif
    blocksKept = false;
    giveFreedMemoryBack();
}

} // namespace

LargeBlocksKept::LargeBlocksKept(std::chrono::milliseconds keptAfterLast)
    : m_keptAfterLast(keptAfterLast)
{
    const std::lock_guard<std::mutex> lock(keepersMutex);
    ++turns;
    ++keepers;
    if (!blocksKept) {
#if defined(__GLIBC__)
        (void)mallopt(M_MMAP_MAX, 0);
#endif
        blocksKept = true;
    }
}

LargeBlocksKept::~LargeBlocksKept()
{
    const std::lock_guard<std::mutex> lock(keepersMutex);
    if (--keepers != 0) {
        return;
    }
    QCoreApplication *app = QCoreApplication::instance();
    if (m_keptAfterLast.count() <= 0 || !app) {
        releaseKeptLocked();
        return;
    }
    const unsigned long long turn = ++turns;
    QTimer::singleShot(m_keptAfterLast, app, [turn] {
        const std::lock_guard<std::mutex> lock(keepersMutex);
        if (keepers == 0 && turns == turn) {
            releaseKeptLocked();
        }
    });
}

void giveKeptMemoryBack()
{
    const std::lock_guard<std::mutex> lock(keepersMutex);
    if (keepers == 0 && blocksKept) {
        releaseKeptLocked();
    }
}

} // namespace fin
