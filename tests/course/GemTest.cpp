// Gems in the real play scene: the flight after the skier, the pickup burst and sound, the return
// 3 s later, and a gem counted once per pickup even when it catches up with a stopped skier.
#include "course/CourseBuilder.h"
#include "course/GemController.h"
#include "course/SpawnGround.h"
#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Rigidbody.h"
#include "engine/render/MeshRenderer.h"
#include "game/GameManager.h"
#include "game/Layers.h"
#include "scenes/PlayWorld.h"
#include "skier/Player.h"

#include <gtest/gtest.h>

#include <map>

namespace sl {
namespace {

using test::PlayWorld;

// A gem of its own, on a holder laid like a segment root at `y`.
GemController& AddGem(PlayWorld& w, float x, float y) {
    GemController* gem = nullptr;
    w.e().Build([&] {
        GameObject& holder = w.e().activeScene().CreateObject("TestSegment");
        holder.transform().SetPosition({0, y, SpawnGround::kSegmentZ});
        gem = BuildGem(holder, {x, 0}).GetComponent<GemController>();
    });
    w.Frames(1); // its Start looks the skier up
    return *gem;
}

std::vector<GemController*> AllGems(Engine& e) {
    std::vector<GemController*> out;
    for (Scene* s : {&e.activeScene(), &e.persistentScene()})
        for (auto& o : s->objects())
            if (!o->destroyed())
                if (auto* g = o->GetComponent<GemController>()) out.push_back(g);
    return out;
}

// Counts pickups as the gems see them: a touch starts one, the gem's reset ends it.
struct PickupWatch {
    std::map<GemController*, bool> touched;
    int pickups = 0;
    void Poll(Engine& e) {
        for (GemController* g : AllGems(e)) {
            bool now = g->collidedWithPlayer;
            if (now && !touched[g]) ++pickups;
            touched[g] = now;
        }
    }
};

TEST(Gems, AGemTouchedAtSpeedCountsOnceWhenItCatchesUpAfterACrash) {
    constexpr float kGemY = -45; // far enough down that the skier is past the gem's speed
    PlayWorld w;
    GemController& gem = AddGem(w, 0, kGemY);
    glm::vec3 start = gem.transform().position();
    Player& p = w.player();
    p.StartGame();
    PickupWatch watch;
    Transform& t = w.skier().transform();
    // Straight down the fall line, so the skier meets the gem head on.
    auto frame = [&] {
        t.SetRotation(glm::quat(1, 0, 0, 0));
        t.SetPosition({0, t.position().y, t.position().z});
        w.Frames(1);
        watch.Poll(w.e());
    };
    for (int i = 0; i < 600 && !gem.collidedWithPlayer; ++i)
        frame();
    ASSERT_TRUE(gem.collidedWithPlayer) << "the skier never reached the gem";
    ASSERT_GT(p.movementSpeed, gem.moveSpeed) << "the skier was not faster than the gem";
    ASSERT_EQ(w.gm().state, GameState::levelPlay);
    for (int i = 0; i < 60; ++i)
        frame();
    EXPECT_FALSE(gem.pickedUp) << "a faster skier is not caught";
    int countedBeforeCrash = p.getInGameCurrencyRun();
    EXPECT_EQ(countedBeforeCrash, watch.pickups);

    // The crash stops the skier; the gem catches up, bursts and comes back 3 s later.
    w.gm().UpdateGameState(GameState::levelGameOver);
    int pickedAt = -1;
    for (int i = 0; i < 300; ++i) {
        frame();
        if (gem.pickedUp && pickedAt < 0) pickedAt = i;
    }
    ASSERT_GE(pickedAt, 0) << "the gem never reached the stopped skier";
    EXPECT_EQ(p.getInGameCurrencyRun(), countedBeforeCrash) << "the gem was counted again";
    EXPECT_EQ(p.getInGameCurrencyRun(), watch.pickups);
    EXPECT_FALSE(gem.collidedWithPlayer);
    EXPECT_FALSE(gem.pickedUp);
    EXPECT_TRUE(gem.meshR->enabled());
    EXPECT_NEAR(glm::length(gem.transform().position() - start), 0.0f, 1e-4f);
    EXPECT_TRUE(gem.countable());

    int pickupSounds = 0;
    for (const auto& j : test::Events(w.Trace(), "sound", "name", "pickup"))
        if (j["op"] == "play") ++pickupSounds;
    EXPECT_EQ(pickupSounds, watch.pickups) << "one pickup sound per pickup";
}

// A trigger body that can touch gems, moved by the test.
GameObject& AddToucher(PlayWorld& w, const char* tag, glm::vec3 at) {
    GameObject* go = nullptr;
    w.e().Build([&] {
        go = &w.e().activeScene().CreateObject("Toucher");
        go->SetTag(tag);
        go->AddComponent<Rigidbody>().Configure(true, false);
        Collider& c = go->AddComponent<Collider>();
        c.shape = Collider::Shape::Sphere;
        c.isTrigger = true;
        go->transform().SetPosition(at);
    });
    return *go;
}

TEST(Gems, OnlyTheSkierStartsTheFlight) {
    PlayWorld w;
    GemController& gem = AddGem(w, 3, -60);
    glm::vec3 at = gem.transform().position();
    AddToucher(w, "Untagged", at);
    w.Frames(30);
    EXPECT_FALSE(gem.collidedWithPlayer);
    EXPECT_EQ(gem.transform().position(), at);
}

TEST(Gems, AGemBelowTheSkierWaitsUntilTheSkierIsBelowIt) {
    PlayWorld w;
    w.BeginRide();
    GemController& gem = AddGem(w, 3, -6); // downhill of the skier at y = 0
    glm::vec3 at = gem.transform().position();
    gem.collidedWithPlayer = true;
    w.Frames(30);
    EXPECT_EQ(gem.transform().position(), at);
    // Once the skier is down the slope from it, it follows.
    Transform& t = w.skier().transform();
    t.SetPosition({0, -20, t.position().z});
    w.Frames(2);
    EXPECT_LT(gem.transform().position().y, at.y);
}

TEST(Gems, ThePickupPlaysOnceWhileTheGemStaysOnTheSkierAndResetsAfterThreeSeconds) {
    PlayWorld w;
    w.BeginRide();
    Transform& t = w.skier().transform();
    GemController& gem = AddGem(w, 0, 3); // up the slope from the skier
    glm::vec3 at = gem.transform().position();
    gem.collidedWithPlayer = true;
    w.Frames(60); // the skier stands still: the gem reaches it and stays on it
    EXPECT_TRUE(gem.pickedUp);
    EXPECT_FALSE(gem.meshR->enabled());
    EXPECT_NEAR(glm::length(gem.transform().position() - t.position()), 0.0f, 1e-4f);
    w.Seconds(1.5); // 2.5 s after the pickup
    EXPECT_TRUE(gem.pickedUp);
    w.Seconds(1.0);
    EXPECT_FALSE(gem.pickedUp);
    EXPECT_FALSE(gem.collidedWithPlayer);
    EXPECT_TRUE(gem.meshR->enabled());
    EXPECT_EQ(gem.transform().position(), at);
    int bursts = 0, sounds = 0;
    for (const auto& j : w.Trace()) {
        if (j["ev"] == "fx" && j["object"] == "GemBurst" && j["op"] == "play") ++bursts;
        if (j["ev"] == "sound" && j["name"] == "pickup" && j["op"] == "play") ++sounds;
    }
    EXPECT_EQ(bursts, 1);
    EXPECT_EQ(sounds, 1);
}

TEST(Gems, ASegmentTakenFromThePoolBringsItsGemsBackToRest) {
    PlayWorld w;
    w.BeginRide();
    w.RideToSpawns(1);
    // Mark every gem of every pooled segment as if it had been chasing when its segment left.
    for (GemController* g : AllGems(w.e()))
        if (g->gameObject().scene() == &w.e().persistentScene()) {
            g->collidedWithPlayer = true;
            g->transform().SetPosition(g->transform().position() + glm::vec3(0, 5, 0));
        }
    w.RideToSpawns(4);
    int checked = 0;
    for (GemController* g : AllGems(w.e())) {
        if (!g->gameObject().activeInHierarchy() || g->gameObject().scene() != &w.e().persistentScene())
            continue;
        // Gems of segments placed after the marking are at rest where the data put them.
        Transform* seg = g->transform().parent();
        if (seg->position().y > -100) continue;
        ++checked;
        EXPECT_FALSE(g->collidedWithPlayer);
        EXPECT_EQ(g->transform().localPosition(), g->startPos);
    }
    EXPECT_GT(checked, 0);
}

} // namespace
} // namespace sl
