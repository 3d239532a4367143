// The object pool keyed by text: made, taken, returned, recycled and cleared; its objects outlive
// scene loads without running in between; and the play scene's own set-up of the pool.
#include "engine/core/ObjectPool.h"
#include "course/GroundSegmentHolder.h"

#include "engine/core/GameObject.h"
#include "engine/physics/Collider.h"
#include "engine/physics/PhysicsWorld.h"
#include "scenes/PlayWorld.h"
#include "support/TestEngine.h"

#include <gtest/gtest.h>

namespace sl {
namespace {

// Counts its frames and its routine steps, to show when a pooled object runs.
struct Ticker : Component {
    // The counters grow only while the object runs, and value is changed only by a test, so a
    // value that survives a return shows that the component was kept and not rebuilt.
    int updates = 0, routineSteps = 0, value = 0;
    void Start() override { StartRoutine(Tick()); }
    void Update() override { ++updates; }
    Routine Tick() {
        for (;;) {
            // The wait comes before the count, so a routine that has only been started has counted
            // nothing; without the wait the endless loop would never give control back.
            co_await NextFrame{};
            ++routineSteps;
        }
    }
};

// Each test starts with two empty scenes, A loaded, and two templates registered on the shared
// pool instance. The pool pointer is borrowed from that instance, not owned here.
struct PoolFixture : ::testing::Test {
    test::TestEngine t{false};
    ObjectPool* pool = nullptr;
    void SetUp() override {
        t->RegisterScene("A", 0, [](Scene&) {});
        t->RegisterScene("B", 1, [](Scene&) {});
        t->LoadSceneNow("A");
        pool = &ObjectPool::Instance();
        // The template fills in a bare root object. The Ticker shows whether a copy runs, and the
        // Collider whether it is in the physics world.
        pool->RegisterTemplate("thing", [](GameObject& root) {
            root.AddComponent<Ticker>();
            root.AddComponent<Collider>().isTrigger = true;
        });
        // A key the pool knows but from which no test takes an object, so a refused return under
        // it is down to the wrong key and not an unknown one.
        pool->RegisterTemplate("other", [](GameObject&) {});
    }
};

TEST_F(PoolFixture, ANewCopyIsActiveAtTheRootOfThePersistentScene) {
    GameObject* a = pool->CreateFromCache("thing");
    ASSERT_NE(a, nullptr);
    EXPECT_TRUE(a->activeSelf());
    EXPECT_EQ(a->transform().parent(), nullptr);
    EXPECT_EQ(a->scene(), &t->persistentScene());
    EXPECT_EQ(pool->inUseCount("thing"), 1u);
    // A key with no template gives null instead of an empty object.
    EXPECT_EQ(pool->CreateFromCache("nothing"), nullptr);
}

// The pool hands back the very same object and resets nothing: the value 42 and the position (1,
// 2, 3) set before the return are still there after the next take. Callers that need a clean
// object must reset it themselves.
TEST_F(PoolFixture, AReturnedObjectComesBackAsItLeft) {
    GameObject* a = pool->CreateFromCache("thing");
    t.Frames(1);
    a->GetComponent<Ticker>()->value = 42;
    a->transform().SetPosition({1, 2, 3});
    ASSERT_TRUE(pool->ReturnToCache(*a, "thing"));
    EXPECT_FALSE(a->activeSelf());
    // Cached objects leave the physics world.
    EXPECT_FALSE(a->GetComponent<Collider>()->inWorld());
    GameObject* b = pool->CreateFromCache("thing");
    EXPECT_EQ(a, b);
    EXPECT_EQ(b->GetComponent<Ticker>()->value, 42);
    EXPECT_EQ(b->transform().position(), glm::vec3(1, 2, 3));
    // The collider is expected back in the physics world only after a frame has run, so nothing is
    // checked about it straight after the take.
    t.Frames(1);
    EXPECT_TRUE(b->GetComponent<Collider>()->inWorld());
    EXPECT_EQ(pool->totalCount("thing"), 1u);
}

TEST_F(PoolFixture, ReturnRefusesWhatThePoolDidNotLendUnderThatKey) {
    GameObject* a = pool->CreateFromCache("thing");
    GameObject& stranger = t->activeScene().CreateObject("stranger");
    struct Case {
        const char* what;
        GameObject* obj;
        const char* key;
    };
    const Case cases[] = {
        {"an object the pool never made", &stranger, "thing"},
        {"a pooled object under another key", a, "other"},
        {"a pooled object under an unknown key", a, "nothing"},
    };
    // A refused return must also leave the object active; otherwise a wrong call would switch off
    // something still in use. Object a stays lent through all the rows, so the proper return below
    // can still succeed.
    for (const Case& c : cases) {
        EXPECT_FALSE(pool->ReturnToCache(*c.obj, c.key)) << c.what;
        EXPECT_TRUE(c.obj->activeSelf()) << c.what;
    }
    EXPECT_TRUE(pool->ReturnToCache(*a, "thing"));
    // Were a second return accepted, the cache would hold one object twice and two later takes
    // would share it.
    EXPECT_FALSE(pool->ReturnToCache(*a, "thing")) << "a second return";
    EXPECT_EQ(pool->cachedCount("thing"), 1u);
}

TEST_F(PoolFixture, RequestsBeyondTheCacheGrowThePoolWithoutLimit) {
    for (int i = 0; i < 200; ++i)
        ASSERT_NE(pool->CreateFromCache("thing"), nullptr);
    EXPECT_EQ(pool->totalCount("thing"), 200u);
    // Everything lent goes back in one call, without the caller having kept the 200 pointers.
    pool->RecycleActive();
    EXPECT_EQ(pool->cachedCount("thing"), 200u);
    for (int i = 0; i < 200; ++i)
        pool->CreateFromCache("thing");
    EXPECT_EQ(pool->totalCount("thing"), 200u) << "the cache was used before making more";
}

TEST_F(PoolFixture, ClearDestroysCachedAndActiveObjectsButKeepsTheTemplates) {
    GameObject* a = pool->CreateFromCache("thing");
    GameObject* b = pool->CreateFromCache("thing");
    pool->ReturnToCache(*b, "thing");
    // The tokens are taken before the clear, because a and b must not be followed once their
    // objects are destroyed. A token that has expired or reads false means the component is dead.
    auto lifeA = a->GetComponent<Ticker>()->lifeToken();
    auto lifeB = b->GetComponent<Ticker>()->lifeToken();
    pool->Clear();
    t.Frames(1);
    EXPECT_TRUE(lifeA.expired() || !*lifeA.lock());
    EXPECT_TRUE(lifeB.expired() || !*lifeB.lock());
    EXPECT_EQ(pool->totalCount("thing"), 0u);
    ASSERT_NE(pool->CreateFromCache("thing"), nullptr);
}

TEST_F(PoolFixture, PooledObjectsOutliveASceneLoadWithoutRunningUntilTheClear) {
    GameObject* inUse = pool->CreateFromCache("thing");
    GameObject* cached = pool->CreateFromCache("thing");
    // Both routines get to run first, so that counts which stand still later mean a parked object
    // and not one that never started.
    t.Frames(2);
    pool->ReturnToCache(*cached, "thing");
    Ticker* a = inUse->GetComponent<Ticker>();
    Ticker* b = cached->GetComponent<Ticker>();
    ASSERT_GT(a->routineSteps, 0);
    t->LoadScene("B");
    t.Frames(1);
    ASSERT_TRUE(a->alive());
    ASSERT_TRUE(b->alive());
    EXPECT_FALSE(inUse->activeSelf()) << "parked at the unload";
    // The counts are read after the frame that follows the load request, so steps taken up to then
    // do not matter; only the next 30 frames must add nothing.
    int updates = a->updates, stepsA = a->routineSteps, stepsB = b->routineSteps;
    t.Frames(30);
    EXPECT_EQ(a->updates, updates);
    EXPECT_EQ(a->routineSteps, stepsA);
    EXPECT_EQ(b->routineSteps, stepsB);
    // One object was returned by hand and the other by the scene change, so both are now cached.
    EXPECT_EQ(pool->cachedCount("thing"), 2u);
}

TEST_F(PoolFixture, TheTraceNamesEveryMakeTakeAndReturn) {
    test::TempDir dir;
    std::string path = (dir.path / "pool.jsonl").string();
    ASSERT_TRUE(t->trace.Open(path));
    GameObject* a = pool->CreateFromCache("thing");
    pool->ReturnToCache(*a, "thing");
    pool->CreateFromCache("thing");
    pool->RecycleActive();
    // The trace is closed before it is read, since a regular file appears under its own name only
    // at the close.
    t->trace.Close();
    std::vector<std::string> ops;
    for (const auto& j : test::Events(test::ReadTrace(path), "pool")) {
        EXPECT_EQ(j["key"], "thing");
        ops.push_back(j["op"]);
    }
    // A first request writes two events, create and take, while one met from the cache writes only
    // take. RecycleActive writes the same return event as a return by hand.
    EXPECT_EQ(ops, (std::vector<std::string>{"create", "take", "return", "take", "return"}));
}

// --- the play scene's pool ---

const char* const kKeys[] = {"tree",  "seg_1", "seg_2",  "seg_3",  "seg_4",  "seg_5",  "seg_6", "seg_7",
                             "seg_8", "seg_9", "seg_10", "seg_11", "seg_12", "seg_13", "seg_14"};

void ExpectFreshPool(ObjectPool& pool) {
    for (const char* key : kKeys) {
        // Trees for long runs are made up front too, beyond the 30 the scene takes and returns.
        size_t made = std::string(key) == "tree" ? size_t(GroundSegmentHolder::kTreesReserved) : 3u;
        EXPECT_EQ(pool.totalCount(key), made) << key;
        EXPECT_EQ(pool.cachedCount(key), made) << key;
        // Equal total and cached counts mean nothing is lent; this also checks that each object
        // itself is switched off.
        for (GameObject* go : *pool.objectsOf(key))
            EXPECT_FALSE(go->activeSelf()) << key;
    }
}

TEST(PlayScenePool, AfterTheSceneStartsEverythingIsMadeAndNothingIsOnTheCourse) {
    test::PlayWorld w;
    ExpectFreshPool(w.pool());
}

TEST(PlayScenePool, ARestartLeavesNothingOfTheEarlierRun) {
    test::PlayWorld w;
    w.BeginRide();
    w.RideToSpawns(16); // into wave 6: segments and trees on the course
    // Weak tokens are kept instead of object pointers, since the reload is expected to destroy the
    // objects.
    std::vector<std::weak_ptr<const bool>> earlier;
    for (const char* key : kKeys)
        for (GameObject* go : *w.pool().objectsOf(key))
            earlier.push_back(go->components().front()->lifeToken());
    // Without trees in use before the restart, the checks after it would prove little.
    ASSERT_GT(w.pool().inUseCount("tree"), 0u);
    w.e().LoadScene("PlayScene");
    w.Frames(2);
    for (auto& life : earlier)
        EXPECT_TRUE(life.expired() || !*life.lock());
    ExpectFreshPool(w.pool());
    EXPECT_EQ(w.spawns(), 0);
}

TEST(PlayScenePool, AFourthSegmentOfOneKeyOnTheCourseIsANewCopy) {
    test::PlayWorld w;
    GameObject* taken[4];
    for (GameObject*& g : taken)
        g = w.pool().CreateFromCache("seg_10");
    // Three copies are made up front, so the fourth request raises the total from 3 to 4.
    EXPECT_EQ(w.pool().totalCount("seg_10"), 4u);
    for (int i = 0; i < 4; ++i)
        for (int k = i + 1; k < 4; ++k)
            EXPECT_NE(taken[i], taken[k]);
}

} // namespace
} // namespace sl
