#include "hazards/AvalancheRoll.h"

#include "engine/core/Engine.h"
#include "engine/fx/ParticleSystem.h"
#include "hazards/AvalancheController.h"

#include <glm/glm.hpp>

namespace sl {

void AvalancheRoll::OnEnable() {
    for (ParticleSystem* p : sprays)
        if (p) p->Play();
}

void AvalancheRoll::OnDisable() {
    for (ParticleSystem* p : sprays)
        if (p) p->Stop();
}

void AvalancheRoll::LateUpdate() {
    if (!drum || !source) return;
    float dt = float(Engine::Get().time.deltaTime);
    // Rolling without slipping: the top of the drum runs ahead, down the slope.
    float degrees = glm::degrees(source->speed * dt / drumRadius);
    drum->Rotate(glm::vec3(-degrees, 0, 0));
}

} // namespace sl
