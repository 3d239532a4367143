#pragma once
// Builds the hazards into a scene: the avalanche set-up (tagged "avalanche") and the yeti set-up
// (tagged "jeti"), which the spawner moves onto the course in hazard waves, and the goats that stand
// at the goat places of the course's segments.
//
// Both set-ups are laid out for the moment the spawner moves them: their root goes to the Y of the
// segment the skier has just entered at its spawn trigger, so their start triggers lie a little
// further down that segment.
#include <glm/glm.hpp>

namespace sl {

class CameraFollow;
class GameObject;
class Scene;
class Transform;
struct CourseHooks;

// The scene references the hazards are wired to; any may be null (that part is then skipped).
struct HazardRefs {
    Transform* skier = nullptr;
    CameraFollow* camera = nullptr;
};

// Set-up local Y (relative to the segment root it is moved to) of the spawn trigger through which the
// skier has just ridden when the spawner moves a set-up.
constexpr float kSetUpEntryY = 24.0f; // units

// The avalanche's deadly width: the body's hit volume spans this much across X, centred on the body,
// so its lateral offset leaves a lane free on one side of the 24-unit course.
constexpr float kAvalancheWidth = 18.0f; // units

// The avalanche set-up, waiting at `parking` (the spawner keeps its X and Z and moves its Y).
GameObject& BuildAvalancheSetup(Scene& scene, const HazardRefs& refs, const glm::vec3& parking);
// The yeti set-up, waiting at `parking`.
GameObject& BuildYetiSetup(Scene& scene, const HazardRefs& refs, const glm::vec3& parking);
// A goat standing at `place` (a child of it, so it travels with its segment). Only a goat on the
// right side of the course (`rightSide`, +X) ever charges; it faces the course either way.
GameObject& BuildGoat(Scene& scene, Transform* place, bool rightSide);
// Makes the course builder put a goat at every goat place of its segments.
void AddGoatPlaces(CourseHooks& hooks);

} // namespace sl
