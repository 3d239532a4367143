#pragma once
// The game's low-poly models, built in code from primitives with vertex colours. Each function
// builds its mesh once and hands out the same shared mesh afterwards, so attaching one to a pooled
// object costs nothing.
//
// Model frame (the world's, for an unrotated object): X across the slope (+X screen-right), +Y uphill,
// and "up off the snow" is -Z. Every model stands on the snow at local z = 0 and rises toward -Z, so
// an object whose origin lies on the snow shows its model sitting on it. Models that face a way
// (skier, yeti, goat) face downhill, -Y, toward the camera.
#include "engine/render/Mesh.h"

#include <cstdint>

namespace sl {

// Segment length along Y the course uses; scenery and ground default to it.
constexpr float kModelSegmentLength = 52.1f; // units
constexpr float kModelCourseWidth = 24.0f;   // units

constexpr int kSkierLookCount = 5;
// The skier with its skis and poles, about 1.9 units tall, feet (ski soles) at local z = 0 and the
// skis along Y. Looks 0..4 are the five characters (jacket, trousers, hat); other values wrap.
MeshPtr SkierModel(int look);

// Pine trees: size 0 small (about 2.2 units), 1 medium (3.4), 2 tall (4.8); other values clamp.
// The trunk stands at the origin.
MeshPtr TreeModel(int size);
// Rocks and small obstacles on the snow, about 1.2 units across and 0.8 high, sunk a little into
// the snow; variants 0..2, others wrap.
MeshPtr RockModel(int variant);
// A faceted gem, about 0.6 units tall, centred on its origin (the spinning happens on the object).
MeshPtr GemModel();

// The snow of one segment: `width` across X centred on x = 0, `length` along Y centred on y = 0, its
// top at z = 0 with gentle bumps only downward into the snow (+Z) so nothing standing at z = 0 sinks
// in. The rows at both ends lie flat at z = 0, so consecutive segments meet without a seam. The same
// seed gives the same bumps.
MeshPtr GroundSegmentModel(float width = kModelCourseWidth, float length = kModelSegmentLength,
                           uint32_t seed = 1);
// A finish banner across the course: two posts at x = +-courseWidth/2 and a chequered band, at y = 0.
MeshPtr FinishLineModel(float courseWidth = kModelCourseWidth);
// What lies beyond both edges of a segment: snow banks rising away from the course and pines on
// them, spanning `length` along Y centred on y = 0 and starting just outside x = +-courseWidth/2.
MeshPtr SceneryModel(uint32_t seed, float courseWidth = kModelCourseWidth,
                     float length = kModelSegmentLength);

// Hazards. The avalanche is a wall of rolling snow about 26 units wide across X, its front facing
// downhill (-Y); the yeti stands about 2.6 units tall; a snowball has radius 0.5 centred on its
// origin (it rolls, so it is a ball, not a standing model); the goat is about 1.2 units long and
// 1.3 high to its horns.
MeshPtr AvalancheModel();
MeshPtr YetiModel();
MeshPtr SnowballModel();
MeshPtr GoatModel();

// Colours of the five characters, for the selection screen's swatches: jacket, trousers, hat.
struct SkierLook {
    float jacket[3], trousers[3], hat[3];
};
const SkierLook& SkierLookColors(int look);

} // namespace sl
