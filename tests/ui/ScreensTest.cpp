// The play scene's screens as keyboard and controller players and small screens meet them: where the
// focus starts after a reload, the way through the character panel, ending a run from the pause card,
// the end-of-run panel fitted to what it shows, and the prompts and messages kept clear of the skier.
#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/input/Input.h"
#include "engine/render/Camera.h"
#include "engine/render/MeshRenderer.h"
#include "engine/store/Prefs.h"
#include "engine/ui/Button.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Text.h"
#include "engine/ui/UICanvas.h"
#include "engine/ui/UIRect.h"
#include "game/GameManager.h"
#include "skier/Player.h"
#include "ui/PauseMenu.h"
#include "support/PlayFlow.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <glm/gtc/matrix_transform.hpp>
#include <string>

namespace sl::test {
namespace {

void Press(Flow& f, Key k) {
    f.e().input().KeyEvent(k, true);
    f.Frames(1);
    f.e().input().KeyEvent(k, false);
    f.Frames(1);
}

std::string FocusName(Flow& f) {
    UIRect* r = f.e().ui().LiveFocus();
    return r ? r->gameObject().name() : "none";
}

TEST(Screens, AfterAReplayByKeyboardTheFocusWaitsForTapToStartAndEnterStartsTheRun) {
    Flow f;
    f.StartRun();
    ASSERT_TRUE(f.Until([&] { return f.gm().state == GameState::levelPlay; }, 3));
    f.Crash();
    ASSERT_TRUE(f.Until([&] { return f.Shown("replay"); }, 3));
    Press(f, Key::Down);
    ASSERT_EQ(FocusName(f), "replay");
    Press(f, Key::Enter);
    ASSERT_TRUE(f.Until([&] { return f.Shown("StartScreen") && f.gm().state == GameState::levelIdle; }, 5));
    // Until the tap area shows, the focus is nowhere; then it is on the start, not on SETTINGS.
    EXPECT_NE(FocusName(f), "SettingsButton");
    ASSERT_TRUE(f.Until([&] { return f.Shown("StartStartArea"); }, 3));
    f.Frames(1);
    EXPECT_EQ(FocusName(f), "StartStartArea");
    Press(f, Key::Enter);
    f.Frames(1);
    EXPECT_EQ(f.gm().state, GameState::levelPlay);
    EXPECT_FALSE(f.Shown("SettingsPanel"));
}

TEST(Screens, UpFromTheFootOfTheCharacterPanelReachesTheLastCard) {
    FlowSetup s;
    s.storedTexts["unlockedplayer_4"] = "unlockedplayer_4"; // the last card shows its select button
    Flow f(s);
    f.Seconds(1.5);
    ASSERT_TRUE(f.Tap("SkinsButtonStartMenu"));
    // Buttons wait (not pressable, passed over) until their adverts have loaded.
    auto ready = [&](const char* name) {
        GameObject* go = f.e().Find(name);
        return go && go->GetComponent<Button>()->interactable();
    };
    ASSERT_TRUE(f.Until([&] { return ready("SkinsGemsAdButton") && ready("Character3WatchAd"); }, 5))
        << "the adverts never loaded";
    for (const char* from : {"SkinsBackButton", "SkinsGemsAdButton"}) {
        SCOPED_TRACE(from);
        f.e().ui().focused = f.e().Find(from)->GetComponent<UIRect>();
        Press(f, Key::Up);
        EXPECT_EQ(FocusName(f), "Character4Select");
        // And on up the column, card by card.
        for (const char* card :
             {"Character3WatchAd", "Character2Button", "Character1Button", "Character0Button"}) {
            Press(f, Key::Up);
            EXPECT_EQ(FocusName(f), card);
        }
    }
}

TEST(Screens, EndRunOnThePauseCardBooksTheRunAsACrashDoes) {
    FlowSetup s;
    s.autopilot = true; // it steers and picks up gems
    s.storedInts["inGameCurrency"] = 10;
    Flow f(s);
    Player* p = nullptr;
    ASSERT_TRUE(f.Until(
        [&] {
            p = &f.player();
            return f.gm().state == GameState::levelPlay && p->getInGameCurrencyRun() >= 1 &&
                   p->getDistance() >= 20;
        },
        90))
        << "no gem picked up";
    Press(f, Key::Escape);
    PauseMenu& pause = *f.e().FindObjectOfType<PauseMenu>();
    ASSERT_EQ(pause.phase(), PauseMenu::Phase::Paused);
    const int gems = f.player().getInGameCurrencyRun();
    const int meters = int(f.player().getDistance());
    // By keys: down from Resume past Settings to End run.
    Press(f, Key::Down);
    Press(f, Key::Down);
    Press(f, Key::Down);
    ASSERT_EQ(FocusName(f), "PauseEndRunButton");
    Press(f, Key::Enter);
    EXPECT_FALSE(f.e().paused());
    EXPECT_EQ(f.gm().state, GameState::levelGameOver);
    ASSERT_TRUE(f.Until([&] { return f.Shown("GameOver"); }, 2));
    f.Seconds(0.2);
    EXPECT_TRUE(f.Shown(meters < 45 ? "replay" : "ContinueAdButton"));
    EXPECT_EQ(f.StoredInt("inGameCurrency"), 10 + gems);
    EXPECT_EQ(f.StoredInt("highScore"), meters);
    EXPECT_EQ(f.StoredInt("sessionBeforeInterstitialAd"), 1);

    const std::vector<Json> trace = f.Trace();
    std::vector<Json> ends = Events(trace, "gameover");
    ASSERT_EQ(ends.size(), 1u);
    EXPECT_EQ(ends[0]["gems"], gems);
    EXPECT_EQ(ends[0]["distance"], meters);
    EXPECT_EQ(ends[0]["gemsTotal"], 10 + gems);
    std::vector<Json> submits = Events(trace, "leaderboard", "op", "submit");
    ASSERT_EQ(submits.size(), 1u) << "the score is sent once";
}

TEST(Screens, TheEndOfRunPanelEndsUnderItsLastButtonWhateverIsShown) {
    Flow f;
    f.StartRun();
    ASSERT_TRUE(f.Until([&] { return f.gm().state == GameState::levelPlay; }, 3));
    f.Crash(); // a few meters: no continue offer, so no gem advert is asked for
    ASSERT_TRUE(f.Until([&] { return f.Shown("replay"); }, 3));
    f.Seconds(0.6); // the slide ends
    auto rect = [&](const char* name) {
        return f.e().Find(name)->GetComponent<UIRect>()->ScreenRect(f.e().screenWidth, f.e().screenHeight);
    };
    const float unit = f.e().screenWidth / 1080.0f;
    struct Case {
        const char* what;
        bool gemAdvert;
        const char* last;
    } cases[] = {{"without the gem advert", false, "SkinsSelectButton"},
                 {"with the gem advert", true, "GemsAdButton"},
                 {"after the gem advert was used", false, "SkinsSelectButton"}};
    GameObject* gems = nullptr; // hidden until its advert is asked for
    for (Transform* t : f.e().Find("StatsReplay")->transform().children())
        if (t->gameObject().name() == "GemsAdButton") gems = &t->gameObject();
    ASSERT_NE(gems, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        gems->SetActive(c.gemAdvert); // as its advert's load and use show and hide it
        f.Frames(1);
        EXPECT_EQ(f.Shown("GemsAdButton"), c.gemAdvert);
        const float below = rect("gameOverPanel").w - rect(c.last).w;
        EXPECT_GT(below, 20 * unit) << "the last button sits on the panel's edge";
        EXPECT_LT(below, 60 * unit) << "an empty band under the last button";
        // Nothing shown leaves a gap: the new-best line is hidden, so the gems follow the distance.
        EXPECT_LT(rect("runGemsRow").y - rect("meterTextObj").w, 20 * unit);
    }
}

// The skier as drawn: the screen rows (window pixels) its model's vertices project to.
glm::vec2 SkierRows(Flow& f) {
    const Camera& cam = *Camera::main();
    const glm::vec4 area = UICanvas::PlayArea(f.e().screenWidth, f.e().screenHeight);
    const Transform& t = cam.transform();
    const glm::vec3 eye = t.position(), ahead = t.rotation() * glm::vec3(0, 0, 1),
                    up = t.rotation() * glm::vec3(0, 1, 0);
    const glm::mat4 vp =
        glm::perspectiveLH_NO(glm::radians(cam.fieldOfView), (area.z - area.x) / (area.w - area.y),
                              cam.nearClip, cam.farClip) *
        glm::lookAtLH(eye, eye + ahead, up);
    glm::vec2 rows(1e9f, -1e9f);
    for (Transform* child : f.player().transform().children()) {
        MeshRenderer* r = child->gameObject().GetComponent<MeshRenderer>();
        if (!r || !r->mesh || !child->gameObject().activeInHierarchy()) continue;
        for (const Vertex& v : r->mesh->vertices) {
            glm::vec4 c = vp * child->localToWorld() * glm::vec4(v.position, 1);
            float y = area.y + (1 - c.y / c.w) * 0.5f * (area.w - area.y);
            rows = {std::min(rows.x, y), std::max(rows.y, y)};
        }
    }
    return rows;
}

bool Covers(Flow& f, const char* name, glm::vec2 rows) {
    GameObject* go = f.e().Find(name);
    if (!go) return false;
    glm::vec4 r = go->GetComponent<UIRect>()->ScreenRect(f.e().screenWidth, f.e().screenHeight);
    return r.y < rows.y && r.w > rows.x;
}

TEST(Screens, ThePromptsAndMessagesKeepOffTheSkier) {
    FlowSetup s;
    s.script = "4.0 key space down\n4.1 key space up\n"; // the run starts while the camera still eases
    Flow f(s);
    double promptFrom = -1;
    int messageFrames = 0;
    while (f.e().time.unscaledTime < 6.5) {
        f.Frames(1);
        const glm::vec2 skier = SkierRows(f);
        ASSERT_LT(skier.x, skier.y) << "no skier drawn";
        const double t = f.e().time.unscaledTime;
        if (f.Shown("startPrompt")) {
            if (promptFrom < 0) promptFrom = t;
            EXPECT_FALSE(Covers(f, "startPrompt", skier)) << "TAP TO START over the skier at " << t << " s";
        }
        Text& message = *f.e().Find("messageText")->GetComponent<Text>();
        if (!message.text().empty() && message.color.a > 0.05f) {
            ++messageFrames;
            EXPECT_FALSE(Covers(f, "messageText", skier))
                << message.text() << " over the skier at " << t << " s";
        }
    }
    EXPECT_GT(promptFrom, 0) << "the start prompt never showed";
    EXPECT_LT(promptFrom, 3.0) << "the start prompt came late";
    EXPECT_GT(messageFrames, 60) << "\"Let's go!!\" was not on screen";
}

} // namespace
} // namespace sl::test
