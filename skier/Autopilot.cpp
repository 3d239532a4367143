#include "skier/Autopilot.h"

#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/input/Input.h"
#include "engine/physics/Collider.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/ui/Button.h"
#include "engine/ui/EventSystem.h"
#include "game/GameManager.h"
#include "game/Layers.h"
#include "game/StartAreaScreen.h"
#include "skier/Player.h"

#include <algorithm>
#include <cmath>

namespace sl {

namespace {
constexpr float kProbeHeight = 1.0f; // units above the snow: through rocks, trees and a hazard's body alike
constexpr float kProbeBehind = 1.0f; // units uphill, so obstacles beside the skier count
constexpr float kSnowProbeLength = 2.0f; // units into the snow from just above it
constexpr float kSnowProbeStart = 0.5f;  // units above the snow
constexpr float kGroundRowAt[Autopilot::kGroundRows] = {5.0f, 13.0f, 22.0f}; // units ahead
constexpr float kGroundMissMargin = 3.0f; // units before missing snow at which a lane counts as blocked
constexpr float kGoatReach = 7.0f;        // units on a goat's -X side where it reaches a passing skier
constexpr float kHitStep = 1.3f;          // units past a hit where the next look down a lane starts
constexpr float kPassWindowBefore = 1.0f; // units: an obstacle this far before the passing point blocks
constexpr float kPassWindowAfter = 1.5f;  // units: ... and this far after it
constexpr float kArrivalCost = 0.05f;     // score per unit down the slope needed to reach a lane
constexpr float kCentreCost = 0.2f;       // score per unit off the course's centre line
constexpr float kTargetReach = 11.5f;     // units off the centre line of the outermost lane aimed for
constexpr float kEdgeMargin = 9.0f;       // units off the centre line where the banks begin to cost
constexpr float kEdgeCost = 4.0f;         // score per unit beyond that
constexpr float kConflictCost = 4.0f;     // score per lane of a blocked way that meets the obstacle
constexpr float kBlockedCost = 50.0f;     // a path into an obstacle: replanned as it comes nearer
constexpr float kCrossChasedCost = 3.0f;  // score per lane crossed that a chaser comes down
constexpr double kChaseMemory = 1.0;      // seconds a chaser's lane stays marked without a new sighting
constexpr float kPathDelays[] = {0, 3, 6, 9, 12}; // units on in the lane before going across
constexpr float kSwitchMargin = 3.0f;             // score by which a new target must beat the one held
constexpr float kKeepBonus = 0.5f;                // score for staying near the last target (no dithering)
constexpr float kScreenY = 0.55f;                 // fraction of the screen height where the bot touches
constexpr float kRightX = 0.75f, kLeftX = 0.25f;  // fractions of the screen width
constexpr int kClickFinger = 9;
constexpr float kAsideRowAt[] = {6.0f, 0.0f, -6.0f, -12.0f}; // units up the slope of the side looks
constexpr float kRunnerMinSpeed = 2.0f;                      // units per second: slower is standing
constexpr float kRunnerMaxSpeed = 40.0f; // units per second: faster is a pooled object moved away
constexpr float kRunnerHeading = 0.6f;   // cosine: a runner's motion points this much at the skier
constexpr float kFleeRamp = 10.0f;       // units over which a runner's weight grows to full
constexpr float kMaxTrackGap = 0.3f;     // seconds: older sightings are not compared
constexpr double kActionGap = 1.0;       // seconds between two presses on the game-over screen

float LaneX(int i) {
    return (float(i) - float(Autopilot::kLanes - 1) * 0.5f) * Autopilot::kLaneStep;
}
} // namespace

void Autopilot::Attach(Engine& engine) {
    engine.input().drivers.push_back([this](Input& in, Engine& e) { Drive(in, e); });
}

Player* Autopilot::FindPlayer(Engine& e) {
    auto alive = playerLife_.lock();
    if (alive && *alive) return player_;
    player_ = e.FindObjectOfType<Player>();
    playerLife_ = player_ ? player_->lifeToken() : std::weak_ptr<const bool>{};
    side_ = 0;
    continuesTaken_ = 0;
    behind_.fill(nullptr); // the last scene's volumes are gone
    return player_;
}

void Autopilot::Drive(Input& in, Engine& e) {
    if (tapPending_) {
        in.TouchEvent(finger_, TouchPhase::Ended, touchPos_);
        tapPending_ = false;
    }
    if (keyHeld_ >= 0) {
        in.KeyEvent(Key(keyHeld_), false);
        keyHeld_ = -1;
    }
    if (clickPending_) {
        in.TouchEvent(kClickFinger, TouchPhase::Ended, clickPos_);
        clickPending_ = false;
    }
    GameManager* gm = GameManager::Instance;
    if (!gm || !e.hasActiveScene()) return;
    Player* player = FindPlayer(e);
    if (!player) return;

    const int state = int(gm->state);
    if (state != lastState_) {
        lastState_ = state;
        stateSince_ = e.time.time;
        nextAction_ = 0;
    }
    const double inState = e.time.time - stateSince_;
    const glm::vec3 pos = player->transform().position();

    switch (gm->state) {
    case GameState::Intro:
        break;
    case GameState::levelIdle:
        side_ = 0;
        if (inState >= kStartDelay && e.time.time >= nextAction_ && !AdvertOnScreen(e)) {
            // A player takes the tap area the screen offers; without one the space key starts.
            if (Click(in, e, "RespawnStartArea") || Click(in, e, "StartStartArea")) {
                ++runsStarted_;
                nextAction_ = e.time.time + kActionGap;
            } else if (!HasStartArea(e) || inState >= kStartWithoutAreaDelay) {
                in.KeyEvent(Key::Space, true);
                keyHeld_ = int(Key::Space);
                nextAction_ = e.time.time + kActionGap;
                ++runsStarted_;
            }
        }
        break;
    case GameState::levelPlay:
        if (keyHeld_ >= 0 || player->isKnockedDown()) break;
        if (--framesToPlan_ <= 0) {
            framesToPlan_ = kPlanEveryFrames;
            Plan(e, pos);
        }
        Steer(in, e, pos);
        break;
    case GameState::levelGameOver:
    case GameState::levelFinished:
        if (inState >= kReplayDelay && e.time.time >= nextAction_) {
            TakeReplay(in, e);
            nextAction_ = e.time.time + kActionGap;
        }
        break;
    }
    lastPos_ = pos;
    lastPosTime_ = e.time.time;
}

void Autopilot::Plan(Engine& e, const glm::vec3& pos) {
    PhysicsWorld& world = e.physics();
    const uint32_t obstacles = LayerBit(layers::Obstacles);
    const uint32_t snow = LayerBit(layers::Ground);
    const float probeZ = pos.z - kProbeHeight;

    // Obstacles down the slope in each lane, up to a few one behind the other.
    std::array<std::array<float, kHitsPerLane>, kLanes> hits;
    std::array<int, kLanes> hitCount{};
    // A goat charges a skier passing on its -X side; that side is blocked beside it.
    struct Goat {
        float x, distance;
    };
    std::array<Goat, 8> goats{};
    size_t goatCount = 0;
    RaycastHit h;
    for (int i = 0; i < kLanes; ++i) {
        float from = -kProbeBehind; // distance down the slope from the skier
        while (hitCount[size_t(i)] < kHitsPerLane && from < kLookAhead) {
            const glm::vec3 start(LaneX(i), pos.y - from, probeZ);
            if (!world.Raycast(start, {0, -1, 0}, kLookAhead - from, obstacles, &h)) break;
            const float d = from + h.distance;
            hits[size_t(i)][size_t(hitCount[size_t(i)]++)] = d;
            Remember(h);
            if (h.collider->gameObject().CompareTag("goat") && goatCount < goats.size())
                goats[goatCount++] = {h.collider->transform().position().x, d};
            from = d + kHitStep; // on past this obstacle's far side
        }
    }
    // Up the slope in each lane: the same volume met again further down the slope is coming after the
    // skier faster than anything standing or trotting; its lanes and their margins are avoided.
    std::array<bool, kLanes> chaser{};
    for (int i = 0; i < kLanes; ++i) {
        const glm::vec3 from(LaneX(i), pos.y, probeZ);
        const Collider* seen = nullptr;
        float seenY = 0;
        if (world.Raycast(from, {0, 1, 0}, kLookBehind, obstacles, &h)) {
            seen = h.collider;
            seenY = h.point.y;
            Remember(h);
        }
        // A chaser stays marked for a while: another volume may hide it from one look to the next.
        if (seen && seen == behind_[size_t(i)] && behindY_[size_t(i)] - seenY >= kChaseStep)
            chaserUntil_[size_t(i)] = e.time.time + kChaseMemory;
        chaser[size_t(i)] = e.time.time < chaserUntil_[size_t(i)];
        behind_[size_t(i)] = seen;
        behindY_[size_t(i)] = seenY;
    }
    const int chaseReach = int(std::lround(kChaseClearance / kLaneStep));
    for (int i = 0; i < kLanes; ++i) {
        bool c = false;
        for (int j = std::max(0, i - chaseReach); j <= std::min(kLanes - 1, i + chaseReach) && !c; ++j)
            c = chaser[size_t(j)];
        chased_[size_t(i)] = c;
    }
    // Across the slope on both sides, where runners wait and come from.
    for (float along : kAsideRowAt)
        for (float dir : {-1.0f, 1.0f})
            if (world.Raycast({pos.x, pos.y + along, probeZ}, {dir, 0, 0}, kLookAside, obstacles, &h))
                Remember(h);
    FindRunners(pos, e.time.time);

    // A lane meets every obstacle of its neighbours within the body's clearance.
    const int reach = int(std::lround(kBodyClearance / kLaneStep));
    for (int i = 0; i < kLanes; ++i) {
        Lane& lane = lanes_[size_t(i)];
        lane.count = 0;
        lane.wall = kLookAhead * 2;
        for (int j = std::max(0, i - reach); j <= std::min(kLanes - 1, i + reach); ++j)
            for (int m = 0; m < hitCount[size_t(j)]; ++m)
                if (lane.count < int(lane.at.size()))
                    lane.at[size_t(lane.count++)] = hits[size_t(j)][size_t(m)];
    }
    for (size_t g = 0; g < goatCount; ++g)
        for (int i = 0; i < kLanes; ++i) {
            Lane& lane = lanes_[size_t(i)];
            const float x = LaneX(i);
            if (x < goats[g].x - kGoatReach || x > goats[g].x || lane.count >= int(lane.at.size())) continue;
            lane.at[size_t(lane.count++)] = goats[g].distance;
        }
    // Snow under every other lane at a few rows ahead; a lane without it ends before the gap. Only the
    // skier's origin needs snow under it, so the gap is not widened by the body.
    for (float ahead : kGroundRowAt)
        for (int i = 0; i < kLanes; i += 2) {
            const glm::vec3 from(LaneX(i), pos.y - ahead, pos.z - kSnowProbeStart);
            if (world.Raycast(from, {0, 0, 1}, kSnowProbeLength, snow)) continue;
            for (int j = std::max(0, i - 1); j <= std::min(kLanes - 1, i + 1); ++j)
                lanes_[size_t(j)].wall = std::min(lanes_[size_t(j)].wall, ahead - kGroundMissMargin);
        }
    // Choose the lane with the longest free run once reached, along a path whose passing points are
    // free. Blocked paths and lanes a chaser comes down are ruled out before anything else counts.
    const float dt = float(e.time.time - lastPosTime_);
    const float vx = dt > 0 ? (pos.x - lastPos_.x) / dt : 0;
    const int cur = std::clamp(int(std::lround(pos.x / kLaneStep + float(kLanes - 1) * 0.5f)), 0, kLanes - 1);
    const bool fleeing = e.time.time < fleeUntil_;
    float bestScore = -1e9f, keptScore = -1e9f, bestDelay = 0, keptDelay = 0;
    int best = cur, kept = -1;
    for (int j = 0; j < kLanes; ++j) {
        const float x = LaneX(j);
        // The outermost lanes only watch the banks for chasers; the skier is not sent there.
        if (std::fabs(x) > kTargetReach) continue;
        const float dx = x - pos.x;
        const bool turnOver = (dx > 0 && vx < 0) || (dx < 0 && vx > 0);
        const float swing = turnOver ? kTurnOverUnits : 0;
        // The path: on in the current lane for a while (to pass what stands between), then across.
        bool feasible = false;
        float delay = 0;
        int chasedCrossed = 0, conflicts = 0;
        const int step = j >= cur ? 1 : -1;
        for (float wait : kPathDelays) {
            if (wait > 0 && lanes_[size_t(cur)].NextFrom(-kPassWindowBefore) < wait + kPassWindowAfter) break;
            int met = 0;
            for (int k = cur; k != j; k += step) {
                const float pass =
                    k == cur ? 0 : wait + std::fabs(LaneX(k) - pos.x) / kLateralPerForward + swing;
                if (lanes_[size_t(k)].Meets(pass)) ++met;
            }
            if (wait == 0) conflicts = met;
            if (met == 0) {
                feasible = true;
                delay = wait;
                break;
            }
        }
        for (int k = cur; k != j; k += step)
            if (chased_[size_t(k)]) ++chasedCrossed;
        const float arrive = delay + std::fabs(dx) / kLateralPerForward + swing;
        // In the target lane from the moment its band is entered (at once for the lane the skier is in)
        // to past the arrival; its free run counts from there.
        const float entry =
            j == cur ? 0 : std::max(0.0f, arrive - swing - kBodyClearance / kLateralPerForward);
        if (lanes_[size_t(j)].MeetsBetween(entry - kPassWindowBefore, arrive + kPassWindowAfter))
            feasible = false;
        const float freeRun = std::min(lanes_[size_t(j)].NextFrom(arrive), kLookAhead);
        float score = freeRun - kArrivalCost * arrive - kCentreCost * std::fabs(x);
        if (std::fabs(x) > kEdgeMargin) score -= kEdgeCost * (std::fabs(x) - kEdgeMargin);
        if (std::fabs(x - targetX_) < kBodyClearance) score += kKeepBonus;
        // Of two blocked ways the one that leaves the obstacle's lanes sooner is the way out.
        if (!feasible) score -= kBlockedCost + kConflictCost * float(conflicts);
        if (chased_[size_t(j)]) score -= kChasedCost;
        score -= kCrossChasedCost * float(chasedCrossed);
        if (fleeing)
            score -=
                kFleeCost * fleeWeight_ * std::clamp(1 - std::fabs(x - fleeFromX_) / kFleeWidth, 0.0f, 1.0f);
        if (score > bestScore) {
            bestScore = score;
            best = j;
            bestDelay = delay;
        }
        if (std::fabs(x - targetX_) < kLaneStep / 2) {
            kept = j;
            keptScore = score;
            keptDelay = delay;
        }
    }
    // A target once chosen is kept until another is clearly better: swinging between two equal
    // choices leaves the skier in the middle of both.
    if (kept >= 0 && bestScore < keptScore + kSwitchMargin) {
        best = kept;
        bestDelay = keptDelay;
    }
    targetX_ = LaneX(best);
    // Until the way across is free the skier keeps to its lane.
    steerX_ = bestDelay > 0 ? LaneX(cur) : targetX_;
}

bool Autopilot::Lane::Meets(float pass) const {
    if (wall <= pass + kPassWindowAfter) return true;
    for (int i = 0; i < count; ++i)
        if (at[size_t(i)] >= pass - kPassWindowBefore && at[size_t(i)] <= pass + kPassWindowAfter)
            return true;
    return false;
}

bool Autopilot::Lane::MeetsBetween(float from, float to) const {
    if (wall <= to) return true;
    for (int i = 0; i < count; ++i)
        if (at[size_t(i)] >= from && at[size_t(i)] <= to) return true;
    return false;
}

float Autopilot::Lane::NextFrom(float from) const {
    float next = wall;
    for (int i = 0; i < count; ++i)
        if (at[size_t(i)] >= from) next = std::min(next, at[size_t(i)]);
    return next;
}

void Autopilot::Remember(const RaycastHit& hit) {
    for (size_t i = 0; i < seenCount_; ++i)
        if (seen_[i].collider == hit.collider) return;
    if (seenCount_ < seen_.size()) seen_[seenCount_++] = {hit.collider, hit.collider->transform().position()};
}

void Autopilot::FindRunners(const glm::vec3& pos, double now) {
    const float dt = float(now - seenBeforeTime_);
    float nearest = kPursuitRange;
    if (seenBeforeTime_ >= 0 && dt > 0 && dt < kMaxTrackGap) {
        for (size_t i = 0; i < seenCount_; ++i) {
            const Seen& s = seen_[i];
            for (size_t k = 0; k < seenBeforeCount_; ++k) {
                if (seenBefore_[k].collider != s.collider) continue;
                const glm::vec2 v = glm::vec2(s.position - seenBefore_[k].position) / dt;
                const glm::vec2 toSkier = glm::vec2(pos - s.position);
                const float speed = glm::length(v), d = glm::length(toSkier);
                // Moving, not teleported by the pool, and heading for the skier.
                if (speed < kRunnerMinSpeed || speed > kRunnerMaxSpeed || d >= nearest) break;
                if (glm::dot(v, toSkier) < kRunnerHeading * speed * d) break;
                nearest = d;
                fleeFromX_ = s.position.x;
                fleeWeight_ = std::clamp((kPursuitRange - d) / kFleeRamp, 0.0f, 1.0f);
                fleeUntil_ = now + kFleeMemory;
                break;
            }
        }
    }
    seenBefore_ = seen_;
    seenBeforeCount_ = seenCount_;
    seenBeforeTime_ = now;
    seenCount_ = 0;
}

void Autopilot::Steer(Input& in, Engine& e, const glm::vec3& pos) {
    const float dt = float(e.time.time - lastPosTime_);
    const float vx = dt > 0 ? (pos.x - lastPos_.x) / dt : 0;
    const float err = steerX_ - (pos.x + vx * kSteerLead);
    // The run starts swinging to the positive side; the first tap is the first side the target asks for.
    const int going = side_ != 0 ? side_ : (vx >= 0 ? 1 : -1);
    if (going > 0 && err < -kSteerDeadBand)
        Tap(in, e, -1);
    else if (going < 0 && err > kSteerDeadBand)
        Tap(in, e, 1);
}

void Autopilot::Tap(Input& in, Engine& e, int side) {
    if (tapPending_) return;
    finger_ = finger_ == kFingerA ? kFingerB : kFingerA;
    touchPos_ = {float(e.screenWidth) * (side > 0 ? kRightX : kLeftX), float(e.screenHeight) * kScreenY};
    in.TouchEvent(finger_, TouchPhase::Began, touchPos_);
    tapPending_ = true;
    side_ = side;
}

bool Autopilot::Click(Input& in, Engine& e, const char* objectName) {
    if (clickPending_) return false;
    GameObject* go = e.Find(objectName);
    if (!go) return false;
    if (Button* b = go->GetComponent<Button>(); b && !b->interactable()) return false;
    glm::vec2 c;
    if (!e.ui().CenterOf(objectName, c)) return false;
    // Pressed now and let go next frame, as a quick finger does.
    in.TouchEvent(kClickFinger, TouchPhase::Began, c);
    clickPos_ = c;
    clickPending_ = true;
    return true;
}

bool Autopilot::HasStartArea(Engine& e) const {
    const StartAreaScreen* screen = e.FindObjectOfType<StartAreaScreen>();
    return screen && screen->offersStartArea();
}

bool Autopilot::AdvertOnScreen(Engine& e) const {
    return e.Find("AdCloseButton") != nullptr;
}

void Autopilot::TakeReplay(Input& in, Engine& e) {
    if (AdvertOnScreen(e)) return; // an advert plays to its end
    // The first offer of each scene is taken (the advert continues the run), later ones declined; then
    // replay. Without a game-over screen the "r" key reloads.
    if (continuesTaken_ == 0 && Click(in, e, "ContinueAdButton")) {
        ++continuesTaken_;
        return;
    }
    if (Click(in, e, "EndRunButton")) return;
    if (Click(in, e, "replay")) {
        ++replays_;
        return;
    }
    if (e.Find("GameOver") != nullptr || e.Find("RewardedOption") != nullptr) return; // still sliding in
    in.KeyEvent(Key::R, true);
    keyHeld_ = int(Key::R);
    ++replays_;
}

} // namespace sl
