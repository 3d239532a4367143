#pragma once
// The spawn trigger of a ground segment: when the skier rides into it during a run, the wave
// counters move on by one segment and the next segment of the wave is taken from the pool and laid
// directly below this one; hazard waves also get random trees and move the avalanche or yeti set-up
// onto the course.
#include "engine/core/Component.h"

#include <string_view>

namespace sl {

class Collider;
class GameObject;
class Transform;

class SpawnGround : public Component {
  public:
    unsigned framePhases() const override { return 0; }

    static constexpr float kSegmentStep = 52.1f;   // units down the slope between segment roots
    static constexpr float kSegmentZ = 4.44f;      // world Z of every placed segment root
    static constexpr float kTreeZ = 0.42f;         // world Z of a random tree
    static constexpr float kTreeBandHalfY = 27.0f; // units: random trees fall this far either side
    static constexpr int kSegmentsPerWave = 3;
    static constexpr int kFirstTreeWave = 4; // from this wave on hazard segments get trees

    float minX = 9;
    float maxX = -9;
    bool activateAvalanche = false;
    bool activateJeti = false;

    void OnTriggerEnter(Collider& other) override;

    void spawnGroundSegmentWave_1();
    void spawnGroundSegmentWave_2();
    void spawnGroundSegmentWave_3();
    void spawnObstacle(Transform& parentGround, int numberOfTrees);

  private:
    // Takes a segment of the key from the pool and lays it below the current one.
    GameObject* PlaceSegment(std::string_view key);
    void MoveHazard(const char* tag, const char* name);
    float CurrentY() const;
};

} // namespace sl
