#pragma once
// The course as data: the fourteen pooled segment templates, the start stretch and the tree, read
// from assets/course/course.json. Positions are in a segment's own frame: x across the slope, y along
// it (uphill positive, the root at y = 0, the segment spanning -length/2 .. length/2), on the snow.
#include <cstdint>
#include <string>
#include <vector>

namespace sl {

struct ObstacleDef {
    std::string model = "rock"; // "rock" or "tree"
    int variant = 0;            // rock variant or tree size
    float x = 0, y = 0;
    float radius = 0.6f;      // units: the collider's radius
    std::string tag = "tree"; // the skier crashes on "tree" and "Obstacle"; only pooled trees use "Obstacle"
};

struct GemDef {
    float x = 0, y = 0;
};

struct GoatPlaceDef {
    float x = 0, y = 0;
    int side = 1; // -1: left of the course (charges toward +X), +1: right (charges toward -X)
};

struct SegmentDef {
    std::string key;   // pool key ("seg_1" .. "seg_14"), empty for start pieces
    float rootY = 0;   // start pieces only: where the piece lies
    uint32_t seed = 1; // bumps of the snow and the scenery beside it
    bool hasSpawnTrigger = true;
    float spawnY = 24; // y of the spawn trigger (its first child is the respawn point)
    std::vector<ObstacleDef> obstacles;
    std::vector<GemDef> gems;
    std::vector<GoatPlaceDef> goats;
};

struct TreeDef {
    int sizes = 3;       // pooled trees cycle through this many sizes
    float radius = 0.5f; // units: trunk collider radius
    float height = 3.0f; // units: collider height (up off the snow)
};

struct CourseDef {
    float length = 52.1f; // units along Y per segment
    float width = 24.0f;  // units across X: the ground collider's width
    TreeDef tree;
    std::vector<SegmentDef> start;    // the opening stretch, laid out by the scene
    std::vector<SegmentDef> segments; // the pooled templates
    const SegmentDef* Find(const std::string& key) const;
};

// Parses the course from JSON text. On an error returns false with a message; `out` is then unusable.
bool ParseCourse(const std::string& text, CourseDef& out, std::string& error);
// The built-in course: plain segments, used when the data file is missing or broken.
CourseDef DefaultCourse();
// Reads assets/course/course.json once per process (later calls reuse it); falls back to the
// built-in course with a logged warning when the file cannot be read or parsed.
const CourseDef& LoadCourse();
// The file LoadCourse reads.
std::string CourseFilePath();

} // namespace sl
