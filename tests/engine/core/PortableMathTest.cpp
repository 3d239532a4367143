#include "TrigSweep.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <dlfcn.h>
#include <gtest/gtest.h>

namespace {

uint32_t bitsOf(float f) {
    uint32_t u;
    std::memcpy(&u, &f, sizeof u);
    return u;
}

float fromBits(uint32_t u) {
    float f;
    std::memcpy(&f, &u, sizeof f);
    return f;
}

// Inputs where the desktop's C library rounds differently from the browser build's, with the browser
// build's answers: the game's own calls and the shared physics library's must both give these.
struct Case {
    const char* name;
    uint32_t in;
    uint32_t out;
};
const Case kCases[] = {
    {"sinf", 0x3dcda300, 0x3dcd4a96},  {"sinf", 0x3dd01220, 0x3dcfb689},  {"cosf", 0x3f493773, 0x3f34e8f2},
    {"cosf", 0x3f4979a8, 0x3f34ba14},  {"tanf", 0x3dccff6e, 0x3dcdaf67},  {"asinf", 0x3dcd16cc, 0x3dcd6ef2},
    {"acosf", 0x3dd41263, 0x3fbbc89d}, {"atanf", 0x3ddc6897, 0x3ddb903f}, {"atanf", 0x3de00b62, 0x3ddf2836},
};

using Unary = float (*)(float);

TEST(PortableMathTest, GameCallsGiveTheBrowserBuildsAnswers) {
    const Unary direct[] = {[](float x) { return std::sin(x); },  [](float x) { return std::cos(x); },
                            [](float x) { return std::tan(x); },  [](float x) { return std::asin(x); },
                            [](float x) { return std::acos(x); }, [](float x) { return std::atan(x); }};
    const char* names[] = {"sinf", "cosf", "tanf", "asinf", "acosf", "atanf"};
    for (const Case& c : kCases) {
        for (size_t i = 0; i < std::size(names); i++) {
            if (std::strcmp(names[i], c.name) != 0) continue;
            volatile uint32_t in = c.in; // keeps the compiler from folding the call
            EXPECT_EQ(bitsOf(direct[i](fromBits(in))), c.out) << c.name << " of 0x" << std::hex << c.in;
        }
    }
    volatile float y = fromBits(0x3d54fdf4), x = fromBits(0x3df3b646);
    EXPECT_EQ(bitsOf(std::atan2(float(y), float(x))), 0x3ed2edacu);
    float s = 0, co = 0;
    volatile float a = fromBits(0x3dcda300), b = fromBits(0x3f493773);
    sincosf(a, &s, &co);
    EXPECT_EQ(bitsOf(s), 0x3dcd4a96u);
    sincosf(b, &s, &co);
    EXPECT_EQ(bitsOf(co), 0x3f34e8f2u);
}

// Shared libraries look these names up in the process's global scope, where the program's own
// definitions must come first.
TEST(PortableMathTest, SharedLibrariesFindTheProgramsOwn) {
    for (const char* name : {"sinf", "cosf", "sincosf", "tanf", "asinf", "acosf", "atanf", "atan2f"}) {
        void* global = dlsym(RTLD_DEFAULT, name);
        void* next = dlsym(RTLD_NEXT, name); // the C library's, found after the program
        ASSERT_NE(global, nullptr) << name;
        EXPECT_NE(global, next) << name << " resolves to the C library's";
    }
    for (const Case& c : kCases) {
        auto fn = reinterpret_cast<Unary>(dlsym(RTLD_DEFAULT, c.name));
        ASSERT_NE(fn, nullptr) << c.name;
        EXPECT_EQ(bitsOf(fn(fromBits(c.in))), c.out) << c.name << " of 0x" << std::hex << c.in;
    }
}

// The sweep's digests as the browser build computes them (TrigSweep.h says how to make them again):
// the desktop build's functions must give the same bits over the whole sweep, not only at the inputs
// above.
TEST(PortableMathTest, ASweepOfEveryKindOfInputGivesTheBrowserBuildsBits) {
    const char* names[] = {"sinf", "cosf", "sincosf", "tanf", "asinf", "acosf", "atanf", "atan2f"};
    constexpr std::array<uint64_t, 8> kBrowser = {
        0xfdb2643ddfe437d1ull, 0x8258f41048621c8bull, 0xd8e38f1352215e93ull, 0x020b7e1c797e2d99ull,
        0x8a2a3e38ebd3df37ull, 0x1b96ab70f52ccb36ull, 0xe6aaa44df5373593ull, 0x2997f463ffd8dd98ull,
    };
    const std::array<uint64_t, 8> desktop = TrigSweep();
    for (size_t i = 0; i < desktop.size(); ++i)
        EXPECT_EQ(desktop[i], kBrowser[i]) << names[i];
}

} // namespace
