// The sanitizer run's leak check must survive a dynamically loaded library's
// thread-local block wherever the heap puts it.
//
// GCC 12's sanitizer runtime follows __tls_get_addr to learn where each
// library's dynamic thread-local block lies, so that the leak check can scan it.
// A block that starts 16 bytes past a 4096-byte boundary it takes for one of
// glibc before 2.25, and reads the two words before it as the block's start and
// size. Since glibc 2.25 no such header exists: the words are the heap's own
// bookkeeping, the range is no memory, and at exit the leak check's tracer dies
// on it ("Tracer caught signal 11", "LeakSanitizer has encountered a fatal
// error"), whatever the program did. In the desk the block is libjpeg's (loaded
// with the JPEG image plugin), and where it lands follows the heap's history,
// down to the length of HOME.
//
// This program sets that trap on purpose: it loads a library with a
// thread-local variable and makes small blocks until the next one of the same
// size would start 16 bytes past a boundary, then touches the variable, so that
// glibc makes its block there. It exits 0; the leak check at exit decides.
// ./test.sh --sanitize runs it with ASAN_OPTIONS holding intercept_tls_get_addr=0,
// under which the runtime reads no such header and the tracer survives.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <vector>

namespace {

constexpr std::uintptr_t pageSize = 4096;
// The offset of the header glibc 2.19 to 2.24 put before the block.
constexpr std::uintptr_t oldHeaderOffset = 16;

std::uintptr_t offsetInPage(const void *p)
{
    return reinterpret_cast<std::uintptr_t>(p) % pageSize;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s LIBRARY\n", argv[0]);
        return 2;
    }
    const char *options = std::getenv("ASAN_OPTIONS");
    if (!options || !std::strstr(options, "intercept_tls_get_addr=0"))
        std::fprintf(stderr, "note: ASAN_OPTIONS lacks intercept_tls_get_addr=0 (./test.sh "
                             "--sanitize sets it): the leak check at exit may die on the block "
                             "placed here\n");

    void *library = dlopen(argv[1], RTLD_NOW);
    if (!library) {
        std::fprintf(stderr, "cannot load %s: %s\n", argv[1], dlerror());
        return 2;
    }
    auto counterAddress = reinterpret_cast<int *(*)()>(dlsym(library, "dynamicTlsCounter"));
    if (!counterAddress) {
        std::fprintf(stderr, "no dynamicTlsCounter in %s\n", argv[1]);
        return 2;
    }

    // Blocks of the thread-local block's size come one after another in one
    // size class; the step between two of them is that class's.
    std::vector<void *> blocks;
    blocks.reserve(20000);
    void *previous = std::malloc(sizeof(int));
    void *last = std::malloc(sizeof(int));
    blocks.push_back(previous);
    blocks.push_back(last);
    const std::uintptr_t step =
        reinterpret_cast<std::uintptr_t>(last) - reinterpret_cast<std::uintptr_t>(previous);
    while (blocks.size() < 20000 && offsetInPage(last) + step != pageSize + oldHeaderOffset) {
        last = std::malloc(sizeof(int));
        blocks.push_back(last);
    }
    int *counter = counterAddress();
    *counter += 1;
    const bool placed = offsetInPage(counter) == oldHeaderOffset;
    std::printf("thread-local block at %p (%zu bytes past a page boundary) after %zu small "
                "blocks of step %zu: %s\n",
                static_cast<void *>(counter), static_cast<std::size_t>(offsetInPage(counter)),
                blocks.size(), static_cast<std::size_t>(step),
                placed ? "where the old glibc header would be" : "not placed");
    for (void *block : blocks)
        std::free(block);
    if (!placed) {
        std::fprintf(stderr, "the allocator did not hand out the blocks one after another: the "
                             "check could not set its trap\n");
        return 1;
    }
    return 0;
}
