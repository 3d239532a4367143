/*
 * Shows and edits the values held by the settings functions, keeping no copy of them in the panel.
 * A press reads the current value, writes the new one and calls Refresh, which reads everything
 * back into the labels. Open remembers the focused rect together with a token for its lifetime,
 * and Close uses both to put the focus back. BuildSettingsPanel lays out the card and wires the
 * fields that Awake later attaches listeners to.
 */
#include "ui/SettingsPanel.h"

#include "engine/core/Engine.h"
#include "engine/core/Scene.h"
#include "engine/ui/Button.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Text.h"
#include "engine/ui/UIRect.h"
#include "game/Settings.h"
#include "ui/MenuWidgets.h"

#include <algorithm>
#include <cstdio>

namespace sl {

namespace {
// The card's layout, in units from its top edge.
constexpr glm::vec2 kCardSize{840, 1140};
constexpr float kInset = 50;
constexpr float kStepButtonWidth = 140;
constexpr float kTitleTop = 45, kTitleBottom = 165;
// With rows 140 high, music covers 215 to 355 and effects 385 to 525, a gap of 30. The back button
// ends at 1100, 40 units above the card's lower edge.
constexpr float kMusicTop = 215, kRowHeight = 140;
constexpr float kEffectsTop = 385;
constexpr float kHapticsTop = 575;
constexpr float kFullscreenTop = 750;
constexpr float kBackTop = 960, kBackInset = 190;
constexpr float kStepFontSize = 84; // the "-" and "+" read small at the labels' size

std::string VolumeText(const char* what, int percent) {
    // Longer text would be cut to 31 characters; "Effects 100%" needs 12.
    char buf[32];
    std::snprintf(buf, sizeof(buf), "%s %d%%", what, percent);
    return buf;
}

const char* OnOff(bool on) {
    return on ? "On" : "Off";
}
} // namespace

void SettingsPanel::Awake() {
    // Covers the buttons whose handlers take no argument; the step buttons need a direction and
    // get their own lambdas. The member pointer is captured by value because the listener outlives
    // this call.
    auto bind = [this](Button* b, void (SettingsPanel::*fn)()) {
        if (b) b->AddListener([this, fn] { (this->*fn)(); });
    };
    if (musicDown) musicDown->AddListener([this] { StepMusic(-1); });
    if (musicUp) musicUp->AddListener([this] { StepMusic(1); });
    if (effectsDown) effectsDown->AddListener([this] { StepEffects(-1); });
    if (effectsUp) effectsUp->AddListener([this] { StepEffects(1); });
    bind(haptics, &SettingsPanel::ToggleHaptics);
    bind(fullscreen, &SettingsPanel::ToggleFullscreen);
    bind(back, &SettingsPanel::Close);
}

bool SettingsPanel::isOpen() const {
    return panel && panel->activeSelf();
}

void SettingsPanel::Open() {
    // Opening twice is ignored, so the remembered opener is not replaced by a button of the panel
    // itself.
    if (!panel || isOpen()) return;
    menu::PlayClick();
    // The focus may name a rect destroyed since the navigator last looked: only a shown one counts.
    const EventSystem& ui = Engine::Get().ui();
    const auto& rects = ui.rects();
    // Compares addresses only, without touching the focused rect, which may no longer exist.
    bool shown = ui.focused && std::find(rects.begin(), rects.end(), ui.focused) != rects.end();
    opener_ = shown ? ui.focused : nullptr;
    // The weak token lets Close find out whether the rect still exists before it uses the raw
    // pointer.
    openerLife_ = opener_ ? opener_->lifeToken() : std::weak_ptr<const bool>();
    // Before showing, so the panel never appears with the texts of its last visit or of the
    // builder.
    Refresh();
    menu::Show(panel, true);
}

void SettingsPanel::Close() {
    if (!isOpen()) return;
    menu::PlayClick();
    menu::Show(panel, false);
    // Keyboard and controller players land back on the button that opened the panel.
    EventSystem& ui = Engine::Get().ui();
    // Nothing focused, as in touch play, stays that way. Otherwise the focus returns to the
    // opener, or is cleared if that rect has gone, rather than staying on a button of the hidden
    // panel.
    if (ui.focused) ui.focused = opener_ && !openerLife_.expired() ? opener_ : nullptr;
    opener_ = nullptr;
}

void SettingsPanel::Refresh() {
    Engine& e = Engine::Get();
    if (musicText) musicText->SetText(VolumeText("Music", settings::MusicPercent(e)));
    if (effectsText) effectsText->SetText(VolumeText("Effects", settings::EffectsPercent(e)));
    if (haptics)
        if (Text* t = haptics->gameObject().GetComponent<Text>())
            t->SetText(std::string("Vibration: ") + OnOff(settings::Haptics(e)));
    if (fullscreen)
        if (Text* t = fullscreen->gameObject().GetComponent<Text>())
            t->SetText(std::string("Fullscreen: ") + OnOff(settings::Fullscreen(e)));
}

int SettingsPanel::Stepped(int percent, int steps) {
    // Values off the 10 % grid (set elsewhere) snap onto it in the direction pressed.
    constexpr int k = settings::kVolumeStepPercent;
    // Rounds down when stepping up and up when stepping down, so the step lands on the nearest
    // grid value in that direction. From 37, up gives 30 + 10 = 40 and down gives 40 - 10 = 30;
    // from 40 they give 50 and 30.
    int snapped = steps > 0 ? percent / k * k : (percent + k - 1) / k * k;
    // The clamp holds the ends: from 0, a step down computes -10 and stays at 0.
    return std::clamp(snapped + steps * k, 0, settings::kFullVolumePercent);
}

void SettingsPanel::StepMusic(int steps) {
    menu::PlayClick();
    Engine& e = Engine::Get();
    settings::SetMusicPercent(e, Stepped(settings::MusicPercent(e), steps));
    // The label is filled from the setting read back, not from the number computed here.
    Refresh();
}

void SettingsPanel::StepEffects(int steps) {
    Engine& e = Engine::Get();
    settings::SetEffectsPercent(e, Stepped(settings::EffectsPercent(e), steps));
    // After the change, so the click is heard at the new level.
    menu::PlayClick();
    Refresh();
}

void SettingsPanel::ToggleHaptics() {
    menu::PlayClick();
    Engine& e = Engine::Get();
    // Flips the stored value, not the label's text, so a label that is out of date cannot turn the
    // switch the wrong way.
    settings::SetHaptics(e, !settings::Haptics(e));
    Refresh();
}

void SettingsPanel::ToggleFullscreen() {
    menu::PlayClick();
    Engine& e = Engine::Get();
    // If full screen was changed elsewhere while the panel is open, the press still inverts the
    // current setting, and Refresh corrects the label.
    settings::SetFullscreen(e, !settings::Fullscreen(e));
    Refresh();
}

SettingsPanel& BuildSettingsPanel(Scene& scene) {
    using namespace menu;
    // Layers 110 to 112, so the whole panel covers the pause card's 100 to 102 when opened from
    // it.
    constexpr int o = SettingsPanel::kSortingOrder;
    GameObject& root = Backdrop(scene, "SettingsPanel", o);
    GameObject& card = Card(scene, "SettingsCard", root.transform(), kCardSize, o + 1);
    Transform& c = card.transform();
    Label(scene, "SettingsTitle", c, "Settings", Row(kTitleTop, kTitleBottom, kInset), kTitleFontSize, o + 2);

    // Kept on an object outside the panel, so the component stays active while the panel is hidden
    // and Open can be called.
    GameObject& go = scene.CreateObject("SettingsPanelController");
    SettingsPanel& p = go.AddComponent<SettingsPanel>();
    p.panel = &root;
    // The pointer parameters are references to the component's fields, so one call builds a row
    // and wires it.
    auto volumeRow = [&](const char* what, float top, Text*& text, Button*& down, Button*& up) {
        float bottom = top + kRowHeight;
        std::string name = what;
        // Inset by 50 + 140 = 190 on both sides, which leaves 190 to 650 on the 840-unit card,
        // exactly between the two step buttons. The 100 is a starting text that Refresh replaces
        // on opening.
        text = &Label(scene, name + "ValueText", c, VolumeText(what, 100),
                      Row(top, bottom, kInset + kStepButtonWidth), kButtonFontSize, o + 2);
        down = &MenuButton(scene, name + "DownButton", c, "-", AtLeft(top, bottom, kInset, kStepButtonWidth),
                           false, o + 2);
        up = &MenuButton(scene, name + "UpButton", c, "+", AtRight(top, bottom, kInset, kStepButtonWidth),
                         false, o + 2);
        // The Text needs no null check, since MenuButton puts one on the same object as the
        // button.
        for (Button* b : {down, up})
            b->gameObject().GetComponent<Text>()->fontSize = kStepFontSize;
    };
    volumeRow("Music", kMusicTop, p.musicText, p.musicDown, p.musicUp);
    volumeRow("Effects", kEffectsTop, p.effectsText, p.effectsDown, p.effectsUp);
    p.haptics = &MenuButton(scene, "HapticsButton", c, "Vibration: On",
                            Row(kHapticsTop, kHapticsTop + kRowHeight, kInset), false, o + 2);
    p.fullscreen = &MenuButton(scene, "FullscreenButton", c, "Fullscreen: Off",
                               Row(kFullscreenTop, kFullscreenTop + kRowHeight, kInset), false, o + 2);
    p.back = &MenuButton(scene, "SettingsBackButton", c, "Back",
                         Row(kBackTop, kBackTop + kRowHeight, kBackInset), true, o + 2);
    // Escape then closes this panel, and the pause menu, seeing the key as taken, does not act on
    // it as well.
    p.back->isBack = true;
    root.SetActive(false);
    return p;
}

} // namespace sl
