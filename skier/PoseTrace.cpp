/*
 * Registers an end-of-frame callback that writes one "pose" event while the trace is on and a
 * scene is active. The callback holds the cache through a shared_ptr, so the cached player pointer
 * outlives this function and carries over between frames.
 */
#include "skier/PoseTrace.h"

#include "engine/core/Engine.h"
#include "skier/Player.h"

#include <memory>

namespace sl {

void InstallPoseTrace(Engine& engine) {
    // The skier is looked up again after each scene load; between loads the cached one is used.
    struct Cache {
        Player* player = nullptr;
        std::weak_ptr<const bool> life;
    };
    auto cache = std::make_shared<Cache>();
    engine.endOfFrame.push_back([&engine, cache] {
        if (!engine.trace.on() || !engine.hasActiveScene()) return;
        auto alive = cache->life.lock();
        // The first frame lands here too, since an empty weak_ptr locks to null.
        if (!alive || !*alive) {
            cache->player = engine.FindObjectOfType<Player>();
            if (!cache->player) return;
            cache->life = cache->player->lifeToken();
        }
        const Player& p = *cache->player;
        const glm::vec3 pos = p.transform().position();
        engine.trace.Begin("pose")
            .Str("object", p.gameObject().name())
            .Num("x", pos.x)
            .Num("y", pos.y)
            .Num("z", pos.z)
            .Num("heading", p.heading())
            .Num("speed", p.movementSpeed)
            .End();
    });
}

} // namespace sl
