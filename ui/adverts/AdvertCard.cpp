/*
 * Builds the card's objects once in the engine's persistent scene, apart from the play scene, and
 * then only changes their content and visibility. UseFor hands the card to the service, which owns
 * it from then on, and the card sends clicks and closing back to that service. Build has to come
 * before SetFeature, which uses the portrait and name pointers without checking them; SetCountdown
 * and SetShown do nothing until then.
 */
#include "ui/adverts/AdvertCard.h"

#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/ui/Button.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"
#include "engine/ui/UIRect.h"
#include "online/HouseAdService.h"
#include "ui/Palette.h"
#include "ui/Widgets.h"

#include <memory>

namespace sl {

namespace {

constexpr const char* kCardCopy = "Five skiers. One mountain.";
constexpr float kNameFontSize = 72;      // reference units
constexpr float kCopyFontSize = 54;      // reference units
constexpr float kCountdownFontSize = 46; // reference units
constexpr float kCloseSize = 130;        // reference units, square
constexpr float kCloseMargin = 24;       // reference units from the panel's corner

// The order comes before the touch flag here, the reverse of widgets::AddRect.
UIRect& AddRect(GameObject& go, glm::vec2 amin, glm::vec2 amax, int order, bool raycast) {
    return widgets::AddRect(go, widgets::Anchored(amin, amax), raycast, order);
}

Text& AddLabel(GameObject& go, const std::string& text, float size) {
    return widgets::AddLabel(go, text, size, palette::kAdInk);
}

} // namespace

void AdvertCard::UseFor(HouseAdService& service) {
    if (!service.hasCardView()) service.SetCardView(std::make_unique<AdvertCard>(service));
}

void AdvertCard::Build() {
    // A card that still exists is kept; one that was destroyed is built again and its pointers are
    // replaced.
    if (card_ && !card_->destroyed()) return;
    Scene& scene = Engine::Get().persistentScene();
    GameObject& root = scene.CreateObject(kCardName);
    // The backdrop takes every touch, so nothing of the play scene under the card reacts.
    AddRect(root, {0, 0}, {1, 1}, kCardSortingOrder, true);
    root.AddComponent<Image>().color = palette::kAdBackdrop;

    GameObject& panel = scene.CreateObject("AdCardPanel", &root.transform());
    // Drawing order rises from the backdrop at 1000 through the panel at 1001 and its contents at
    // 1002 to the close button at 1003. The contents take no touches, so a tap on the portrait or
    // the text is left to the panel's button.
    AddRect(panel, {0.08f, 0.16f}, {0.92f, 0.84f}, kCardSortingOrder + 1, true);
    panel.AddComponent<Image>().color = palette::kAdPanel;
    // The listeners hold the service's life token without owning the service, so a press after it
    // has gone does nothing.
    HouseAdService* service = &service_;
    std::weak_ptr<const bool> life = service_.lifeToken();
    auto live = [](const std::weak_ptr<const bool>& l) {
        auto p = l.lock();
        return p && *p;
    };
    Button& cardButton = panel.AddComponent<Button>();
    // Keys and pads go to the close button; only a touch on the card counts as a click on it.
    cardButton.navigable = false;
    cardButton.AddListener([service, life, live] {
        if (live(life)) service->CardClicked();
    });

    GameObject& portrait = scene.CreateObject("AdPortrait", &panel.transform());
    AddRect(portrait, {0.15f, 0.08f}, {0.85f, 0.52f}, kCardSortingOrder + 2, false);
    portrait_ = &portrait.AddComponent<Image>();

    GameObject& name = scene.CreateObject("AdCharacterName", &panel.transform());
    AddRect(name, {0.05f, 0.55f}, {0.95f, 0.64f}, kCardSortingOrder + 2, false);
    characterName_ = &AddLabel(name, "", kNameFontSize);

    GameObject& copy = scene.CreateObject("AdCopy", &panel.transform());
    AddRect(copy, {0.05f, 0.65f}, {0.95f, 0.74f}, kCardSortingOrder + 2, false);
    AddLabel(copy, kCardCopy, kCopyFontSize);

    GameObject& count = scene.CreateObject("AdCountdown", &panel.transform());
    AddRect(count, {0.05f, 0.82f}, {0.95f, 0.9f}, kCardSortingOrder + 2, false);
    countdown_ = &AddLabel(count, "", kCountdownFontSize);

    GameObject& close = scene.CreateObject(kCloseButtonName, &panel.transform());
    // Both anchors are the same corner point, so the offsets alone give the size: x runs from -154
    // to -24 and y from 24 to 154, a 130-unit square.
    UIRect& cr = AddRect(close, {1, 0}, {1, 0}, kCardSortingOrder + 3, true);
    cr.offsetMin = {-kCloseMargin - kCloseSize, kCloseMargin};
    cr.offsetMax = {-kCloseMargin, kCloseMargin + kCloseSize};
    close.AddComponent<Image>().color = palette::kAdClose;
    Text& x = close.AddComponent<Text>();
    x.fontSize = kCloseSize * 0.6f;
    x.SetText("X");
    Button& closeButton = close.AddComponent<Button>();
    closeButton.isBack = true;
    closeButton.defaultFocus = true;
    closeButton.AddListener([service, life, live] {
        if (live(life)) service->Close();
    });
    // Set last, so on a first build built() stays false until the whole card is in place.
    card_ = &root;
}

void AdvertCard::SetFeature(const std::string& sprite, const std::string& name) {
    portrait_->SetSprite(sprite);
    characterName_->SetText(name);
}

void AdvertCard::SetCountdown(const std::string& text) {
    if (countdown_) countdown_->SetText(text);
}

void AdvertCard::SetShown(bool on) {
    if (card_) card_->SetActive(on);
}

} // namespace sl
