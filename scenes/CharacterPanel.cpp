/*
 * Builds one card per row of a fixed character table and wires the cards to a single
 * PlayerSelector. A first pass looks up each character's model and animator among the skier's
 * children, so the skier must already be built. A second pass lays out the cards and appends each
 * highlight frame, which keeps the selector's models, animators and frames under the same
 * character number. Each card's controller holds the selector and its own frame, and the select
 * and buy buttons call its SelectPlayer. The returned pointers let the caller connect the adverts.
 */
#include "scenes/CharacterPanel.h"

#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/fx/Animator.h"
#include "engine/store/Prefs.h"
#include "engine/ui/Button.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"
#include "engine/ui/UIRect.h"
#include "scenes/Portraits.h"
#include "skier/Player.h"
#include "skier/SkierBuilder.h"
#include "ui/Palette.h"
#include "ui/PlayerSelectButtonController.h"
#include "ui/PlayerSelector.h"
#include "ui/Widgets.h"

#include <string>

namespace sl {

namespace {

using Ctl = PlayerSelectButtonController;

// The position in this table is the character number, which also picks the model, portrait and
// saved unlock key, so reordering rows would attach old unlocks to other characters. Keep exactly
// kCharacterCount rows: an extra one does not compile, while a missing one leaves a null name,
// which must not be turned into a std::string.
constexpr std::array<CharacterDef, kCharacterCount> kCharacters{{
    {"Ruby", Ctl::kTypeUnlocked, 0},
    {"Skye", Ctl::kTypeGems, 150},
    {"Fern", Ctl::kTypeGems, 500},
    {"Plum", Ctl::kTypeAdvert, 0},
    {"Sunny", Ctl::kTypeAdvert, 0},
}};

// Layout in reference units (1080 across) and fractions of the parent rect.
constexpr float kCardsTop = 0.12f, kCardsBottom = 0.84f;        // of the panel
constexpr float kCardsLeft = 0.04f, kCardsRight = 0.96f;        // of the panel
constexpr float kMessageTop = 0.845f, kMessageBottom = 0.895f;  // of the panel
constexpr float kMessageLeft = 0.12f, kMessageRight = 0.88f;    // of the panel
constexpr float kCardGap = 22;                                  // units between cards
constexpr float kFrameOutset = 8;                               // units outside the card
constexpr float kPortraitSize = 220;                            // units, square
constexpr float kPortraitInset = 24;                            // units from the card's left
// 24 * 2 + 220 = 268: the portrait's inset is repeated on its right side before the text begins.
constexpr float kTextLeft = kPortraitInset * 2 + kPortraitSize; // units from the card's left
constexpr float kButtonLeft = 0.56f;                            // of the card's width
constexpr float kButtonHeight = 136;                            // units
constexpr float kButtonInset = 28;                              // units from the card's right
constexpr float kNameFontSize = 66, kHintFontSize = 34;         // units
constexpr float kButtonFontSize = 42, kPriceFontSize = 60;      // units
constexpr float kMessageFontSize = 48;                          // units
constexpr float kGemSize = 64, kGemGap = 56;                    // units; the gap from the centre

// Offsets are added to the anchored corners in units. Equal anchors therefore give a fixed size,
// while differing anchors stretch with the parent. Touches are off by default, so pictures and
// labels laid over a button do not claim them.
UIRect& Rect(GameObject& go, glm::vec2 anchorMin, glm::vec2 anchorMax, glm::vec2 offsetMin = {0, 0},
             glm::vec2 offsetMax = {0, 0}, bool raycast = false) {
    return widgets::AddRect(go, {anchorMin, anchorMax, offsetMin, offsetMax}, raycast);
}

Text& Label(GameObject& go, const std::string& text, float size, glm::vec4 color = palette::kWhite) {
    return widgets::AddLabel(go, text, size, color);
}

// The highlight: a ring just outside the card, so it covers nothing of the card's content.
GameObject& Frame(Scene& scene, const std::string& name, Transform& card) {
    GameObject& frame = scene.CreateObject(name, &card);
    // Negative minimum and positive maximum offsets grow the rect past the card by 8 units on
    // every side.
    Rect(frame, {0, 0}, {1, 1}, {-kFrameOutset, -kFrameOutset}, {kFrameOutset, kFrameOutset});
    Image& ring = frame.AddComponent<Image>();
    ring.SetSprite("icon_frame");
    ring.color = palette::kSkierFrame;
    frame.SetActive(false);
    return frame;
}

// A button on the card's right half; its first child is the label the controller writes.
Button& CardButton(Scene& scene, const std::string& name, Transform& card, glm::vec4 color, float fontSize,
                   const std::string& text = "") {
    GameObject& go = scene.CreateObject(name, &card);
    // Both vertical anchors are 0.5, so the offsets alone set the height: -68 to 68 gives 136
    // units, centred on the card. The width still follows the card, less the 28 unit inset.
    Rect(go, {kButtonLeft, 0.5f}, {1, 0.5f}, {0, -kButtonHeight / 2}, {-kButtonInset, kButtonHeight / 2},
         true);
    go.AddComponent<Image>().color = color;
    Button& button = go.AddComponent<Button>();
    GameObject& label = scene.CreateObject(name + "Label", &go.transform());
    Rect(label, {0, 0}, {1, 1});
    Label(label, text, fontSize);
    return button;
}

// Every change to the store ends in a reload, so the hint read while building stays true.
const char* Hint(const CharacterDef& c, int n) {
    // Only the presence of the key counts, not its value. Without prefs the text falls back to the
    // way the character is obtained, and a free character skips the lookup and stays "Free".
    Engine& e = Engine::Get();
    if (c.unlockType != Ctl::kTypeUnlocked && e.hasPrefs() && e.prefs().HasKey(PlayerSelector::UnlockKey(n)))
        return "Unlocked";
    switch (c.unlockType) {
    case Ctl::kTypeGems:
        return "Buy with gems";
    case Ctl::kTypeAdvert:
        return "Watch an advert";
    default:
        return "Free";
    }
}

} // namespace

// The reference stays valid for the whole run, since the table has static storage.
const std::array<CharacterDef, kCharacterCount>& CharacterData() {
    return kCharacters;
}

CharacterPanel BuildCharacterPanel(Scene& scene, Transform& panel, Player& player, UIPlayScene& ui) {
    CharacterPanel out;
    GameObject& selectorObject = scene.CreateObject("PlayerSelector");
    PlayerSelector& selector = selectorObject.AddComponent<PlayerSelector>();
    selector.playerController = &player;
    selector.uIPlayScene = &ui;
    out.selector = &selector;
    for (int n = 0; n < kCharacterCount; ++n) {
        GameObject* model = nullptr;
        for (Transform* child : player.transform().children())
            if (child->gameObject().name() == SkierCharacterName(n)) model = &child->gameObject();
        // Pushed even when no child matched: a null entry keeps later characters at their own
        // index. If several children share the name, the last one wins.
        selector.playerParents.push_back(model);
        selector.playerAnimation.push_back(model ? model->GetComponent<Animator>() : nullptr);
    }

    GameObject& cards = scene.CreateObject("CharacterCards", &panel);
    Rect(cards, {kCardsLeft, kCardsTop}, {kCardsRight, kCardsBottom});
    out.cards = &cards;
    const float rowHeight = 1.0f / float(kCharacterCount);
    for (int n = 0; n < kCharacterCount; ++n) {
        const CharacterDef& def = kCharacters[size_t(n)];
        const std::string prefix = "Character" + std::to_string(n);
        GameObject& card = scene.CreateObject(prefix + "Card", &cards.transform());
        // Rows split the list evenly and each card gives up half the gap at both ends. Card 1
        // spans 0.2 to 0.4 of the height, shrunk by 11 units above and below, which leaves 22
        // between neighbours.
        Rect(card, {0, rowHeight * float(n)}, {1, rowHeight * float(n + 1)}, {0, kCardGap / 2},
             {0, -kCardGap / 2});
        card.AddComponent<Image>().color = palette::kSkierCard;
        Transform& ct = card.transform();

        GameObject& frame = Frame(scene, prefix + "Frame", ct);
        selector.playerFrameFocus.push_back(&frame);

        GameObject& portrait = scene.CreateObject(prefix + "Portrait", &ct);
        Rect(portrait, {0, 0.5f}, {0, 0.5f}, {kPortraitInset, -kPortraitSize / 2},
             {kPortraitInset + kPortraitSize, kPortraitSize / 2});
        portrait.AddComponent<Image>().SetSprite(PortraitSprite(n));

        GameObject& name = scene.CreateObject(prefix + "Name", &ct);
        // The text column runs from 268 units to the button's left edge at 0.56 of the card, so a
        // longer name or larger font has only that width.
        Rect(name, {0, 0.12f}, {kButtonLeft, 0.62f}, {kTextLeft, 0}, {0, 0});
        Label(name, def.name, kNameFontSize);
        GameObject& hint = scene.CreateObject(prefix + "Hint", &ct);
        Rect(hint, {0, 0.6f}, {kButtonLeft, 0.88f}, {kTextLeft, 0}, {0, 0});
        Label(hint, Hint(def, n), kHintFontSize, palette::kSkierHint);

        const bool advert = def.unlockType == Ctl::kTypeAdvert;
        const bool gems = def.unlockType == Ctl::kTypeGems;
        Button& main =
            advert ? CardButton(scene, prefix + "WatchAd", ct, palette::kAdvertButton, kButtonFontSize)
                   : CardButton(scene, prefix + "Button", ct, gems ? palette::kGems : palette::kSelect,
                                gems ? kPriceFontSize : kButtonFontSize);
        // On an advert card the controller sits on the watch button, yet the separate select
        // button created below uses it too.
        Ctl& ctl = main.gameObject().AddComponent<Ctl>();
        ctl.playerNumber = n;
        ctl.playerSelector = &selector;
        ctl.unlockType = def.unlockType;
        ctl.gemCost = def.gemCost;
        ctl.frameFocus = &frame;
        ctl.unlockedColour = palette::kSelect;
        ctl.unlockedFontSize = kButtonFontSize;
        out.buttons[size_t(n)] = &ctl;
        if (advert) {
            // The advert's own show button unlocks; this select button takes its place afterwards.
            Button& select = CardButton(scene, prefix + "Select", ct, palette::kSelect, kButtonFontSize,
                                        "SELECT (Unlocked)");
            // Capturing the reference is sound after this function returns, because it refers to
            // the component itself and not to a local variable. The component must outlive the
            // button's listener.
            select.AddListener([&ctl] { ctl.SelectPlayer(); });
            select.gameObject().SetActive(false);
            ctl.selectButtonUnlocked = &select.gameObject();
            // No listener is added to the watch button here; the caller hands it to the advert
            // component. Entries for other characters stay null, which is how the caller skips
            // them.
            out.watchAdButtons[size_t(n)] = &main;
        } else {
            main.AddListener([&ctl] { ctl.SelectPlayer(); });
        }
        if (gems) {
            // Created after CardButton has made the label, so the label remains the button's first
            // child, where the controller expects it.
            GameObject& gem = scene.CreateObject(prefix + "Gem", &main.transform());
            // Anchored to the button's centre: the symbol covers 56 to 120 units right of it,
            // leaving the middle to the price.
            Rect(gem, {0.5f, 0.5f}, {0.5f, 0.5f}, {kGemGap, -kGemSize / 2},
                 {kGemGap + kGemSize, kGemSize / 2});
            gem.AddComponent<Image>().SetSprite("gem");
            gem.SetActive(false);
            ctl.gemSymbol = &gem;
        }
    }

    // A sibling of the card list, not a child, so its fractions are of the whole panel.
    GameObject& message = scene.CreateObject("CharacterGemMessage", &panel);
    Rect(message, {kMessageLeft, kMessageTop}, {kMessageRight, kMessageBottom});
    message.AddComponent<Image>().color = palette::kWarning;
    Label(message, "Not enough gems!", kMessageFontSize);
    message.SetActive(false);
    selector.gemMessage = &message;
    out.gemMessage = &message;
    return out;
}

} // namespace sl
