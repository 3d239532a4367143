// The name box of the game-over screen from the keyboard, as a player without a mouse meets it: the
// keys reach the box, what is typed goes into it and not to the game's keys, Enter sends it and says
// so, and the name taken is in the box again at the next game over.
#include "ui/NameEntry.h"
#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/store/Prefs.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/InputField.h"
#include "engine/ui/Text.h"
#include "engine/ui/UIRect.h"
#include "game/GameManager.h"
#include "support/PlayFlow.h"

#include <gtest/gtest.h>

#include <string>

namespace sl::test {
namespace {

constexpr double kKeysFrom = 4.0; // seconds: the script's keys come once the game-over screen is up

// A key pressed and let go 0.05 s later, at `t`.
std::string Press(double t, const char* key) {
    char buf[96];
    std::snprintf(buf, sizeof buf, "%.2f key %s down\n%.2f key %s up\n", t, key, t + 0.05, key);
    return buf;
}

// A letter as a keyboard sends it: its key held while the text input delivers the character.
std::string TypeKey(double t, const char* key, const char* text) {
    char buf[128];
    std::snprintf(buf, sizeof buf, "%.2f key %s down\n%.2f type %s\n%.2f key %s up\n", t, key, t, text,
                  t + 0.1, key);
    return buf;
}

std::string FocusName(Flow& f) {
    UIRect* r = f.e().ui().LiveFocus();
    return r ? r->gameObject().name() : "none";
}

InputField& Box(Flow& f) {
    return *f.e().Find("playerNameInputField")->GetComponent<InputField>();
}

// Starts a run and ends it at once, then waits for the end-of-run panel and its name box.
void ToGameOver(Flow& f) {
    f.StartRun();
    ASSERT_TRUE(f.Until([&] { return f.gm().state == GameState::levelPlay; }, 3));
    f.Crash();
    ASSERT_TRUE(f.Until([&] { return f.Shown("playerNameInputField") && f.Shown("replay"); }, 3));
}

TEST(NameEntry, ANameTypedByKeyboardGoesIntoTheBoxAndNotToTheGamesKeys) {
    struct Route {
        const char* how;
        std::string keys; // from kKeysFrom, ending with the box focused
    } routes[] = {
        {"Tab", Press(kKeysFrom, "tab")},
        // The first arrow shows the focus on PLAY AGAIN; up reaches the top row, left the box.
        {"arrows", Press(kKeysFrom, "up") + Press(kKeysFrom + 0.2, "up") + Press(kKeysFrom + 0.4, "left")},
        {"Shift+Tab from PLAY AGAIN", Press(kKeysFrom, "down") + "4.20 key shift down\n" +
                                          Press(kKeysFrom + 0.25, "tab") + Press(kKeysFrom + 0.5, "tab") +
                                          "4.80 key shift up\n"},
    };
    for (const Route& r : routes) {
        SCOPED_TRACE(r.how);
        constexpr double kType = kKeysFrom + 1.0;
        FlowSetup s;
        s.script = r.keys + TypeKey(kType, "r", "r") + TypeKey(kType + 0.3, "s", "s") +
                   TypeKey(kType + 0.6, "s", "x") + Press(kType + 0.9, "backspace") +
                   Press(kType + 1.2, "enter");
        Flow f(s);
        ToGameOver(f);
        ASSERT_LT(f.e().time.unscaledTime, kKeysFrom) << "the screen came after the script's keys";
        ASSERT_TRUE(f.Until([&] { return f.e().time.unscaledTime >= kType - 0.1; }, 5));
        EXPECT_EQ(FocusName(f), "playerNameInputField");
        f.Seconds(2.0);

        // "r" did not reload the slope and "s" did not respawn: the screen is still up.
        EXPECT_EQ(f.gm().state, GameState::levelGameOver);
        EXPECT_TRUE(f.Shown("GameOver"));
        EXPECT_TRUE(f.Shown("replay"));
        EXPECT_EQ(Box(f).text, "rs");
        EXPECT_EQ(f.e().prefs().GetString(NameEntry::kNameKey), "rs");
        EXPECT_EQ(FocusName(f), "playerNameInputField") << "Enter keeps the box focused";
        GameObject* note = f.e().Find("playerNameNote");
        ASSERT_NE(note, nullptr) << "no sign the name was taken";
        EXPECT_EQ(note->GetComponent<Text>()->text(), NameEntry::kSavedText);

        const std::vector<Json> trace = f.Trace();
        EXPECT_EQ(Events(trace, "scene").size(), 1u) << "the scene was reloaded";
        std::vector<Json> names = Events(trace, "leaderboard", "op", "name");
        ASSERT_EQ(names.size(), 1u);
        EXPECT_EQ(names[0]["name"], "rs");
        EXPECT_EQ(names[0]["ok"], true);
        for (const Json& j : Events(trace, "state"))
            EXPECT_TRUE(j["t"].get<double>() < kKeysFrom || j["state"] == "levelGameOver") << j.dump();
    }
}

TEST(NameEntry, TheNameTakenIsInTheBoxAtTheNextGameOverAndEscapePutsItBack) {
    FlowSetup s;
    s.storedTexts[NameEntry::kNameKey] = "snowfox";
    Flow f(s);
    ToGameOver(f);
    EXPECT_EQ(Box(f).text, "snowfox");
    // Typing over it and then Escape: the stored name comes back and the focus lets go.
    f.e().input().KeyEvent(Key::Tab, true);
    f.Frames(1);
    f.e().input().KeyEvent(Key::Tab, false);
    f.e().input().KeyEvent(Key::Backspace, true);
    f.e().input().TextEvent("X");
    f.Frames(1);
    EXPECT_EQ(Box(f).text, "snowfoX");
    f.e().input().KeyEvent(Key::Backspace, false);
    f.e().input().KeyEvent(Key::Escape, true);
    f.Frames(1);
    f.e().input().KeyEvent(Key::Escape, false);
    f.Frames(1);
    EXPECT_EQ(Box(f).text, "snowfox");
    EXPECT_EQ(FocusName(f), "none");
    EXPECT_TRUE(f.Shown("replay")) << "the Escape was the box's, not a back button's";

    ASSERT_TRUE(f.Tap("replay"));
    f.Seconds(2.0);
    ToGameOver(f);
    EXPECT_EQ(Box(f).text, "snowfox");
}

} // namespace
} // namespace sl::test
