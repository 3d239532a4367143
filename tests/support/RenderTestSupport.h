#pragma once
// Shared by the tests that draw: a window with a GL context (on a private Xvfb when the run has no
// display), pixel inspection, and where to keep the pictures for a person to look at.
#include "engine/platform/sdl/SdlWindow.h"
#include "engine/render/gl/GLRenderer.h"

#include <glm/glm.hpp>
#include <memory>
#include <string>
#include <vector>

namespace sl::test {

// Opens a window and a renderer, or says why it cannot (the test then skips).
struct DrawingContext {
    std::unique_ptr<SdlWindow> window;
    std::unique_ptr<GLRenderer> renderer;
    bool Open(int width, int height, std::string& why);
};

// An RGBA picture, top row first.
struct Picture {
    int width = 0, height = 0;
    std::vector<uint8_t> rgba;
    glm::vec3 At(int x, int y) const; // 0..1
    // Distinct colours after dropping the lowest `dropBits` of each channel.
    size_t DistinctColors(int dropBits = 2) const;
    // The mean position of the pixels `match` accepts, and how many there were, within `region`
    // (x0, y0, x1, y1 in pixels, ends excluded; the whole picture when left out).
    template <typename F>
    glm::vec2 Centroid(F match, size_t& count, glm::ivec4 region = glm::ivec4(-1)) const {
        if (region.x < 0) region = {0, 0, width, height};
        glm::dvec2 sum(0);
        count = 0;
        for (int y = region.y; y < region.w; ++y)
            for (int x = region.x; x < region.z; ++x)
                if (match(At(x, y))) sum += glm::dvec2(x, y), ++count;
        return count ? glm::vec2(sum / double(count)) : glm::vec2(-1);
    }
};

Picture FromGL(const std::vector<uint8_t>& bottomUp, int width, int height);
bool LoadPng(const std::string& path, Picture& out);
// The folder named by SNOWLINE_RENDER_OUT, where tests leave their pictures; empty when unset.
std::string PictureFolder();
// Writes the picture there as NAME (a PNG), when the folder is set.
void KeepPicture(const Picture& p, const std::string& name);

// The red of the default character's jacket, under any light.
bool IsJacketRed(glm::vec3 c);

} // namespace sl::test
