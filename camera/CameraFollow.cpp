/*
 * Eases the camera's field of view and height toward stored targets, places it relative to the
 * player and drives the depth-of-field blur. The height and field-of-view setters only store
 * targets; LateUpdate does the moving over the following frames. Start has to run first, since it
 * finds the camera and its volume and measures the offset that is later added to the player's
 * position. Both blur directions share one clock, timeElapsedBlur. Trigger contacts work apart
 * from all this.
 */
#include "camera/CameraFollow.h"

#include "camera/PostVolume.h"
#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/ObjectPool.h"
#include "engine/input/Input.h"
#include "engine/physics/Collider.h"
#include "engine/render/Camera.h"
#include "game/GameManager.h"
#include "skier/Player.h"

#include <algorithm>
#include <cmath>
#include <string_view>

namespace sl {

namespace {

// Tags of recyclable objects and the pool keys they go back under, checked in this order.
struct RecycleRule {
    std::string_view tag;
    std::string_view key;
};
// Tags are compared whole, so poolSeg_1 does not catch poolSeg_10. An object whose tag has no row
// here is ignored by the trigger.
constexpr RecycleRule kRecycleRules[] = {
    {"Obstacle", "tree"},     {"poolSeg_1", "seg_1"},   {"poolSeg_2", "seg_2"},   {"poolSeg_3", "seg_3"},
    {"poolSeg_4", "seg_4"},   {"poolSeg_5", "seg_5"},   {"poolSeg_6", "seg_6"},   {"poolSeg_7", "seg_7"},
    {"poolSeg_8", "seg_8"},   {"poolSeg_9", "seg_9"},   {"poolSeg_10", "seg_10"}, {"poolSeg_11", "seg_11"},
    {"poolSeg_12", "seg_12"}, {"poolSeg_13", "seg_13"}, {"poolSeg_14", "seg_14"},
};

} // namespace

// Each eased value needs a rate variable of its own, kept between calls. With smooth 2 and dt 1,
// going from rest at 0 toward 10, k is about 0.368, the result about 2.63 and the new rate about
// 3.68.
float CameraFollow::SmoothDamp(float current, float target, float& rate, float smooth, float dt) {
    // Keeps the division below finite when smooth is zero.
    smooth = std::max(0.0001f, smooth);
    float omega = 2.0f / smooth;
    float x = omega * dt;
    // Approximates exp(-x) and stays between 0 and 1 for non-negative x, so a long frame cannot
    // make the ease diverge.
    float k = 1.0f / (1.0f + x + 0.48f * x * x + 0.235f * x * x * x);
    float change = current - target;
    float temp = (rate + omega * change) * dt;
    rate = (rate - omega * temp) * k;
    float result = target + (change + temp) * k;
    // Reached or passed the target this step: land on it.
    if ((target - current > 0.0f) == (result > target)) {
        result = target;
        rate = 0;
    }
    return result;
}

// The smoothing time also governs the height ease. The velocity is kept, so a new target in
// mid-ease bends the motion without a jolt.
void CameraFollow::setDesiredFOV(float newFOV, float smooth) {
    desiredFOV = newFOV;
    smoothTime = smooth;
}

void CameraFollow::setOffsetYDesired() {
    desiredYOffset = kHazardYOffset;
}

void CameraFollow::setOffsetYCustom(float yOffset) {
    desiredYOffset = yOffset;
}

// Returns to the height measured in Start, not to kStartYOffset.
void CameraFollow::resetOffsetY() {
    desiredYOffset = startYOffset;
}

void CameraFollow::SetFocus(float distance) {
    if (ppVolume && ppVolume->profile) ppVolume->profile->focusDistance = distance;
}

// Does not restart the clock: the fade relies on timeElapsedBlur being zero, as resetUIBlur leaves
// it.
void CameraFollow::setUIBlur() {
    if (ppVolume && ppVolume->profile) ppVolume->profile->volumeEnabled = true;
    SetFocus(kFocusSharp);
    startLerpBlur = true;
    TraceIfChanged();
}

// Restarts the clock so the fade back gets its full length. The delayed reset must come after
// blurLerpDuration (2 seconds against 1 by default), or the volume would switch off in mid-fade.
void CameraFollow::rewindUIBlur() {
    timeElapsedBlur = 0;
    startLerpBlur = false;
    startLerpRewindBlur = true;
    StartRoutine(resetBlurAfterRespawn());
}

void CameraFollow::resetUIBlur() {
    SetFocus(kFocusSharp);
    timeElapsedBlur = 0;
    startLerpBlur = false;
    startLerpRewindBlur = false;
    if (ppVolume && ppVolume->profile) ppVolume->profile->volumeEnabled = false;
    TraceIfChanged();
}

void CameraFollow::testBlur() {
    SetFocus(0);
    TraceIfChanged();
}

Routine CameraFollow::resetBlurAfterRespawn() {
    co_await Wait{kRewindResetDelay};
    resetUIBlur();
}

void CameraFollow::Start() {
    glm::vec3 skierPos = player ? player->transform().position() : glm::vec3(0);
    offset = transform().position() - skierPos;
    mainCamera = Camera::main();
    startYOffset = currentYOffset = offset.y;
    ppVolume = mainCamera ? mainCamera->gameObject().GetComponent<PostVolume>() : nullptr;
    smoothTime = kStartSmoothTime;
    desiredFOV = kStartFOV;
    desiredYOffset = kStartYOffset;
    TraceIfChanged();
}

void CameraFollow::LateUpdate() {
    float dt = float(Engine::Get().time.deltaTime);
    // A field of view of 31.6 with target 32 is 0.4 away, so it rests there instead of landing
    // exactly.
    if (mainCamera && std::fabs(desiredFOV - mainCamera->fieldOfView) > kEaseDeadBand) {
        mainCamera->fieldOfView = SmoothDamp(mainCamera->fieldOfView, desiredFOV, velocity, smoothTime, dt);
        // The height eases only while the field of view still does.
        if (std::fabs(currentYOffset - desiredYOffset) > kEaseDeadBand) {
            currentYOffset = SmoothDamp(currentYOffset, desiredYOffset, velocity2, smoothTime, dt);
            offset.y = currentYOffset;
        }
    }

    // Without a manager the state counts as Intro, so the camera still follows.
    GameManager* gm = GameManager::Instance;
    GameState state = gm ? gm->state : GameState::Intro;
    // A run that ended with a slide off the course's edge is followed until the slide stops, so the
    // skier stays in view above the game-over panel.
    const Player* skier = player && !player->destroyed() ? player->GetComponent<Player>() : nullptr;
    const bool sliding = skier && state == GameState::levelGameOver && skier->isEdgeSliding();
    if (player && !player->destroyed() &&
        ((state != GameState::levelGameOver && state != GameState::levelFinished) || sliding))
        transform().SetPosition(player->transform().position() + offset);

    // Halfway through, the focus distance is 4 + (0.1 - 4) * 0.5 = 2.05. Once the time is up, the
    // last value written stays.
    if (startLerpBlur && timeElapsedBlur < blurLerpDuration) {
        float t = std::clamp(timeElapsedBlur / blurLerpDuration, 0.0f, 1.0f);
        lerpValue = kFocusSharp + (kFocusBlurred - kFocusSharp) * t;
        timeElapsedBlur += dt;
        SetFocus(lerpValue);
    }
    if (startLerpRewindBlur && timeElapsedBlur < blurLerpDuration) {
        float t = std::clamp(timeElapsedBlur / blurLerpDuration, 0.0f, 1.0f);
        lerpValue = kFocusBlurred + (kFocusSharp - kFocusBlurred) * t;
        timeElapsedBlur += dt;
        SetFocus(lerpValue);
    }

    TraceIfChanged();

    Engine& e = Engine::Get();
    if (e.input().GetKey(Key::R) && e.hasActiveScene()) e.LoadScene(e.activeScene().name());
}

void CameraFollow::OnTriggerEnter(Collider& other) {
    GameObject& obj = other.gameObject();
    for (const RecycleRule& rule : kRecycleRules) {
        if (obj.tag() != rule.tag) continue;
        // With no pool the object is left as it is.
        if (ObjectPool* pool = ObjectPool::Existing()) pool->ReturnToCache(obj, rule.key);
        return;
    }
}

void CameraFollow::TraceIfChanged() {
    Trace& tr = Engine::Get().trace;
    if (!tr.on()) return;
    float fov = mainCamera ? mainCamera->fieldOfView : 0.0f;
    PostProfile* profile = ppVolume ? ppVolume->profile.get() : nullptr;
    float focus = profile ? profile->focusDistance : -1.0f;
    int volume = profile ? int(profile->volumeEnabled) : 0;
    // The volume is 0 or 1 while its traced value starts at -1, so the first traced call writes a
    // line.
    if (fov == tracedFov_ && offset.y == tracedOffsetY_ && focus == tracedFocus_ && volume == tracedVolume_)
        return;
    tracedFov_ = fov;
    tracedOffsetY_ = offset.y;
    tracedFocus_ = focus;
    tracedVolume_ = volume;
    auto line = tr.Begin("camera");
    line.Num("fov", fov).Num("offsetY", offset.y);
    if (profile) line.Num("focus", focus).Bool("volume", volume != 0);
    line.End();
}

} // namespace sl
