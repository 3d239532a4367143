#pragma once
// Starts the advert service when the play scene is created and preloads the interstitial once the
// service is ready: at once when an earlier scene already started it, else when it reports ready.
#include "engine/core/Component.h"
#include "online/AdvertService.h"

#include <string>

namespace sl {

class InterstitialAdController;

class AdsInitializer : public Component, public AdInitListener {
  public:
    // The house-advert service's game ids; account settings, not secrets.
    static constexpr const char* kDefaultAndroidGameId = "snowline-house-android";
    static constexpr const char* kDefaultIOSGameId = "snowline-house-ios";
    static constexpr const char* kInitFailurePrefix = "Advert service initialisation failed: ";

    std::string _androidGameId = kDefaultAndroidGameId;
    std::string _iOSGameId = kDefaultIOSGameId; // not used by the game
    bool _testMode = true;
    InterstitialAdController* interstitialAdController = nullptr;

    unsigned framePhases() const override { return 0; }
    void Awake() override;
    void InitializeAds();
    const std::string& gameId() const { return _gameId; }

    void OnInitializationComplete() override;
    void OnInitializationFailed(AdInitError error, const std::string& message) override;

  private:
    void PreloadInterstitial();
    std::string _gameId;
};

} // namespace sl
