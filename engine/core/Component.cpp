#include "engine/core/Component.h"

#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"

#include <algorithm>
#include <cstdlib>
#include <exception>
#include <string>
#include <typeinfo>
#if __has_include(<cxxabi.h>)
#include <cxxabi.h>
#endif

namespace sl {

Component::Component() : life_(std::make_shared<bool>(true)) {
    // Room for a few routines from the start, so the first one started in play allocates nothing.
    routines_.reserve(kRoutineReserve);
}

Component::~Component() {
    *life_ = false;
    routines_.clear();
}

Transform& Component::transform() const {
    return object_->transform();
}

bool Component::isActiveAndEnabled() const {
    return enabled_ && alive() && object_ && object_->activeInHierarchy();
}

void Component::SetEnabled(bool e) {
    if (enabled_ == e) return;
    enabled_ = e;
    if (!alive() || !object_->activeInHierarchy()) return;
    if (e) {
        if (Engine* eng = Engine::Current()) eng->OnComponentActivated(*this);
    } else if (enabledCalled_) {
        enabledCalled_ = false;
        OnDisable();
    }
}

namespace {
// The component's class as written in the source, for log lines.
std::string TypeName(const Component& c) {
    const char* raw = typeid(c).name();
#if __has_include(<cxxabi.h>)
    int status = 0;
    if (char* readable = abi::__cxa_demangle(raw, nullptr, nullptr, &status)) {
        std::string name = readable;
        std::free(readable);
        return name;
    }
#endif
    return raw;
}
} // namespace

void Component::ReportRoutineFailure(const std::exception_ptr& error) const {
    std::string what = "an exception that is not a standard one";
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& ex) {
        what = ex.what();
    } catch (...) {
    }
    Log::Warn("A timed routine of %s on \"%s\" ended with an exception: %s", TypeName(*this).c_str(),
              object_ ? object_->name().c_str() : "", what.c_str());
}

uint64_t Component::StartRoutine(Routine r) {
    // A routine runs up to its first wait at once, so it may already have failed here.
    if (std::exception_ptr failure = r.TakeFailure()) ReportRoutineFailure(failure);
    if (r.done() || !alive()) return 0;
    uint64_t id = ++nextRoutine_;
    routines_.push_back({id, std::move(r)});
    return id;
}

// A routine may stop itself or its siblings while it runs; the running frame must not be destroyed
// under it, so during a pass stopped routines are only marked and freed after the pass.
void Component::StopRoutine(uint64_t id) {
    for (auto& o : routines_)
        if (o.id == id) {
            if (stepping_)
                o.cancelled = true;
            else
                o.routine.Reset();
        }
    if (!stepping_) std::erase_if(routines_, [](const Owned& o) { return o.routine.done(); });
}

void Component::StopAllRoutines() {
    if (stepping_) {
        for (auto& o : routines_)
            o.cancelled = true;
        return;
    }
    routines_.clear();
}

void Component::StepRoutines(int64_t frame, double time) {
    if (routines_.empty()) return;
    stepping_ = true;
    // Routines started during this pass are appended and wait for the next frame by construction.
    for (size_t i = 0; i < routines_.size() && alive(); ++i) {
        if (routines_[i].cancelled || routines_[i].routine.done()) continue;
        routines_[i].routine.Step(frame, time);
        if (std::exception_ptr failure = routines_[i].routine.TakeFailure()) ReportRoutineFailure(failure);
    }
    stepping_ = false;
    std::erase_if(routines_, [](const Owned& o) { return o.cancelled || o.routine.done(); });
}

} // namespace sl
