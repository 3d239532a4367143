// The menu keys: their script names, and scripts timed on the clock that keeps running while paused.
#include "engine/core/Engine.h"
#include "engine/input/Input.h"
#include "engine/input/ScriptedInput.h"
#include "support/TestEngine.h"

#include <gtest/gtest.h>

namespace sl {
namespace {

TEST(MenuKeys, EveryKeyHasItsScriptName) {
    // A new key needs a row here and its name in the error text checked below, which lists the
    // names in this same order.
    const std::pair<const char*, Key> names[] = {
        {"space", Key::Space}, {"s", Key::S},         {"r", Key::R},
        {"up", Key::Up},       {"down", Key::Down},   {"left", Key::Left},
        {"right", Key::Right}, {"enter", Key::Enter}, {"escape", Key::Escape}};
    for (auto& [name, key] : names) {
        // A fresh script for each name, so exactly one event is expected every time.
        ScriptedInput script;
        std::string error;
        ASSERT_TRUE(script.Parse(std::string("1.0 key ") + name + " down\n", error)) << name << ": " << error;
        ASSERT_EQ(script.events().size(), 1u);
        EXPECT_EQ(script.events()[0].key(), key) << name;
    }
    ScriptedInput script;
    std::string error;
    EXPECT_FALSE(script.Parse("1.0 key Escape down\n", error)) << "names are lower case";
    EXPECT_NE(error.find("keys: space s r up down left right enter escape"), std::string::npos) << error;
}

TEST(MenuKeys, ScriptTimesRunOnWhileTheGameIsPaused) {
    test::TestEngine t;
    ScriptedInput script;
    std::string error;
    ASSERT_TRUE(script.Parse("0.5 key escape down\n0.6 key escape up\n", error)) << error;
    script.Attach(*t);
    // Paused before the first frame, so game time stays at 0.0 throughout and the script has to be
    // following another clock.
    t->SetPaused(true);
    int downFrame = -1;
    for (int f = 0; f < 60 && downFrame < 0; ++f) {
        t.Frames(1);
        // frameCount has already moved past the frame just run, so one is taken off. The press at
        // 0.5 s falls on frame 30 at 60 frames a second, which means frameCount reads 31 when it
        // is first seen. The loop stops there, before the release at 0.6 s.
        if (t->input().GetKey(Key::Escape)) downFrame = int(t->time.frameCount) - 1;
    }
    EXPECT_EQ(downFrame, 30) << "half a second of frames, though game time stood still";
    EXPECT_EQ(t->time.time, 0.0);
}

} // namespace
} // namespace sl
