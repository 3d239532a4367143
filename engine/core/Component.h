#pragma once
// A behaviour placed on a game object. The engine calls, in this order and on the main loop only:
//   Awake        once, when the component is created (for a scene: after every object of it exists)
//   Start        once, before its first Update, in execution order then creation order
//   Update       every frame while its object is active
//   LateUpdate   every frame, after all Updates and the routine phase
//   OnTriggerEnter when a trigger volume starts touching one of its object's colliders
//   OnDestroy    when it is destroyed (object destroyed or its scene unloaded)
#include "engine/core/Routine.h"

#include <cstdint>
#include <exception>
#include <memory>
#include <vector>

namespace sl {

class GameObject;
class Transform;
class Collider;

class Component {
  public:
    Component();
    virtual ~Component();
    Component(const Component&) = delete;
    Component& operator=(const Component&) = delete;

    virtual void Awake() {}
    virtual void Start() {}
    virtual void Update() {}
    virtual void LateUpdate() {}
    virtual void OnTriggerEnter(Collider&) {}
    virtual void OnDestroy() {}
    // Called when the object becomes active or inactive in the hierarchy (engine services use it).
    virtual void OnEnable() {}
    virtual void OnDisable() {}
    // Called after the object's transform (or a parent's) changed, for components that asked with
    // GameObject::ListenToTransform (colliders, renderers).
    virtual void OnTransformChanged() {}
    // True for components that listen while enabled: their object keeps a listener slot for each from
    // the moment they are added, so enabling one in play allocates nothing.
    virtual bool listensToTransform() const { return false; }
    // Lower values start (and update) first.
    virtual int executionOrder() const { return 0; }
    // Which per-frame calls the component needs; engine parts without per-frame work return 0 so the
    // frame loop skips them.
    enum FramePhase : unsigned { kUpdate = 1, kLateUpdate = 2, kEveryFrame = 3 };
    virtual unsigned framePhases() const { return kEveryFrame; }
    // Whether Update, LateUpdate and routines go on while the engine is paused (pause menus). Such a
    // component's routines always wait on the unscaled clock; one started outside its routines,
    // Update and LateUpdate (from a click, say) is started inside an UnscaledClockScope.
    virtual bool runsWhilePaused() const { return false; }

    GameObject& gameObject() const { return *object_; }
    Transform& transform() const;
    bool enabled() const { return enabled_; }
    void SetEnabled(bool e);
    bool isActiveAndEnabled() const;
    // False once the component has been destroyed (or marked for destruction).
    bool alive() const { return *life_; }
    std::weak_ptr<const bool> lifeToken() const { return life_; }

    // Starts a timed routine owned by this component; returns an id for StopRoutine.
    uint64_t StartRoutine(Routine r);
    void StopRoutine(uint64_t id);
    void StopAllRoutines();
    size_t routineCount() const { return routines_.size(); }

  protected:
    // For a component that runs more routines at once than most: room for `n` from the start, so
    // none of them asks the heap while the game is in play.
    void ReserveRoutines(size_t n) { routines_.reserve(n); }

  private:
    friend class GameObject;
    friend class Engine;
    static constexpr size_t kRoutineReserve = 4; // routines at once before the list grows
    struct Owned {
        uint64_t id;
        Routine routine;
        bool cancelled = false;
    };
    void StepRoutines(int64_t frame, double time);
    // Logs an exception that ended one of this component's routines, naming the component and object.
    void ReportRoutineFailure(const std::exception_ptr& error) const;

    GameObject* object_ = nullptr;
    std::shared_ptr<bool> life_;
    std::vector<Owned> routines_;
    uint64_t nextRoutine_ = 0;
    uint64_t seq_ = 0;

  public:
    uint64_t creationSeq() const { return seq_; }

  private:
    bool enabled_ = true;
    bool awoken_ = false;
    bool started_ = false;
    bool enabledCalled_ = false;
    bool stepping_ = false;
};

} // namespace sl
