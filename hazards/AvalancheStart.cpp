/*
 * Turns the skier's entry into the trigger into a running avalanche and a camera change, which a
 * routine takes back after a delay.
 */
#include "hazards/AvalancheStart.h"

#include "camera/CameraFollow.h"
#include "engine/core/GameObject.h"
#include "engine/physics/Collider.h"
#include "hazards/AvalancheController.h"
#include "hazards/HazardTrace.h"

namespace sl {

void AvalancheStart::OnTriggerEnter(Collider& other) {
    if (!other.gameObject().CompareTag("Player") || !HazardInPlay()) return;
    if (avalancheScript) avalancheScript->activateAvalanche();
    if (cameraController) {
        cameraController->setDesiredFOV(kAlarmFOV, kFOVSmoothTime);
        cameraController->setOffsetYDesired();
    }
    StartRoutine(resetCamera());
}

Routine AvalancheStart::resetCamera() {
    // The delay is shorter than the avalanche's 8.5 s, so the camera starts back to normal 3 s
    // before the body is reset.
    co_await Wait{kCameraResetDelay};
    if (cameraController) {
        cameraController->setDesiredFOV(kNormalFOV, kFOVSmoothTime);
        cameraController->resetOffsetY();
    }
}

} // namespace sl
