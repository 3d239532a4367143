/*
 * Supports tests that draw: it opens a window with a renderer, and turns pixels from GL or a PNG
 * into top-row-first pictures that can be inspected or saved. GL hands over rows bottom first, so
 * they are flipped on the way in and again before saving.
 */
#include "support/RenderTestSupport.h"

#include "engine/render/FontAtlas.h"
#include "engine/render/Screenshot.h"
#include "support/XvfbDisplay.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <stb_image.h>
#include <unordered_set>

namespace sl::test {

#if SNOWLINE_HAS_WINDOW
bool DrawingContext::Open(int width, int height, std::string& why) {
    // The order matters: the window needs a display, and the renderer needs the window's GL
    // context. Each failure returns early with its reason in `why`.
    if (!XvfbDisplay::Ensure(why)) return false;
    window = std::make_unique<SdlWindow>();
    SdlWindow::Config c;
    c.width = width;
    c.height = height;
    c.resizable = false;
    c.vsync = false;
    if (!window->Open(c, why)) return false;
    renderer = std::make_unique<GLRenderer>();
    if (!renderer->Init(FindFontFile(FontSearchPaths("")), why)) return false;
    renderer->Resize(window->drawableWidth(), window->drawableHeight());
    return true;
}
#endif

glm::vec3 Picture::At(int x, int y) const {
    // Four bytes a pixel: in a picture 10 wide, (3, 2) starts at byte 92. Coordinates must lie
    // inside the picture.
    const uint8_t* p = &rgba[(size_t(y) * size_t(width) + size_t(x)) * 4];
    return glm::vec3(p[0], p[1], p[2]) / 255.0f;
}

size_t Picture::DistinctColors(int dropBits) const {
    std::unordered_set<uint32_t> seen;
    // Alpha is ignored. With two bits dropped, channel values 252 to 255 all become 63 and count
    // as one.
    for (size_t i = 0; i + 3 < rgba.size(); i += 4)
        seen.insert(uint32_t(rgba[i] >> dropBits) << 16 | uint32_t(rgba[i + 1] >> dropBits) << 8 |
                    uint32_t(rgba[i + 2] >> dropBits));
    return seen.size();
}

Picture FromGL(const std::vector<uint8_t>& bottomUp, int width, int height) {
    Picture p;
    p.width = width;
    p.height = height;
    p.rgba.resize(size_t(width) * size_t(height) * 4);
    size_t row = size_t(width) * 4;
    for (int y = 0; y < height; ++y)
        std::memcpy(&p.rgba[size_t(y) * row], &bottomUp[size_t(height - 1 - y) * row], row);
    return p;
}

bool LoadPng(const std::string& path, Picture& out) {
    int w = 0, h = 0, n = 0;
    // The final 4 forces RGBA output whatever the file holds, which the size below relies on.
    unsigned char* data = stbi_load(path.c_str(), &w, &h, &n, 4);
    if (!data) return false;
    out.width = w;
    out.height = h;
    out.rgba.assign(data, data + size_t(w) * size_t(h) * 4);
    stbi_image_free(data);
    return true;
}

std::string PictureFolder() {
    const char* d = std::getenv("SNOWLINE_RENDER_OUT");
    return d && *d ? std::string(d) : std::string();
}

void KeepPicture(const Picture& p, const std::string& name) {
    std::string dir = PictureFolder();
    if (dir.empty()) return;
    std::vector<uint8_t> bottomUp(p.rgba.size());
    size_t row = size_t(p.width) * 4;
    for (int y = 0; y < p.height; ++y)
        std::copy_n(&p.rgba[size_t(y) * row], row, &bottomUp[size_t(p.height - 1 - y) * row]);
    std::string err;
    WritePng(dir + "/" + name, p.width, p.height, bottomUp, err);
}

bool IsJacketRed(glm::vec3 c) {
    // Ratios keep the test independent of brightness: (0.5, 0.2, 0.2) passes as 0.5 exceeds 0.44,
    // but green at 0.25 fails.
    return c.r > 0.35f && c.r > 2.2f * c.g && c.r > 2.2f * c.b;
}

} // namespace sl::test
