// The skier follower: height only in the first frame of the first run, then position and rotation;
// after a crash it closes in at 5 units per second and takes a fixed attitude.
#include "camera/FollowSkier.h"

#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "game/GameManager.h"
#include "scenes/PlayWorld.h"
#include "skier/Player.h"

#include <gtest/gtest.h>

namespace sl {
namespace {

using test::PlayWorld;

// Shared set-up for both tests. The raw pointers refer to objects inside w, so they are good only
// as long as the same FollowerWorld lives.
struct FollowerWorld {
    PlayWorld w;
    FollowSkier* f = nullptr;
    Transform* skier = nullptr;
    FollowerWorld() {
        f = w.e().FindObjectOfType<FollowSkier>();
        skier = &w.skier().transform();
        // The tests place the skier by hand, so its own Player component is switched off first.
        w.player().SetEnabled(false);
    }
    glm::vec3 pos() { return f->transform().position(); }
};

TEST(FollowSkier, TheFirstRunFrameMovesOnlyTheHeightThenEverythingFollows) {
    FollowerWorld fw;
    ASSERT_NE(fw.f, nullptr);
    glm::vec3 before = fw.pos();
    glm::quat rotBefore = fw.f->transform().rotation();
    // The sideways part, 2 units, is what shows in the first frame that x is not followed yet; the
    // drop of 5 shows that y is.
    fw.skier->SetPosition(fw.skier->position() + glm::vec3(2, -5, 0));
    fw.skier->SetRotation(EulerToQuat({0, 0, 10}));
    fw.w.gm().UpdateGameState(GameState::levelPlay);
    fw.w.Frames(1);
    EXPECT_EQ(fw.pos().x, before.x);
    EXPECT_EQ(fw.pos().z, before.z);
    EXPECT_FLOAT_EQ(fw.pos().y, fw.skier->position().y + fw.f->offset.y);
    EXPECT_EQ(fw.f->transform().rotation(), rotBefore);
    fw.w.Frames(1);
    EXPECT_EQ(fw.pos(), fw.skier->position() + fw.f->offset);
    glm::quat r = fw.f->transform().rotation(), s = fw.skier->rotation();
    // A quaternion and its negative are the same rotation, so the size of the dot product is
    // compared with 1 and its sign is ignored.
    EXPECT_NEAR(std::abs(glm::dot(r, s)), 1.0f, 1e-5f);
}

TEST(FollowSkier, AfterACrashItClosesInThenTakesTheFallAttitude) {
    struct Case {
        const char* what;
        float awayFromSkier; // units at the moment of the crash
        float fallDistance;
        int framesToArrive; // frames until within fallDistance; 0: at once
    };
    // From 6 units away to a fallDistance of 1 leaves 5 units to cover, which at 5 units per
    // second takes 1 s, or 60 frames.
    const Case cases[] = {
        {"far", 6.0f, 1.0f, 60},
        {"within fallDistance", 0.8f, 1.0f, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FollowerWorld fw;
        fw.f->fallDistance = c.fallDistance;
        fw.w.gm().UpdateGameState(GameState::levelGameOver);
        fw.f->transform().SetPosition(fw.skier->position() + glm::vec3(0, c.awayFromSkier, 0));
        glm::vec3 start = fw.pos();
        fw.w.Frames(1);
        if (c.framesToArrive == 0) {
            EXPECT_EQ(fw.pos(), start) << "it does not move";
        } else {
            // One frame at that speed covers 5/60, about 0.083 units.
            EXPECT_NEAR(glm::length(fw.pos() - start), 5.0f / 60.0f, 1e-4f);
            fw.w.Frames(c.framesToArrive);
            EXPECT_LE(glm::length(fw.pos() - fw.skier->position()), c.fallDistance + 1e-4f);
        }
        // One more frame passes before the attitude is checked, so a follower that has only just
        // arrived has time to take it.
        fw.w.Frames(1);
        glm::vec3 settled = fw.pos();
        glm::quat fall = EulerToQuat(FollowSkier::kCrashAttitude);
        EXPECT_NEAR(std::abs(glm::dot(fw.f->transform().rotation(), fall)), 1.0f, 1e-5f);
        fw.w.Frames(10);
        EXPECT_EQ(fw.pos(), settled);
    }
}

} // namespace
} // namespace sl
