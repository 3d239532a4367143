#pragma once
// The three rewarded adverts: continue the crashed run, unlock a character, 100 gems. Each button is
// enabled once its advert has loaded; the reward is granted when the advert was watched to the end.
#include "engine/core/Component.h"
#include "online/AdvertService.h"

#include <array>
#include <glm/glm.hpp>
#include <string>

namespace sl {

class Button;
class UIPlayScene;
class PlayerSelectButtonController;

class RewardedAdsButton : public Component, public AdLoadListener, public AdShowListener {
  public:
    // A button whose advert is not ready draws at this share of its opacity, its label too.
    static constexpr float kWaitingOpacity = 0.4f;

    unsigned framePhases() const override { return 0; }
    Button* _showAdButton = nullptr;  // respawn
    Button* _showAdButton2 = nullptr; // character
    Button* _showAdButton3 = nullptr; // 100 gems
    std::string _androidAdUnitId = "Rewarded_Android";
    std::string _androidAdUnitId2 = "_Rewarded_Android_2";
    std::string _androidAdUnitId3 = "Rewarded_Android_3";
    std::string _iOSAdUnitId = "Rewarded_iOS";
    UIPlayScene* uIPlayScene = nullptr;
    PlayerSelectButtonController* playerSelectButtonController = nullptr;

    void Awake() override;
    void OnDestroy() override;
    void LoadAd();
    void ShowAd();
    void ShowAd2();
    void ShowAd3();

    // Set while a rewarded advert has been asked for and has not ended yet.
    bool showAdPending() const { return showAd; }
    const std::string& adUnitId(int button) const {
        return button == 1 ? _adUnitId : button == 2 ? _adUnitId2 : _adUnitId3;
    }
    // What this component has asked of the interface so far, in calls.
    struct InterfaceCalls {
        int respawn = 0, selectPlayer = 0, skinsBack = 0, rewardGems = 0, failedRewadedAd = 0;
    };
    const InterfaceCalls& interfaceCalls() const { return calls_; }

    void OnAdLoaded(const std::string& unit) override;
    void OnAdFailedToLoad(const std::string& unit, AdLoadError error, const std::string& message) override;
    void OnShowFailure(const std::string& unit, AdShowError error, const std::string& message) override;
    void OnShowStart(const std::string& unit) override;
    void OnShowClick(const std::string& unit) override;
    void OnShowComplete(const std::string& unit, AdShowCompletion state) override;

  private:
    // Waiting (dimmed, not pressable) or ready; the look a button had before it dimmed comes back.
    void SetReady(Button* button, bool ready);
    Button* ButtonFor(const std::string& unit) const;
    void ShowUnit(Button* button, const std::string& unit);
    void AddShowHandler(Button* button, void (RewardedAdsButton::*show)());
    // Only the continue unit's failures withdraw the continue offer, and only on the game-over screen.
    void FailedContinue(const std::string& unit);

    std::string _adUnitId, _adUnitId2, _adUnitId3;
    bool showAd = false;
    InterfaceCalls calls_;
    struct Look {
        const Button* button = nullptr;
        glm::vec4 image{1}, label{1};
    };
    std::array<Look, 3> dimmed_{}; // the buttons drawn dimmed, with the colours they had
};

} // namespace sl
