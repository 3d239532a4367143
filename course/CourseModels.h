#pragma once
// The course's low-poly models: pines, rocks, gems, the snow of a segment, the scenery beyond its
// edges and a finish banner, built in code from primitives with vertex colours. Each function builds
// its mesh once and hands out the same shared mesh afterwards, so attaching one to a pooled object
// costs nothing.
//
// Model frame (the world's, for an unrotated object): X across the slope (+X screen-right), +Y uphill,
// and "up off the snow" is -Z. Every model stands on the snow at local z = 0 and rises toward -Z, so
// an object whose origin lies on the snow shows its model sitting on it.
#include "engine/render/Mesh.h"

#include <cstdint>

namespace sl {

// Segment length along Y the course uses; scenery and ground default to it.
constexpr float kModelSegmentLength = 52.1f; // units
constexpr float kModelCourseWidth = 24.0f;   // units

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
// How high the scenery's bank stands above the course's snow at `beyondEdge` units outside the edge,
// at its highest along the slope (0 on the course).
float SceneryBankRise(float beyondEdge);

} // namespace sl
