#pragma once
// Where coroutine frames live: free lists by size class, so a routine started in play (a pickup's
// return, a hazard's timed step) reuses the memory of one that has ended instead of asking the heap.
// Frames larger than the biggest class, and every frame under AddressSanitizer (so a use after free
// is still caught), go to the heap. Each thread keeps its own lists; memory is kept for reuse, never
// returned, so it is bounded by the most frames alive at once.
#include <cstddef>

namespace sl {

class RoutineFrames {
  public:
    static constexpr size_t kClassBytes = 64; // bytes between size classes
    static constexpr size_t kClasses = 32;    // frames up to 2 KiB are pooled

    // Tops the calling thread's lists up to `frames` free frames in every class up to `bytes`, so
    // the first routines of a kind started in play (a hazard's first attack) find one ready.
    static void Prime(size_t frames, size_t bytes);

    static void* Allocate(size_t bytes);
    static void Free(void* frame, size_t bytes) noexcept;
};

} // namespace sl
