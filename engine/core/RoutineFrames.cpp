/*
 * Rounds a frame's size up to a 64-byte class and serves it from that class's thread-local stack
 * of freed blocks, going to the heap when the stack is empty. Prime fills the stacks by handing
 * new blocks to Free. Allocate and Free must be given the same byte count, since both work out the
 * class from it.
 */
#include "engine/core/RoutineFrames.h"

#include <new>

namespace sl {

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kPooled = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kPooled = false;
#else
constexpr bool kPooled = true;
#endif
#else
constexpr bool kPooled = true;
#endif

struct FreeFrame {
    FreeFrame* next;
};

thread_local FreeFrame* gFree[RoutineFrames::kClasses] = {};
thread_local size_t gFreeCount[RoutineFrames::kClasses] = {};

// Needs at least 1 byte, as 0 would wrap round to a huge class: 64 gives class 0, 65 gives class
// 1.
size_t ClassOf(size_t bytes) {
    return (bytes + RoutineFrames::kClassBytes - 1) / RoutineFrames::kClassBytes - 1;
}

} // namespace

void RoutineFrames::Prime(size_t frames, size_t bytes) {
    if (!kPooled) return;
    const size_t top = bytes ? ClassOf(bytes) : 0;
    for (size_t c = 0; c <= top && c < kClasses; ++c)
        while (gFreeCount[c] < frames)
            Free(::operator new((c + 1) * kClassBytes), (c + 1) * kClassBytes);
}

void* RoutineFrames::Allocate(size_t bytes) {
    const size_t c = ClassOf(bytes ? bytes : 1);
    if (!kPooled || c >= kClasses) return ::operator new(bytes);
    if (FreeFrame* f = gFree[c]) {
        gFree[c] = f->next;
        --gFreeCount[c];
        return f;
    }
    return ::operator new((c + 1) * kClassBytes);
}

void RoutineFrames::Free(void* frame, size_t bytes) noexcept {
    if (!frame) return;
    const size_t c = ClassOf(bytes ? bytes : 1);
    if (!kPooled || c >= kClasses) {
        ::operator delete(frame);
        return;
    }
    // The link is written into the freed block itself, so the list needs no memory of its own.
    FreeFrame* f = static_cast<FreeFrame*>(frame);
    f->next = gFree[c];
    gFree[c] = f;
    ++gFreeCount[c];
}

} // namespace sl
