#pragma once
// Loads and shows the interstitial advert on the replay after enough game overs.
#include "engine/core/Component.h"

#include <string>

namespace sl {

class InterstitialAdController : public Component {
  public:
    unsigned framePhases() const override { return 0; }
    std::string _androidAdUnitId = "Interstitial_Android";
    std::string _iOsAdUnitId = "Interstitial_iOS";

    void Awake() override;
    void LoadAd();
    void ShowAd();
    // Whether the interstitial unit has loaded and can be shown now.
    bool IsLoaded() const;
    const std::string& adUnitId() const { return _adUnitId; }

  private:
    std::string _adUnitId;
};

} // namespace sl
