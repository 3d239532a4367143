/*
 * Lays the course ahead of the skier one segment at a time. A trigger entry first moves the wave
 * counters on, then the wave number picks one of three methods, which choose a pool key and hand
 * it to PlaceSegment. GameManager holds the state shared by all segments: counters, wave flags,
 * tree count and the places already taken. From the third wave on, the same step may also move a
 * hazard set-up and scatter trees over the new segment.
 */
#include "course/SpawnGround.h"

#include "course/GemController.h"
#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/ObjectPool.h"
#include "engine/physics/Collider.h"
#include "game/GameManager.h"

#include <array>

namespace sl {

namespace {

constexpr std::array<std::string_view, 3> kSetA = {"seg_4", "seg_11", "seg_12"};
constexpr std::array<std::string_view, 3> kSetB = {"seg_7", "seg_8", "seg_9"};
constexpr std::array<std::string_view, 4> kQuietSet = {"seg_5", "seg_6", "seg_13", "seg_14"};
constexpr std::string_view kHazardSegment = "seg_10";
constexpr std::string_view kTreeKey = "tree";

// The integer Range must leave out its upper bound: an index equal to N would read past the array.
template <size_t N> std::string_view Pick(const std::array<std::string_view, N>& set) {
    return set[size_t(Engine::Get().random.Range(0, int(N)))];
}

template <size_t N> bool InSet(const std::array<std::string_view, N>& set, std::string_view key) {
    for (std::string_view k : set)
        if (k == key) return true;
    return false;
}

// A segment back from the pool keeps what its gems did last time; they start afresh.
void ResetGems(Transform& t) {
    if (GemController* gem = t.gameObject().GetComponent<GemController>()) gem->resetGem();
    for (Transform* ch : t.children())
        ResetGems(*ch);
}

} // namespace

// Normally this component sits on a child of the segment, and the step has to be measured from the
// segment root, so the parent's Y is used. Without a parent its own Y stands in.
float SpawnGround::CurrentY() const {
    Transform* segment = transform().parent();
    return segment ? segment->position().y : transform().position().y;
}

void SpawnGround::OnTriggerEnter(Collider& other) {
    GameManager* gm = GameManager::Instance;
    if (!gm || !other.gameObject().CompareTag("Player") || gm->state != GameState::levelPlay) return;
    // Entered again (a respawned skier riding back into it): the segment below is already there.
    if (gm->IsCoursePlaceTaken(CurrentY() - kSegmentStep)) return;

    // The counters move before a segment is chosen, so the wave methods see the new segment's
    // number. Once the count has reached 3, the next entry starts a new wave instead of counting
    // on.
    if (gm->getWaveInternalCounter() < kSegmentsPerWave) {
        gm->incrementWaveInternalCounter();
    } else {
        gm->incrementWaveCounter();
        gm->resetWaveInternalCounter();
        // First true on entering wave 4, which is also kFirstTreeWave, so the tree number has been
        // stepped once before the first trees are laid.
        if (gm->getWaveCounter() > 3) gm->intcrementRandomTreesNumber();
        gm->setEnemyWave();
        // The avalanche flag is updated only in waves that are not enemy waves, yet
        // spawnGroundSegmentWave_3 reads it only in enemy waves. What is set here therefore shows
        // in a later wave.
        if (!gm->getEnemyWave()) gm->setAvalancheWave();
    }

    switch (gm->getWaveCounter()) {
    case 1:
        spawnGroundSegmentWave_1();
        break;
    case 2:
        spawnGroundSegmentWave_2();
        break;
    default:
        spawnGroundSegmentWave_3();
        break;
    }
}

// Returns null and marks nothing when there is no pool or it gives no object. With the current
// root at Y -104.2, the new one goes to -156.3. The marked Y comes from the same expression that
// OnTriggerEnter checks, so a second entry finds the place taken.
GameObject* SpawnGround::PlaceSegment(std::string_view key) {
    ObjectPool* pool = ObjectPool::Existing();
    if (!pool) return nullptr;
    GameObject* seg = pool->CreateFromCache(key);
    if (!seg) return nullptr;
    glm::vec3 pos(0, CurrentY() - kSegmentStep, kSegmentZ);
    seg->transform().SetPosition(pos);
    ResetGems(seg->transform());
    GameManager* gm = GameManager::Instance;
    if (gm) gm->MarkCoursePlace(pos.y);
    Trace& tr = Engine::Get().trace;
    if (tr.on())
        tr.Begin("spawn")
            .Str("key", key)
            .Num("x", pos.x)
            .Num("y", pos.y)
            .Num("z", pos.z)
            .Int("wave", gm ? gm->getWaveCounter() : 0)
            .Int("inWave", gm ? gm->getWaveInternalCounter() : 0)
            .End();
    return seg;
}

void SpawnGround::spawnGroundSegmentWave_1() {
    GameManager* gm = GameManager::Instance;
    PlaceSegment(gm && gm->getWaveInternalCounter() == 2 ? Pick(kSetB) : Pick(kSetA));
}

// Mirrors wave 1: set B is the rule and set A comes only at count 1.
void SpawnGround::spawnGroundSegmentWave_2() {
    GameManager* gm = GameManager::Instance;
    PlaceSegment(gm && gm->getWaveInternalCounter() == 1 ? Pick(kSetA) : Pick(kSetB));
}

void SpawnGround::spawnGroundSegmentWave_3() {
    GameManager* gm = GameManager::Instance;
    if (!gm) return;
    int inWave = gm->getWaveInternalCounter();
    std::string_view key;
    if (!gm->getEnemyWave()) {
        key = Pick(kQuietSet);
    } else if (gm->getAvalancheWave()) {
        key = kHazardSegment;
        // The flag is only a note for the code below, which moves the set-up once the segment has
        // been asked for and then clears it.
        if (inWave == 2) activateAvalanche = true;
    } else if (inWave == 1) {
        key = kHazardSegment;
        activateJeti = true;
    } else if (inWave == 2) {
        key = kHazardSegment;
    } else {
        key = Pick(kSetB);
    }

    GameObject* seg = PlaceSegment(key);

    if (activateAvalanche) {
        MoveHazard("avalanche", "avalanche");
        activateAvalanche = false;
    }
    if (activateJeti) {
        MoveHazard("jeti", "yeti");
        activateJeti = false;
    }

    if (seg && gm->getWaveCounter() >= kFirstTreeWave && (InSet(kSetB, key) || key == kHazardSegment))
        spawnObstacle(seg->transform(), gm->getRandomTreesNumber());
}

void SpawnGround::MoveHazard(const char* tag, const char* name) {
    GameObject* setUp = Engine::Get().FindWithTag(tag);
    if (!setUp) return;
    glm::vec3 p = setUp->transform().position();
    // CurrentY is the segment being ridden now, not the one just laid below it; X and Z of the
    // set-up are kept.
    p.y = CurrentY();
    setUp->transform().SetPosition(p);
    Trace& tr = Engine::Get().trace;
    if (tr.on()) tr.Begin("hazard").Str("name", name).Str("op", "moved").Num("y", p.y).End();
}

void SpawnGround::spawnObstacle(Transform& parentGround, int numberOfTrees) {
    ObjectPool* pool = ObjectPool::Existing();
    if (!pool) return;
    Random& rnd = Engine::Get().random;
    Trace& tr = Engine::Get().trace;
    float segY = parentGround.localPosition().y;
    for (int i = 0; i < numberOfTrees; ++i) {
        // Both coordinates are drawn before the pool is asked, so a tree that can't be made still
        // uses up its two random numbers.
        float x = rnd.Range(minX, maxX);
        // For a segment at Y -156.3 the trees fall between -129.3 and -183.3. The band is 54 units
        // high against a step of 52.1, so the bands of neighbouring segments overlap by 1.9.
        float y = rnd.Range(segY + kTreeBandHalfY, segY - kTreeBandHalfY);
        GameObject* tree = pool->CreateFromCache(kTreeKey);
        if (!tree) continue;
        glm::vec3 pos(x, y, kTreeZ);
        tree->transform().SetPosition(pos);
        if (tr.on()) tr.Begin("tree").Num("x", pos.x).Num("y", pos.y).Num("z", pos.z).End();
    }
}

} // namespace sl
