#include "engine/core/Random.h"

namespace sl {

int Random::Range(int a, int b) {
    if (b <= a) return a;
    // Drawn by hand rather than with std::uniform_int_distribution so every standard library gives the
    // same numbers for the same seed.
    uint64_t span = uint64_t(int64_t(b) - int64_t(a));
    uint64_t limit = UINT64_MAX - UINT64_MAX % span;
    uint64_t r;
    do
        r = gen_();
    while (r >= limit);
    return int(int64_t(a) + int64_t(r % span));
}

float Random::Range(float a, float b) {
    // 24 random bits over [0, 2^24] inclusive, so both ends can be drawn.
    uint64_t r = gen_() % ((1ull << 24) + 1);
    double u = double(r) / double(1ull << 24);
    return float(double(a) + (double(b) - double(a)) * u);
}

} // namespace sl
