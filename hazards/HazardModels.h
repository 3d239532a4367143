#pragma once
// The hazards' low-poly models, built once from primitives with vertex colours and shared after.
// Model frame as the game's other models: X across the slope, +Y uphill, "up off the snow" is -Z,
// everything stands on the snow at z = 0 and faces downhill (-Y), toward the camera.
#include "engine/fx/RiggedMeshBuilder.h"
#include "engine/render/Mesh.h"

namespace sl {

// The avalanche's snow mass: a wall `width` units across X, heaped up to about 5 units, its front at
// y = -1.5. The rolling front is a separate drum (below) so it can turn.
MeshPtr AvalancheWallModel(float width);
// The rolling front of the avalanche: lumps of snow around an axis along X through the origin,
// `width` units long, about 1.7 units in radius.
MeshPtr AvalancheDrumModel(float width);
// A jagged crack in the snow, about 6 units long across X; variants 0..3 differ in shape.
MeshPtr SnowCrackModel(int variant);
// The yeti: a big white-furred beast about 3.3 units tall, arms raised, facing -Y.
MeshPtr YetiBodyModel();
// The same in parts for its pose rig (HazardPoses.h).
const RiggedMesh& YetiRiggedModel();
// An ice boulder about 1.6 units high, beside the yeti's hiding place; variants 0..1.
MeshPtr IceBoulderModel(int variant);
// A rolling snowball of radius `radius` centred on its origin, lumpy so that its turning shows.
MeshPtr RollingSnowballModel(float radius);
// A mountain goat about 1.8 units long with curved horns and a beard, facing -Y.
MeshPtr MountainGoatModel();
const RiggedMesh& GoatRiggedModel();

} // namespace sl
