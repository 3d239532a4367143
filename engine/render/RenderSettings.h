#pragma once
// The look of the world: one sun, a sky-and-snow ambient, distance fog into the sky gradient, and
// the soft shadows, trail and particles laid on the snow.
#include <glm/glm.hpp>

namespace sl {

struct RenderSettings {
    // Direction the sunlight travels: into the snow (+Z), from the upper left of the screen.
    glm::vec3 sunDirection = glm::normalize(glm::vec3(0.55f, -0.5f, 0.75f));
    glm::vec3 sunColor{0.64f, 0.61f, 0.55f};
    glm::vec3 skyAmbient{0.50f, 0.55f, 0.64f};    // lights faces turned up, off the snow
    glm::vec3 groundAmbient{0.36f, 0.40f, 0.50f}; // light bounced off the snow onto faces turned down
    glm::vec3 skyTop{0.55f, 0.72f, 0.92f};        // the gradient behind everything, top of the screen
    glm::vec3 skyBottom{0.86f, 0.92f, 0.99f};
    // The camera looks up the slope, so the far snow at the top of the screen fades into the sky's
    // colour while the skier, some 30 units off, stays clear.
    float fogStart = 28; // units from the camera
    float fogEnd = 80;   // units: fully in the sky colour
    float groundZ = 0;   // world z of the snow under shadows and trails
    glm::vec3 shadowColor{0.30f, 0.38f, 0.58f};
    float shadowStrength = 0.5f;     // opacity at a blob's centre
    float shadowFadeHeight = 4.0f;   // units above the snow at which a blob has faded out
    float shadowMaxCasterRadius = 6; // units: larger meshes (ground, scenery) cast no blob
    // Depth of field. The profile's lens gives each pixel a circle of confusion (a fraction of the
    // film height); circles up to `sharpCircle` look sharp, the blur then grows with the circle's
    // logarithm (as the eye judges it) and is widest from `fullBlurCircle` on.
    float filmHeight = 0.024f;      // metres (a 35 mm frame)
    float sharpCircle = 0.011f;     // of the film height
    float fullBlurCircle = 0.15f;   // of the film height
    float maxBlurFraction = 0.012f; // of the screen height, the widest blur radius
    // The profile's focus distances are lens metres: a lens metre spans this many units of the world,
    // so the scene's sharp focus (4) lies about where the skier stands, 24 to 31 units off.
    float unitsPerFocusMetre = 7.0f;
    // Haze of the far slope, whether or not the profile's volume is on: the snow seen from this
    // height of the picture up (a fraction from its bottom) and what stands on it soften, most at the
    // top edge, to `hazeAmount` of the widest blur. The skier stands lower in every framing.
    float hazeFromHeight = 0.8f;
    float hazeAmount = 0.45f; // of the widest blur
};

} // namespace sl
