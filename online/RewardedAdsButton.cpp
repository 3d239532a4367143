/*
 * Gives each advert handler an empty body, so nothing is loaded, shown or granted.
 */
#include "online/RewardedAdsButton.h"

namespace sl {

void RewardedAdsButton::Awake() {}
void RewardedAdsButton::OnDestroy() {}
void RewardedAdsButton::LoadAd() {}
void RewardedAdsButton::ShowAd() {}
void RewardedAdsButton::ShowAd2() {}
void RewardedAdsButton::ShowAd3() {}

} // namespace sl
