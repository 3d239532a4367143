// What sets a hazard off: only the skier, and only during play, on each of the two start triggers.
#include "hazards/AvalancheController.h"
#include "hazards/HazardWorld.h"
#include "hazards/Yeti.h"

#include <gtest/gtest.h>

namespace sl::test {
namespace {

// A fresh world for each row keeps a hazard started in one case from affecting the next. The skier
// starts 2 units above the height looked up for the hazard and rides at 12 units per second for 60
// frames, ending about 10 units below it, so a hazard at rest means the start was refused, not
// that the skier fell short.
TEST(HazardTrigger, OnlyTheSkierDuringPlaySetsAHazardOff) {
    struct Case {
        const char* hazard;
        const char* tag;
        GameState state;
        bool starts;
    } cases[] = {
        {"avalanche", "Player", GameState::levelPlay, true},
        {"avalanche", "Untagged", GameState::levelPlay, false},
        {"avalanche", "Player", GameState::levelIdle, false},
        {"avalanche", "Player", GameState::levelGameOver, false},
        {"avalanche", "Player", GameState::Intro, false},
        {"yeti", "Player", GameState::levelPlay, true},
        {"yeti", "goat", GameState::levelPlay, false},
        {"yeti", "Player", GameState::levelIdle, false},
        {"yeti", "Player", GameState::levelFinished, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.hazard << " " << c.tag << " " << GameStateName(c.state));
        HazardWorld w;
        bool avalanche = std::string(c.hazard) == "avalanche";
        w.skier->SetTag(c.tag);
        w.SetState(c.state);
        float y = avalanche ? AvalancheTriggerY(w) : YetiHome(w).y;
        // The tag and the state are already set when the skier is moved, so its first contact
        // happens under the row's conditions.
        w.PlaceSkier(0, y + 2);
        w.SetSkierVelocity({0, -12, 0});
        w.Seconds(1);
        bool started = avalanche ? w.avalanche->acivated : w.yeti->run;
        EXPECT_EQ(started, c.starts);
        if (avalanche) {
            EXPECT_EQ(w.avalanche->AvalancheObj->activeSelf(), c.starts);
        }
        if (!avalanche) {
            EXPECT_EQ(w.yeti->YetiObj->activeSelf(), c.starts);
        }
        auto trace = w.Trace();
        // The message count has no text filter, so a start must bring exactly one message and a
        // refused start none.
        EXPECT_EQ(Events(trace, "hazard", "op", "start").size(), c.starts ? 1u : 0u);
        EXPECT_EQ(Events(trace, "message").size(), c.starts ? 1u : 0u);
    }
}

} // namespace
} // namespace sl::test
