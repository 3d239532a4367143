/*
 * Waking either loads the interstitial straight away or hands the advert service a game id and
 * this listener, whose completion call then loads it. Where adverts are not supported, neither
 * happens.
 */
#include "ui/adverts/AdsInitializer.h"

#include "engine/core/Log.h"
#include "ui/adverts/InterstitialAdController.h"

namespace sl {

void AdsInitializer::Awake() {
    InitializeAds();
}

void AdsInitializer::InitializeAds() {
    _gameId = _androidGameId;
    AdvertService& ads = AdvertService::Get();
    // The service outlives the scene; a reloaded scene finds it ready and only preloads.
    if (ads.isInitialized())
        PreloadInterstitial();
    else if (ads.isSupported())
        ads.Initialize(_gameId, _testMode, this, lifeToken());
}

void AdsInitializer::OnInitializationComplete() {
    PreloadInterstitial();
}

// A failure is only logged: no retry and no interstitial load follow from it here.
void AdsInitializer::OnInitializationFailed(AdInitError error, const std::string& message) {
    Log::Info("%s%s - %s", kInitFailurePrefix, AdErrorName(error), message.c_str());
}

void AdsInitializer::PreloadInterstitial() {
    if (interstitialAdController && interstitialAdController->alive()) interstitialAdController->LoadAd();
}

} // namespace sl
