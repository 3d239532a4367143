#pragma once
// Turns the course data into objects: the pooled segment and tree templates, the opening stretch
// and the terrain beside the course. A segment copy is built as
//   root        tag "poolSeg_N", a recycling volume at its downhill edge (the camera's trigger meets it)
//     Snow      the ground layer's collider (course width only) and the snow mesh
//     Scenery   the banks and pines beyond the edges: a mesh, no collider
//     SpawnTrigger  tag "SpawnGround", the SpawnGround component; first child: RespawnPoint
//     obstacles (tag from the data), gems (tag "Gem"), goat places
#include "course/CourseData.h"
#include "course/SpawnGround.h"

#include <functional>
#include <string>
#include <string_view>

namespace sl {

class GameObject;
class ObjectPool;
class Scene;

struct CourseHooks {
    // Puts a goat at a goat place of a segment as the segment is built (the hazards' part).
    std::function<void(GameObject& place, const GoatPlaceDef& def)> goatPlace;
};

// World Z of the snow surface: random trees and the skier stand on it.
constexpr float kSnowZ = SpawnGround::kTreeZ;
// The ground collider's top lies this far below the snow, so a ray from a skier standing on the snow
// starts outside it.
constexpr float kGroundColliderSink = 0.05f; // units

// "seg_7" gives "poolSeg_7".
std::string RecycleTagOf(std::string_view key);

// Builds a segment under `root`; an empty `recycleTag` leaves out the recycling volume (start pieces).
void BuildSegment(GameObject& root, const SegmentDef& def, const CourseDef& course, const CourseHooks& hooks,
                  std::string_view recycleTag);
// Builds one gem (tag "Gem", its trigger, mesh, burst effect and GemController) on a segment.
GameObject& BuildGem(GameObject& segment, const GemDef& def);
// Builds a pooled tree under `root`; `variant` picks its size.
void BuildTree(GameObject& root, const CourseDef& course, int variant);
// Registers "tree" and "seg_1" .. "seg_14" with the pool.
void RegisterCourseTemplates(ObjectPool& pool, const CourseDef& course, const CourseHooks& hooks);
// Lays out the opening stretch as scene objects (never pooled).
void BuildStartStretch(Scene& scene, const CourseDef& course, const CourseHooks& hooks);
// The wide snow beyond the course, kept level with `camera` as it descends.
GameObject& BuildTerrain(Scene& scene, GameObject& camera);

} // namespace sl
