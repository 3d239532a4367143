#include "hazards/HazardPoses.h"

#include "hazards/Yeti.h"

namespace sl {

namespace {

constexpr float kYetiBlend = 0.15f; // seconds
constexpr float kGoatBlend = 0.12f; // seconds
constexpr float kYetiStride = 0.5f; // seconds a full stride, both feet
constexpr float kGoatStride = 0.4f; // seconds
constexpr float kGoatCharge = 0.3f; // seconds a stride at the charge
// The goat model is built at this size (HazardModels.cpp); its joints are given at a real goat's.
constexpr float kGoatScale = 1.4f;

// The yeti's stride: legs swung from the hips, arms the other way, trunk leaning into the run.
std::vector<PartTurn> YetiStride(float s) {
    return {{"torso", {-14, 0, 4 * s}},     {"legL", {-32 * s, 0, 0}},        {"legR", {32 * s, 0, 0}},
            {"upperArmL", {40 * s, 0, 30}}, {"upperArmR", {-40 * s, 0, -30}}, {"lowerArmL", {-30, 0, 0}},
            {"lowerArmR", {-30, 0, 0}},     {"head", {12, 0, -5 * s}}};
}

std::vector<PartTurn> GoatStride(float s, float headDegrees, float reach) {
    return {{"frontLegL", {-reach * s, 0, 0}}, {"frontLegR", {-reach * s, 0, 0}},
            {"hindLegL", {reach * s, 0, 0}},   {"hindLegR", {reach * s, 0, 0}},
            {"body", {3 * s, 0, 0}},           {"head", {headDegrees + 4 * s, 0, 0}},
            {"tail", {20 * s, 0, 0}}};
}

} // namespace

const PoseSet& YetiPoses() {
    static const PartDef parts[kYetiPartCount] = {
        {"torso", "", {0, 0.05f, -1.1f}},
        {"legL", "torso", {-0.5f, 0.05f, -1.05f}},
        {"legR", "torso", {0.5f, 0.05f, -1.05f}},
        {"head", "torso", {0, -0.1f, -2.55f}},
        {"upperArmL", "torso", {-1.0f, -0.05f, -2.35f}},
        {"lowerArmL", "upperArmL", {-1.55f, -0.25f, -2.1f}},
        {"upperArmR", "torso", {1.0f, -0.05f, -2.35f}},
        {"lowerArmR", "upperArmR", {1.55f, -0.25f, -2.1f}},
    };
    const float land = float(Yeti::kJumpSeconds);
    static const std::vector<PoseDef> poses = {
        {"roar", "idle", kYetiBlend, false, {{0, {}}}},
        {"run",
         "run",
         kYetiBlend,
         true,
         {{0, YetiStride(1)}, {kYetiStride / 2, YetiStride(-1)}, {kYetiStride, YetiStride(1)}}},
        // Crouched to spring, arms flung up high in the air, a squat at the landing, then a roar.
        {"leap",
         "jump",
         kYetiBlend,
         false,
         {{0.0f, {{"torso", {-20, 0, 0}}, {"legL", {-30, 0, 0}}, {"legR", {-30, 0, 0}}}},
          {land * 0.4f,
           {{"torso", {10, 0, 0}},
            {"legL", {-60, 0, -10}},
            {"legR", {-60, 0, 10}},
            {"upperArmL", {0, 60, 0}},
            {"upperArmR", {0, -60, 0}},
            {"lowerArmL", {0, 30, 0}},
            {"lowerArmR", {0, -30, 0}},
            {"head", {20, 0, 0}}}},
          {land,
           {{"torso", {-25, 0, 0}}, {"legL", {-40, 0, -12}}, {"legR", {-40, 0, 12}}, {"head", {10, 0, 0}}}},
          {land + 0.5f, {{"head", {15, 0, 0}}}}}},
    };
    static const PoseSet set(parts, poses);
    return set;
}

const PoseSet& GoatPoses() {
    constexpr float k = kGoatScale;
    static const PartDef parts[kGoatPartCount] = {
        {"body", "", glm::vec3(0, 0, -0.6f) * k},
        {"head", "body", glm::vec3(0, -0.5f, -0.85f) * k},
        {"frontLegL", "body", glm::vec3(-0.17f, -0.42f, -0.58f) * k},
        {"frontLegR", "body", glm::vec3(0.17f, -0.42f, -0.58f) * k},
        {"hindLegL", "body", glm::vec3(-0.17f, 0.38f, -0.58f) * k},
        {"hindLegR", "body", glm::vec3(0.17f, 0.38f, -0.58f) * k},
        {"tail", "body", glm::vec3(0, 0.6f, -0.85f) * k},
    };
    static const std::vector<PoseDef> poses = {
        {"stand", "idle", kGoatBlend, false, {{0, {}}}},
        {"trot",
         "run",
         kGoatBlend,
         true,
         {{0, GoatStride(1, 0, 28)},
          {kGoatStride / 2, GoatStride(-1, 0, 28)},
          {kGoatStride, GoatStride(1, 0, 28)}}},
        // Head down, horns first, at a flat-out gallop.
        {"charge",
         "attack",
         kGoatBlend,
         true,
         {{0, GoatStride(1, -50, 38)},
          {kGoatCharge / 2, GoatStride(-1, -50, 38)},
          {kGoatCharge, GoatStride(1, -50, 38)}}},
    };
    static const PoseSet set(parts, poses);
    return set;
}

} // namespace sl
