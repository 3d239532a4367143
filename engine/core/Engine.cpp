/*
 * Drives the game one Step at a time: input and callbacks first, then starts, physics, updates,
 * routines and drawing hooks, and last the freeing of destroyed objects and a requested scene
 * change. A component enters through OnComponentAdded, gets Awake and OnEnable in Wake, then waits
 * in added_ until MergeAdded sorts it into comps_ and in pendingStart_ until RunStarts calls its
 * Start. Destroying only marks an object; EndFrame takes the raw component pointers out of the
 * lists before the scenes free it. RoutineClock is shared with the routines, so code that puts it
 * on unscaled time has to put it back.
 */
#include "engine/core/Engine.h"

#include "engine/audio/AudioDevice.h"
#include "engine/core/Log.h"
#include "engine/core/RoutineFrames.h"
#include "engine/fx/CameraShake.h"
#include "engine/fx/Haptics.h"
#include "engine/input/Input.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/platform/HeadlessServices.h"
#include "engine/store/Prefs.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/FocusNavigator.h"
#include "engine/ui/TweenSystem.h"

#include <algorithm>

namespace sl {

namespace {
// Free coroutine frames kept ready per size class from the start, for routines first started in play.
constexpr size_t kPrimedRoutineFrames = 32;
constexpr size_t kPrimedRoutineBytes = 512;
// One engine is current per thread: a server replays runs on a thread of its own.
thread_local Engine* gCurrent = nullptr;

} // namespace

// Null on a thread where no engine has been made; Get() dereferences this result, so it needs a
// current engine.
Engine* Engine::Current() {
    return gCurrent;
}

Engine::Engine() : Engine(HeadlessServices()) {}

// The engine it displaces is remembered and put back by the destructor, so engines on one thread
// must be destroyed in the reverse order of their creation.
Engine::Engine(EngineServices services) {
    previous_ = gCurrent;
    gCurrent = this;
    RoutineClock::frame = 0;
    RoutineClock::time = 0;
    input_ = std::move(services.input);
    physics_ = std::move(services.physics);
    audio_ = std::move(services.audio);
    prefs_ = std::move(services.prefs);
    ui_ = std::move(services.ui);
    shake_ = std::move(services.shake);
    haptics_ = std::move(services.haptics);
    focus_ = std::move(services.focus);
    tweens_ = std::move(services.tweens);
    persistent_ = std::make_unique<Scene>("DontDestroyOnLoad", -1);
    comps_.reserve(4096);
    updaters_.reserve(1024);
    lateUpdaters_.reserve(1024);
    added_.reserve(1024);
    pendingStart_.reserve(1024);
    startBatch_.reserve(1024);
    pendingAwake_.reserve(kPendingReserve);
    awakeBatch_.reserve(kPendingReserve);
    posted_.reserve(16);
    running_.reserve(16);
    RoutineFrames::Prime(kPrimedRoutineFrames, kPrimedRoutineBytes);
}

// Objects are marked destroyed while both scenes and the services still exist, so OnDisable and
// OnDestroy can reach them. Only then are the scenes freed.
Engine::~Engine() {
    if (active_) {
        if (onSceneUnloading) onSceneUnloading(*active_);
        for (auto& o : active_->objects())
            o->MarkDestroyed();
    }
    for (auto& o : persistent_->objects())
        o->MarkDestroyed();
    active_.reset();
    persistent_.reset();
    // Services last: components may talk to them in OnDestroy.
    focus_.reset();
    tweens_.reset();
    haptics_.reset();
    shake_.reset();
    ui_.reset();
    prefs_.reset();
    audio_.reset();
    physics_.reset();
    input_.reset();
    trace.Close();
    gCurrent = previous_;
}

// The device in place is destroyed here, so a reference taken from audio() must not be kept across
// this call.
void Engine::SetAudio(std::unique_ptr<AudioDevice> a) {
    audio_ = std::move(a);
}
void Engine::SetPrefs(std::unique_ptr<Prefs> p) {
    prefs_ = std::move(p);
}

// ---------------------------------------------------------------- scenes

void Engine::RegisterScene(std::string name, int buildIndex, SceneBuilder builder) {
    registry_.push_back({std::move(name), buildIndex, std::move(builder)});
}

// With duplicate names the first one registered wins. The pointer goes into registry_ and may
// dangle after the next RegisterScene.
const Engine::SceneEntry* Engine::FindScene(std::string_view name) const {
    for (auto& e : registry_)
        if (e.name == name) return &e;
    return nullptr;
}
const Engine::SceneEntry* Engine::FindScene(int index) const {
    for (auto& e : registry_)
        if (e.index == index) return &e;
    return nullptr;
}

bool Engine::LoadScene(std::string_view name) {
    const SceneEntry* e = FindScene(name);
    if (!e) {
        Log::Warn("Scene '%.*s' is not in the build; register it before loading it", int(name.size()),
                  name.data());
        return false;
    }
    // The request is kept as a build index and looked up again in DoLoad, so scenes need distinct
    // indices: with two on one index, the first registered is loaded whichever name was asked for.
    pendingLoad_ = e->index;
    return true;
}

bool Engine::LoadScene(int buildIndex) {
    if (!FindScene(buildIndex)) {
        Log::Warn("No scene has build index %d", buildIndex);
        return false;
    }
    pendingLoad_ = buildIndex;
    return true;
}

bool Engine::LoadSceneNow(std::string_view name) {
    const SceneEntry* e = FindScene(name);
    if (!e) {
        Log::Warn("Scene '%.*s' is not in the build", int(name.size()), name.data());
        return false;
    }
    // The outgoing scene is freed before this returns, so the caller must not be running inside
    // one of that scene's components. LoadScene waits for the end of the frame instead.
    DoLoad(e->index);
    return true;
}

void Engine::DoLoad(int index) {
    const SceneEntry* e = FindScene(index);
    if (!e) return;
    if (active_) {
        if (onSceneUnloading) onSceneUnloading(*active_);
        for (auto& o : active_->objects())
            o->MarkDestroyed();
        // EndFrame returns at once unless this is set, and the lists would then keep pointers into
        // the scene freed below.
        anyDestroyed_ = true;
        EndFrame(); // compacts the registry before the objects are freed
        active_.reset();
    }
    if (trace.on()) trace.Begin("scene").Str("name", e->name).Int("index", e->index).End();
    focus_->SceneLoaded(*this);
    active_ = std::make_unique<Scene>(e->name, e->index);
    SceneBuilder builder = e->builder; // the registry may not change, but keep the call safe
    Build([&] { builder(*active_); });
}

// ---------------------------------------------------------------- objects

void Engine::Build(const std::function<void()>& fn) {
    // Builds nest: only the outermost one flushes, so a helper that calls Build inside another
    // Build leaves its components asleep until the outer function has returned.
    ++buildDepth_;
    fn();
    --buildDepth_;
    if (buildDepth_ == 0) FlushAwake();
}

// A parent decides the scene, so a child of a persistent object is persistent too. Without a
// parent the object goes to the active scene, or to the persistent one before any scene is loaded.
GameObject& Engine::CreateObject(std::string name, Transform* parent) {
    if (parent) {
        Scene* s = parent->gameObject().scene();
        return s->CreateObject(std::move(name), parent);
    }
    return active_ ? active_->CreateObject(std::move(name)) : persistent_->CreateObject(std::move(name));
}

// The object stays in memory until EndFrame, so references to it hold for the rest of the frame. A
// second call does nothing.
void Engine::Destroy(GameObject& go) {
    if (go.destroyed()) return;
    go.MarkDestroyed();
    anyDestroyed_ = true;
}

void Engine::DontDestroyOnLoad(GameObject& go) {
    // Only root objects move; a child goes with its root.
    GameObject* root = &go;
    while (root->transform().parent())
        root = &root->transform().parent()->gameObject();
    Scene* s = root->scene();
    if (s && s != persistent_.get()) s->MoveTo(*root, *persistent_);
}

// The active scene is searched before the persistent one, so its object wins when both carry the
// tag. Inactive objects are not found.
GameObject* Engine::FindWithTag(std::string_view tag) {
    for (Scene* s : {active_.get(), persistent_.get()}) {
        if (!s) continue;
        for (auto& o : s->objects())
            if (!o->destroyed() && o->tag() == tag && o->activeInHierarchy()) return o.get();
    }
    return nullptr;
}

GameObject* Engine::Find(std::string_view name) {
    for (Scene* s : {active_.get(), persistent_.get()}) {
        if (!s) continue;
        for (auto& o : s->objects())
            if (!o->destroyed() && o->name() == name && o->activeInHierarchy()) return o.get();
    }
    return nullptr;
}

// ---------------------------------------------------------------- lifecycle

static bool CreationOrder(const Component* a, const Component* b);

void Engine::OnComponentAdded(Component& c) {
    c.seq_ = ++seq_;
    if (buildDepth_ > 0) {
        pendingAwake_.push_back(&c);
        return;
    }
    // A component on an inactive object is not queued anywhere; it wakes through
    // OnComponentActivated.
    if (c.gameObject().activeInHierarchy()) Wake(c);
}

void Engine::Wake(Component& c) {
    if (c.awoken_ || !c.alive()) return;
    // Set before Awake runs, so an activation from inside Awake cannot wake the component a second
    // time.
    c.awoken_ = true;
    added_.push_back(&c);
    c.Awake();
    // Awake may have destroyed or disabled the component, or switched it off and on again, in
    // which case OnComponentActivated has already called OnEnable; enabledCalled_ keeps it from
    // being called twice.
    if (c.alive() && c.isActiveAndEnabled() && !c.enabledCalled_) {
        c.enabledCalled_ = true;
        c.OnEnable();
        if (!c.started_) pendingStart_.push_back(&c);
    }
}

void Engine::OnComponentActivated(Component& c) {
    if (!c.alive()) return;
    if (!c.awoken_) {
        if (buildDepth_ > 0) {
            if (std::find(pendingAwake_.begin(), pendingAwake_.end(), &c) == pendingAwake_.end())
                pendingAwake_.push_back(&c);
        } else
            Wake(c);
        return;
    }
    if (!c.isActiveAndEnabled() || c.enabledCalled_) return;
    c.enabledCalled_ = true;
    c.OnEnable();
    // A component switched off and on before its Start may still be in the list, hence the search
    // before adding it.
    if (!c.started_ && std::find(pendingStart_.begin(), pendingStart_.end(), &c) == pendingStart_.end())
        pendingStart_.push_back(&c);
}

// OnDisable runs while alive() is still true, OnDestroy after it has turned false. A component
// that never woke gets no OnDestroy, and a repeated call stops at the first check.
void Engine::OnComponentDestroyed(Component& c) {
    if (!c.alive()) return;
    bool wasAwake = c.awoken_;
    if (c.enabledCalled_) {
        c.enabledCalled_ = false;
        c.OnDisable();
    }
    *c.life_ = false;
    c.StopAllRoutines();
    anyDestroyed_ = true;
    if (wasAwake) c.OnDestroy();
}

static bool CreationOrder(const Component* a, const Component* b) {
    int oa = a->executionOrder(), ob = b->executionOrder();
    // The creation number settles ties, so the unstable std::sort calls that use this order still
    // give the same result each run.
    if (oa != ob) return oa < ob;
    return a->creationSeq() < b->creationSeq();
}

void Engine::FlushAwake() {
    if (pendingAwake_.empty()) return;
    // Every object of a build exists before any of them wakes, in execution order then creation order.
    // The outer flush reuses one batch, which keeps its buffer between builds as the pending list it
    // swaps with does; a build made inside an Awake flushes into a batch of its own.
    std::vector<Component*> nested;
    std::vector<Component*>& batch = flushingAwake_ ? nested : awakeBatch_;
    const bool outer = !flushingAwake_;
    flushingAwake_ = true;
    batch.clear();
    batch.swap(pendingAwake_);
    std::stable_sort(batch.begin(), batch.end(), CreationOrder);
    for (Component* c : batch)
        if (c->alive() && c->gameObject().activeInHierarchy()) Wake(*c);
    if (!outer) return;
    flushingAwake_ = false;
    // A nested flush swaps its own empty vector into pendingAwake_, which leaves the list without
    // its reserved room; this restores it.
    if (pendingAwake_.capacity() < kPendingReserve) pendingAwake_.reserve(kPendingReserve);
}

// Re-sorts comps_ and refills the phase lists, so it must not run while Step is walking them.
// Components woken in mid-frame wait in added_ for that reason.
void Engine::MergeAdded() {
    if (added_.empty()) return;
    for (Component* c : added_)
        if (c->alive()) comps_.push_back(c);
    added_.clear();
    std::sort(comps_.begin(), comps_.end(), CreationOrder);
    RebuildPhaseLists();
}

// framePhases() is read only here, so a component whose answer changes is not moved until the next
// rebuild. An answer of 3 (kEveryFrame) puts it in both lists, 0 in neither.
void Engine::RebuildPhaseLists() {
    updaters_.clear();
    lateUpdaters_.clear();
    for (Component* c : comps_) {
        unsigned ph = c->framePhases();
        if (ph & Component::kUpdate) updaters_.push_back(c);
        if (ph & Component::kLateUpdate) lateUpdaters_.push_back(c);
    }
}

void Engine::RunStarts() {
    FlushAwake();
    MergeAdded();
    // Starts may create or activate more objects; those start in this same phase.
    while (!pendingStart_.empty()) {
        startBatch_.clear();
        // Starts requested during the pass land in pendingStart_, not in the vector being walked,
        // and are taken by the next round. The loop ends once a round requests none.
        startBatch_.swap(pendingStart_);
        std::sort(startBatch_.begin(), startBatch_.end(), CreationOrder);
        for (Component* c : startBatch_) {
            if (!c->alive() || c->started_) continue;
            if (!c->isActiveAndEnabled()) continue; // picked up again when activated
            c->started_ = true;
            c->Start();
        }
        FlushAwake();
        MergeAdded();
    }
}

// A function posted from inside a posted function runs in the next frame, because Step has already
// swapped the list out.
void Engine::Post(std::function<void()> fn) {
    std::lock_guard<std::mutex> lock(postMutex_);
    posted_.push_back(std::move(fn));
}

void Engine::SetPaused(bool paused) {
    if (paused == paused_) return;
    paused_ = paused;
    if (trace.on()) trace.Begin("pause").Bool("paused", paused).End();
}

UnscaledClockScope::UnscaledClockScope() : saved_(RoutineClock::time) {
    // With no current engine the clock is left as it is. Restoring the saved value lets scopes
    // nest.
    if (Engine* e = Engine::Current()) RoutineClock::time = e->time.unscaledTime;
}

UnscaledClockScope::~UnscaledClockScope() {
    RoutineClock::time = saved_;
}

void Engine::RunExempt(Component* c, bool frozen, void (Component::*phase)()) {
    if (!c->runsWhilePaused()) {
        if (!frozen) (c->*phase)();
        return;
    }
    // Routines a pause menu starts from its Update wait on the clock its routines are stepped by.
    RoutineClock::time = time.unscaledTime;
    (c->*phase)();
    RoutineClock::time = time.time;
}

void Engine::Step() {
    if (time.fixed) time.deltaTime = 1.0 / double(time.targetFrameRate > 0 ? time.targetFrameRate : 60);
    // Headless time stays a whole number of frames, so a run that never pauses keeps its exact times.
    if (time.fixed) time.time = double(time.frameCount - pausedFrames_) * time.deltaTime;
    // Both times come from frame counts rather than a running sum, so rounding does not build up.
    // At 60 frames a second, frame 150 with 30 paused frames has time 120/60 = 2.0 and
    // unscaledTime 150/60 = 2.5.
    if (time.fixed) time.unscaledTime = double(time.frameCount) * time.deltaTime;
    RoutineClock::frame = time.frameCount;
    RoutineClock::time = time.time;
    trace.SetClock(time.frameCount, time.time);

    input_->BeginFrame(*this);
    ui_->Dispatch(*this);
    focus_->Update(*this);
    for (auto& h : uiDispatch)
        h();
    {
        // The lock covers only the swap. Holding it while the callbacks run would deadlock one
        // that calls Post, since std::mutex is not recursive.
        std::lock_guard<std::mutex> lock(postMutex_);
        running_.swap(posted_);
    }
    for (auto& fn : running_)
        fn();
    running_.clear();

    RunStarts();
    // A frame is paused whole or not at all, as the engine stands before its physics step.
    const bool frozen = paused_;
    if (!frozen) physics_->Step(float(time.deltaTime));
    // Trigger delivery may have created or activated components; starting them here lets them take
    // part in this frame's Updates.
    RunStarts();

    for (size_t i = 0; i < updaters_.size(); ++i) {
        Component* c = updaters_[i];
        // Components woken by an Update go to added_, so updaters_ does not change under the loop,
        // and ones destroyed here stay in memory until EndFrame and fail this check.
        if (c->started_ && c->isActiveAndEnabled()) RunExempt(c, frozen, &Component::Update);
    }
    // Components that run while paused wait on the unscaled clock, paused or not.
    auto stepRoutines = [&](Component* c) {
        if (c->runsWhilePaused()) {
            RoutineClock::time = time.unscaledTime;
            c->StepRoutines(time.frameCount, time.unscaledTime);
            RoutineClock::time = time.time;
        } else if (!frozen) {
            c->StepRoutines(time.frameCount, time.time);
        }
    };
    for (size_t i = 0; i < comps_.size(); ++i) {
        Component* c = comps_[i];
        // Only alive() is asked, not isActiveAndEnabled(), so routines go on while their component
        // is disabled or its object inactive.
        if (!c->routines_.empty() && c->alive()) stepRoutines(c);
    }
    // Routines of components woken this frame (not merged yet) run too.
    for (size_t i = 0; i < added_.size(); ++i) {
        Component* c = added_[i];
        if (c->alive() && !c->routines_.empty()) stepRoutines(c);
    }
    for (size_t i = 0; i < lateUpdaters_.size(); ++i) {
        Component* c = lateUpdaters_[i];
        if (c->started_ && c->isActiveAndEnabled()) RunExempt(c, frozen, &Component::LateUpdate);
    }
    // Tweens run on game time, so they stand still while paused.
    if (!frozen) tweens_->Advance(time.deltaTime);
    // The tweens, render and endOfFrame hooks, and the audio update, run in paused frames too; a
    // hook that should stand still has to check paused() itself.
    for (auto& h : tweens)
        h();
    for (auto& h : render)
        h();
    audio_->Update(time.deltaTime);
    for (auto& h : endOfFrame)
        h();

    EndFrame();
    if (pendingLoad_) {
        int idx = *pendingLoad_;
        // Cleared before the load, so a LoadScene made by an Awake of the new scene is kept and
        // served at the end of the next frame.
        pendingLoad_.reset();
        DoLoad(idx);
    }
    input_->EndFrame();
    ++time.frameCount;
    // Rises together with frameCount, so the difference used for fixed game time does not move
    // across a paused frame.
    if (frozen) ++pausedFrames_;
    if (!time.fixed) {
        if (!frozen) time.time += time.deltaTime;
        time.unscaledTime += time.deltaTime;
    }
}

void Engine::EndFrame() {
    if (!anyDestroyed_) return;
    anyDestroyed_ = false;
    tweens_->DropDestroyed(); // before anything is freed, so no tween keeps a freed object
    // Components woken this frame must leave added_ before the reap, or it would hold pointers to
    // freed ones. MergeAdded returns early when added_ is empty, so the erase and rebuild below
    // are still needed.
    MergeAdded();
    std::erase_if(comps_, [](Component* c) { return !c->alive(); });
    RebuildPhaseLists();
    std::erase_if(pendingStart_, [](Component* c) { return !c->alive(); });
    std::erase_if(pendingAwake_, [](Component* c) { return !c->alive(); });
    // Freeing comes last, once the tweens and the component lists no longer refer to destroyed
    // objects.
    if (active_) active_->ReapDestroyed();
    persistent_->ReapDestroyed();
}

} // namespace sl
