/*
 * Runs property animations from a flat list of records. The starting methods fill a record and
 * pass it to Add, which begins it at once if it has no delay and queues it unless it is already
 * finished. Advance walks the list, begins delayed tweens when their time comes and has Apply
 * write the eased value. Ending or cancelling only marks a record dead; Compact removes it outside
 * the loop, because callbacks may start or cancel tweens in mid-pass. Records hold plain object
 * pointers, so DropDestroyed must run before objects are freed.
 */
#include "engine/ui/TweenSystem.h"

#include "engine/core/Component.h"
#include "engine/core/GameObject.h"
#include "engine/ui/Image.h"

#include <algorithm>
#include <cmath>

namespace sl {

namespace {
// Enough for every interface animation of a scene at once; more only grows the vector.
constexpr size_t kReservedTweens = 256;
// Frame times add up with rounding, so a tween ending on a frame boundary still ends on that frame.
constexpr double kTimeEpsilonSeconds = 1e-6;
constexpr float kPi = 3.14159265358979323846f;

// Four parabolic arcs that meet at 1, each later one dipping less. At t = 0.5 the second arc
// applies: t becomes about -0.045, giving 0.0156 + 0.75 = 0.766.
float OutBounce(float t) {
    constexpr float kStrength = 7.5625f;
    constexpr float kSpan = 2.75f;
    if (t < 1.0f / kSpan) return kStrength * t * t;
    if (t < 2.0f / kSpan) {
        t -= 1.5f / kSpan;
        return kStrength * t * t + 0.75f;
    }
    if (t < 2.5f / kSpan) {
        t -= 2.25f / kSpan;
        return kStrength * t * t + 0.9375f;
    }
    t -= 2.625f / kSpan;
    return kStrength * t * t + 0.984375f;
}
} // namespace

float EaseValue(Ease ease, float t) {
    // Callers may pass a fraction slightly outside the range, as rounding in Advance can produce.
    t = std::clamp(t, 0.0f, 1.0f);
    switch (ease) {
    case Ease::Linear:
        return t;
    // Two mirrored halves that meet at 0.5: t = 0.25 gives 0.0625 and t = 0.75 gives 0.9375.
    case Ease::InOutCubic:
        if (t < 0.5f) return 4.0f * t * t * t;
        {
            float u = -2.0f * t + 2.0f;
            return 1.0f - u * u * u / 2.0f;
        }
    case Ease::OutBounce:
        return t >= 1.0f ? 1.0f : OutBounce(t);
    case Ease::InSine:
        // The end is pinned because the cosine of a float half pi is not exactly 0.
        return t >= 1.0f ? 1.0f : 1.0f - std::cos(t * kPi / 2.0f);
    }
    return t;
}

TweenSystem::TweenSystem() {
    records_.reserve(kReservedTweens);
}

TweenId TweenSystem::Move(GameObject& go, glm::vec3 localTarget, double seconds, TweenOptions options) {
    Record r;
    r.kind = Kind::Move;
    r.object = &go;
    r.to = glm::vec4(localTarget, 0);
    r.duration = seconds;
    r.delay = options.delay;
    r.ease = options.ease;
    r.pingPong = options.pingPong;
    return Add(std::move(r));
}

TweenId TweenSystem::MoveLocalY(GameObject& go, float localY, double seconds, TweenOptions options) {
    Record r;
    r.kind = Kind::MoveY;
    r.object = &go;
    // Fills all four components with the one number; Apply reads only x.
    r.to = glm::vec4(localY);
    r.duration = seconds;
    r.delay = options.delay;
    r.ease = options.ease;
    r.pingPong = options.pingPong;
    return Add(std::move(r));
}

TweenId TweenSystem::Scale(GameObject& go, glm::vec3 localScale, double seconds, TweenOptions options) {
    Record r;
    r.kind = Kind::Scale;
    r.object = &go;
    r.to = glm::vec4(localScale, 0);
    r.duration = seconds;
    r.delay = options.delay;
    r.ease = options.ease;
    r.pingPong = options.pingPong;
    return Add(std::move(r));
}

TweenId TweenSystem::Alpha(Image& image, float alpha, double seconds, TweenOptions options) {
    Record r;
    r.kind = Kind::Alpha;
    r.object = &image.gameObject();
    r.image = &image;
    // The picture can go away while its object lives on, so its own life is watched as well.
    r.guard = image.lifeToken();
    r.to = glm::vec4(alpha);
    r.duration = seconds;
    r.delay = options.delay;
    r.ease = options.ease;
    r.pingPong = options.pingPong;
    return Add(std::move(r));
}

TweenId TweenSystem::Color(GameObject& go, glm::vec4 from, glm::vec4 to, double seconds, Component& listener,
                           ColorCallback callback, TweenOptions options) {
    // 0 tells the caller that nothing was started.
    if (!callback) return 0;
    Record r;
    r.kind = Kind::Color;
    r.object = &go;
    r.listener = &listener;
    r.callback = callback;
    r.guard = listener.lifeToken();
    r.from = from;
    r.to = to;
    r.duration = seconds;
    r.delay = options.delay;
    r.ease = options.ease;
    r.pingPong = options.pingPong;
    return Add(std::move(r));
}

// Returns 0 both for a target that is already gone and for a tween finished at the call. Negative
// durations and delays count as 0.
TweenId TweenSystem::Add(Record r) {
    if (Gone(r)) return 0;
    if (r.duration < 0) r.duration = 0;
    if (r.delay <= 0) {
        r.delay = 0;
        Begin(r);
        // An instant tween is done at its call, so whatever starts next starts from its target.
        if (r.duration <= 0) {
            Apply(r, 1.0f);
            return 0;
        }
    }
    // Skips 0 when the counter wraps, since 0 means no tween.
    if (++nextId_ == 0) ++nextId_;
    r.id = nextId_;
    records_.push_back(std::move(r));
    return nextId_;
}

// Takes the start value as late as possible, so a delayed tween starts from wherever the property
// stands when the delay ends.
void TweenSystem::Begin(Record& r) {
    r.begun = true;
    const Transform& t = r.object->transform();
    switch (r.kind) {
    case Kind::Move:
        r.from = glm::vec4(t.localPosition(), 0);
        break;
    case Kind::MoveY:
        r.from = glm::vec4(t.localPosition().y);
        break;
    case Kind::Scale:
        r.from = glm::vec4(t.localScale(), 0);
        break;
    case Kind::Alpha:
        r.from = glm::vec4(r.image->alpha());
        break;
    case Kind::Color:
        break; // runs from the colour it was given
    }
}

void TweenSystem::Apply(Record& r, float fraction) {
    float e = EaseValue(r.ease, fraction);
    // The ends are exact, so a finished tween leaves its target and not a rounding of it.
    glm::vec4 v = e >= 1.0f ? r.to : e <= 0.0f ? r.from : glm::mix(r.from, r.to, e);
    Transform& t = r.object->transform();
    switch (r.kind) {
    case Kind::Move:
        t.SetLocalPosition(glm::vec3(v));
        break;
    case Kind::MoveY: {
        // Only y is replaced in the current position, so x and z stay free for other code to
        // change while the tween runs.
        glm::vec3 p = t.localPosition();
        p.y = v.x;
        t.SetLocalPosition(p);
        break;
    }
    case Kind::Scale:
        t.SetLocalScale(glm::vec3(v));
        break;
    case Kind::Alpha:
        r.image->SetAlpha(v.x);
        break;
    case Kind::Color: {
        // The callback may start or cancel tweens and so move the records: nothing of `r` after it.
        Component& listener = *r.listener;
        ColorCallback callback = r.callback;
        callback(listener, v);
        break;
    }
    }
}

// Reads the object itself, so it must still be in memory even when destroyed. The guard is checked
// before the picture or listener is touched.
bool TweenSystem::Gone(const Record& r) const {
    if (!r.object || r.object->destroyed()) return true;
    if (r.kind == Kind::Alpha || r.kind == Kind::Color) {
        auto life = r.guard.lock();
        if (!life || !*life) return true;
    }
    return false;
}

void TweenSystem::Cancel(const GameObject& go) {
    for (Record& r : records_)
        if (r.object == &go) r.dead = true;
    // During a pass the removal waits, because shifting the records would upset the indices in
    // Advance.
    if (!advancing_) Compact();
}

void TweenSystem::Cancel(TweenId id) {
    if (id == 0) return;
    for (Record& r : records_)
        if (r.id == id) r.dead = true;
    if (!advancing_) Compact();
}

void TweenSystem::Clear() {
    for (Record& r : records_)
        r.dead = true;
    if (!advancing_) Compact();
}

void TweenSystem::Advance(double seconds) {
    advancing_ = true;
    // Tweens started during this pass (by a callback) begin now and first move next frame.
    const size_t count = records_.size();
    for (size_t i = 0; i < count; ++i) {
        // Looked up by index each time round, because a callback may add a tween and make the
        // vector reallocate.
        Record& r = records_[i];
        if (r.dead) continue;
        if (Gone(r)) {
            r.dead = true;
            continue;
        }
        r.elapsed += seconds;
        if (!r.begun) {
            if (r.elapsed + kTimeEpsilonSeconds < r.delay) continue;
            Begin(r);
        }
        // Time past the delay counts toward the tween: with a delay of 0.5 and 0.6 elapsed, it
        // starts 0.1 seconds in.
        double local = r.elapsed - r.delay;
        float fraction = 1.0f;
        // Reached only by a delayed tween without duration. It is tested before ping-pong, which
        // would otherwise divide by zero, so such a tween jumps to its target and ends.
        if (r.duration <= 0) {
            r.dead = true;
        } else if (r.pingPong) {
            // Time is kept within one round trip, so an endless loop never loses precision.
            const double period = 2.0 * r.duration;
            if (local >= period) {
                local = std::fmod(local, period);
                r.elapsed = r.delay + local;
            }
            double u = local / r.duration;
            // Folds the way back onto the way out: with a duration of 0.5, local time 0.7 gives u
            // = 1.4 and a fraction of 0.6.
            fraction = float(u > 1.0 ? 2.0 - u : u);
        } else if (local + kTimeEpsilonSeconds >= r.duration) {
            // Marked dead before Apply, since the record may not be touched after a callback.
            r.dead = true;
        } else {
            fraction = float(local / r.duration);
        }
        Apply(r, fraction);
    }
    advancing_ = false;
    Compact();
}

void TweenSystem::DropDestroyed() {
    for (Record& r : records_)
        if (!r.dead && Gone(r)) r.dead = true;
    if (!advancing_) Compact();
}

void TweenSystem::Compact() {
    // Keeps the order of the rest, so of two tweens on the same property the later one still
    // writes last.
    std::erase_if(records_, [](const Record& r) { return r.dead; });
}

size_t TweenSystem::activeCount() const {
    // Dead records can still be in the list during a pass, so they are left out of the count.
    return size_t(std::count_if(records_.begin(), records_.end(), [](const Record& r) { return !r.dead; }));
}

size_t TweenSystem::CountOn(const GameObject& go) const {
    return size_t(std::count_if(records_.begin(), records_.end(),
                                [&](const Record& r) { return !r.dead && r.object == &go; }));
}

bool TweenSystem::IsRunning(TweenId id) const {
    if (id == 0) return false;
    for (const Record& r : records_)
        if (r.id == id && !r.dead) return true;
    return false;
}

} // namespace sl
