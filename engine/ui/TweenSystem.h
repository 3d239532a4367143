#pragma once
// The engine's tweens: each one interpolates one property of one object (local position, local y,
// local scale, a picture's alpha, or a colour handed to a callback) from its value when the tween
// begins to a target, over a duration, after an optional delay, along an ease curve, optionally
// ping-ponging forever. The engine advances them once per frame, after the LateUpdates, by the frame's
// game time.
//
// A running frame allocates nothing: records live in a reserved vector and callbacks are plain
// functions with the component they belong to. Tweens on destroyed objects (or whose picture or
// listener is gone) are dropped before the engine frees anything, so no record ever points at freed
// memory.
#include <glm/glm.hpp>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace sl {

class Component;
class GameObject;
class Image;

enum class Ease : uint8_t { Linear, InOutCubic, OutBounce, InSine };

// The eased fraction of an ease curve at `t` in [0, 1]; every curve maps 0 to 0 and 1 to 1.
float EaseValue(Ease ease, float t);

struct TweenOptions {
    double delay = 0; // seconds before the tween begins and takes its start value
    Ease ease = Ease::Linear;
    bool pingPong = false; // to the target and back, forever, each way taking the duration
};

// 0 is never a tween: a tween that finishes at its call returns it.
using TweenId = uint32_t;

class TweenSystem {
  public:
    // Called with the colour of each step; `listener` is the component the callback was given with.
    using ColorCallback = void (*)(Component& listener, glm::vec4 colour);

    TweenSystem();

    // A duration of 0 with no delay sets the target at the call and returns 0.
    TweenId Move(GameObject& go, glm::vec3 localTarget, double seconds, TweenOptions options = {});
    TweenId MoveLocalY(GameObject& go, float localY, double seconds, TweenOptions options = {});
    TweenId Scale(GameObject& go, glm::vec3 localScale, double seconds, TweenOptions options = {});
    // Runs on the picture's object, so cancelling that object stops it.
    TweenId Alpha(Image& image, float alpha, double seconds, TweenOptions options = {});
    // Runs on `go` for cancelling; dropped without a call once `listener` is destroyed.
    TweenId Color(GameObject& go, glm::vec4 from, glm::vec4 to, double seconds, Component& listener,
                  ColorCallback callback, TweenOptions options = {});

    // Stops every tween running on the object where it stands (pending ones never begin).
    void Cancel(const GameObject& go);
    void Cancel(TweenId id);
    void Clear();

    // Engine: one frame of game time, then drops what finished.
    void Advance(double seconds);
    // Engine: before destroyed objects are freed.
    void DropDestroyed();

    size_t activeCount() const;
    size_t CountOn(const GameObject& go) const;
    bool IsRunning(TweenId id) const;

  private:
    enum class Kind : uint8_t { Move, MoveY, Scale, Alpha, Color };
    struct Record {
        TweenId id = 0;
        Kind kind = Kind::Move;
        Ease ease = Ease::Linear;
        bool pingPong = false;
        bool begun = false;
        bool dead = false;
        GameObject* object = nullptr;
        Image* image = nullptr;
        Component* listener = nullptr;
        ColorCallback callback = nullptr;
        std::weak_ptr<const bool> guard; // the picture's or the listener's life
        glm::vec4 from{0};
        glm::vec4 to{0};
        double duration = 0;
        double delay = 0;
        double elapsed = 0; // since the call, delay included
    };

    TweenId Add(Record r);
    void Begin(Record& r);
    // Sets the property at the tween's eased fraction.
    void Apply(Record& r, float fraction);
    bool Gone(const Record& r) const;
    void Compact();

    std::vector<Record> records_;
    TweenId nextId_ = 0;
    bool advancing_ = false;
};

} // namespace sl
