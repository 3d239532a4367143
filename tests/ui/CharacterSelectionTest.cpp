// Character selection through the real engine and a real store in a temp folder: first launch, bad
// stored values, buying with gems (charged once, written durably), advert unlocks, and the chosen
// character on the skier after the scene comes back.
#include "course/CourseModels.h"
#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/fx/Animator.h"
#include "engine/input/Input.h"
#include "engine/physics/Collider.h"
#include "engine/render/Screenshot.h"
#include "engine/render/SpriteSet.h"
#include "engine/store/Prefs.h"
#include "engine/ui/Button.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"
#include "engine/ui/UIRect.h"
#include "game/GameManager.h"
#include "game/Layers.h"
#include "support/RenderTestSupport.h"
#include "scenes/CharacterPanel.h"
#include "scenes/Portraits.h"
#include "scenes/SceneParts.h"
#include "skier/Player.h"
#include "skier/SkierBuilder.h"
#include "skier/SkierModels.h"
#include "support/StoreFile.h"
#include "support/TraceLog.h"
#include "ui/PlayerSelectButtonController.h"
#include "ui/PlayerSelector.h"
#include "ui/UIPlayScene.h"

#include <chrono>
#include <csignal>
#include <functional>
#include <gtest/gtest.h>
#include <stdexcept>
#include <thread>

namespace sl::test {
namespace {

constexpr const char* kCurrent = "currentPlayerSelected";
constexpr const char* kGems = "inGameCurrency";
constexpr glm::vec3 kSnowSize{60, 400, 1};      // units
constexpr glm::vec3 kSnowCentre{0, -190, 0.5f}; // units: its top at z = 0, where the skier stands
constexpr glm::vec4 kPanelColor{0.55f, 0.74f, 0.92f, 1.0f};
constexpr int kReloadFrames = 2 * 60; // the restart reloads 1.5 s after the press

std::string UnlockKey(int n) {
    return "unlockedplayer_" + std::to_string(n);
}

// A small play scene: the game manager, the sound bank, the skier, the play-scene controller and the
// character panel, over a store file in a temp folder that `seed` fills before the first load.
struct CharacterWorld {
    TempDir dir;
    std::string storeDir;
    std::string tracePath;
    std::unique_ptr<Engine> engine;
    CharacterPanel panel;
    Player* player = nullptr;
    int builds = 0;

    // `dataDir` names the store's folder when it must outlive the world (the kill test).
    explicit CharacterWorld(const std::function<void(Prefs&)>& seed = {}, bool panelShown = true,
                            const std::string& dataDir = "")
        : storeDir(dataDir.empty() ? dir.str() : dataDir) {
        Log::SetQuiet(true);
        engine = std::make_unique<Engine>();
        engine->SetPrefs(Prefs::Open(storeDir));
        if (seed) seed(engine->prefs());
        tracePath = (dir.path / "trace.jsonl").string();
        engine->trace.Open(tracePath);
        engine->RegisterScene("CharacterScene", 0, [this, panelShown](Scene& s) {
            BuildSoundBank(s);
            BuildGameManager(s);
            // Snow under the skier, so a run carves instead of slipping off at once.
            GameObject& snow = s.CreateObject("snow");
            snow.SetLayer(layers::Ground);
            Collider& box = snow.AddComponent<Collider>();
            box.size = kSnowSize;
            snow.transform().SetPosition(kSnowCentre);
            Player& p = BuildSkier(s);
            GameObject& uiObject = s.CreateObject("UIPlayScene");
            UIPlayScene& ui = uiObject.AddComponent<UIPlayScene>();
            ui.player = &p.transform();
            ui.playerController = &p;
            GameObject& skins = s.CreateObject("SkinsSelectPanel");
            skins.AddComponent<UIRect>().raycastTarget = false;
            skins.AddComponent<Image>().color = kPanelColor;
            ui.SkinsSelectPanel = &skins;
            panel = BuildCharacterPanel(s, skins.transform(), p, ui);
            skins.SetActive(panelShown);
            player = &p;
            ++builds;
        });
        engine->LoadSceneNow("CharacterScene");
        Frames(2);
    }
    ~CharacterWorld() { engine.reset(); }

