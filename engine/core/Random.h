#pragma once
// One seeded generator for the whole game, so a seed and an input script replay the same run.
#include <cstdint>
#include <random>

namespace sl {

class Random {
  public:
    void Seed(uint64_t seed) { gen_.seed(seed); }
    // A whole number from a up to b - 1 (the upper end is excluded); a when b <= a.
    int Range(int a, int b);
    // A fraction in the closed range between a and b; either end may be the larger.
    float Range(float a, float b);
    // A fraction in [0, 1].
    float Value() { return Range(0.0f, 1.0f); }

  private:
    std::mt19937_64 gen_{1};
};

} // namespace sl
