// A knocked-down skier still meets what ends a run: its tumbling body is solid, yet a solid tree it
// reaches ends the run at once instead of the lone knock-down's timer.
#include "engine/physics/Collider.h"
#include "game/Layers.h"
#include "skier/SkierWorld.h"

#include <gtest/gtest.h>

namespace sl::test {
namespace {

constexpr glm::vec3 kRow{4000, 1, 4}; // across the whole slope, one unit along it
constexpr float kTreeAhead = 1.5f;    // units below the skier where the tree stands after the knock-down
constexpr double kWatchSeconds = 2.0; // less than the lone knock-down's end

float Units(float meters) {
    return meters / Player::kUnitsToMeters;
}

TEST(SkierKnockDown, SolidTreeAfterAnEdgeKnockDownEndsTheRun) {
    static_assert(kWatchSeconds < Player::kEdgeKnockDownEndSeconds);
    struct Case {
        const char* tag;
        bool endsRun;
    } cases[] = {{"tree", true}, {"Obstacle", true}, {"snowbank", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tag);
        GameObject* tree = nullptr;
        SkierWorld w([&](Scene& s) {
            SkierWorld::AddTrigger(s, "edge", "edge", layers::Obstacles, {0, -Units(20), -1}, kRow);
            tree = &s.CreateObject(c.tag);
            tree->SetTag(c.tag);
            tree->SetLayer(layers::Obstacles);
            tree->AddComponent<Collider>().size = kRow;   // solid, as the course's trees and rocks are
            tree->transform().SetPosition({0, 1000, -1}); // out of the way until the knock-down
        });
        w.Frames(2);
        w.StartRun();
        for (int i = 0; i < 600 && !w.player().isKnockedDown(); ++i)
            w.Frames(1);
        ASSERT_TRUE(w.player().isKnockedDown());
        ASSERT_EQ(w.state(), GameState::levelPlay);
        const glm::vec3 at = w.player().transform().position();
        tree->transform().SetPosition({0, at.y - kTreeAhead, -1});
        w.Seconds(kWatchSeconds);
        EXPECT_EQ(w.state() == GameState::levelGameOver, c.endsRun);
    }
}

} // namespace
} // namespace sl::test
