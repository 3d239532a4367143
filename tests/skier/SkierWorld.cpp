/*
 * Builds an engine with an in-memory store and a trace file, registers a scene that lays the snow
 * and puts the skier on it, and loads that scene at once. Tests then step frames and press keys,
 * and read the trace last, since reading closes it. The scene builder sets the player pointer, so
 * another load points it at the newly built skier.
 */
#include "skier/SkierWorld.h"

#include "course/GemController.h"
#include "engine/render/MeshRenderer.h"

#include "engine/core/Log.h"
#include "engine/physics/Collider.h"
#include "engine/store/Prefs.h"
#include "game/Layers.h"
#include "scenes/SceneParts.h"
#include "skier/SkierBuilder.h"

#include <algorithm>
#include <cmath>

namespace sl::test {

SkierWorld::SkierWorld(std::function<void(Scene&)> extra, float width,
                       std::function<void(Engine&)> beforeLoad) {
    Log::SetQuiet(true);
    engine = std::make_unique<Engine>();
    engine->SetPrefs(Prefs::InMemory());
    tracePath = (dir.path / "trace.jsonl").string();
    engine->trace.Open(tracePath);
    // Runs before the scene is registered and loaded, so engine settings such as the screen size
    // already hold when the objects start.
    if (beforeLoad) beforeLoad(*engine);
    engine->RegisterScene("SkierSlope", 0, [this, extra, width](Scene& s) {
        BuildSoundBank(s);
        BuildGameManager(s);
        // Tiles no longer than a course segment: rays into very long thin boxes miss now and then.
        const int columns = std::max(1, int(std::ceil(width / kTileWidth)));
        // A width of 250 gives 2 columns of 125, so the tiles fill the width exactly and none is
        // wider than 200.
        const float tileWidth = width / float(columns);
        const int rows = int(kSlopeLength / kTileLength);
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < columns; ++c) {
                GameObject& snow = s.CreateObject("snow");
                snow.SetLayer(layers::Ground);
                Collider& box = snow.AddComponent<Collider>();
                box.size = {tileWidth, kTileLength, 1};
                const float x = -width / 2 + tileWidth * (float(c) + 0.5f);
                // The first row is centred at y = -15 and spans 10 to -40, which leaves snow
                // behind the start at y = 0.
                const float y = kSkierY + 10 - kTileLength * (float(r) + 0.5f);
                // The box is 1 thick, so this centre puts its surface at z = 0; up is negative z.
                snow.transform().SetPosition({x, y, kSnowTop + 0.5f});
            }
        Player& p = BuildSkier(s);
        p.transform().SetPosition({0, kSkierY, kSnowTop});
        player_ = &p;
        if (extra) extra(s);
    });
    engine->LoadSceneNow("SkierSlope");
}

SkierWorld::~SkierWorld() {
    // The engine goes first, while the folder that holds its trace still exists.
    engine.reset();
}

void SkierWorld::Frames(int n) {
    for (int i = 0; i < n; ++i)
        engine->Step();
}

void SkierWorld::TapSpace() {
    KeyDown(Key::Space);
    Frames(1);
    KeyUp(Key::Space);
    Frames(1);
}

std::vector<Json> SkierWorld::Trace() {
    engine->trace.Close();
    return ReadTrace(tracePath);
}

GameObject& SkierWorld::AddTrigger(Scene& s, const std::string& name, const std::string& tag, int layer,
                                   glm::vec3 position, glm::vec3 size) {
    GameObject& go = s.CreateObject(name);
    go.SetTag(tag);
    go.SetLayer(layer);
    Collider& c = go.AddComponent<Collider>();
    c.size = size;
    c.isTrigger = true;
    go.transform().SetPosition(position);
    return go;
}

GameObject& SkierWorld::AddGemRow(Scene& s, float y) {
    GameObject& gem = AddTrigger(s, "Gem", "Gem", layers::Pickups, {0, y, -1}, {kWideSlope, 1, 4});
    gem.AddComponent<MeshRenderer>();
    gem.AddComponent<GemController>();
    return gem;
}

} // namespace sl::test
