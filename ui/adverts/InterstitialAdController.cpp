/*
 * Uses one advert unit id for both loading and showing, and hears the outcome through the listener
 * methods. Loading and showing are separate steps: a finished load shows nothing by itself, and
 * OfferOnReplay looks for it on a later replay. Failures are only logged, while the start of a
 * show resets the game-over count that decides when an advert is due.
 */
#include "ui/adverts/InterstitialAdController.h"

#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "game/Progress.h"

namespace sl {

void InterstitialAdController::Awake() {
    ChooseUnit();
}

void InterstitialAdController::ChooseUnit() {
    Engine* e = Engine::Current();
    // With no engine running, the Android unit is chosen.
    _adUnitId = e && e->platformName == "ios" ? _iOsAdUnitId : _androidAdUnitId;
}

void InterstitialAdController::LoadAd() {
    if (_adUnitId.empty()) ChooseUnit();
    AdvertService::Get().Load(_adUnitId, this, lifeToken());
}

void InterstitialAdController::ShowAd() {
    if (_adUnitId.empty()) ChooseUnit();
    AdvertService::Get().Show(_adUnitId, this, lifeToken());
}

void InterstitialAdController::OfferOnReplay() {
    if (!Progress::InterstitialDue(Engine::Get())) return;
    if (IsLoaded())
        ShowAd();
    else
        LoadAd();
}

// An id not yet chosen counts as not loaded, so OfferOnReplay then goes to LoadAd, which chooses
// one.
bool InterstitialAdController::IsLoaded() const {
    return !_adUnitId.empty() && AdvertService::Get().isLoaded(_adUnitId);
}

void InterstitialAdController::OnAdLoaded(const std::string&) {}

void InterstitialAdController::OnAdFailedToLoad(const std::string& unit, AdLoadError error,
                                                const std::string& message) {
    Log::Info("Error loading Ad Unit: %s - %s - %s", unit.c_str(), AdErrorName(error), message.c_str());
}

void InterstitialAdController::OnShowFailure(const std::string& unit, AdShowError error,
                                             const std::string& message) {
    Log::Info("Error showing Ad Unit %s: %s - %s", unit.c_str(), AdErrorName(error), message.c_str());
}

void InterstitialAdController::OnShowStart(const std::string&) {
    // The game overs are counted afresh from an advert that was shown, not from one that failed to.
    if (Engine* e = Engine::Current()) Progress::ResetGameOvers(*e);
}
void InterstitialAdController::OnShowClick(const std::string&) {}
void InterstitialAdController::OnShowComplete(const std::string&, AdShowCompletion) {}

} // namespace sl
