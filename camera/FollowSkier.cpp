/*
 * Moves its object to match the skier in late update, depending on the game state. Start captures
 * the offset; the first play or finish frame launches a routine that sets followPlayerRotation,
 * and until that resumes only Y is matched.
 */
#include "camera/FollowSkier.h"

#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "game/GameManager.h"

namespace sl {

void FollowSkier::Start() {
    if (player) offset = transform().position() - player->transform().position();
}

Routine FollowSkier::SetFollowPlayerRotation() {
    co_await Wait{0};
    followPlayerRotation = true;
}

void FollowSkier::LateUpdate() {
    if (!player || player->destroyed()) return;
    GameManager* gm = GameManager::Instance;
    if (!gm) return;
    Transform& skier = player->transform();
    switch (gm->state) {
    case GameState::levelPlay:
    case GameState::levelFinished:
        if (!gameHasStarted) {
            // Set at once so that the routine is started a single time.
            gameHasStarted = true;
            StartRoutine(SetFollowPlayerRotation());
        }
        if (followPlayerRotation) {
            transform().SetPosition(skier.position() + offset);
            transform().SetRotation(skier.rotation());
        } else {
            glm::vec3 own = transform().position();
            transform().SetPosition({own.x, skier.position().y + offset.y, own.z});
        }
        break;
    case GameState::levelGameOver: {
        glm::vec3 own = transform().position();
        glm::vec3 target = skier.position();
        float d = glm::length(target - own);
        if (d <= fallDistance) {
            transform().SetEulerAngles(kCrashAttitude);
        } else {
            float step = kCrashApproachSpeed * float(Engine::Get().time.deltaTime);
            // Landing exactly on the target when it is within one step prevents overshoot; at 5
            // units per second and 0.02 s a step is 0.1 units.
            transform().SetPosition(d <= step ? target : own + (target - own) / d * step);
        }
        break;
    }
    default:
        break;
    }
}

} // namespace sl
