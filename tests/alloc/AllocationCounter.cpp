// The replacement global operator new behind AllocationCounter, for the benchmark and the allocation
// test, which are programs of their own so that no other test pays for it.
#include "alloc/AllocationCounter.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <execinfo.h>
#include <new>
#include <unistd.h>

namespace {
std::atomic<uint64_t> gAllocations{0};
std::atomic<bool> gWatching{false};
const bool gTrace = std::getenv("SNOWLINE_ALLOC_TRACE") != nullptr;
thread_local bool tInTrace = false;

void* Counted(std::size_t n) {
    gAllocations.fetch_add(1, std::memory_order_relaxed);
    if (gTrace && gWatching.load(std::memory_order_relaxed) && !tInTrace) {
        tInTrace = true; // backtrace() may allocate the first time it runs
        void* frames[24];
        const int depth = backtrace(frames, 24);
        char mark[48];
        const int len = std::snprintf(mark, sizeof mark, "-- allocation of %zu bytes\n", n);
        (void)!write(2, mark, size_t(len));
        backtrace_symbols_fd(frames, depth, 2);
        tInTrace = false;
    }
    return std::malloc(n ? n : 1);
}
} // namespace

namespace sl::test {
uint64_t AllocationCounter::Count() {
    return gAllocations.load(std::memory_order_relaxed);
}
void AllocationCounter::Watch(bool on) {
    gWatching.store(on, std::memory_order_relaxed);
}
} // namespace sl::test

// Kept out of line: inlined into callers, the compiler pairs the builtin new with free and warns.
#define SL_OUT_OF_LINE __attribute__((noinline))

SL_OUT_OF_LINE void* operator new(std::size_t n) {
    if (void* p = Counted(n)) return p;
    throw std::bad_alloc();
}
SL_OUT_OF_LINE void* operator new[](std::size_t n) {
    if (void* p = Counted(n)) return p;
    throw std::bad_alloc();
}
SL_OUT_OF_LINE void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
    return Counted(n);
}
SL_OUT_OF_LINE void* operator new[](std::size_t n, const std::nothrow_t&) noexcept {
    return Counted(n);
}
SL_OUT_OF_LINE void operator delete(void* p) noexcept {
    std::free(p);
}
SL_OUT_OF_LINE void operator delete[](void* p) noexcept {
    std::free(p);
}
SL_OUT_OF_LINE void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
SL_OUT_OF_LINE void operator delete[](void* p, std::size_t) noexcept {
    std::free(p);
}
