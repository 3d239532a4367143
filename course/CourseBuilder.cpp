/*
 * Assembles course objects from plain definitions by creating child objects and attaching
 * colliders, meshes and behaviours. RegisterCourseTemplates wraps BuildTree and BuildSegment in
 * closures for the pool to run, while BuildStartStretch calls BuildSegment directly for pieces
 * that stay out of the pool. Up is negative Z, so heights above the snow are subtracted. Segment
 * parts sit at kSnowLocalZ, which matches the snow only if the root is placed at
 * SpawnGround::kSegmentZ.
 */
#include "course/CourseBuilder.h"

#include "course/CourseModels.h"
#include "course/GemController.h"
#include "course/MoveTerrainWithCamera.h"
#include "course/SpawnGround.h"
#include "engine/core/GameObject.h"
#include "engine/core/ObjectPool.h"
#include "engine/core/Scene.h"
#include "engine/fx/ParticleSystem.h"
#include "engine/physics/Collider.h"
#include "engine/render/MeshRenderer.h"
#include "game/Layers.h"

#include <algorithm>

namespace sl {

namespace {

constexpr float kRecycleVolumeDepth = 1.0f;  // units along Y
constexpr float kRecycleVolumeHeight = 6.0f; // units along Z, around the snow
constexpr float kSideMargin = 6.0f;          // units: triggers reach this far past each course edge
constexpr float kSpawnTriggerDepth = 1.0f;   // units along Y
constexpr float kSpawnTriggerHeight = 4.0f;  // units along Z, mostly above the snow
constexpr float kGroundThickness = 2.0f;     // units
constexpr float kGemHover = 0.6f;            // units above the snow
constexpr float kGemRadius = 0.6f;           // units
constexpr float kTerrainWidth = 260.0f;      // units
constexpr float kTerrainLength = 220.0f;     // units
constexpr float kTerrainSink = 0.3f;         // units below the course's snow
constexpr float kTerrainAhead = 10.0f;       // units uphill of the camera
constexpr uint32_t kTerrainSeed = 977;
constexpr float kTreeColliderHeights[3] = {2.2f, 3.4f, 4.8f}; // units, by tree size

// Local Z of the snow in a segment root placed at the spawner's Z.
constexpr float kSnowLocalZ = kSnowZ - SpawnGround::kSegmentZ;

GameObject& Child(GameObject& parent, const char* name) {
    return parent.scene()->CreateObject(name, &parent.transform());
}

// Anything but "tree" is built as a rock, whose box is a cube of twice the radius. A tree of
// radius 0.5 and variant 1 gets a 1 x 1 x 3.4 box centred at Z -1.7, so it stands on the snow and
// reaches 3.4 above it.
void AddObstacle(GameObject& seg, const ObstacleDef& o) {
    bool tree = o.model == "tree";
    GameObject& go = Child(seg, tree ? "Tree" : "Rock");
    go.SetTag(o.tag);
    go.SetLayer(layers::Obstacles);
    go.transform().SetLocalPosition({o.x, o.y, kSnowLocalZ});
    Collider& c = go.AddComponent<Collider>();
    // Clamped because the variant comes from course data and indexes an array of three.
    float height = tree ? kTreeColliderHeights[std::clamp(o.variant, 0, 2)] : 2 * o.radius;
    c.size = {2 * o.radius, 2 * o.radius, height};
    c.center = {0, 0, -height / 2};
    MeshRenderer& r = go.AddComponent<MeshRenderer>();
    r.mesh = tree ? TreeModel(o.variant) : RockModel(o.variant);
    r.shadowRadius = tree ? 1.0f : 0.7f;
}

} // namespace

GameObject& BuildGem(GameObject& seg, const GemDef& g) {
    GameObject& go = Child(seg, "Gem");
    go.SetTag("Gem");
    go.SetLayer(layers::Pickups);
    go.transform().SetLocalPosition({g.x, g.y, kSnowLocalZ - kGemHover});
    Collider& c = go.AddComponent<Collider>();
    c.shape = Collider::Shape::Sphere;
    c.radius = kGemRadius;
    c.isTrigger = true;
    MeshRenderer& r = go.AddComponent<MeshRenderer>();
    r.mesh = GemModel();
    r.shadowRadius = 0.3f;

    GameObject& fx = Child(go, "GemBurst");
    ParticleSystem& ps = fx.AddComponent<ParticleSystem>();
    // With no looping and a zero rate, the burst is the only emission; the capacity of 16 holds
    // one burst of 14.
    ps.loop = false;
    ps.rate = 0;
    ps.burst = 14;
    ps.lifetime = 0.5f;
    ps.speed = 2.5f;
    ps.spread = 1.0f;
    ps.size = 0.18f;
    ps.SetCapacity(16);
    ps.color = {0.45f, 0.85f, 1.0f, 0.95f};

    GemController& gem = go.AddComponent<GemController>();
    gem.effect1 = &fx;
    return go;
}

std::string RecycleTagOf(std::string_view key) {
    constexpr std::string_view kPrefix = "seg_";
    // A key without the prefix is kept whole, so "x" gives "poolSeg_x". The result has to match
    // the tags CameraFollow compares.
    std::string_view number = key.substr(0, kPrefix.size()) == kPrefix ? key.substr(kPrefix.size()) : key;
    return "poolSeg_" + std::string(number);
}

// Works in coordinates local to `root`, with the segment centred on it: a length of 40 spans Y -20
// to 20. From `course` it reads only the length and width, so a copy without the segment lists is
// enough.
void BuildSegment(GameObject& root, const SegmentDef& def, const CourseDef& course, const CourseHooks& hooks,
                  std::string_view recycleTag) {
    float halfLength = course.length / 2;
    float triggerWidth = course.width + 2 * kSideMargin;
    if (!recycleTag.empty()) {
        root.SetTag(std::string(recycleTag));
        root.SetLayer(layers::Triggers);
        Collider& recycle = root.AddComponent<Collider>();
        recycle.isTrigger = true;
        recycle.size = {triggerWidth, kRecycleVolumeDepth, kRecycleVolumeHeight};
        // With a length of 40 the volume covers Y -20 to -19, the part of the segment that a
        // camera moving toward lower Y reaches last.
        recycle.center = {0, -halfLength + kRecycleVolumeDepth / 2, kSnowLocalZ};
    }

    GameObject& snow = Child(root, "Snow");
    snow.SetLayer(layers::Ground);
    snow.transform().SetLocalPosition({0, 0, kSnowLocalZ});
    Collider& ground = snow.AddComponent<Collider>();
    ground.size = {course.width, course.length, kGroundThickness};
    // Positive Z is down, so the centre at 0.05 + 1 puts the top 0.05 below the snow and the
    // bottom at 2.05.
    ground.center = {0, 0, kGroundColliderSink + kGroundThickness / 2};
    MeshRenderer& snowMesh = snow.AddComponent<MeshRenderer>();
    snowMesh.mesh = GroundSegmentModel(course.width, course.length, def.seed);
    snowMesh.castShadow = false;

    GameObject& scenery = Child(root, "Scenery");
    scenery.transform().SetLocalPosition({0, 0, kSnowLocalZ});
    MeshRenderer& sceneryMesh = scenery.AddComponent<MeshRenderer>();
    sceneryMesh.mesh = SceneryModel(def.seed, course.width, course.length);
    sceneryMesh.castShadow = false;

    if (def.hasSpawnTrigger) {
        GameObject& trig = Child(root, "SpawnTrigger");
        trig.SetTag("SpawnGround");
        trig.SetLayer(layers::Triggers);
        trig.transform().SetLocalPosition({0, def.spawnY, kSnowLocalZ});
        // The skier reads the first child as its respawn point.
        Child(trig, "RespawnPoint");
        Collider& c = trig.AddComponent<Collider>();
        c.isTrigger = true;
        c.size = {triggerWidth, kSpawnTriggerDepth, kSpawnTriggerHeight};
        // The centre at -1 makes the box run from 3 units above the snow to 1 below it.
        c.center = {0, 0, -kSpawnTriggerHeight / 2 + 1.0f};
        trig.AddComponent<SpawnGround>();
    }

    for (const ObstacleDef& o : def.obstacles)
        AddObstacle(root, o);
    for (const GemDef& g : def.gems)
        BuildGem(root, g);
    for (const GoatPlaceDef& g : def.goats) {
        GameObject& place = Child(root, "GoatPlace");
        place.transform().SetLocalPosition({g.x, g.y, kSnowLocalZ});
        // Calling an empty std::function would throw, so without a hook the place stays a bare
        // marker.
        if (hooks.goatPlace) hooks.goatPlace(place, g);
    }
}

void BuildTree(GameObject& root, const CourseDef& course, int variant) {
    // Only pooled trees carry "Obstacle": the camera hands anything so tagged to the tree pool.
    root.SetTag("Obstacle");
    root.SetLayer(layers::Obstacles);
    Collider& c = root.AddComponent<Collider>();
    c.size = {2 * course.tree.radius, 2 * course.tree.radius, course.tree.height};
    c.center = {0, 0, -course.tree.height / 2};
    MeshRenderer& r = root.AddComponent<MeshRenderer>();
    // With three sizes, variants 0, 1, 2, 3 give sizes 0, 1, 2, 0. ParseCourse keeps `sizes` at 1
    // or more, so the remainder is defined.
    r.mesh = TreeModel(variant % course.tree.sizes);
    r.shadowRadius = 1.0f;
}

void RegisterCourseTemplates(ObjectPool& pool, const CourseDef& course, const CourseHooks& hooks) {
    // Copies, so the templates stay valid whatever happens to the caller's data.
    auto made = std::make_shared<int>(0);
    CourseDef shape = course;
    // The builders read only the dimensions and tree settings, so dropping the lists keeps each
    // closure from carrying the whole course.
    shape.segments.clear();
    shape.start.clear();
    // The counter is held by shared pointer because std::function can copy the closure; each tree
    // built then takes the next size whichever copy runs.
    pool.RegisterTemplate("tree", [shape, made](GameObject& root) { BuildTree(root, shape, (*made)++); });
    for (const SegmentDef& def : course.segments) {
        std::string tag = RecycleTagOf(def.key);
        // The hooks are copied too, so whatever goatPlace captures by reference must outlive these
        // templates.
        pool.RegisterTemplate(def.key, [def, shape, hooks, tag](GameObject& root) {
            BuildSegment(root, def, shape, hooks, tag);
        });
    }
}

void BuildStartStretch(Scene& scene, const CourseDef& course, const CourseHooks& hooks) {
    int n = 0;
    for (const SegmentDef& def : course.start) {
        GameObject& root = scene.CreateObject("StartStretch_" + std::to_string(n++));
        root.transform().SetPosition({0, def.rootY, SpawnGround::kSegmentZ});
        BuildSegment(root, def, course, hooks, "");
    }
}

GameObject& BuildTerrain(Scene& scene, GameObject& camera) {
    GameObject& go = scene.CreateObject("Terrain");
    glm::vec3 cam = camera.transform().position();
    // The sink puts the terrain under the course's snow, so the two surfaces don't coincide where
    // they overlap.
    go.transform().SetPosition({0, cam.y + kTerrainAhead, kSnowZ + kTerrainSink});
    MeshRenderer& r = go.AddComponent<MeshRenderer>();
    r.mesh = GroundSegmentModel(kTerrainWidth, kTerrainLength, kTerrainSeed);
    r.castShadow = false;
    MoveTerrainWithCamera& follow = go.AddComponent<MoveTerrainWithCamera>();
    follow.cam = &camera;
    return go;
}

} // namespace sl
