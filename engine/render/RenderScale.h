#pragma once
// The default render scale: native on a GPU; on a software rasteriser, as much as keeps the scene
// under a pixel budget that such a renderer fills at the full frame rate.
#include <string_view>

namespace sl {

// About 540x960: what the software rasteriser fills at 60 frames per second on two threads.
constexpr double kSoftwarePixelBudget = 540.0 * 960.0; // pixels per frame
constexpr float kMinRenderScale = 0.25f;

// Whether the GL renderer string names a software rasteriser (llvmpipe, softpipe, swrast, ...).
bool IsSoftwareRenderer(std::string_view glRenderer);
// Scale for a drawable of width x height pixels on that renderer.
float DefaultRenderScale(std::string_view glRenderer, int width, int height);

} // namespace sl
