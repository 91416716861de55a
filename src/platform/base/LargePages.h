// platform/base: services every floor may use: messages, clock, shell, links, memory, DbError.
#pragma once

#include <chrono>
#include <cstddef>
#include <memory>

namespace fin {

// Asks the system to back the whole large pages of a newly reserved, still
// untouched block with large pages: a long list's blocks are written once from
// start to end, and each small page would be a fault of its own. Blocks under
// two large pages, and systems without the advice, are left as they are.
void adviseLargePages(const void *data, std::size_t bytes);

// Keeps the memory the desk lets go of for its next reads, up to a few hundred
// MB, instead of handing it back to the system: a long list is let go of at
// every 刷新 and read again at once, and memory handed back would be faulted in
// again page by page (a quarter of a million-form list's time). Called once at
// start; systems without the setting are left as they are.
void keepFreedMemoryForReuse();

// Hands the memory kept for reuse back to the system: called when the window
// whose lists it held closes, so a closed list keeps none of it. The next read
// takes its memory from the system again, and peaks no higher for it.
void giveFreedMemoryBack();

// While one lives, blocks of 32 MB and more come from the heap too, and stay
// there when let go of, as smaller ones do (keepFreedMemoryForReuse): a long
// list's large buffers, let go of at a 刷新, serve the next read already
// faulted in, where a block mapped apart was unmapped and its successor
// mapped and zeroed again page by page. A window holds one while it is open.
// When the last one goes, large blocks are mapped apart again and the memory
// kept is handed back (giveFreedMemoryBack): at once, or keptAfterLast later
// (by a timer of the application's event loop) when no other came meanwhile,
// so that a window opened again soon reads into the memory the one before it
// had faulted in. Without an application it is at once. Systems without the
// setting are left as they are.
class LargeBlocksKept
{
public:
    explicit LargeBlocksKept(std::chrono::milliseconds keptAfterLast = {});
    ~LargeBlocksKept();
    LargeBlocksKept(const LargeBlocksKept &) = delete;
    LargeBlocksKept &operator=(const LargeBlocksKept &) = delete;

private:
    std::chrono::milliseconds m_keptAfterLast;
};

// Hands back at once what the last LargeBlocksKept to go left kept for a
// while (as its timer would later); nothing while one lives.
void giveKeptMemoryBack();

// std::allocator for long lists' working blocks, advised as above.
template<typename T> struct LargePages
{
    using value_type = T;
    LargePages() = default;
    template<typename U> LargePages(const LargePages<U> &) {}
    T *allocate(std::size_t n)
    {
        T *p = std::allocator<T>().allocate(n);
        adviseLargePages(p, n * sizeof(T));
        return p;
    }
    void deallocate(T *p, std::size_t n) { std::allocator<T>().deallocate(p, n); }
    template<typename U> bool operator==(const LargePages<U> &) const { return true; }
};

} // namespace fin
