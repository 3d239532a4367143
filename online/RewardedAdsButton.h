#pragma once
// The three rewarded adverts: continue the crashed run, unlock a character, 100 gems. Each button is
// enabled once its advert has loaded; the reward is granted when the advert was watched to the end.
#include "engine/core/Component.h"

#include <string>

namespace sl {

class Button;
class UIPlayScene;
class PlayerSelectButtonController;

class RewardedAdsButton : public Component {
  public:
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
};

} // namespace sl
