// The pose rig: blends into a state's pose over the pose's blend time, eased; holds or loops the
// pose's keys; writes one trace line per change of pose; rewrites the drawn mesh only when something
// draws.
#include "engine/fx/PoseRig.h"
#include "engine/fx/Animator.h"
#include "engine/render/MeshRenderer.h"
#include "support/TestEngine.h"
#include "support/TraceLog.h"

#include <cmath>
#include <gtest/gtest.h>

namespace sl::test {
namespace {

constexpr float kBlend = 0.15f; // seconds, the blend into "raised"
constexpr float kSwing = 0.8f;  // seconds, the period of "swinging"

// A post with an arm on it: the arm turns about X at its joint, a unit above the post's foot.
const PoseSet& ArmPoses() {
    static const PartDef parts[] = {{"post", "", {0, 0, 0}}, {"arm", "post", {0, 0, -1}}};
    static const std::vector<PoseDef> poses = {
        {"rest", "idle", kBlend, false, {{0, {}}}},
        {"raised", "raised", kBlend, false, {{0, {{"arm", {90, 0, 0}}}}}},
        {"swinging",
         "swinging",
         0.0f,
         true,
         {{0, {{"arm", {-30, 0, 0}}}},
          {kSwing / 2, {{"arm", {30, 0, 0}}}},
          {kSwing, {{"arm", {-30, 0, 0}}}}}},
    };
    static const PoseSet set(parts, poses);
    return set;
}

const RiggedMesh& ArmMesh() {
    static const RiggedMesh m = [] {
        RiggedMeshBuilder b;
        b.Part(0).Box({0, 0, -0.5f}, {0.1f, 0.1f, 1}, glm::vec4(1));
        b.Part(1).Box({0, -0.5f, -1}, {0.1f, 1, 0.1f}, glm::vec4(1)); // pointing along -Y at rest
        return b.Build();
    }();
    return m;
}

struct ArmWorld {
    TempDir dir; // outlives the engine, whose trace is written into it
    TestEngine te;
    Animator* anim = nullptr;
    PoseRig* rig = nullptr;
    MeshRenderer* renderer = nullptr;
    explicit ArmWorld(bool drawn = false) {
        te->trace.Open(dir.str() + "/trace.jsonl");
        if (drawn) te->render.push_back([] {});
        GameObject& go = te->CreateObject("Arm");
        anim = &go.AddComponent<Animator>();
        anim->transitions = {{"*", "raise", "raised"}, {"*", "swing", "swinging"}, {"*", "drop", "idle"}};
        renderer = &go.AddComponent<MeshRenderer>();
        rig = &go.AddComponent<PoseRig>();
        rig->Bind(ArmPoses(), ArmMesh(), *renderer, anim);
        te.Frames(1);
    }
    // The arm's angle above the rest line, in degrees: its tip rises toward -Z as it turns.
    float ArmDegrees() const {
        const glm::vec3 tip = rig->PartPoint(1, {0, -1, -1}) - rig->JointNow(1);
        return glm::degrees(std::atan2(-tip.z, -tip.y));
    }
    std::vector<Json> Trace() {
        te->trace.Close();
        return ReadTrace(dir.str() + "/trace.jsonl");
    }
};

TEST(PoseRig, BlendTakesThePoseBlendTimeEased) {
    ArmWorld w;
    ASSERT_NEAR(w.ArmDegrees(), 0, 0.01f);
    w.anim->SetTrigger("raise");
    std::vector<float> seen; // the angle at the end of each frame, 60 frames a second
    for (int i = 0; i < 20; ++i) {
        w.te.Frames(1);
        seen.push_back(w.ArmDegrees());
    }
    const float dt = float(w.te->time.deltaTime);
    const int blendFrames = int(std::ceil(kBlend / dt - 1e-4f));
    for (int i = 0; i + 1 < blendFrames; ++i) {
        EXPECT_GT(seen[size_t(i)], 0.0f) << "frame " << i;
        EXPECT_LT(seen[size_t(i)], 90.0f - 0.5f) << "frame " << i << ": the blend ends early";
        if (i > 0) {
            EXPECT_GT(seen[size_t(i)], seen[size_t(i - 1)]);
        }
    }
    for (size_t i = size_t(blendFrames); i < seen.size(); ++i)
        EXPECT_NEAR(seen[i], 90.0f, 0.01f) << "frame " << i << ": the blend overruns";
    // Eased: slow at both ends, half way at half the time.
    EXPECT_LT(seen[0], 90.0f * dt / kBlend);
    const float half = kBlend / 2;
    const int h = int(half / dt) - 1; // the frame whose time is closest below half the blend
    const float tHalf = float(h + 1) * dt;
    EXPECT_NEAR(seen[size_t(h)], 90.0f * EaseInOut(tHalf / kBlend), 0.5f);
    EXPECT_TRUE(!w.rig->blending());
}

TEST(PoseRig, LoopingPoseComesBackEachPeriodAndAHeldPoseStays) {
    ArmWorld w;
    w.anim->SetTrigger("swing");
    w.te.Frames(1);
    float lo = 1e9f, hi = -1e9f;
    const int period = int(kSwing * 60 + 0.5f);
    std::vector<float> first;
    for (int i = 0; i < 2 * period; ++i) {
        w.te.Frames(1);
        const float a = w.ArmDegrees();
        lo = std::min(lo, a);
        hi = std::max(hi, a);
        if (i < period)
            first.push_back(a);
        else
            EXPECT_NEAR(a, first[size_t(i - period)], 0.2f) << "frame " << i;
    }
    EXPECT_NEAR(lo, -30, 1.0f);
    EXPECT_NEAR(hi, 30, 1.0f);

    w.anim->SetTrigger("raise");
    w.te.Frames(60);
    const float held = w.ArmDegrees();
    w.te.Frames(60);
    EXPECT_NEAR(held, 90, 0.01f);
    EXPECT_EQ(w.ArmDegrees(), held);
}

TEST(PoseRig, TracesOneLinePerChangeOfPose) {
    ArmWorld w;
    const char* fired[] = {"raise", "raise", "swing", "drop", "drop", "raise"};
    for (const char* t : fired) {
        w.anim->SetTrigger(t);
        w.te.Frames(30);
    }
    std::vector<std::string> poses, states;
    for (const Json& j : Events(w.Trace(), "stance", "object", "Arm")) {
        poses.push_back(j["pose"].get<std::string>());
        states.push_back(j["state"].get<std::string>());
    }
    // A trigger that leads to the state already shown changes nothing and writes nothing.
    EXPECT_EQ(poses, (std::vector<std::string>{"raised", "swinging", "rest", "raised"}));
    EXPECT_EQ(states, (std::vector<std::string>{"raised", "swinging", "idle", "raised"}));
}

TEST(PoseRig, RewritesTheDrawnMeshOnlyWhenSomethingDraws) {
    for (bool drawn : {false, true}) {
        SCOPED_TRACE(drawn ? "drawn" : "headless");
        ArmWorld w(drawn);
        ASSERT_NE(w.renderer->mesh, ArmMesh().mesh) << "the rig draws its own copy";
        const uint64_t version = w.renderer->mesh->version;
        w.anim->SetTrigger("raise");
        w.te.Frames(30);
        EXPECT_NEAR(w.ArmDegrees(), 90, 0.01f) << "the parts move either way";
        glm::vec3 lo(1e9f), hi(-1e9f);
        for (const Vertex& v : w.renderer->mesh->vertices) {
            lo = glm::min(lo, v.position);
            hi = glm::max(hi, v.position);
        }
        if (drawn) {
            EXPECT_GT(w.renderer->mesh->version, version);
            EXPECT_NEAR(lo.z, -2.0f, 0.01f) << "the raised arm reaches a unit above its joint";
            // Settled: nothing more to write.
            const uint64_t settled = w.renderer->mesh->version;
            w.te.Frames(10);
            EXPECT_EQ(w.renderer->mesh->version, settled);
        } else {
            EXPECT_EQ(w.renderer->mesh->version, version);
            EXPECT_NEAR(lo.z, -1.05f, 0.01f);
        }
    }
}

} // namespace
} // namespace sl::test
