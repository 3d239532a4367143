/*
 * Picks a render scale from the renderer's name and the drawable's size.
 */
#include "engine/render/RenderScale.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <string>

namespace sl {

bool IsSoftwareRenderer(std::string_view r) {
    std::string lower(r);
    for (char& c : lower)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    for (const char* name : {"llvmpipe", "softpipe", "swrast", "software", "swiftshader", "lavapipe"})
        if (lower.find(name) != std::string::npos) return true;
    return false;
}

float DefaultRenderScale(std::string_view glRenderer, int width, int height) {
    if (!IsSoftwareRenderer(glRenderer) || width <= 0 || height <= 0) return 1.0f;
    // Doubles keep the product from overflowing an int. The scale applies to both sides, hence the
    // square root: 1920x1080 is four times the budget and gives 0.5.
    double pixels = double(width) * double(height);
    return float(std::clamp(std::sqrt(kSoftwarePixelBudget / pixels), double(kMinRenderScale), 1.0));
}

} // namespace sl
