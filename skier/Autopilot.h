#pragma once
// The built-in bot (`--autopilot`): an input driver that plays like a player. It starts runs with the
// start screen's tap area (the space key where there is none), reads the course only through the
// physics world, steers with taps on one half of the screen (a tap swings the skier to the release
// heading of that side, where it stays), and after a crash takes the continue offer once per scene
// (watching its advert to the end), declines it after that, and takes the replay button, or the "r"
// key while the play scene has no game-over screen.
//
// Each look (every few frames), in this order:
//   lanes ahead     rays down the slope per lane against the obstacle layer, a few hits deep; a goat
//                   also blocks its -X side, where it charges
//   chasers behind  rays up the slope per lane: a volume met again further down is coming after the
//                   skier (avalanche, snowballs), and its lanes are left
//   runners aside   volumes seen in two looks that move toward the skier (yeti, goats) are fled from
//   snow ahead      rays into the snow: lanes end before a gap
//   choice          the lane with the longest free run once reached along a free path (straight on for
//                   a while, then across), kept until another is clearly better
#include <array>
#include <cstdint>
#include <glm/glm.hpp>
#include <memory>

namespace sl {

class Collider;
class Engine;
class Input;
class Player;
struct RaycastHit;

class Autopilot {
  public:
    // --- the picture of the course ahead ---
    static constexpr int kLanes = 51;             // lanes across the course
    static constexpr float kLaneStep = 0.5f;      // units between lanes
    static constexpr float kLookAhead = 30.0f;    // units down the slope
    static constexpr float kBodyClearance = 1.0f; // units: lanes this close to an obstacle are blocked
    static constexpr int kGroundRows = 3;         // rows of snow probes ahead
    static constexpr int kHitsPerLane = 3;        // obstacles seen one behind the other in a lane
    static constexpr int kPlanEveryFrames = 4;    // frames between two looks ahead
    // --- hazards rolling down the slope after the skier (avalanche, snowballs) ---
    static constexpr float kLookBehind = 24.0f; // units up the slope
    static constexpr float kChaseStep = 0.45f;  // units down the slope between two looks: a chaser
    // Units either side of the lanes whose rays meet a chaser also avoided: the skier's half-width with
    // its swing, and the gap between two rays. Wider, and the strip an avalanche leaves free is lost.
    static constexpr float kChaseClearance = 1.0f;
    static constexpr float kChasedCost = 100.0f; // score taken from a lane a chaser comes down
    // --- hazards that run at the skier (yeti, goats): the bot flees across the slope from them ---
    static constexpr float kLookAside = 18.0f;    // units across the slope from the skier
    static constexpr float kPursuitRange = 25.0f; // units: a runner this close is fled from
    static constexpr float kFleeWidth = 14.0f;    // units across: lanes this close to a runner lose score
    static constexpr float kFleeCost = 20.0f;     // score taken from the lane the runner is in
    static constexpr double kFleeMemory = 1.2;    // seconds a runner out of sight (a jump) is still fled
    static constexpr int kTracked = 48;           // volumes remembered from one look to the next
    // --- the swing, as the skier's steering gives it ---
    static constexpr float kLateralPerForward = 0.5f; // units across per unit down at the release heading
    static constexpr float kTurnOverUnits = 5.5f;     // units down the slope to swing to the other side
    static constexpr float kSteerLead = 0.2f;         // seconds of lateral motion looked ahead
    static constexpr float kSteerDeadBand = 0.3f;     // units around the target kept without a switch
    // --- timing ---
    static constexpr double kStartDelay = 0.6;  // seconds in the start screen before the first press
    static constexpr double kReplayDelay = 2.5; // seconds after a crash before the replay
    static constexpr double kStartWithoutAreaDelay = 3.0; // seconds: no tap area shown
    static constexpr int kFingerA = 7, kFingerB = 8;

    // Registers as a driver of the engine's input; the autopilot must outlive the engine's frames.
    void Attach(Engine& engine);
    // One frame of play; the driver calls it.
    void Drive(Input& in, Engine& e);

    // Runs started and replays taken, for soak runs and tests.
    int runsStarted() const { return runsStarted_; }
    int replays() const { return replays_; }
    float targetX() const { return targetX_; }

  private:
    // A volume the rays met, to tell standing ones from those that move.
    struct Seen {
        const Collider* collider = nullptr;
        glm::vec3 position{0};
    };
    Player* FindPlayer(Engine& e);
    void Remember(const RaycastHit& hit);
    void FindRunners(const glm::vec3& pos, double now);
    void Plan(Engine& e, const glm::vec3& pos);
    void Steer(Input& in, Engine& e, const glm::vec3& pos);
    void Tap(Input& in, Engine& e, int side);
    void TakeReplay(Input& in, Engine& e);
    // Taps the centre of the named interface object when it is shown (and, for a button, enabled).
    bool Click(Input& in, Engine& e, const char* objectName);
    bool AdvertOnScreen(Engine& e) const;
    // Whether the scene's interface offers tap areas to start from (then the bot waits for them).
    bool HasStartArea(Engine& e) const;

    Player* player_ = nullptr;
    std::weak_ptr<const bool> playerLife_;
    // The obstacles a lane meets down the slope (its own and its neighbours' within the clearance) and
    // where it runs out of snow.
    struct Lane {
        // Its own and its neighbours' hits (seven lanes within the clearance), and goats' sides.
        std::array<float, kHitsPerLane * 8 + 8> at{};
        int count = 0;
        float wall = 0;
        // Whether a skier crossing this lane at `pass` units down the slope would meet one.
        bool Meets(float pass) const;
        bool MeetsBetween(float from, float to) const;
        // The nearest obstacle or gap at or beyond `from`.
        float NextFrom(float from) const;
    };
    std::array<Lane, kLanes> lanes_{};
    // What each lane's look up the slope met last time and where, to tell a chaser from a tree.
    std::array<const Collider*, kLanes> behind_{};
    std::array<float, kLanes> behindY_{};
    std::array<bool, kLanes> chased_{};
    std::array<double, kLanes> chaserUntil_{};
    std::array<Seen, kTracked> seen_{}, seenBefore_{};
    size_t seenCount_ = 0, seenBeforeCount_ = 0;
    double seenBeforeTime_ = -1;
    float fleeFromX_ = 0;   // across-slope position of the runner fled from
    float fleeWeight_ = 0;  // 0..1, by how near it is
    double fleeUntil_ = -1; // game time the flight lasts without a new sighting
    int side_ = 0;          // side of the last tap: +1 right half, -1 left half, 0 none yet this run
    int finger_ = kFingerA;
    bool tapPending_ = false; // a tap began last frame and ends this frame
    glm::vec2 touchPos_{0};
    int keyHeld_ = -1; // a key pressed last frame, released this frame
    bool clickPending_ = false;
    glm::vec2 clickPos_{0};
    double stateSince_ = 0;
    int lastState_ = -1;
    double nextAction_ = 0;
    glm::vec3 lastPos_{0};
    double lastPosTime_ = 0;
    int framesToPlan_ = 0;
    float targetX_ = 0; // the lane aimed for
    float steerX_ = 0;  // the lane steered for now: the current one while the way across is blocked
    int runsStarted_ = 0;
    int continuesTaken_ = 0; // in the current scene
    int replays_ = 0;
};

} // namespace sl
