/*
 * Loads the course layout from JSON and checks it before it is used for building. LoadCourse reads
 * the file once and hands its text to ParseCourse, which resets the output, reads the dimensions,
 * then passes each start piece and segment to ReadSegment. Missing or mistyped numbers and strings
 * fall back to defaults, while malformed lists or points stop the parse with a message. If reading
 * or parsing fails, LoadCourse uses DefaultCourse; both paths end with the keys seg_1 to seg_14
 * present.
 */
#include "course/CourseData.h"

#include "engine/core/Log.h"
#include "engine/platform/DataFolder.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <sstream>

namespace sl {

namespace {

using nlohmann::json;

constexpr int kSegmentKeys = 14;      // "seg_1" .. "seg_14"
constexpr int kMaxGemsPerLine = 1000; // far past any real line; a broken count must not eat the memory

float Num(const json& j, const char* key, float fallback) {
    auto it = j.find(key);
    return it != j.end() && it->is_number() ? it->get<float>() : fallback;
}

int Int(const json& j, const char* key, int fallback) {
    auto it = j.find(key);
    if (it == j.end() || !it->is_number()) return fallback;
    // A number past int's range is clamped: converting it as it is would be undefined.
    double v = it->get<double>();
    // The self-comparison rejects NaN, which clamp would pass through. A value of 1e12 becomes
    // 2147483647, and 2.9 becomes 2.
    return v == v ? int(std::clamp(v, double(INT32_MIN), double(INT32_MAX))) : fallback;
}

std::string Str(const json& j, const char* key, const std::string& fallback) {
    auto it = j.find(key);
    return it != j.end() && it->is_string() ? it->get<std::string>() : fallback;
}

bool ReadPoint(const json& j, float& x, float& y) {
    // Everything is checked before the first write, so x and y are unchanged on failure.
    if (!j.is_array() || j.size() != 2 || !j[0].is_number() || !j[1].is_number()) return false;
    x = j[0].get<float>();
    y = j[1].get<float>();
    return true;
}

// Fills `s` over the defaults its caller set. On failure `error` is set and `s` may be partly
// filled, so callers must drop it.
bool ReadSegment(const json& j, SegmentDef& s, std::string& error) {
    if (!j.is_object()) {
        error = "a segment is not an object";
        return false;
    }
    s.key = Str(j, "key", "");
    s.rootY = Num(j, "rootY", 0);
    // A negative seed wraps to a large unsigned value; -1 gives 4294967295.
    s.seed = uint32_t(Int(j, "seed", 1));
    // Pooled segments always carry a spawn trigger; a start piece carries one where it names spawnY.
    if (j.contains("spawnY")) s.hasSpawnTrigger = true;
    s.spawnY = Num(j, "spawnY", s.spawnY);
    if (auto it = j.find("obstacles"); it != j.end()) {
        if (!it->is_array()) {
            error = "\"obstacles\" of " + s.key + " is not a list";
            return false;
        }
        for (const json& o : *it) {
            ObstacleDef d;
            // The object test comes first because json::value throws on other types; a missing
            // "at" yields a null value, which ReadPoint refuses.
            if (!o.is_object() || !ReadPoint(o.value("at", json()), d.x, d.y)) {
                error = "an obstacle of " + s.key + " has no \"at\": [x, y]";
                return false;
            }
            d.model = Str(o, "model", d.model);
            if (d.model != "rock" && d.model != "tree") {
                error = "an obstacle of " + s.key + " has the unknown model \"" + d.model + "\"";
                return false;
            }
            d.variant = Int(o, "variant", d.variant);
            // The fallback depends on the model, so that has to be read first: a tree without a
            // radius gets 0.5, a rock the ObstacleDef default.
            d.radius = Num(o, "radius", d.model == "tree" ? 0.5f : d.radius);
            d.tag = Str(o, "tag", d.tag);
            s.obstacles.push_back(d);
        }
    }
    if (auto it = j.find("gems"); it != j.end()) {
        if (!it->is_array()) {
            error = "\"gems\" of " + s.key + " is not a list";
            return false;
        }
        for (const json& g : *it) {
            GemDef d;
            if (!ReadPoint(g, d.x, d.y)) {
                error = "a gem of " + s.key + " is not [x, y]";
                return false;
            }
            s.gems.push_back(d);
        }
    }
    // A line of evenly spaced gems, both ends included.
    if (auto it = j.find("gemLines"); it != j.end()) {
        if (!it->is_array()) {
            error = "\"gemLines\" of " + s.key + " is not a list";
            return false;
        }
        for (const json& l : *it) {
            float x0, y0, x1, y1;
            int count = l.is_object() ? Int(l, "count", 0) : 0;
            if (!l.is_object() || !ReadPoint(l.value("from", json()), x0, y0) ||
                !ReadPoint(l.value("to", json()), x1, y1) || count < 1 || count > kMaxGemsPerLine) {
                error = "a gem line of " + s.key + " needs \"from\", \"to\" and a \"count\" from 1 to 1000";
                return false;
            }
            for (int i = 0; i < count; ++i) {
                // Four gems from x 0 to 6 get t 0, 1/3, 2/3 and 1, so x 0, 2, 4 and 6. A single
                // gem takes the start point, which avoids 0 / 0.
                float t = count == 1 ? 0.0f : float(i) / float(count - 1);
                s.gems.push_back({x0 + (x1 - x0) * t, y0 + (y1 - y0) * t});
            }
        }
    }
    if (auto it = j.find("goats"); it != j.end()) {
        if (!it->is_array()) {
            error = "\"goats\" of " + s.key + " is not a list";
            return false;
        }
        for (const json& g : *it) {
            GoatPlaceDef d;
            if (!g.is_object() || !ReadPoint(g.value("at", json()), d.x, d.y)) {
                error = "a goat place of " + s.key + " has no \"at\": [x, y]";
                return false;
            }
            d.side = d.x < 0 ? -1 : 1;
            s.goats.push_back(d);
        }
    }
    return true;
}

// The number doubles as the seed, so each plain segment hands its models a different one.
SegmentDef PlainSegment(int number) {
    SegmentDef s;
    s.key = "seg_" + std::to_string(number);
    s.seed = uint32_t(number);
    return s;
}

} // namespace

// The pointer goes into `segments`, so it is invalid once that vector reallocates or the CourseDef
// is destroyed.
const SegmentDef* CourseDef::Find(const std::string& key) const {
    for (const SegmentDef& s : segments)
        if (s.key == key) return &s;
    return nullptr;
}

// On failure `out` may already be reset and partly filled, so use it only when this returns true.
bool ParseCourse(const std::string& text, CourseDef& out, std::string& error) {
    // The false argument turns parse exceptions off; bad syntax then gives a discarded value,
    // tested next.
    json root = json::parse(text, nullptr, false);
    if (root.is_discarded() || !root.is_object()) {
        error = "not a JSON object";
        return false;
    }
    try {
        out = CourseDef{};
        out.length = Num(root, "length", out.length);
        out.width = Num(root, "width", out.width);
        if (out.length <= 0 || out.width <= 0) {
            error = "\"length\" and \"width\" must be positive";
            return false;
        }
        if (auto it = root.find("tree"); it != root.end() && it->is_object()) {
            // BuildTree takes a remainder by this number, so it must not be zero.
            out.tree.sizes = std::max(1, Int(*it, "sizes", out.tree.sizes));
            out.tree.radius = Num(*it, "radius", out.tree.radius);
            out.tree.height = Num(*it, "height", out.tree.height);
        }
        if (auto it = root.find("start"); it != root.end()) {
            if (!it->is_array()) {
                error = "\"start\" is not a list";
                return false;
            }
            for (const json& j : *it) {
                SegmentDef s;
                // ReadSegment can only switch the trigger on, so a start piece has to begin
                // without one.
                s.hasSpawnTrigger = false;
                if (!ReadSegment(j, s, error)) return false;
                // The key served for error messages; start pieces aren't registered with the pool.
                s.key.clear();
                out.start.push_back(std::move(s));
            }
        }
        auto segs = root.find("segments");
        if (segs == root.end() || !segs->is_array()) {
            error = "\"segments\" is missing or not a list";
            return false;
        }
        for (const json& j : *segs) {
            SegmentDef s;
            if (!ReadSegment(j, s, error)) return false;
            if (s.key.empty()) {
                error = "a segment has no \"key\"";
                return false;
            }
            if (out.Find(s.key)) {
                error = "the key " + s.key + " appears twice";
                return false;
            }
            out.segments.push_back(std::move(s));
        }
    } catch (const json::exception& e) {
        error = e.what();
        return false;
    }
    // Every pool key must have a template: a missing one becomes a plain segment.
    for (int n = 1; n <= kSegmentKeys; ++n) {
        std::string key = "seg_" + std::to_string(n);
        if (!out.Find(key)) {
            Log::Warn("course: no template for %s, using a plain segment", key.c_str());
            // Plain segments are appended, so `segments` need not be in numeric order.
            out.segments.push_back(PlainSegment(n));
        }
    }
    return true;
}

CourseDef DefaultCourse() {
    CourseDef c;
    SegmentDef behind;
    // Segments are centred on their root, so this piece covers half a length to one and a half
    // lengths uphill and meets the first piece edge to edge.
    behind.rootY = c.length;
    behind.hasSpawnTrigger = false;
    SegmentDef first;
    first.rootY = 0;
    first.spawnY = -4;
    c.start = {behind, first};
    for (int n = 1; n <= kSegmentKeys; ++n)
        c.segments.push_back(PlainSegment(n));
    return c;
}

std::string CourseFilePath() {
    return DataFolder::Path() + "/course/course.json";
}

// The static initialiser runs on the first call only, so later changes to the file aren't seen
// during this run, and the returned reference stays valid until the program exits.
const CourseDef& LoadCourse() {
    static const CourseDef course = [] {
        std::string path = CourseFilePath();
        std::ifstream in(path, std::ios::binary);
        if (!in) {
            Log::Warn("course: cannot read %s; using the built-in course", path.c_str());
            return DefaultCourse();
        }
        std::stringstream buf;
        buf << in.rdbuf();
        CourseDef c;
        std::string error;
        if (!ParseCourse(buf.str(), c, error)) {
            Log::Warn("course: %s: %s; using the built-in course", path.c_str(), error.c_str());
            return DefaultCourse();
        }
        return c;
    }();
    return course;
}

} // namespace sl
