// Each hazard's hit volume ends the real skier's run: the avalanche's body, the yeti and its snowballs.
#include "hazards/AvalancheController.h"
#include "hazards/HazardWorld.h"
#include "hazards/Yeti.h"
#include "skier/Player.h"

#include <gtest/gtest.h>

namespace sl::test {
namespace {

TEST(HazardCrash, EachHazardsHitVolumeEndsTheRun) {
    struct Case {
        const char* name; // the hazard and the op the trace's touch gives
        const char* op;
        // Brings the hazard's volume onto the skier standing at `at`.
        std::function<void(HazardWorld&, glm::vec3 at)> strike;
    } cases[] = {
        {"avalanche", "hit",
         [](HazardWorld& w, glm::vec3 at) {
             AvalancheController& a = *w.avalanche;
             a.AvalancheObj->transform().SetPosition(at + glm::vec3(0, 4, 0));
             a.activateAvalanche();
         }},
        {"yeti", "hit",
         [](HazardWorld& w, glm::vec3 at) {
             w.yeti->transform().SetPosition(at + glm::vec3(0, -0.5f, 0));
             w.yeti->YetiObj->SetActive(true);
         }},
        {"yeti", "snowball",
         [](HazardWorld& w, glm::vec3 at) {
             GameObject& holder = *w.yeti->snowBallHolder;
             glm::vec3 ball = w.yeti->snowBall_1->transform().localPosition();
             holder.transform().SetPosition(at - glm::vec3(ball.x, ball.y - 4, 0));
             holder.SetActive(true);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.name << " " << c.op);
        HazardWorld::Options o;
        o.realSkier = true;
        o.skierAt = {0, 0, 0};
        o.avalancheY = 600;
        o.yetiY = 900;
        HazardWorld w(o);
        w.Frames(2);
        w.player->StartGame();
        w.Seconds(2); // past the start's immortality
        ASSERT_EQ(w.state(), GameState::levelPlay);
        c.strike(w, w.SkierPos());
        for (int f = 0; f < 300 && w.state() == GameState::levelPlay; ++f)
            w.Frames(1);
        EXPECT_EQ(w.state(), GameState::levelGameOver);
        auto trace = w.Trace();
        int hits = 0;
        for (const Json& j : Events(trace, "hazard", "op", c.op))
            hits += j["name"] == c.name;
        EXPECT_EQ(hits, 1);
        EXPECT_EQ(Plays(trace, "gameOver"), 1);
    }
}

} // namespace
} // namespace sl::test
