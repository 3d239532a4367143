#pragma once
// The skier's low-poly models, one per character, built once from bevelled primitives with vertex
// colours and shared after. Each is built in parts (see SkierPoses.h) so a pose rig can move them.
// Model frame as the game's other models: X across the slope (+X screen-right), +Y uphill, "up off the
// snow" is -Z; the skier stands on the snow at local z = 0 and faces downhill (-Y), toward the camera.
#include "engine/fx/RiggedMeshBuilder.h"
#include "engine/render/Mesh.h"

namespace sl {

class PoseSet;

constexpr int kSkierLookCount = 5;
// The skier with its skis and poles in its rest pose, about 1.9 units tall, feet (ski soles) at local
// z = 0 and the skis along Y. Looks 0..4 are the five characters; other values wrap.
MeshPtr SkierModel(int look);
// The same model with each vertex's part, and the poses fitted to that character's build.
const RiggedMesh& SkierRiggedModel(int look);
const PoseSet& SkierLookPoses(int look);
// The character's picture for the cards: the model in its portrait pose.
MeshPtr SkierPortraitModel(int look);

// Colours of the five characters, for the selection screen's swatches: jacket, trousers, hat.
struct SkierLook {
    float jacket[3], trousers[3], hat[3];
};
const SkierLook& SkierLookColors(int look);

} // namespace sl
