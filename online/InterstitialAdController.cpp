/*
 * Loading and showing do nothing here, and IsLoaded answers false at every call.
 */
#include "online/InterstitialAdController.h"

namespace sl {

void InterstitialAdController::Awake() {}
void InterstitialAdController::LoadAd() {}
void InterstitialAdController::ShowAd() {}
bool InterstitialAdController::IsLoaded() const {
    return false;
}

} // namespace sl
