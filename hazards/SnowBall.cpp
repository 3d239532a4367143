/*
 * Rolls a ball along its up axis and puts it back on Reset. Awake and Reset both call RecordStart,
 * and only the first call takes the start place.
 */
#include "hazards/SnowBall.h"

#include "engine/core/Engine.h"
#include "engine/core/Transform.h"
#include "engine/fx/ParticleSystem.h"

namespace sl {

void SnowBall::Awake() {
    RecordStart();
}

void SnowBall::RecordStart() {
    if (recorded_) return;
    startPos = transform().localPosition();
    recorded_ = true;
}

void SnowBall::OnEnable() {
    if (trail) trail->Play();
}

void SnowBall::OnDisable() {
    if (trail) trail->Stop();
}

// After 60 frames the speed has gone from -11 to -11 - 60 * 0.07 = -15.2.
void SnowBall::Update() {
    float dt = float(Engine::Get().time.deltaTime);
    transform().Translate(glm::vec3(0, speed * dt, 0));
    // Per frame, not per second: tuned to 60 frames per second.
    speed -= kSpeedUpPerFrame;
    if (ball) ball->Rotate(glm::vec3(0, kSpinDegreesPerSecond * dt, 0));
}

void SnowBall::Reset() {
    RecordStart();
    transform().SetLocalPosition(startPos);
    speed = kStartSpeed;
}

} // namespace sl