    void Frames(int n) {
        for (int i = 0; i < n; ++i)
            engine->Step();
    }
    Prefs& prefs() { return engine->prefs(); }
    GameObject& Object(const std::string& name) {
        for (auto& o : engine->activeScene().objects())
            if (!o->destroyed() && o->name() == name) return *o;
        throw std::runtime_error("no object " + name);
    }
    bool Shown(const std::string& name) { return Object(name).activeInHierarchy(); }
    std::string Label(const std::string& button) {
        return Object(button + "Label").GetComponent<Text>()->text();
    }
    // Taps the middle of a named object through the event system, as a scripted click does.
    void Tap(const std::string& name) {
        glm::vec2 c;
        ASSERT_TRUE(engine->ui().CenterOf(name, c)) << name << " is not on screen";
        engine->input().TouchEvent(1, TouchPhase::Began, c);
        engine->input().TouchEvent(1, TouchPhase::Ended, c);
        Frames(1);
    }
    // Presses a button as a finished tap does, then lets the frame run.
    void Press(const std::string& button) {
        Object(button).GetComponent<Button>()->Click();
        Frames(1);
    }
    // Which of the skier's character models are shown, as a bit per character.
    unsigned ShownModels() {
        unsigned bits = 0;
        for (int n = 0; n < kCharacterCount; ++n)
            if (Shown(SkierCharacterName(n))) bits |= 1u << n;
        return bits;
    }
    unsigned ShownFrames() {
        unsigned bits = 0;
        for (int n = 0; n < kCharacterCount; ++n)
            if (Shown("Character" + std::to_string(n) + "Frame")) bits |= 1u << n;
        return bits;
    }
    Animator* ModelAnimator(int n) { return Object(SkierCharacterName(n)).GetComponent<Animator>(); }
    std::vector<Json> Trace() {
        engine->trace.Close();
        return ReadTrace(tracePath);
    }
    // A second store on the same file, as the game would find it after being killed now.
    std::unique_ptr<Prefs> Reopen() { return Prefs::Open(storeDir); }
};

TEST(CharacterSelection, FirstLaunchChoosesTheFreeCharacterAndStoresItsKey) {
    CharacterWorld w;
    EXPECT_EQ(w.prefs().GetInt(kCurrent, -1), 0);
    ASSERT_TRUE(w.prefs().HasKey(UnlockKey(0)));
    EXPECT_EQ(w.prefs().GetString(UnlockKey(0)), UnlockKey(0)) << "the key's value is its own text";
    for (int n = 1; n < kCharacterCount; ++n)
        EXPECT_FALSE(w.prefs().HasKey(UnlockKey(n))) << n;
    EXPECT_EQ(w.ShownModels(), 1u);
    EXPECT_EQ(w.ShownFrames(), 1u);
    EXPECT_EQ(w.player->anim, w.ModelAnimator(0));
    EXPECT_FALSE(w.Shown("CharacterGemMessage"));

    // Each kind of button says what a press does.
    EXPECT_EQ(w.Label("Character0Button"), "SELECT (Unlocked)");
    EXPECT_EQ(w.Label("Character1Button"), "150");
    EXPECT_EQ(w.Label("Character2Button"), "500");
    EXPECT_EQ(w.Label("Character3WatchAd"), "WATCH AD");
    EXPECT_EQ(w.Label("Character4WatchAd"), "WATCH AD");
    EXPECT_TRUE(w.Shown("Character1Gem"));
    EXPECT_TRUE(w.Shown("Character2Gem"));
    EXPECT_FALSE(w.Shown("Character3Select"));
    EXPECT_FALSE(w.Shown("Character4Select"));
    EXPECT_NE(w.panel.watchAdButtons[3], nullptr);
    EXPECT_NE(w.panel.watchAdButtons[4], nullptr);
    EXPECT_EQ(w.panel.watchAdButtons[0], nullptr);
}

class StoredCharacter : public ::testing::TestWithParam<int> {};

TEST_P(StoredCharacter, ANumberNoCharacterHasFallsBackToTheFreeOneAndIsStored) {
    const int stored = GetParam();
    CharacterWorld w([&](Prefs& p) { p.SetInt(kCurrent, stored); });
    EXPECT_EQ(w.prefs().GetInt(kCurrent, -1), 0);
    EXPECT_EQ(w.Reopen()->GetInt(kCurrent, -1), 0) << "the fallback is written to the file";
    EXPECT_EQ(w.ShownModels(), 1u);
    EXPECT_EQ(w.ShownFrames(), 1u);
    EXPECT_EQ(w.player->anim, w.ModelAnimator(0));
    w.Frames(30);
    auto trace = w.Trace();
    for (const Json& j : Events(trace, "anim"))
        EXPECT_EQ(j["object"], SkierCharacterName(0));
}

INSTANTIATE_TEST_SUITE_P(OutOfRange, StoredCharacter, ::testing::Values(99, 5, -1));

TEST(CharacterSelection, AStoredCharacterIsShownAndAnimatedFromTheFirstFrame) {
    CharacterWorld w([](Prefs& p) {
        p.SetInt(kCurrent, 2);
        p.SetString(UnlockKey(0), UnlockKey(0));
        p.SetString(UnlockKey(2), UnlockKey(2));
    });
    EXPECT_EQ(w.ShownModels(), 1u << 2);
    EXPECT_EQ(w.ShownFrames(), 1u << 2);
    EXPECT_EQ(w.player->anim, w.ModelAnimator(2));
    EXPECT_EQ(w.Label("Character2Button"), "SELECT (Unlocked)") << "a bought character costs nothing again";
    EXPECT_FALSE(w.Shown("Character2Gem"));
    // One look for every unlocked character: a bought one's button is the free one's, not its price's.
    for (const char* part : {"Label", ""}) {
        SCOPED_TRACE(part);
        GameObject& bought = w.Object(std::string("Character2Button") + part);
        GameObject& free = w.Object(std::string("Character0Button") + part);
        if (Text* t = bought.GetComponent<Text>()) {
            EXPECT_EQ(t->fontSize, free.GetComponent<Text>()->fontSize);
        }
        if (Image* i = bought.GetComponent<Image>()) {
            EXPECT_EQ(i->color, free.GetComponent<Image>()->color);
        }
    }
    EXPECT_EQ(w.panel.buttons[2]->getUnlockType(), PlayerSelectButtonController::kTypeUnlocked);
    EXPECT_EQ(w.Object("Character2Hint").GetComponent<Text>()->text(), "Unlocked");
    EXPECT_EQ(w.Object("Character1Hint").GetComponent<Text>()->text(), "Buy with gems");
}

struct PurchaseCase {
    const char* name;
    int gems;
    bool bought;
    int gemsAfter;
};

class Purchase : public ::testing::TestWithParam<PurchaseCase> {};

TEST_P(Purchase, AGemCharacterIsBoughtOnlyWhenTheGemsReachItsPrice) {
    const PurchaseCase& c = GetParam();
    CharacterWorld w([&](Prefs& p) { p.SetInt(kGems, c.gems); });
    ASSERT_EQ(w.panel.buttons[1]->gemCost, 150);
    w.Press("Character1Button");

    // Read back as a game killed right after the press would find the file, without any save.
    std::unique_ptr<Prefs> after = w.Reopen();
    EXPECT_EQ(after->GetInt(kGems), c.gemsAfter);
    EXPECT_EQ(after->HasKey(UnlockKey(1)), c.bought);
    EXPECT_EQ(after->GetInt(kCurrent), c.bought ? 1 : 0);
    EXPECT_EQ(w.prefs().GetInt(kGems), c.gemsAfter);
    EXPECT_EQ(w.Shown("CharacterGemMessage"), !c.bought);
    EXPECT_EQ(w.ShownModels(), c.bought ? 1u << 1 : 1u);
    EXPECT_EQ(w.ShownFrames(), c.bought ? 1u << 1 : 1u);
    EXPECT_EQ(w.player->anim, w.ModelAnimator(c.bought ? 1 : 0));

    // A purchase restarts the scene; too few gems leave it as it is.
    w.Frames(kReloadFrames);
    EXPECT_EQ(w.builds, c.bought ? 2 : 1);
    auto trace = w.Trace();
    EXPECT_FALSE(Events(Events(trace, "sound", "name", "uiClick"), "sound", "op", "play").empty());
}

INSTANTIATE_TEST_SUITE_P(Cases, Purchase,
                         ::testing::Values(PurchaseCase{"oneShort", 149, false, 149},
                                           PurchaseCase{"exact", 150, true, 0},
                                           PurchaseCase{"more", 1000, true, 850}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(CharacterSelection, TwoPressesOnAGemCharacterChargeOnce) {
    // Enough gems for two purchases, so a second charge would go through if it were taken.
    CharacterWorld w([](Prefs& p) { p.SetInt(kGems, 1100); });
    w.Press("Character2Button");
    w.Press("Character2Button");
    EXPECT_EQ(w.prefs().GetInt(kGems), 600);
    EXPECT_EQ(w.panel.buttons[2]->getUnlockType(), PlayerSelectButtonController::kTypeUnlocked);
    // After the reload the button reads as unlocked, and a press still charges nothing.
    w.Frames(kReloadFrames);
    ASSERT_EQ(w.builds, 2);
    EXPECT_EQ(w.Label("Character2Button"), "SELECT (Unlocked)");
    EXPECT_FALSE(w.Shown("Character2Gem"));
    w.Press("Character2Button");
    EXPECT_EQ(w.Reopen()->GetInt(kGems), 600);
    EXPECT_EQ(w.prefs().GetInt(kCurrent), 2);
}

// The game killed in the frame of a purchase: the charge, the unlock and the choice are all in the file.
TEST(CharacterSelectionDeathTest, AKillRightAfterAPurchaseKeepsTheChargeTheUnlockAndTheChoice) {
    TempDir store;
    EXPECT_EXIT(
        {
            CharacterWorld w([](Prefs& p) { p.SetInt(kGems, 400); }, true, store.str());
            w.Press("Character1Button");
            // Killed the moment the purchase's last write shows in the file, with no save or quit.
            const std::string file = store.str() + "/snowline.db";
            for (int i = 0; i < 10000 && !(test::ReadStoredValue(file, kGems) == "250" &&
                                           test::ReadStoredValue(file, kCurrent) == "1");
                 ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            std::raise(SIGKILL);
        },
        ::testing::KilledBySignal(SIGKILL), "");
    std::unique_ptr<Prefs> after = Prefs::Open(store.str());
    EXPECT_EQ(after->GetInt(kGems), 250);
    EXPECT_EQ(after->GetString(UnlockKey(1)), UnlockKey(1));
    EXPECT_EQ(after->GetInt(kCurrent), 1);
}

TEST(CharacterSelection, NotEnoughGemsThenABoughtCharacterHidesTheMessage) {
    CharacterWorld w([](Prefs& p) { p.SetInt(kGems, 200); });
    w.Press("Character2Button");
    EXPECT_TRUE(w.Shown("CharacterGemMessage"));
    EXPECT_EQ(w.prefs().GetInt(kGems), 200);
    w.Press("Character1Button");
    EXPECT_FALSE(w.Shown("CharacterGemMessage"));
    EXPECT_EQ(w.prefs().GetInt(kGems), 50);
    EXPECT_EQ(w.prefs().GetInt(kCurrent), 1);
}

TEST(CharacterSelection, AnAdvertCharacterIsLockedUntilItsAdvertIsWatched) {
    CharacterWorld w;
    // The "WATCH AD" button belongs to the advert: a press on it alone selects nothing.
    w.Press("Character4WatchAd");
    EXPECT_EQ(w.prefs().GetInt(kCurrent), 0);
    EXPECT_FALSE(w.prefs().HasKey(UnlockKey(4)));
    w.Frames(kReloadFrames);
    EXPECT_EQ(w.builds, 1);

    // The advert's reward selects and unlocks, durably.
    w.panel.buttons[4]->SelectPlayer();
    std::unique_ptr<Prefs> after = w.Reopen();
    EXPECT_EQ(after->GetInt(kCurrent), 4);
    EXPECT_EQ(after->GetString(UnlockKey(4)), UnlockKey(4));
    w.Frames(kReloadFrames);
    ASSERT_EQ(w.builds, 2);

    // Back in the scene, the advert button is moved away and hidden; its select button stands there.
    GameObject& watch = w.Object("Character4WatchAd");
    EXPECT_FALSE(watch.activeSelf());
    EXPECT_EQ(watch.transform().position(), PlayerSelectButtonController::kOutOfSight);
    EXPECT_EQ(PlayerSelectButtonController::kOutOfSight, glm::vec3(10000, -336, 0));
    EXPECT_TRUE(w.Shown("Character4Select"));
    EXPECT_EQ(w.Label("Character4Select"), "SELECT (Unlocked)");
    EXPECT_TRUE(w.Shown("Character3WatchAd")) << "the other advert character is still locked";
    EXPECT_FALSE(w.Shown("Character3Select"));
    EXPECT_EQ(w.ShownModels(), 1u << 4);
    EXPECT_EQ(w.ShownFrames(), 1u << 4);
    EXPECT_EQ(w.player->anim, w.ModelAnimator(4));
}

// The play scene keeps the panel hidden until it is opened: the skier wears the stored character from
// the start, and the buttons set themselves up when the panel first shows.
TEST(CharacterSelection, AHiddenPanelSetsItsButtonsUpWhenItOpens) {
    CharacterWorld w(
        [](Prefs& p) {
            p.SetInt(kCurrent, 3);
            p.SetString(UnlockKey(3), UnlockKey(3));
        },
        false);
    EXPECT_EQ(w.ShownModels(), 1u << 3);
    EXPECT_EQ(w.player->anim, w.ModelAnimator(3));
    EXPECT_TRUE(w.Object("Character3Frame").activeSelf());
    EXPECT_EQ(w.Object("Character3WatchAd").transform().position(), glm::vec3(0)) << "not woken yet";

    w.Object("SkinsSelectPanel").SetActive(true);
    w.Frames(1);
    EXPECT_EQ(w.Label("Character1Button"), "150");
    EXPECT_TRUE(w.Shown("Character1Gem"));
    EXPECT_FALSE(w.Shown("Character3WatchAd"));
    EXPECT_EQ(w.Object("Character3WatchAd").transform().position(),
              PlayerSelectButtonController::kOutOfSight);
    EXPECT_TRUE(w.Shown("Character3Select"));
    EXPECT_EQ(w.Label("Character4WatchAd"), "WATCH AD");
    EXPECT_EQ(w.ShownFrames(), 1u << 3);
}

TEST(CharacterSelection, TheChosenCharacterSkisAfterTheReload) {
    CharacterWorld w([](Prefs& p) { p.SetString(UnlockKey(3), UnlockKey(3)); });
    EXPECT_FALSE(w.Object("Character3WatchAd").activeSelf());
    w.Press("Character3Select");
    EXPECT_EQ(w.prefs().GetInt(kCurrent), 3);
    w.Frames(kReloadFrames);
    ASSERT_EQ(w.builds, 2);
    EXPECT_EQ(w.ShownModels(), 1u << 3);
    EXPECT_EQ(w.player->anim, w.ModelAnimator(3));

    // A run drives the chosen character's animator and no other.
    const int64_t from = w.engine->time.frameCount;
    for (int tap = 0; tap < 3; ++tap) {
        w.engine->input().KeyEvent(Key::Space, true);
        w.Frames(1);
        w.engine->input().KeyEvent(Key::Space, false);
        w.Frames(30);
    }
    EXPECT_EQ(GameManager::Instance->state, GameState::levelPlay);
    auto trace = w.Trace();
    int fires = 0;
    for (const Json& j : Events(trace, "anim", "op", "fire")) {
        if (j["f"].get<int64_t>() < from) continue;
        EXPECT_EQ(j["object"], SkierCharacterName(3));
        ++fires;
    }
    EXPECT_GT(fires, 0);
}

TEST(CharacterSelection, PressingTheChosenCharacterKeepsTheStoreAndRestartsAnyway) {
    CharacterWorld w([](Prefs& p) { p.SetInt(kGems, 40); });
    w.Press("Character0Button");
    EXPECT_EQ(w.prefs().GetInt(kCurrent), 0);
    EXPECT_EQ(w.prefs().GetInt(kGems), 40);
    EXPECT_EQ(w.ShownFrames(), 1u);
    w.Frames(kReloadFrames);
    EXPECT_EQ(w.builds, 2);
}

// Every control of the panel lies inside the play area and takes its own taps, on a large and a small
// screen: no card covers another's button.
class PanelLayout : public ::testing::TestWithParam<glm::ivec2> {};

TEST_P(PanelLayout, EachButtonIsOnScreenAndTakesItsOwnTap) {
    CharacterWorld w([](Prefs& p) {
        p.SetInt(kGems, 1000);
        p.SetString(UnlockKey(4), UnlockKey(4));
    });
    w.engine->screenWidth = GetParam().x;
    w.engine->screenHeight = GetParam().y;
    const char* buttons[] = {"Character0Button", "Character1Button", "Character2Button", "Character3WatchAd",
                             "Character4Select"};
    for (const char* name : buttons) {
        UIRect* rect = w.Object(name).GetComponent<UIRect>();
        glm::vec4 r = rect->ScreenRect(GetParam().x, GetParam().y);
        EXPECT_GE(r.x, 0) << name;
        EXPECT_GE(r.y, 0) << name;
        EXPECT_LE(r.z, float(GetParam().x)) << name;
        EXPECT_LE(r.w, float(GetParam().y)) << name;
        EXPECT_GT(r.w - r.y, float(GetParam().y) * 0.03f) << name << " is big enough for a thumb";
        glm::vec2 c;
        ASSERT_TRUE(w.engine->ui().CenterOf(name, c)) << name;
        EXPECT_EQ(w.engine->ui().HitTest(c, GetParam().x, GetParam().y), rect) << name;
    }
    // A real tap on the gem character's button buys it.
    w.Tap("Character2Button");
    EXPECT_EQ(w.prefs().GetInt(kGems), 500);
    EXPECT_EQ(w.prefs().GetInt(kCurrent), 2);
}

INSTANTIATE_TEST_SUITE_P(Screens, PanelLayout,
                         ::testing::Values(glm::ivec2(1080, 1920), glm::ivec2(540, 960)),
                         [](const auto& info) {
                             return std::to_string(info.param.x) + "x" + std::to_string(info.param.y);
                         });

// The panel as a phone shows it: the chosen card ringed in ice blue, its portrait drawn from its model,
// the buttons in their colours. The picture is kept in SNOWLINE_RENDER_OUT for a person to look at.
TEST(CharacterSelection, ThePanelDrawsAtPhoneSize) {
    constexpr int kW = 540, kH = 960;
    DrawingContext gl;
    std::string why;
    if (!gl.Open(kW, kH, why)) GTEST_SKIP() << why;
    RegisterGameSprites();
    CharacterWorld w([](Prefs& p) { p.SetInt(kGems, 200); });
    w.engine->screenWidth = gl.window->drawableWidth();
    w.engine->screenHeight = gl.window->drawableHeight();
    w.Press("Character2Button"); // too few gems: the message shows
    gl.renderer->Render(*w.engine);
    std::vector<uint8_t> px;
    gl.renderer->ReadPixels(px);
    Picture pic = FromGL(px, gl.window->drawableWidth(), gl.window->drawableHeight());
    if (std::string dir = PictureFolder(); !dir.empty()) {
        std::string err;
        WritePng(dir + "/character_panel.png", pic.width, pic.height, px, err);
    }
    auto rectOf = [&](const std::string& name) {
        return w.Object(name).GetComponent<UIRect>()->ScreenRect(pic.width, pic.height);
    };
    auto count = [&](glm::vec4 r, auto match) {
        size_t n = 0;
        for (int y = int(r.y); y < int(r.w); ++y)
            for (int x = int(r.x); x < int(r.z); ++x)
                if (x >= 0 && y >= 0 && x < pic.width && y < pic.height && match(pic.At(x, y))) ++n;
        return n;
    };
    // The chosen card's ring, just outside its card, is ice blue; gold is the keyboard focus ring's alone.
    auto ice = [](glm::vec3 c) { return c.b > 0.95f && c.g > 0.8f && c.r < 0.55f; };
    auto gold = [](glm::vec3 c) { return c.r > 0.85f && c.g > 0.65f && c.g < 0.95f && c.b < 0.45f; };
    auto aroundCard = [&](int n, auto match) {
        const glm::vec4 card = rectOf("Character" + std::to_string(n) + "Card");
        return count(rectOf("Character" + std::to_string(n) + "Frame"),
                     [&](glm::vec3 c) { return match(c); }) -
               count(card, match);
    };
    const size_t ring = aroundCard(0, ice);
    EXPECT_GT(ring, 100u) << "the chosen card is ringed";
    EXPECT_EQ(aroundCard(0, gold), 0u) << "the chosen ring looks like the focus ring";
    // Only the soft edge of the chosen card's ring may reach into the next card's frame area.
    EXPECT_LT(aroundCard(1, ice), ring / 20);
    EXPECT_GT(count(rectOf("Character0Portrait"), IsJacketRed), 20u) << "portrait 1 shows the red jacket";
    auto amber = [](glm::vec3 c) { return c.r > 0.85f && c.g > 0.45f && c.g < 0.7f && c.b < 0.3f; };
    EXPECT_GT(count(rectOf("Character1Button"), amber), 500u);
    auto red = [](glm::vec3 c) { return c.r > 0.7f && c.g < 0.3f && c.b < 0.3f; };
    EXPECT_GT(count(rectOf("CharacterGemMessage"), red), 500u);
}

TEST(CharacterSelection, PortraitsFollowThePictureTable) {
    RegisterGameSprites();
    // Picture n shows this character's look: the fourth and fifth pictures are swapped.
    const int characterOfPicture[] = {0, 1, 2, 4, 3};
    for (int picture = 1; picture <= kCharacterCount; ++picture) {
        const ModelSprite* s = SpriteSet::FindModel("portrait_" + std::to_string(picture));
        ASSERT_NE(s, nullptr) << picture;
        EXPECT_EQ(s->mesh, SkierPortraitModel(characterOfPicture[picture - 1])) << picture;
    }
    ASSERT_NE(SpriteSet::FindModel("gem"), nullptr);
    EXPECT_EQ(SpriteSet::FindModel("gem")->mesh, GemModel());

    CharacterWorld w;
    for (int n = 0; n < kCharacterCount; ++n) {
        const std::string& sprite =
            w.Object("Character" + std::to_string(n) + "Portrait").GetComponent<Image>()->sprite();
        EXPECT_EQ(sprite, "portrait_" + std::to_string(n == 3 ? 5 : n == 4 ? 4 : n + 1)) << n;
    }
}

} // namespace
} // namespace sl::test
