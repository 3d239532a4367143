// The engine's lifecycle contract: the order of Awake and Start, routines and their owners, events and
// destroyed components, scene loads at the end of the frame.
#include "engine/core/Engine.h"
#include "engine/core/Event.h"
#include "support/TestEngine.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <stdexcept>
#include <string>
#include <unistd.h>
#include <vector>

namespace sl {
namespace {

// Checks the engine's frame loop by letting small components write what happens to them into a
// list, then comparing that list, in order, with the expected one. Lifecycle and scene tests share
// this global list, while routine and event tests collect into a local vector or counter. Probes
// in the event test write here too, so a test that compares the list has to clear it first.
// Nothing moves between calls to Frames except what a call does on the spot, such as the first
// stretch of a routine.
std::vector<std::string> gLog;

struct Probe : Component {
    std::string id;
    int order = 0;
    Probe(std::string i, int o = 0) : id(std::move(i)), order(o) {}
    int executionOrder() const override { return order; }
    void Awake() override { gLog.push_back("awake " + id); }
    void Start() override { gLog.push_back("start " + id); }
    void Update() override { gLog.push_back("update " + id); }
    void OnDestroy() override { gLog.push_back("destroy " + id); }
};

// The manager is created last but has order -100, so it leads in all three phases; a and b tie at
// 0 and keep their creation order. One frame is enough for both the starts and the first updates.
TEST(EngineLifecycle, AwakeAllBeforeAnyStartAndStartsFollowExecutionOrder) {
    gLog.clear();
    test::TestEngine t(false);
    t->RegisterScene("S", 0, [](Scene& s) {
        s.CreateObject("a").AddComponent<Probe>("a", 0);
        s.CreateObject("b").AddComponent<Probe>("b", 0);
        s.CreateObject("manager").AddComponent<Probe>("manager", -100);
    });
    t->LoadSceneNow("S");
    t.Frames(1);
    std::vector<std::string> expect = {"awake manager",  "awake a",  "awake b",
                                       "start manager",  "start a",  "start b",
                                       "update manager", "update a", "update b"};
    EXPECT_EQ(gLog, expect);
}

TEST(EngineLifecycle, InactiveObjectsWakeAndStartOnlyWhenActivated) {
    gLog.clear();
    test::TestEngine t;
    GameObject* go = nullptr;
    t->Build([&] {
        go = &t->CreateObject("sleeper");
        // Switched off before the probe is added, since adding it to an active object could wake
        // it at once and spoil the empty log checked below.
        go->SetActive(false);
        go->AddComponent<Probe>("s");
    });
    t.Frames(2);
    EXPECT_TRUE(gLog.empty());
    go->SetActive(true);
    // Awake runs inside SetActive itself, before any further frame, while Start waits for the next
    // frame and comes just ahead of the first Update.
    EXPECT_EQ(gLog, std::vector<std::string>({"awake s"}));
    t.Frames(1);
    EXPECT_EQ(gLog, std::vector<std::string>({"awake s", "start s", "update s"}));
}

// The output vector belongs to the test; the component only keeps a pointer to it.
struct Routines : Component {
    std::vector<std::string>* out;
    explicit Routines(std::vector<std::string>* o) : out(o) {}
    Routine Child() {
        out->push_back("child begins");
        co_await Wait{0.05};
        out->push_back("child ends");
    }
    Routine Parent() {
        out->push_back("parent begins");
        co_await Child();
        out->push_back("parent resumes");
    }
    // Never finishes by itself, so the count stops only when something outside ends the routine.
    // The increment comes before the wait, which makes the first tick part of starting it.
    Routine Ticker(int* count) {
        for (;;) {
            ++*count;
            co_await NextFrame{};
        }
    }
    Routine AtTime(double s, double* firedAt) {
        co_await Wait{s};
        *firedAt = Engine::Get().time.time;
    }
};

TEST(EngineRoutines, WaitsResumeAtTheFrameTheirTimeHasCome) {
    test::TestEngine t;
    std::vector<std::string> out;
    Routines* r = nullptr;
    t->Build([&] { r = &t->CreateObject("r").AddComponent<Routines>(&out); });
    t.Frames(1);
    // -1 means "never resumed", as no engine time is negative.
    double fired = -1, firedZero = -1;
    r->StartRoutine(r->AtTime(1.5, &fired));
    r->StartRoutine(r->AtTime(0.0, &firedZero));
    t.Frames(200);
    // Started after frame 0 (t = 0): 1.5 s later is frame 90.
    EXPECT_NEAR(fired, 1.5, 1e-9);
    // A wait of 0 resumes in the next frame.
    EXPECT_NEAR(firedZero, 1.0 / 60, 1e-9);
}

TEST(EngineRoutines, AwaitingAnotherRoutineResumesWhenItFinishes) {
    test::TestEngine t;
    std::vector<std::string> out;
    Routines* r = nullptr;
    t->Build([&] { r = &t->CreateObject("r").AddComponent<Routines>(&out); });
    // Starting a routine runs it up to its first real wait, through the awaited child as well, so
    // both "begins" lines are there before any frame has run.
    r->StartRoutine(r->Parent());
    EXPECT_EQ(out, std::vector<std::string>({"parent begins", "child begins"}));
    // The child's 0.05 s is 3 frames at 1/60 s, so ten leave room for it to end and for the parent
    // to go on.
    t.Frames(10);
    EXPECT_EQ(out,
              std::vector<std::string>({"parent begins", "child begins", "child ends", "parent resumes"}));
}

TEST(EngineRoutines, KeepRunningWhileInactiveAndEndWithTheirComponent) {
    test::TestEngine t;
    std::vector<std::string> out;
    Routines* r = nullptr;
    GameObject* go = nullptr;
    t->Build([&] {
        go = &t->CreateObject("r");
        r = &go->AddComponent<Routines>(&out);
    });
    int ticks = 0;
    // One tick happens here and the five frames add only four: the first of them still counts as
    // the frame the routine was started in.
    r->StartRoutine(r->Ticker(&ticks));
    go->SetActive(false);
    t.Frames(5);
    EXPECT_EQ(ticks, 5); // the first tick runs at the start, then one in each later frame, inactive or not
    t->Destroy(*go);
    t.Frames(5);
    EXPECT_EQ(ticks, 5);
}

TEST(EngineRoutines, ASceneLoadEndsEveryRoutineOfTheScene) {
    test::TestEngine t;
    std::vector<std::string> out;
    Routines* r = nullptr;
    t->Build([&] { r = &t->CreateObject("r").AddComponent<Routines>(&out); });
    double fired = -1;
    r->StartRoutine(r->AtTime(0.5, &fired));
    // The load waits for the end of the next frame. The routine would be due at 0.5 s, about 30
    // frames in, so running 60 shows that it was dropped and not merely late.
    t->LoadScene("Empty");
    t.Frames(60);
    EXPECT_EQ(fired, -1);
}

struct Thrower : Component {
    std::vector<std::string>* out;
    explicit Thrower(std::vector<std::string>* o) : out(o) {}
    Routine ThrowAtOnce() {
        throw std::runtime_error("no row at start");
        // Never reached, but it makes this function a coroutine. Without it the throw would happen
        // in the plain call, before StartRoutine had a routine to guard.
        co_return;
    }
    Routine ThrowLater() {
        co_await Wait{0.1};
        throw std::runtime_error("NULL in the outbox");
    }
    Routine Failing() {
        co_await NextFrame{};
        // An int has no what() text, so the log has to fall back on a fixed wording.
        throw 42;
    }
    Routine AwaitsAFailure() {
        // The child's exception is not passed on to the awaiting routine, which resumes as if the
        // child had finished normally.
        co_await Failing();
        out->push_back("parent goes on");
    }
};

TEST(EngineRoutines, AnExceptionEndsOnlyItsRoutineAndIsLoggedWithTheOwner) {
    struct Case {
        const char* name;
        Routine (Thrower::*start)();
        const char* logged;
        std::vector<std::string> out;
    } cases[] = {
        {"before its first wait", &Thrower::ThrowAtOnce, "no row at start", {}},
        {"after a wait", &Thrower::ThrowLater, "NULL in the outbox", {}},
        {"in an awaited routine",
         &Thrower::AwaitsAFailure,
         "an exception that is not a standard one",
         {"parent goes on"}},
    };
    // The process id keeps test processes running side by side from writing to the same file.
    const std::string trace =
        (std::filesystem::temp_directory_path() / ("snowline-routine-" + std::to_string(getpid()) + ".jsonl"))
            .string();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> out;
        {
            // The engine lives only in this inner block, so it is gone before the trace file is
            // read back.
            test::TestEngine t;
            ASSERT_TRUE(t->trace.Open(trace));
            Thrower* r = nullptr;
            t->Build([&] { r = &t->CreateObject("Outbox Keeper").AddComponent<Thrower>(&out); });
            r->StartRoutine((r->*c.start)());
            // Twenty frames are a third of a second, enough for the longest wait here, 0.1 s or 6
            // frames.
            t.Frames(20);
            EXPECT_EQ(r->routineCount(), 0u);
            EXPECT_EQ(out, c.out);
        }
        std::ifstream in(trace);
        std::string text(std::istreambuf_iterator<char>(in), {});
        // The trace is JSON, so the quotes around the object's name appear in the file with a
        // backslash before them. The text also holds the component's full type name: renaming
        // Thrower or moving it to another namespace changes the expected line.
        const std::string line = std::string("A timed routine of sl::(anonymous namespace)::Thrower on "
                                             "\\\"Outbox Keeper\\\" ended with an exception: ") +
                                 c.logged;
        EXPECT_NE(text.find(line), std::string::npos) << text;
    }
    std::remove(trace.c_str());
}

TEST(EngineEvents, HandlersRunInRegistrationOrderAndNeverReachDestroyedComponents) {
    test::TestEngine t;
    Event<int> ev;
    std::vector<std::string> calls;
    GameObject* a = nullptr;
    GameObject* b = nullptr;
    t->Build([&] {
        a = &t->CreateObject("a");
        a->AddComponent<Probe>("a");
        b = &t->CreateObject("b");
        b->AddComponent<Probe>("b");
    });
    // The first argument ties the handler to a component's life; the one added with null has no
    // owner and is called every time.
    ev.Add(a->GetComponent<Probe>(), [&](int v) { calls.push_back("a" + std::to_string(v)); });
    ev.Add(b->GetComponent<Probe>(), [&](int v) { calls.push_back("b" + std::to_string(v)); });
    ev.Add(nullptr, [&](int v) { calls.push_back("free" + std::to_string(v)); });
    ev.Invoke(1);
    t->Destroy(*a);
    ev.Invoke(2); // destroyed this frame: already skipped
    t.Frames(1);
    ev.Invoke(3); // freed: skipped, and the entry is gone
    EXPECT_EQ(calls, std::vector<std::string>({"a1", "b1", "free1", "b2", "free2", "b3", "free3"}));
    EXPECT_EQ(ev.size(), 2u);
}

TEST(EngineScenes, ALoadRequestedMidFrameHappensAtTheEndOfTheFrame) {
    gLog.clear();
    test::TestEngine t(false);
    struct Loader : Component {
        void Update() override {
            Engine::Get().LoadScene("B");
            gLog.push_back("requested in " + Engine::Get().activeScene().name());
        }
    };
    struct After : Component {
        void Update() override { gLog.push_back("after, scene " + Engine::Get().activeScene().name()); }
    };
    t->RegisterScene("A", 0, [](Scene& s) {
        // Loader is created before After, so After's update shows that the rest of the frame still
        // runs in scene A once the load has been requested.
        s.CreateObject("l").AddComponent<Loader>();
        s.CreateObject("x").AddComponent<After>();
    });
    t->RegisterScene("B", 1, [](Scene& s) { s.CreateObject("b").AddComponent<Probe>("b"); });
    t->LoadSceneNow("A");
    t.Frames(1);
    // The new scene's probe wakes within the same frame, but its start is left for the next one,
    // hence no "start b".
    EXPECT_EQ(gLog, std::vector<std::string>({"requested in A", "after, scene A", "awake b"}));
    EXPECT_EQ(t->activeScene().name(), "B");
    EXPECT_EQ(t->activeScene().buildIndex(), 1);
}

TEST(EngineScenes, DontDestroyOnLoadObjectsSurviveAndQueriesFindThem) {
    test::TestEngine t(false);
    t->RegisterScene("A", 0, [](Scene& s) {
        GameObject& keep = s.CreateObject("keeper");
        keep.SetTag("Keep");
        Engine::Get().DontDestroyOnLoad(keep);
        s.CreateObject("temp").SetTag("Temp");
    });
    t->RegisterScene("B", 1, [](Scene&) {});
    t->LoadSceneNow("A");
    // Proves the object was there to begin with, so that finding null after the load means the
    // load removed it.
    ASSERT_NE(t->FindWithTag("Temp"), nullptr);
    t->LoadScene(1);
    t.Frames(1);
    EXPECT_EQ(t->FindWithTag("Temp"), nullptr);
    ASSERT_NE(t->FindWithTag("Keep"), nullptr);
    EXPECT_EQ(t->FindWithTag("Keep")->name(), "keeper");
}

TEST(EngineRandom, RangesFollowTheGameRules) {
    Random r;
    r.Seed(7);
    bool sawLow = false;
    for (int i = 0; i < 2000; ++i) {
        // Integer arguments pick the version that leaves out the upper end: -4 to 2, seven
        // possible values.
        int v = r.Range(-4, 3);
        ASSERT_GE(v, -4);
        ASSERT_LT(v, 3); // the upper end is excluded
        sawLow |= v == -4;
        float f = r.Range(2.0f, -1.0f); // either end may be the larger
        ASSERT_GE(f, -1.0f);
        ASSERT_LE(f, 2.0f);
    }
    EXPECT_TRUE(sawLow);
    // With equal ends the range is empty, and the result is that shared value.
    EXPECT_EQ(r.Range(5, 5), 5);
    Random a, b;
    // Equal seeds must give equal sequences, whatever other generators have drawn.
    a.Seed(99);
    b.Seed(99);
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(a.Range(0, 1000), b.Range(0, 1000));
}

} // namespace
} // namespace sl
