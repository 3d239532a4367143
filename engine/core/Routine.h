#pragma once
// Timed routines: C++20 coroutines owned by a component and stepped once per frame in the routine phase.
//
//   Routine Component::Blink() { Show(); co_await Wait{0.5}; Hide(); }
//   StartRoutine(Blink());
//
// A routine runs at once up to its first co_await. Any suspension resumes in a later frame's routine
// phase: `Wait{s}` when s seconds of game time have passed (a wait of 0 resumes next frame),
// `NextFrame{}` in the next frame, and `co_await OtherRoutine()` when the other routine has finished.
// Routines end with their component and keep running while its object is inactive.
#include "engine/core/Coroutine.h"
#include "engine/core/RoutineFrames.h"

#include <cstddef>
#include <cstdint>
#include <exception>
#include <utility>

namespace sl {

struct Wait {
    double seconds;
};
struct NextFrame {};

class Routine {
  public:
    struct promise_type;
    using Handle = co::coroutine_handle<promise_type>;

    struct promise_type {
        int64_t resumeFrame = 0;
        double wakeTime = 0;
        Handle child{}; // the routine this one awaits, stepped in its place
        Routine get_return_object() { return Routine(Handle::from_promise(*this)); }
        co::suspend_never initial_suspend() noexcept { return {}; }
        co::suspend_always final_suspend() noexcept { return {}; }
        void return_void() {}
        // The game loop never throws: a routine that throws is ended here, and its owner logs it.
        void unhandled_exception() {
            failed = true;
            error = std::current_exception();
        }
        // Frames come from the routine frame pool: starting a routine in play asks nothing of the heap.
        static void* operator new(std::size_t bytes) { return RoutineFrames::Allocate(bytes); }
        static void operator delete(void* frame, std::size_t bytes) noexcept {
            RoutineFrames::Free(frame, bytes);
        }
        bool failed = false;
        std::exception_ptr error;      // why this routine ended early
        std::exception_ptr childError; // a routine it awaited ended early; this one went on

        auto await_transform(Wait w);
        auto await_transform(NextFrame);
        auto await_transform(Routine&& r);
    };

    Routine() = default;
    explicit Routine(Handle h) : h_(h) {}
    Routine(Routine&& o) noexcept : h_(std::exchange(o.h_, {})) {}
    Routine& operator=(Routine&& o) noexcept {
        if (this != &o) {
            Reset();
            h_ = std::exchange(o.h_, {});
        }
        return *this;
    }
    Routine(const Routine&) = delete;
    Routine& operator=(const Routine&) = delete;
    ~Routine() { Reset(); }

    bool done() const { return !h_ || h_.done(); }
    // Steps the routine if what it waits for has come; returns true once it has finished.
    bool Step(int64_t frame, double time);
    void Reset() {
        if (h_) h_.destroy();
        h_ = {};
    }
    // The exception that ended this routine, or one that ended a routine it awaited, once each; null
    // when there is none to report.
    std::exception_ptr TakeFailure();

  private:
    static bool StepHandle(Handle h, int64_t frame, double time);
    Handle h_{};
};

// The clock routines read; set by the engine each frame.
struct RoutineClock {
    static thread_local int64_t frame;
    static thread_local double time;
};

inline auto Routine::promise_type::await_transform(Wait w) {
    struct Awaiter {
        promise_type* p;
        double seconds;
        bool await_ready() const noexcept { return false; }
        void await_suspend(Handle) noexcept {
            p->resumeFrame = RoutineClock::frame + 1;
            p->wakeTime = RoutineClock::time + seconds;
        }
        void await_resume() const noexcept {}
    };
    return Awaiter{this, w.seconds};
}

inline auto Routine::promise_type::await_transform(NextFrame) {
    return await_transform(Wait{0.0});
}

inline auto Routine::promise_type::await_transform(Routine&& r) {
    // The awaited temporary lives in this coroutine's frame until the co_await finishes.
    struct Awaiter {
        promise_type* p;
        Routine child;
        bool await_ready() const noexcept { return child.done(); }
        void await_suspend(Handle) noexcept {
            p->child = child.h_;
            p->resumeFrame = RoutineClock::frame + 1;
            p->wakeTime = RoutineClock::time;
        }
        void await_resume() noexcept {
            p->child = {};
            if (!child.h_) return;
            // The awaiting routine goes on; what ended the child is kept for the owner to report.
            promise_type& c = child.h_.promise();
            std::exception_ptr e = c.error ? std::exchange(c.error, {}) : std::exchange(c.childError, {});
            if (e && !p->childError) p->childError = std::move(e);
        }
    };
    return Awaiter{this, std::move(r)};
}

} // namespace sl
