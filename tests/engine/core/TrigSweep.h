#pragma once
// Digests of the single-precision trig over a sweep of inputs, for comparing one build's C library
// with another's: every 1021st float bit pattern (so every sign and exponent, the subnormals, the
// infinities and NaNs, and many mantissas of each), each function's results folded with FNV-1a. Any
// NaN counts as one NaN: its sign and payload are the processor's, not the function's.
// Plain C++ with no test framework, so the browser build's compiler can build it too:
//   printf '#include "TrigSweep.h"\n#include <cstdio>\nint main(){for(auto d:TrigSweep())
//   std::printf("0x%%016llxull,\\n",(unsigned long long)d);}' | em++ -O2 -std=c++20 -I tests/engine/core
//   -x c++ - -o /tmp/sweep.js && node /tmp/sweep.js
#include <array>
#include <cstdint>
#include <cstring>
#include <math.h>

// In the order: sinf, cosf, sincosf (its sine and cosine), tanf, asinf, acosf, atanf, atan2f.
inline std::array<uint64_t, 8> TrigSweep() {
    constexpr uint64_t kStride = 1021; // an odd prime: the low mantissa bits vary too
    constexpr uint64_t kFnvBasis = 0xcbf29ce484222325ull;
    constexpr uint64_t kFnvPrime = 0x100000001b3ull;
    constexpr uint64_t kPatterns = uint64_t(1) << 32;
    auto bits = [](float f) {
        uint32_t u;
        std::memcpy(&u, &f, sizeof u);
        return f != f ? 0x7fc00000u : u;
    };
    auto fromBits = [](uint32_t u) {
        float f;
        std::memcpy(&f, &u, sizeof f);
        return f;
    };
    std::array<uint64_t, 8> d;
    d.fill(kFnvBasis);
    auto fold = [&](size_t k, float r) {
        const uint32_t u = bits(r);
        for (int b = 0; b < 4; ++b)
            d[k] = (d[k] ^ ((u >> (8 * b)) & 0xff)) * kFnvPrime;
    };
    for (uint64_t i = 0; i < kPatterns; i += kStride) {
        const float x = fromBits(uint32_t(i));
        float s = 0, c = 0;
        fold(0, sinf(x));
        fold(1, cosf(x));
        sincosf(x, &s, &c);
        fold(2, s);
        fold(2, c);
        fold(3, tanf(x));
        fold(4, asinf(x));
        fold(5, acosf(x));
        fold(6, atanf(x));
        // The other operand from a scrambled pattern, so both signs and all magnitudes meet.
        fold(7, atan2f(x, fromBits(uint32_t((i * 0x9E3779B97F4A7C15ull) >> 32))));
    }
    return d;
}
