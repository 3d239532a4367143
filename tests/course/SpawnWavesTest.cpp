// The course the spawner lays down in the real play scene: the wave and position of every segment,
// the key sets per wave, the random trees of hazard waves and the hazard set-ups moved onto the course.
#include "course/CourseData.h"
#include "engine/core/GameObject.h"
#include "game/GameManager.h"
#include "scenes/PlayWorld.h"
#include "skier/Player.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>

namespace sl {
namespace {

using test::Json;
using test::PlayWorld;

const std::set<std::string> kSetA = {"seg_4", "seg_11", "seg_12"};
const std::set<std::string> kSetB = {"seg_7", "seg_8", "seg_9"};
const std::set<std::string> kQuiet = {"seg_5", "seg_6", "seg_13", "seg_14"};
const std::set<std::string> kHazard = {"seg_10"};

// What the n-th segment of a scene (from 1) must be, by its wave and place in the wave.
struct Expected {
    int wave, inWave;
    const std::set<std::string>* keys;
    int trees;
    const char* hazardMoved; // "yeti", "avalanche" or null
};

Expected ExpectedSegment(int n) {
    int wave = (n - 1) / 3 + 1, in = (n - 1) % 3 + 1;
    if (wave == 1) return {wave, in, in == 2 ? &kSetB : &kSetA, 0, nullptr};
    if (wave == 2) return {wave, in, in == 1 ? &kSetA : &kSetB, 0, nullptr};
    int trees = wave >= 4 ? wave + 1 : 0;
    if (wave % 2 == 0) return {wave, in, &kQuiet, 0, nullptr};
    if (wave % 4 == 3) {
        // Yeti wave: two hazard segments, then one of set B.
        return {wave, in, in == 3 ? &kSetB : &kHazard, trees, in == 1 ? "yeti" : nullptr};
    }
    return {wave, in, &kHazard, trees, in == 2 ? "avalanche" : nullptr};
}

float LowestStartPiece() {
    float lowest = 0;
    for (const SegmentDef& s : LoadCourse().start)
        lowest = std::min(lowest, s.rootY);
    return lowest;
}

// Y of the first spawn trigger below the skier's start, on the lowest start piece.
float FirstTriggerY() {
    return LowestStartPiece() + LoadCourse().start.back().spawnY;
}

struct SpawnRecord {
    Json spawn;
    int trees = 0;
    std::vector<Json> treeEvents;
    std::vector<Json> hazards;
};

std::vector<SpawnRecord> Group(const std::vector<Json>& trace) {
    std::vector<SpawnRecord> out;
    for (const Json& j : trace) {
        std::string ev = j.value("ev", "");
        if (ev == "spawn") {
            SpawnRecord r;
            r.spawn = j;
            out.push_back(std::move(r));
        } else if (!out.empty() && ev == "tree") {
            ++out.back().trees;
            out.back().treeEvents.push_back(j);
        } else if (!out.empty() && ev == "hazard" && j.value("op", "") == "moved") {
            out.back().hazards.push_back(j);
        }
    }
    return out;
}

class SpawnWaves : public ::testing::TestWithParam<uint64_t> {};

// Forty-two segments (fourteen waves: every kind of wave at least twice) for several seeds.
TEST_P(SpawnWaves, EverySegmentFollowsTheWaveTable) {
    constexpr int kSegments = 42;
    PlayWorld w(GetParam());
    w.BeginRide();
    w.RideToSpawns(kSegments);
    EXPECT_EQ(w.gm().getRandomTreesNumber(), w.gm().getWaveCounter() + 1);
    auto records = Group(w.Trace());
    ASSERT_EQ(records.size(), size_t(kSegments));

    for (int n = 1; n <= kSegments; ++n) {
        const SpawnRecord& r = records[size_t(n - 1)];
        Expected x = ExpectedSegment(n);
        SCOPED_TRACE("segment " + std::to_string(n) + ": " + r.spawn.dump());
        EXPECT_EQ(r.spawn["wave"].get<int>(), x.wave);
        EXPECT_EQ(r.spawn["inWave"].get<int>(), x.inWave);
        EXPECT_TRUE(x.keys->count(r.spawn["key"].get<std::string>()));
        EXPECT_EQ(r.trees, x.trees);
        // Each segment lies 52.1 units below the one before (the first below the start), centred.
        float y = r.spawn["y"].get<float>();
        EXPECT_NEAR(y, LowestStartPiece() - 52.1f * float(n), 1e-2f);
        EXPECT_FLOAT_EQ(r.spawn["x"].get<float>(), 0.0f);
        EXPECT_NEAR(r.spawn["z"].get<float>(), 4.44f, 1e-4f);
        // Trees fall within the course band and 27 units of their segment's root.
        for (const Json& t : r.treeEvents) {
            EXPECT_GE(t["x"].get<float>(), -9.0f);
            EXPECT_LE(t["x"].get<float>(), 9.0f);
            EXPECT_LE(std::abs(t["y"].get<float>() - y), 27.0f + 1e-3f);
            EXPECT_NEAR(t["z"].get<float>(), 0.42f, 1e-4f);
        }
        // A hazard set-up goes onto the segment the skier is on, one step above the new one.
        if (x.hazardMoved) {
            ASSERT_EQ(r.hazards.size(), 1u);
            EXPECT_EQ(r.hazards[0]["name"].get<std::string>(), x.hazardMoved);
            EXPECT_NEAR(r.hazards[0]["y"].get<float>(), y + 52.1f, 1e-2f);
        } else {
            EXPECT_TRUE(r.hazards.empty());
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Seeds, SpawnWaves, ::testing::Values(1u, 7u, 2024u));

TEST(SpawnGround, CountersAtTheEdgesOfTheOpeningWaves) {
    struct Case {
        int spawns, wave, inWave;
        bool enemy, avalanche;
        int trees;
    };
    // After the 1st, 4th, 7th and 13th spawn, as the course's table gives them.
    const Case cases[] = {
        {1, 1, 1, true, true, 4},   {4, 2, 1, false, false, 4}, {7, 3, 1, true, false, 4},
        {10, 4, 1, false, true, 5}, {13, 5, 1, true, true, 6},
    };
    PlayWorld w;
    w.BeginRide();
    for (const Case& c : cases) {
        w.RideToSpawns(c.spawns);
        SCOPED_TRACE("after spawn " + std::to_string(c.spawns));
        EXPECT_EQ(w.gm().getWaveCounter(), c.wave);
        EXPECT_EQ(w.gm().getWaveInternalCounter(), c.inWave);
        EXPECT_EQ(w.gm().getEnemyWave(), c.enemy);
        EXPECT_EQ(w.gm().getAvalancheWave(), c.avalanche);
        EXPECT_EQ(w.gm().getRandomTreesNumber(), c.trees);
    }
}

TEST(SpawnGround, OnlyTheSkierInARunSpawns) {
    const float first = FirstTriggerY();
    const auto framesTo = [](float y) { return int(-y / PlayWorld::kRidePace) + 4; };
    {
        // On the start screen the skier slides through the first trigger: nothing is placed.
        PlayWorld w;
        w.player().SetEnabled(false);
        w.RideFrames(framesTo(first));
        EXPECT_EQ(w.spawns(), 0);
    }
    PlayWorld w;
    w.BeginRide();
    w.RideFrames(framesTo(first));
    EXPECT_EQ(w.spawns(), 1);
    // After the end of a run the new segment's trigger does nothing.
    const float second = first - 52.1f;
    w.gm().UpdateGameState(GameState::levelGameOver);
    w.RideFrames(framesTo(second) - framesTo(first));
    EXPECT_EQ(w.spawns(), 1);
    // Back above it in a run, the same trigger spawns.
    glm::vec3 p = w.skier().transform().position();
    w.skier().transform().SetPosition({0, second + 5, p.z});
    w.Frames(1);
    w.gm().UpdateGameState(GameState::levelPlay);
    w.RideFrames(20);
    EXPECT_EQ(w.spawns(), 2);
}

} // namespace
} // namespace sl
