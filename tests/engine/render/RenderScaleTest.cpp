// The default render scale: native on a GPU, within the pixel budget on a software rasteriser.
#include "engine/render/RenderScale.h"

#include <cmath>
#include <gtest/gtest.h>

namespace sl {
namespace {

TEST(RenderScale, SoftwareRenderersAreKeptToThePixelBudget) {
    struct Case {
        const char* renderer;
        int w, h;
        float want;
    };
    const Case cases[] = {
        {"llvmpipe (LLVM 15.0.6, 256 bits)", 1080, 1920, 0.5f},
        {"llvmpipe (LLVM 15.0.6, 256 bits)", 540, 960, 1.0f},
        {"llvmpipe (LLVM 15.0.6, 256 bits)", 270, 480, 1.0f}, // never above native
        {"Software Rasterizer", 2160, 3840, 0.25f},
        {"softpipe", 1080, 1920, 0.5f},
        {"Mesa Intel(R) UHD Graphics 620 (KBL GT2)", 1080, 1920, 1.0f},
        {"NVIDIA GeForce RTX 3060/PCIe/SSE2", 2160, 3840, 1.0f},
        {"llvmpipe", 0, 0, 1.0f},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(DefaultRenderScale(c.renderer, c.w, c.h), c.want, 0.01f) << c.renderer << " " << c.w;
    EXPECT_TRUE(IsSoftwareRenderer("LLVMPIPE"));
    EXPECT_FALSE(IsSoftwareRenderer("AMD Radeon RX 6600"));
}

} // namespace
} // namespace sl
