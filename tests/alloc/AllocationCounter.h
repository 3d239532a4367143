#pragma once
// Counts heap allocations made through the global operator new of the program that links
// AllocationCounter.cpp (which replaces it). With SNOWLINE_ALLOC_TRACE set, each allocation made while
// the counter is watching prints its call stack to standard error, to find where it came from.
#include <cstdint>

namespace sl::test {

struct AllocationCounter {
    static uint64_t Count();
    // Between Watch(true) and Watch(false), allocations print their stack when tracing is asked for.
    static void Watch(bool on);
};

} // namespace sl::test
