#pragma once
// The engine: scenes, the component registry and the frame loop. One Engine is current at a time
// (tests make their own). The frame, one Step():
//   poll input -> UI event dispatch -> service callbacks -> pending Starts -> physics step and trigger
//   delivery -> Starts of objects created during delivery -> Updates -> timed routines -> LateUpdates
//   -> tweens -> render -> a requested scene load.
// While paused, a frame still polls input, dispatches the UI, runs service callbacks and Starts, and
// renders; the physics step, Updates, routines and LateUpdates run only for components that run while
// paused, and game time stands still.
#include "engine/core/EngineServices.h"
#include "engine/core/GameObject.h"
#include "engine/core/Random.h"
#include "engine/core/Scene.h"
#include "engine/core/Time.h"
#include "engine/core/Trace.h"

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace sl {

class Input;
class PhysicsWorld;
class AudioDevice;
class Prefs;
class EventSystem;
class CameraShake;
class Haptics;
class Platform;
class FocusNavigator;
class TweenSystem;

using SceneBuilder = std::function<void(Scene&)>;

class Engine {
  public:
    // An engine with the headless services (HeadlessServices): tests and tools.
    Engine();
    // An engine with the services the program put together; it owns them from now on.
    explicit Engine(EngineServices services);
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    static Engine* Current();
    static Engine& Get() { return *Current(); }

    Time time;
    Random random;
    Trace trace;

    Input& input() { return *input_; }
    PhysicsWorld& physics() { return *physics_; }
    AudioDevice& audio() { return *audio_; }
    Prefs& prefs() { return *prefs_; }
    EventSystem& ui() { return *ui_; }
    CameraShake& shake() { return *shake_; }
    Haptics& haptics() { return *haptics_; }
    FocusNavigator& focus() { return *focus_; }
    TweenSystem& tweenSystem() { return *tweens_; }
    // Services are replaceable: the app puts in its real backends once it has opened them, tests keep
    // the recording ones.
    void SetAudio(std::unique_ptr<AudioDevice> a);
    void SetPrefs(std::unique_ptr<Prefs> p);
    bool hasPrefs() const { return prefs_ != nullptr; }

    // Screen size in pixels (headless: 1080x1920 unless told otherwise).
    int screenWidth = 1080;
    int screenHeight = 1920;
    // Which mobile platform the device reports ("ios" or "android").
    std::string platformName = "android";
    // Switches the window to full screen and back; installed by the desktop window, null headless.
    std::function<void(bool)> setFullscreen;

    // --- scenes ---
    void RegisterScene(std::string name, int buildIndex, SceneBuilder builder);
    // Requests a load at the end of the frame; a second request in the same frame replaces the first.
    bool LoadScene(std::string_view name);
    bool LoadScene(int buildIndex);
    // Loads at once (start-up and tests).
    bool LoadSceneNow(std::string_view name);
    Scene& activeScene() { return *active_; }
    bool hasActiveScene() const { return active_ != nullptr; }
    Scene& persistentScene() { return *persistent_; }
    int sceneCountInBuild() const { return int(registry_.size()); }
    std::function<void(Scene&)> onSceneUnloading; // before a scene's objects are destroyed

    // --- objects ---
    // Builds objects in `fn` and then wakes (Awake) every component added, so fields set in `fn` are
    // seen by Awake.
    void Build(const std::function<void()>& fn);
    GameObject& CreateObject(std::string name, Transform* parent = nullptr);
    void Destroy(GameObject& go);
    void DontDestroyOnLoad(GameObject& go);
    GameObject* FindWithTag(std::string_view tag);
    GameObject* Find(std::string_view name);
    template <typename T> T* FindObjectOfType() {
        for (Scene* s : {active_.get(), persistent_.get()}) {
            if (!s) continue;
            for (auto& o : s->objects())
                if (!o->destroyed() && o->activeInHierarchy())
                    if (T* t = o->GetComponent<T>()) return t;
        }
        return nullptr;
    }

    // --- the frame ---
    void Step();
    // Holds the game still from the next physics step on (a frame paused during its UI phase is
    // paused whole; one paused later finishes first).
    void SetPaused(bool paused);
    bool paused() const { return paused_; }
    // Runs `fn` on the main loop in the service-callback phase; callable from any thread.
    void Post(std::function<void()> fn);
    // Hooks of the later phases, installed by the UI, tweens and renderer.
    std::vector<std::function<void()>> uiDispatch;
    std::vector<std::function<void()>> tweens;
    std::vector<std::function<void()>> render;
    std::vector<std::function<void()>> endOfFrame;

    // Engine internals, called by GameObject and Component.
    void OnComponentAdded(Component& c);
    void OnComponentActivated(Component& c);
    void OnComponentDestroyed(Component& c);
    size_t componentCount() const { return comps_.size(); }

  private:
    struct SceneEntry {
        std::string name;
        int index;
        SceneBuilder builder;
    };
    void Wake(Component& c);
    void FlushAwake();
    void MergeAdded();
    void RebuildPhaseLists();
    void RunStarts();
    // Runs an Update or LateUpdate unless the frame is paused and the component does not run while paused.
    void RunExempt(Component* c, bool frozen, void (Component::*phase)());
    void EndFrame();
    void DoLoad(int index);
    const SceneEntry* FindScene(std::string_view name) const;
    const SceneEntry* FindScene(int index) const;

    std::unique_ptr<Input> input_;
    std::unique_ptr<PhysicsWorld> physics_;
    std::unique_ptr<AudioDevice> audio_;
    std::unique_ptr<Prefs> prefs_;
    std::unique_ptr<EventSystem> ui_;
    std::unique_ptr<CameraShake> shake_;
    std::unique_ptr<Haptics> haptics_;
    std::unique_ptr<FocusNavigator> focus_;
    std::unique_ptr<TweenSystem> tweens_;

    std::vector<SceneEntry> registry_;
    std::unique_ptr<Scene> active_;
    std::unique_ptr<Scene> persistent_;
    std::optional<int> pendingLoad_;

    std::vector<Component*> comps_;        // woken, sorted by (execution order, creation)
    std::vector<Component*> updaters_;     // the part of comps_ that asks for Update
    std::vector<Component*> lateUpdaters_; // the part of comps_ that asks for LateUpdate
    std::vector<Component*> added_;        // woken this frame, merged at the next safe point
    std::vector<Component*> pendingAwake_; // created inside a Build
    std::vector<Component*> pendingStart_;
    std::vector<Component*> startBatch_;
    std::vector<Component*> awakeBatch_;
    bool flushingAwake_ = false;
    static constexpr size_t kPendingReserve = 1024; // components woken by one build
    uint64_t seq_ = 0;
    int buildDepth_ = 0;
    bool anyDestroyed_ = false;
    bool paused_ = false;
    int64_t pausedFrames_ = 0; // frames whose game time stood still

    std::mutex postMutex_;
    std::vector<std::function<void()>> posted_;
    std::vector<std::function<void()>> running_;

    Engine* previous_ = nullptr;
};

// Routines created inside this scope wait on the unscaled clock: components that run while paused
// start their routines in one when outside the routine phase (a click, a service callback).
class UnscaledClockScope {
  public:
    UnscaledClockScope();
    ~UnscaledClockScope();
    UnscaledClockScope(const UnscaledClockScope&) = delete;
    UnscaledClockScope& operator=(const UnscaledClockScope&) = delete;

  private:
    double saved_;
};

} // namespace sl
