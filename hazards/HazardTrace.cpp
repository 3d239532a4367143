/*
 * Guards the hazards' calls into the trace, the sound bank and the game state: when the object
 * behind a call is absent, the call does nothing or answers false.
 */
#include "hazards/HazardTrace.h"

#include "audio/AudioManager.h"
#include "engine/core/Engine.h"
#include "game/GameManager.h"

namespace sl {

void TraceHazard(const char* name, const char* op, const glm::vec3& where) {
    Engine* e = Engine::Current();
    if (!e || !e->trace.on()) return;
    e->trace.Begin("hazard").Str("name", name).Str("op", op).Num("x", where.x).Num("y", where.y).End();
}

void PlayHazardSound(const char* name) {
    if (AudioManager* bank = AudioManager::instance) bank->Play(name);
}

bool HazardInPlay() {
    return GameManager::Instance && GameManager::Instance->state == GameState::levelPlay;
}

} // namespace sl
