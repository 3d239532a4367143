#include "skier/SkierPoses.h"

#include <map>
#include <memory>
#include <utility>

namespace sl {

namespace {

using glm::vec3;

// Blends: quick into a carve, so the lean answers the touch; a little longer out of a fall.
constexpr float kCarveBlend = 0.12f; // seconds
constexpr float kTuckBlend = 0.15f;  // seconds
constexpr float kStandBlend = 0.2f;  // seconds
constexpr float kFallBlend = 0.1f;   // seconds

// Knees bent by a shin turned forward at the ankle, the thigh back twice as far at the knee and the
// pelvis forward again, so the hips drop straight down over the feet.
std::vector<PartTurn> Crouch(float degrees) {
    return {{"shinL", {-degrees, 0, 0}},
            {"shinR", {-degrees, 0, 0}},
            {"thighL", {2 * degrees, 0, 0}},
            {"thighR", {2 * degrees, 0, 0}},
            {"pelvis", {-degrees, 0, 0}}};
}

std::vector<PartTurn> With(std::vector<PartTurn> a, std::initializer_list<PartTurn> more) {
    a.insert(a.end(), more);
    return a;
}

// A turn toward +X is a negative turn about Y; the inside pole is the one on the turn's side.
std::vector<PartTurn> Carve(float side) {
    // An arm on +X swings out by a positive turn about Y, one on -X by a negative one.
    return With(Crouch(24), {{"skis", {0, -16 * side, 0}},
                             {"torso", {-14, 4 * side, 6 * side}},
                             {"head", {10, 6 * side, 0}},
                             // the inside arm out a little, its pole upright and planted
                             {side > 0 ? "upperArmR" : "upperArmL", {0, 22 * side, 0}},
                             {side > 0 ? "poleR" : "poleL", {28, 0, 0}},
                             // the outside arm lifts for balance, its pole trailing
                             {side > 0 ? "upperArmL" : "upperArmR", {-10, -26 * side, 0}},
                             {side > 0 ? "poleL" : "poleR", {-12, 0, 0}},
                             {"tail", {0, 14 * side, 0}}});
}

const std::vector<PoseDef>& PoseTable() {
    static const std::vector<PoseDef> table = {
        {"stand", "idle", kStandBlend, false, {{0, {}}}},
        {"tuck",
         "tuck",
         kTuckBlend,
         false,
         {{0, With(Crouch(38), {{"torso", {-42, 0, 0}},
                                {"head", {32, 0, 0}},
                                // hands ahead of the knees, poles tucked under the arms
                                {"upperArmL", {35, 0, 10}},
                                {"upperArmR", {35, 0, -10}},
                                {"lowerArmL", {10, 0, 0}},
                                {"lowerArmR", {10, 0, 0}},
                                {"poleL", {-42, 0, 0}},
                                {"poleR", {-42, 0, 0}},
                                {"tail", {30, 0, 0}}})}}},
        {"carve_left", "carve_left", kCarveBlend, false, {{0, Carve(-1)}}},
        {"carve_right", "carve_right", kCarveBlend, false, {{0, Carve(1)}}},
        // Thrown forward over the tips, a somersault in the air, then flat on the back in the snow
        // with the skis askew.
        {"tumble",
         "crashed",
         kFallBlend,
         false,
         {{0.0f,
           {{"skis", {-30, 0, 0}, {0, 0, -0.1f}}, {"upperArmL", {0, -70, 0}}, {"upperArmR", {0, 70, 0}}}},
          {0.25f,
           {{"skis", {-100, 10, 0}, {0, -0.6f, -0.8f}},
            {"upperArmL", {0, -100, 0}},
            {"upperArmR", {0, 100, 0}},
            {"thighL", {40, 0, 0}},
            {"thighR", {30, 0, 0}}}},
          {0.5f,
           {{"skis", {-190, 20, 0}, {0, -1.2f, -1.1f}},
            {"upperArmL", {0, -80, 0}},
            {"upperArmR", {0, 90, 0}},
            {"thighL", {50, 0, 0}},
            {"thighR", {20, 0, 0}}}},
          {0.75f,
           {{"skis", {-280, 15, 20}, {0, -1.5f, -0.3f}},
            {"upperArmL", {0, -60, 0}},
            {"upperArmR", {0, 60, 0}}}},
          {1.0f,
           {{"skis", {0, 0, 25}, {0, -1.6f, 0}},
            {"shinL", {90, 0, 0}, {0, 0, 0.02f}},
            {"shinR", {90, 0, 0}, {0, 0, 0.02f}},
            {"thighL", {0, 0, 8}},
            {"thighR", {0, 0, -8}},
            {"upperArmL", {-50, -75, 0}},
            {"upperArmR", {-50, 80, 0}},
            {"poleL", {45, 0, 0}},
            {"poleR", {45, 0, 0}},
            {"head", {-10, 0, 15}}}}}},
        // Knocked down and sitting in the snow, swaying and shaking the head.
        {"dazed",
         "stunned",
         kFallBlend,
         true,
         {{0.0f, With(Crouch(55), {{"torso", {10, 10, 0}},
                                   {"head", {0, 14, 18}},
                                   {"upperArmL", {0, -35, 0}},
                                   {"upperArmR", {0, 35, 0}},
                                   {"tail", {0, -10, 0}}})},
          {0.45f, With(Crouch(55), {{"torso", {10, -10, 0}},
                                    {"head", {0, -14, -18}},
                                    {"upperArmL", {0, -25, 0}},
                                    {"upperArmR", {0, 25, 0}},
                                    {"tail", {0, 10, 0}}})},
          {0.9f, With(Crouch(55), {{"torso", {10, 10, 0}},
                                   {"head", {0, 14, 18}},
                                   {"upperArmL", {0, -35, 0}},
                                   {"upperArmR", {0, 35, 0}},
                                   {"tail", {0, -10, 0}}})}}},
        // The pictures on the cards: turned to the viewer, leaning on the poles planted ahead.
        {"portrait",
         "portrait",
         0,
         false,
         {{0, With(Crouch(12), {{"upperArmR", {25, 10, 0}},
                                {"poleR", {40, 0, 0}},
                                {"upperArmL", {25, -10, 0}},
                                {"poleL", {40, 0, 0}},
                                {"torso", {-6, -6, 12}},
                                {"head", {6, -8, 14}},
                                {"tail", {0, 10, 0}}})}}},
    };
    return table;
}

} // namespace

SkierJoints SkierJointsOf(float build, float height) {
    SkierJoints j;
    j.ankle = {0.16f, 0.0f, -0.14f};
    j.knee = {0.16f, -0.09f, -0.52f};
    j.hip = {0.13f * build, 0.02f, -0.88f};
    j.waist = {0, 0.03f, -0.94f};
    j.neck = {0, 0.0f, -1.44f};
    j.shoulder = {0.27f * build, 0.0f, -1.36f};
    j.elbow = {0.34f * build, -0.2f, -1.12f};
    j.hand = {0.4f * build, -0.36f, -0.95f};
    j.poleTip = {0.55f * build, 0.45f, -0.03f};
    j.tail = {0, 0.14f, -1.62f};
    for (glm::vec3* p :
         {&j.ankle, &j.knee, &j.hip, &j.waist, &j.neck, &j.shoulder, &j.elbow, &j.hand, &j.poleTip, &j.tail})
        p->z *= height;
    return j;
}

const PoseSet& SkierPoses(float build, float height) {
    static thread_local std::map<std::pair<float, float>, std::unique_ptr<PoseSet>> sets;
    auto& set = sets[{build, height}];
    if (!set) {
        const SkierJoints j = SkierJointsOf(build, height);
        const vec3 l(-1, 1, 1); // mirrors a +X joint onto -X
        const PartDef parts[kSkierPartCount] = {
            {"skis", "", {0, 0, 0}},
            {"shinL", "skis", j.ankle * l},
            {"thighL", "shinL", j.knee * l},
            {"shinR", "skis", j.ankle},
            {"thighR", "shinR", j.knee},
            // The pelvis rides on one leg; the legs bend alike, so both hips stay under it.
            {"pelvis", "thighL", {0, j.hip.y, j.hip.z}},
            {"torso", "pelvis", j.waist},
            {"head", "torso", j.neck},
            {"upperArmL", "torso", j.shoulder * l},
            {"lowerArmL", "upperArmL", j.elbow * l},
            {"poleL", "lowerArmL", j.hand * l},
            {"upperArmR", "torso", j.shoulder},
            {"lowerArmR", "upperArmR", j.elbow},
            {"poleR", "lowerArmR", j.hand},
            {"tail", "head", j.tail},
        };
        set = std::make_unique<PoseSet>(parts, PoseTable());
    }
    return *set;
}

} // namespace sl
