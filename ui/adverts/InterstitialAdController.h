#pragma once
// Loads and shows the interstitial advert on the replay after enough game overs (Progress counts them).
#include "engine/core/Component.h"
#include "online/AdvertService.h"

#include <string>

namespace sl {

class InterstitialAdController : public Component, public AdLoadListener, public AdShowListener {
  public:
    unsigned framePhases() const override { return 0; }
    std::string _androidAdUnitId = "Interstitial_Android";
    std::string _iOsAdUnitId = "Interstitial_iOS";

    void Awake() override;
    void LoadAd();
    void ShowAd();
    // The replay after enough game overs: shows the advert when it has loaded, else asks for it, so the
    // next replay tries again. The count starts afresh only once an advert is on screen (OnShowStart),
    // so one that fails to show leaves it standing.
    void OfferOnReplay();
    // Whether the interstitial unit has loaded and can be shown now.
    bool IsLoaded() const;
    const std::string& adUnitId() const { return _adUnitId; }

    void OnAdLoaded(const std::string& unit) override;
    void OnAdFailedToLoad(const std::string& unit, AdLoadError error, const std::string& message) override;
    void OnShowFailure(const std::string& unit, AdShowError error, const std::string& message) override;
    void OnShowStart(const std::string& unit) override;
    void OnShowClick(const std::string& unit) override;
    void OnShowComplete(const std::string& unit, AdShowCompletion state) override;

  private:
    // Picks the unit for the device; a load asked for before this component woke picks it then.
    void ChooseUnit();
    std::string _adUnitId;
};

} // namespace sl
