// The hazards in the real play scene: each set-up moved onto the course as the spawner moves it and
// ridden into by the skier, the goats on the pooled segments, and a long autopilot run that meets all
// three and replays identically.
#include "app/GameRunner.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/ObjectPool.h"
#include "engine/input/Input.h"
#include "game/GameManager.h"
#include "hazards/AvalancheController.h"
#include "hazards/GoatController.h"
#include "hazards/HazardSetups.h"
#include "hazards/HazardWorld.h"
#include "hazards/Yeti.h"
#include "skier/Player.h"

#include <fstream>
#include <gtest/gtest.h>
#include <sstream>

namespace sl::test {
namespace {

// The play scene, run headless with a trace; the run is started with the space key, or by the
// autopilot, which then keeps the skier on the course.
struct PlayScene {
    TempDir dir;
    Options options;
    std::unique_ptr<GameRunner> runner;
    explicit PlayScene(uint64_t seed = 7, bool autopilot = false) {
        Log::SetQuiet(true);
        options.headless = true;
        options.scene = "PlayScene";
        options.seed = seed;
        options.autopilot = autopilot;
        options.dataDir = (dir.path / "data").string();
        options.tracePath = (dir.path / "trace.jsonl").string();
        runner = std::make_unique<GameRunner>(options);
        std::string err;
        EXPECT_TRUE(runner->Init(err)) << err;
    }
    Engine& e() { return runner->engine(); }
    Player& skier() { return *e().FindObjectOfType<Player>(); }
    GameState state() { return GameManager::Instance->state; }
    void Seconds(double s) { runner->StepSeconds(s); }
    void StartRun() {
        // The start screen's tap area comes up 1.1 s after the scene starts.
        Seconds(options.autopilot ? 1.5 : 1);
        if (!options.autopilot) {
            e().input().KeyEvent(Key::Space, true);
            runner->Step();
            e().input().KeyEvent(Key::Space, false);
            runner->Step();
        }
        ASSERT_EQ(state(), GameState::levelPlay);
    }
    // What the spawner does on the skier's entry into a segment's spawn trigger: the set-up tagged
    // `tag` goes to the Y of that segment, keeping its X and Z.
    void MoveSetUpOntoTheSkiersSegment(const char* tag) {
        GameObject* setUp = e().FindWithTag(tag);
        ASSERT_NE(setUp, nullptr);
        glm::vec3 p = setUp->transform().position();
        p.y = skier().transform().position().y - kSetUpEntryY;
        setUp->transform().SetPosition(p);
    }
    std::vector<Json> Trace() {
        runner.reset();
        return ReadTrace(options.tracePath);
    }
};

std::vector<Json> HazardOps(const std::vector<Json>& trace, const std::string& name) {
    std::vector<Json> out;
    for (const Json& j : Events(trace, "hazard", "name", name))
        out.push_back(j);
    return out;
}

// The frame of the first event with that op, or -1.
int64_t FirstOp(const std::vector<Json>& ops, const std::string& op) {
    for (const Json& j : ops)
        if (j["op"] == op) return j["f"].get<int64_t>();
    return -1;
}

bool HasOp(const std::vector<Json>& ops, const std::string& op) {
    for (const Json& j : ops)
        if (j["op"] == op) return true;
    return false;
}

TEST(HazardPlayScene, AvalancheSetsOffWhenTheSkierRidesThroughItsStartTrigger) {
    PlayScene p(7, true);
    p.StartRun();
    p.Seconds(2);
    ASSERT_EQ(p.state(), GameState::levelPlay);
    p.MoveSetUpOntoTheSkiersSegment("avalanche");
    AvalancheController& a = *p.e().FindWithTag("avalanche")->GetComponent<AvalancheController>();
    for (int f = 0; f < 120 && !a.acivated; ++f)
        p.runner->Step();
    ASSERT_TRUE(a.acivated);
    // The body breaks loose uphill of the skier, in view, and comes down after it.
    const float gap = a.AvalancheObj->transform().position().y - p.skier().transform().position().y;
    EXPECT_GT(gap, 8);
    EXPECT_LT(gap, 20);
    p.Seconds(9);
    EXPECT_FALSE(a.AvalancheObj->activeSelf());
    auto trace = p.Trace();
    auto ops = HazardOps(trace, "avalanche");
    for (const char* op : {"start", "speedup", "reset"})
        EXPECT_TRUE(HasOp(ops, op)) << op;
    EXPECT_EQ(Count(trace, "message", "text", "AVALANCHE ALERT!!"), 1);
    // The alarm's sounds, each at its moment after the entry (the skier may add a help voice of its
    // own when it slips off the edge).
    const int64_t entry = FirstOp(ops, "start");
    struct Cue {
        const char* sound;
        int frames;
    } cues[] = {{"alert_danger", 0}, {"cracks", 0}, {"help_voice", 54}, {"avalache", 126}};
    for (const Cue& c : cues) {
        bool found = false;
        for (const Json& j : Events(trace, "sound", "name", c.sound))
            found |= j["op"] == "play" && j["f"].get<int64_t>() == entry + c.frames;
        EXPECT_TRUE(found) << c.sound;
    }
    // The follow camera eases toward the wider view, then back.
    float widest = 0;
    for (const Json& j : Events(trace, "camera"))
        if (j["f"].get<int64_t>() > FirstOp(ops, "start")) widest = std::max(widest, j["fov"].get<float>());
    EXPECT_GT(widest, 58.0f);
}

TEST(HazardPlayScene, YetiChargesJumpsAndLandsWithItsSnowballs) {
    PlayScene p(7, true);
    p.StartRun();
    p.Seconds(2);
    p.MoveSetUpOntoTheSkiersSegment("jeti");
    Yeti& y = *p.e().FindWithTag("jeti")->GetComponentInChildren<Yeti>();
    for (int f = 0; f < 180 && !y.run; ++f)
        p.runner->Step();
    ASSERT_TRUE(y.run);
    EXPECT_TRUE(y.YetiObj->activeSelf());
    for (int f = 0; f < 600 && !y.snowBallHolder->activeSelf(); ++f)
        p.runner->Step();
    EXPECT_TRUE(y.snowBallHolder->activeSelf());
    EXPECT_TRUE(y.haveJumped);
    auto trace = p.Trace();
    auto ops = HazardOps(trace, "yeti");
    for (const char* op : {"start", "jump", "land"})
        EXPECT_TRUE(HasOp(ops, op)) << op;
    EXPECT_EQ(Count(trace, "message", "text", "JETI ATTACK!!"), 1);
    EXPECT_EQ(Plays(trace, "cracks"), 1);
}

TEST(HazardPlayScene, RightSideGoatsOnThePooledSegmentsChargeAndLeftSideOnesStand) {
    PlayScene p;
    p.Seconds(1);
    ObjectPool& pool = ObjectPool::Instance();
    // seg_8 has a goat on the right bank, seg_6 one on the left.
    GameObject* right = pool.CreateFromCache("seg_8");
    GameObject* left = pool.CreateFromCache("seg_6");
    ASSERT_NE(right, nullptr);
    ASSERT_NE(left, nullptr);
    GoatController* rightGoat = right->GetComponentInChildren<GoatController>();
    GoatController* leftGoat = left->GetComponentInChildren<GoatController>();
    ASSERT_NE(rightGoat, nullptr);
    ASSERT_NE(leftGoat, nullptr);
    EXPECT_TRUE(rightGoat->isRightPositionGoat);
    EXPECT_FALSE(leftGoat->isRightPositionGoat);
    // Laid beside the course, level with the skier: the skier is on each goat's -X side and less
    // than 8 units up the slope from it.
    const glm::vec3 skier = p.skier().transform().position();
    right->transform().SetPosition({40, skier.y + 10 - 6, 4.44f});
    left->transform().SetPosition({60, skier.y + 6 - 6, 4.44f});
    const glm::vec3 r0 = rightGoat->transform().position(), l0 = leftGoat->transform().position();
    p.Seconds(1);
    EXPECT_GT(glm::distance(rightGoat->transform().position(), r0), 4.0f); // trotting toward the skier
    EXPECT_EQ(leftGoat->transform().position(), l0);
    auto trace = p.Trace();
    EXPECT_TRUE(HasOp(HazardOps(trace, "goat"), "trot"));
}

std::string ReadAll(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(HazardPlayScene, TenMinutesOfTheAutopilotMeetAllThreeHazardsAndReplayIdentically) {
    std::string first, second;
    for (std::string* out : {&first, &second}) {
        PlayScene p(7, true);
        p.Seconds(600);
        p.runner.reset();
        *out = ReadAll(p.options.tracePath);
    }
    EXPECT_TRUE(first == second) << "the trace differs between two runs of the same seed";
    std::vector<Json> trace;
    std::istringstream lines(first);
    for (std::string line; std::getline(lines, line);)
        if (!line.empty()) trace.push_back(Json::parse(line));
    auto avalanche = HazardOps(trace, "avalanche"), yeti = HazardOps(trace, "yeti"),
         goat = HazardOps(trace, "goat");
    // How each attack ends depends on the bot's luck; that each one came and started does not.
    for (const char* op : {"moved", "start", "speedup"})
        EXPECT_TRUE(HasOp(avalanche, op)) << "avalanche " << op;
    for (const char* op : {"moved", "start", "jump", "land"})
        EXPECT_TRUE(HasOp(yeti, op)) << "yeti " << op;
    EXPECT_TRUE(HasOp(goat, "trot"));
}

} // namespace
} // namespace sl::test
