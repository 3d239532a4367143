// The course data: the shipped file is complete and lays its pieces where the game needs them; broken
// data is refused with a message.
#include "course/CourseData.h"

#include "engine/core/Log.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>

namespace sl {
namespace {

// Reads the real data file from disk and parses it, so an edit to the course data that breaks a
// placement rule fails here.
TEST(CourseData, TheShippedCourseHasEveryTemplateWithinItsSegment) {
    std::ifstream in(CourseFilePath());
    ASSERT_TRUE(in) << CourseFilePath();
    std::stringstream buf;
    buf << in.rdbuf();
    CourseDef c;
    std::string error;
    Log::SetQuiet(true);
    ASSERT_TRUE(ParseCourse(buf.str(), c, error)) << error;
    EXPECT_FLOAT_EQ(c.length, 52.1f);
    EXPECT_FLOAT_EQ(c.width, 24.0f);
    ASSERT_EQ(c.segments.size(), 14u);
    // Places inside a segment are measured from its centre, so a length of 52.1 allows y from
    // -26.05 to 26.05, and a width of 24 allows x from -12 to 12.
    float half = c.length / 2;
    for (int n = 1; n <= 14; ++n) {
        const SegmentDef* s = c.Find("seg_" + std::to_string(n));
        // Fatal, because the checks below dereference the pointer.
        ASSERT_NE(s, nullptr) << n;
        SCOPED_TRACE(s->key);
        EXPECT_TRUE(s->hasSpawnTrigger);
        EXPECT_LT(std::abs(s->spawnY), half);
        for (const ObstacleDef& o : s->obstacles) {
            EXPECT_LE(std::abs(o.x), c.width / 2);
            EXPECT_LE(std::abs(o.y), half);
            // The camera's recycling volume picks a pool by tag, and this one means the tree pool,
            // which a segment's own obstacles are not lent from.
            EXPECT_NE(o.tag, "Obstacle") << "only pooled trees carry that tag";
            // The respawn point on the trigger stays clear.
            EXPECT_GT(std::hypot(o.x, o.y - s->spawnY), 2.0f);
        }
        for (const GemDef& g : s->gems) {
            EXPECT_LE(std::abs(g.x), c.width / 2);
            EXPECT_LE(std::abs(g.y), half);
        }
        // Goats wait beside the course, not on it.
        for (const GoatPlaceDef& g : s->goats)
            EXPECT_GT(std::abs(g.x), c.width / 2);
    }
    // The start: the piece the skier stands on carries the first trigger below it.
    ASSERT_FALSE(c.start.empty());
    // Taken by position in the list; the loop at the end proves that the last piece really has the
    // smallest rootY.
    const SegmentDef& lowest = c.start.back();
    EXPECT_TRUE(lowest.hasSpawnTrigger);
    // A trigger's place is relative to its piece, so the sum gives its height on the slope.
    EXPECT_LT(lowest.rootY + lowest.spawnY, 0);
    for (const SegmentDef& s : c.start)
        EXPECT_GE(s.rootY, lowest.rootY);
}

TEST(CourseData, BrokenDataIsRefusedWithAMessage) {
    struct Case {
        const char* what;
        const char* text;
        const char* message; // part of the error
    };
    const Case cases[] = {
        {"not JSON", "{ length: ", "JSON"},
        {"no segments", R"({"length": 52.1})", "segments"},
        {"a segment without a key", R"({"segments": [{"seed": 1}]})", "key"},
        {"a key twice", R"({"segments": [{"key": "seg_1"}, {"key": "seg_1"}]})", "twice"},
        {"an unknown model",
         R"({"segments": [{"key": "seg_1", "obstacles": [{"model": "car", "at": [0, 0]}]}]})", "car"},
        {"an obstacle without a place",
         R"({"segments": [{"key": "seg_1", "obstacles": [{"model": "rock"}]}]})", "at"},
        {"a gem line of no gems",
         R"({"segments": [{"key": "seg_1", "gemLines": [{"from": [0, 0], "to": [0, 5], "count": 0}]}]})",
         "count"},
        {"a negative length", R"({"length": -1, "segments": []})", "length"},
    };
    Log::SetQuiet(true);
    for (const Case& c : cases) {
        // Fresh for each case, so an error left by an earlier one cannot satisfy the message
        // check.
        CourseDef out;
        std::string error;
        EXPECT_FALSE(ParseCourse(c.text, out, error)) << c.what;
        EXPECT_NE(error.find(c.message), std::string::npos) << c.what << ": " << error;
    }
}

TEST(CourseData, MissingTemplatesBecomePlainSegmentsAndGemLinesAreSpread) {
    Log::SetQuiet(true);
    CourseDef c;
    std::string error;
    ASSERT_TRUE(ParseCourse(
        R"({"segments": [{"key": "seg_3", "gemLines": [{"from": [-4, 10], "to": [4, -10], "count": 5}]}]})",
        c, error))
        << error;
    // The text defines only seg_3, so the other thirteen were filled in by the parser.
    EXPECT_EQ(c.segments.size(), 14u);
    const SegmentDef* s = c.Find("seg_3");
    ASSERT_NE(s, nullptr);
    // Fatal, since the lines below index into the list.
    ASSERT_EQ(s->gems.size(), 5u);
    EXPECT_FLOAT_EQ(s->gems.front().x, -4);
    // Both ends count among the five gems, which leaves four steps of (2, -5): (-4, 10), (-2, 5),
    // (0, 0), (2, -5), (4, -10). Index 2 is the midpoint.
    EXPECT_FLOAT_EQ(s->gems[2].y, 0);
    EXPECT_FLOAT_EQ(s->gems.back().y, -10);
    const SegmentDef* plain = c.Find("seg_14");
    ASSERT_NE(plain, nullptr);
    EXPECT_TRUE(plain->obstacles.empty());
    EXPECT_TRUE(plain->hasSpawnTrigger);
}

} // namespace
} // namespace sl
