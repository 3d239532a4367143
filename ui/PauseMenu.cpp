/*
 * Holds a run still behind a card and lets it go on after a short count, moving between three
 * phases: Running, Paused and CountingIn. Pause() can enter Paused from either of the others,
 * Resume() goes on to CountingIn, and the CountIn() routine or EndRun() leads back to Running. The
 * engine's pause is released only when the phase returns to Running or the component is destroyed,
 * so the game also stands still during the count. BuildPauseMenu() makes the widgets and fills the
 * pointers that Awake() wires to these methods.
 */
#include "ui/PauseMenu.h"

#include "engine/core/Engine.h"
#include "engine/core/Scene.h"
#include "engine/input/Input.h"
#include "engine/ui/Button.h"
#include "engine/ui/FocusNavigator.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"
#include "engine/ui/UIRect.h"
#include "game/GameEvents.h"
#include "game/GameManager.h"
#include "ui/MenuWidgets.h"
#include "ui/Palette.h"
#include "ui/SettingsPanel.h"

#include <string>

namespace sl {

namespace {
// Heights add up down the card: the buttons end at 375, 560 and 745, with 45 between them and 100
// left below the last, so another row needs a taller card.
constexpr glm::vec2 kCardSize{720, 845};
constexpr float kInset = 90;
constexpr float kTitleTop = 55, kTitleBottom = 175;
constexpr float kResumeTop = 235, kSettingsTop = 420, kEndRunTop = 605, kButtonHeight = 140;
constexpr float kCountInHalfSize = 170; // units
constexpr float kCountInFontSize = 260;
} // namespace

void PauseMenu::Awake() {
    focusLostToken_ = GameEvents::FocusLost.Add(this, [this] { Pause(); });
    if (resumeButton)
        resumeButton->AddListener([this] {
            menu::PlayClick();
            Resume();
        });
    if (settingsButton) settingsButton->AddListener([this] { OpenSettings(); });
    if (endRunButton)
        endRunButton->AddListener([this] {
            menu::PlayClick();
            EndRun();
        });
}

void PauseMenu::OnDestroy() {
    GameEvents::FocusLost.Remove(focusLostToken_);
    // A scene ending mid-pause must not leave the next one frozen.
    if (phase_ != Phase::Running)
        if (Engine* e = Engine::Current()) e->SetPaused(false);
}

void PauseMenu::Update() {
    Engine& e = Engine::Get();
    // An Escape that already pressed a back button (Resume, the settings' Back) is spent.
    if (!e.input().GetKeyDown(Key::Escape) || e.focus().backTaken()) return;
    if (phase_ == Phase::Running && e.paused()) return; // someone else holds the game still
    // While Paused, Escape belongs to the Resume button, marked isBack below; here it pauses a run
    // or breaks off a count.
    if (phase_ != Phase::Paused) Pause();
}

void PauseMenu::Pause() {
    if (phase_ == Phase::Paused) return;
    if (phase_ == Phase::Running) {
        GameManager* gm = GameManager::Instance;
        if (!gm || gm->state != GameState::levelPlay) return;
    } else {
        // A count left running would reach its end under the reopened card, set the phase to
        // Running and release the pause.
        StopRoutine(countInRoutine_);
        menu::Show(countIn, false);
    }
    phase_ = Phase::Paused;
    Engine::Get().SetPaused(true);
    menu::Show(panel, true);
}

void PauseMenu::Resume() {
    if (phase_ != Phase::Paused) return;
    phase_ = Phase::CountingIn;
    menu::Show(panel, false);
    // Started from a click, outside the routine phase: its first wait must read the unscaled clock too.
    UnscaledClockScope unscaled;
    countInRoutine_ = StartRoutine(CountIn());
}

void PauseMenu::EndRun() {
    if (phase_ != Phase::Paused) return;
    phase_ = Phase::Running;
    menu::Show(panel, false);
    // The pause is released before the state changes, so listeners to levelGameOver already find
    // the engine running.
    Engine::Get().SetPaused(false);
    // The skier books the run's end on this change, exactly as for a crash.
    if (GameManager* gm = GameManager::Instance; gm && gm->state == GameState::levelPlay)
        gm->UpdateGameState(GameState::levelGameOver);
}

// The phase stays CountingIn and the engine paused until the last number has had its time: from 3
// at 0.5 s each, that is 1.5 s.
Routine PauseMenu::CountIn() {
    menu::Show(countIn, true);
    for (int n = kCountInFrom; n >= 1; --n) {
        if (countInText) countInText->SetText(std::to_string(n));
        co_await Wait{kCountInStepSeconds};
    }
    menu::Show(countIn, false);
    phase_ = Phase::Running;
    Engine::Get().SetPaused(false);
}

void PauseMenu::OpenSettings() {
    if (!settings) settings = Engine::Get().FindObjectOfType<SettingsPanel>();
    if (settings) settings->Open();
}

PauseMenu& BuildPauseMenu(Scene& scene) {
    using namespace menu;
    // Backdrop at 100, card at 101, its title and buttons at 102: all below the settings panel's
    // 110, which opens over them.
    constexpr int o = PauseMenu::kSortingOrder;
    GameObject& root = Backdrop(scene, "PausePanel", o);
    GameObject& card = Card(scene, "PauseCard", root.transform(), kCardSize, o + 1);
    Transform& c = card.transform();
    Label(scene, "PauseTitle", c, "Paused", Row(kTitleTop, kTitleBottom, kInset), kTitleFontSize, o + 2);
    Button& resume = MenuButton(scene, "ResumeButton", c, "Resume",
                                Row(kResumeTop, kResumeTop + kButtonHeight, kInset), true, o + 2);
    resume.isBack = true;
    resume.defaultFocus = true;
    Button& settings = MenuButton(scene, "PauseSettingsButton", c, "Settings",
                                  Row(kSettingsTop, kSettingsTop + kButtonHeight, kInset), false, o + 2);
    Button& endRun = MenuButton(scene, "PauseEndRunButton", c, "End run",
                                Row(kEndRunTop, kEndRunTop + kButtonHeight, kInset), false, o + 2);

    GameObject& count = widgets::Node(
        scene, "PauseCountIn", nullptr,
        {{0.5f, 0.5f}, {0.5f, 0.5f}, glm::vec2(-kCountInHalfSize), glm::vec2(kCountInHalfSize)}, false, o);
    widgets::AddBox(count, palette::kCountInDisc);
    Text& number = widgets::AddLabel(count, "", kCountInFontSize, palette::kWhite);

    GameObject& go = scene.CreateObject("PauseMenu");
    // The component sits on its own object, not on the panel, so hiding the panel does not switch
    // off the Escape key.
    PauseMenu& menuComp = go.AddComponent<PauseMenu>();
    menuComp.panel = &root;
    menuComp.resumeButton = &resume;
    menuComp.settingsButton = &settings;
    menuComp.endRunButton = &endRun;
    menuComp.countIn = &count;
    menuComp.countInText = &number;
    root.SetActive(false);
    count.SetActive(false);
    return menuComp;
}

} // namespace sl
