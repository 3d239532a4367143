/*
 * Runs three rewarded adverts, each tied to one unit id and one button: a continue, a player
 * selection and gems. Awake copies the ids and dims the buttons, LoadAd asks for all three, and
 * OnAdLoaded attaches the press handler and lights the button. A press goes through ShowUnit, and
 * OnShowComplete grants the reward if the advert ran to its end. The showAd flag is shared by the
 * three, so a press is turned away while another request is open. Awake has to run before LoadAd,
 * which uses the ids it copies.
 */
#include "ui/adverts/RewardedAdsButton.h"

#include "audio/AudioManager.h"
#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/ui/Button.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"
#include "game/GameManager.h"
#include "game/Progress.h"
#include "ui/PlayerSelectButtonController.h"
#include "ui/UIPlayScene.h"

namespace sl {

namespace {
bool Usable(const Component* c) {
    return c && c->alive();
}

// The label a button writes its text into: its first child.
Text* LabelOf(Button& b) {
    Transform* child = b.transform().GetChild(0);
    return child ? child->gameObject().GetComponent<Text>() : nullptr;
}
} // namespace

// An unknown unit gives null, which SetReady ignores and OnShowComplete takes as a reason not to
// reload.
Button* RewardedAdsButton::ButtonFor(const std::string& unit) const {
    return unit == _adUnitId    ? _showAdButton
           : unit == _adUnitId2 ? _showAdButton2
           : unit == _adUnitId3 ? _showAdButton3
                                : nullptr;
}

void RewardedAdsButton::SetReady(Button* button, bool ready) {
    if (!Usable(button)) return;
    button->SetInteractable(ready);
    Image* image = button->gameObject().GetComponent<Image>();
    Text* label = LabelOf(*button);
    Look* look = nullptr;
    // dimmed_ keeps the full colours of a dimmed button. A button already in it is not dimmed
    // again, because a second pass would store the faded colours as the originals and multiply the
    // alpha twice.
    for (Look& l : dimmed_)
        if (l.button == button) look = &l;
    if (!ready && !look) {
        for (Look& l : dimmed_)
            if (!l.button) look = &l;
        // With every slot taken, the button is still blocked but keeps its colours.
        if (!look) return;
        look->button = button;
        if (image) {
            look->image = image->color;
            image->color.a *= kWaitingOpacity;
        }
        if (label) {
            look->label = label->color;
            label->color.a *= kWaitingOpacity;
        }
    } else if (ready && look) {
        if (image) image->color = look->image;
        if (label) label->color = look->label;
        *look = Look{};
    }
}

void RewardedAdsButton::Awake() {
    _adUnitId = _androidAdUnitId;
    _adUnitId2 = _androidAdUnitId2;
    _adUnitId3 = _androidAdUnitId3;
    for (Button* b : {_showAdButton, _showAdButton2, _showAdButton3})
        SetReady(b, false);
}

void RewardedAdsButton::OnDestroy() {
    if (Usable(_showAdButton)) _showAdButton->RemoveAllListeners();
}

void RewardedAdsButton::LoadAd() {
    AdvertService& ads = AdvertService::Get();
    ads.Load(_adUnitId, this, lifeToken());
    ads.Load(_adUnitId2, this, lifeToken());
    ads.Load(_adUnitId3, this, lifeToken());
    // The gem offer comes back with every load, also after its gems were granted.
    if (Usable(_showAdButton3)) _showAdButton3->gameObject().SetActive(true);
}

void RewardedAdsButton::AddShowHandler(Button* button, void (RewardedAdsButton::*show)()) {
    if (!Usable(button)) return;
    // The button may outlive this component, so the handler checks the token before it touches the
    // component.
    std::weak_ptr<const bool> life = lifeToken();
    button->AddListener([this, life, show] {
        if (auto alive = life.lock(); alive && *alive) (this->*show)();
    });
    SetReady(button, true);
}

void RewardedAdsButton::OnAdLoaded(const std::string& unit) {
    // A unit that loads again adds its handler again; the guard keeps the extra calls harmless.
    if (unit == _adUnitId) AddShowHandler(_showAdButton, &RewardedAdsButton::ShowAd);
    if (unit == _adUnitId2) AddShowHandler(_showAdButton2, &RewardedAdsButton::ShowAd2);
    if (unit == _adUnitId3) AddShowHandler(_showAdButton3, &RewardedAdsButton::ShowAd3);
}

void RewardedAdsButton::ShowUnit(Button* button, const std::string& unit) {
    if (AudioManager::instance) AudioManager::instance->Play("uiClick");
    // While a request is open, a press makes its click sound and nothing else.
    if (showAd) return;
    SetReady(button, false);
    AdvertService::Get().Show(unit, this, lifeToken());
    showAd = true;
    // The same count decides when the interstitial is due, so asking for a rewarded advert puts
    // that one off.
    if (Engine* e = Engine::Current()) Progress::ResetGameOvers(*e);
}

void RewardedAdsButton::ShowAd() {
    ShowUnit(_showAdButton, _adUnitId);
}
void RewardedAdsButton::ShowAd2() {
    ShowUnit(_showAdButton2, _adUnitId2);
}
void RewardedAdsButton::ShowAd3() {
    ShowUnit(_showAdButton3, _adUnitId3);
}

void RewardedAdsButton::OnShowComplete(const std::string& unit, AdShowCompletion state) {
    // Without an open request a completion is ignored, so a repeated one cannot grant the reward
    // twice.
    if (!showAd) return;
    const bool completed = state == AdShowCompletion::Completed;
    if (unit == _adUnitId && completed) {
        ++calls_.respawn;
        if (Usable(uIPlayScene)) uIPlayScene->Respawn();
    }
    if (unit == _adUnitId2 && completed) {
        // The selection is made only with a usable controller, while the return from the skins
        // panel follows either way.
        if (Usable(playerSelectButtonController)) {
            ++calls_.selectPlayer;
            playerSelectButtonController->SelectPlayer();
        }
        ++calls_.skinsBack;
        if (Usable(uIPlayScene)) uIPlayScene->SkinsBack();
    }
    if (unit == _adUnitId3 && completed) {
        if (Usable(_showAdButton3)) _showAdButton3->gameObject().SetActive(false);
        ++calls_.rewardGems;
        if (Usable(uIPlayScene)) uIPlayScene->rewardGems();
    }
    showAd = false;
    // A skipped advert, or one whose end is not known, used up the unit and granted nothing: it loads
    // again, and its button waits dimmed until it has.
    if (!completed && ButtonFor(unit)) AdvertService::Get().Load(unit, this, lifeToken());
}

void RewardedAdsButton::FailedContinue(const std::string& unit) {
    // Only a component that offers the continue has a continue to cancel.
    if (unit != _adUnitId || !Usable(_showAdButton)) return;
    // A load can also fail outside the game-over screen, for instance during a run, when there is
    // no offer to withdraw.
    if (!GameManager::Instance || GameManager::Instance->state != GameState::levelGameOver) return;
    ++calls_.failedRewadedAd;
    if (Usable(uIPlayScene)) uIPlayScene->failedRewadedAd();
}

void RewardedAdsButton::OnAdFailedToLoad(const std::string& unit, AdLoadError error,
                                         const std::string& message) {
    // The button is left dimmed, because nothing here makes it ready.
    Log::Info("Error loading Ad Unit %s: %s - %s", unit.c_str(), AdErrorName(error), message.c_str());
    FailedContinue(unit);
}

void RewardedAdsButton::OnShowFailure(const std::string& unit, AdShowError error,
                                      const std::string& message) {
    Log::Info("Error showing Ad Unit %s: %s - %s", unit.c_str(), AdErrorName(error), message.c_str());
    // A failed show ends the request, so the next press can ask again.
    showAd = false;
    // A unit still loaded after the failure can be shown again at once, and its press handler is
    // already attached; otherwise the button stays dimmed.
    if (AdvertService::Get().isLoaded(unit)) SetReady(ButtonFor(unit), true);
    FailedContinue(unit);
}

void RewardedAdsButton::OnShowStart(const std::string&) {}
void RewardedAdsButton::OnShowClick(const std::string&) {}

} // namespace sl
