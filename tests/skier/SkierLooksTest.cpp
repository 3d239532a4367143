// The five characters are told apart by their outlines, not only their colours: the portraits' shapes,
// drawn flat in one colour from the cards' view, differ pairwise by a good share of their pixels.
#include "skier/SkierModels.h"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace sl::test {
namespace {

// The portraits' view: turned about the up axis and seen from the front, a little from above.
constexpr float kYaw = 25;   // degrees
constexpr float kPitch = 12; // degrees
constexpr int kGrid = 160;   // cells across and up
// The window drawn, in units across and up: the same for all, so size and build count too.
constexpr float kLeft = -1.3f, kRight = 1.3f, kBottom = -0.5f, kTop = 2.5f;
// Share of the pixels covered by either of two characters that only one of them covers.
constexpr float kMinOutlineDifference = 0.15f;

using Silhouette = std::vector<bool>;

glm::vec2 OnScreen(glm::vec3 p) {
    const float yaw = glm::radians(kYaw), pitch = glm::radians(kPitch);
    // Turned about -Z (up), then seen from -Y tilted down by the pitch.
    const glm::vec3 q(p.x * std::cos(yaw) + p.y * std::sin(yaw), -p.x * std::sin(yaw) + p.y * std::cos(yaw),
                      p.z);
    return {q.x, -q.z * std::cos(pitch) + q.y * std::sin(pitch)};
}

Silhouette Draw(const Mesh& m) {
    Silhouette out(size_t(kGrid * kGrid), false);
    auto cell = [](glm::vec2 s) {
        return glm::vec2((s.x - kLeft) / (kRight - kLeft) * kGrid,
                         (s.y - kBottom) / (kTop - kBottom) * kGrid);
    };
    for (size_t i = 0; i + 2 < m.indices.size(); i += 3) {
        const glm::vec2 a = cell(OnScreen(m.vertices[m.indices[i]].position));
        const glm::vec2 b = cell(OnScreen(m.vertices[m.indices[i + 1]].position));
        const glm::vec2 c = cell(OnScreen(m.vertices[m.indices[i + 2]].position));
        const float area = (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
        if (std::fabs(area) < 1e-9f) continue;
        const int x0 = std::max(0, int(std::floor(std::min({a.x, b.x, c.x}))));
        const int x1 = std::min(kGrid - 1, int(std::ceil(std::max({a.x, b.x, c.x}))));
        const int y0 = std::max(0, int(std::floor(std::min({a.y, b.y, c.y}))));
        const int y1 = std::min(kGrid - 1, int(std::ceil(std::max({a.y, b.y, c.y}))));
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x) {
                const glm::vec2 p(float(x) + 0.5f, float(y) + 0.5f);
                const float w0 = ((b.x - p.x) * (c.y - p.y) - (b.y - p.y) * (c.x - p.x)) / area;
                const float w1 = ((c.x - p.x) * (a.y - p.y) - (c.y - p.y) * (a.x - p.x)) / area;
                if (w0 >= 0 && w1 >= 0 && w0 + w1 <= 1) out[size_t(y * kGrid + x)] = true;
            }
    }
    return out;
}

TEST(SkierLooks, PortraitOutlinesDifferPairwise) {
    std::vector<Silhouette> shapes;
    for (int look = 0; look < kSkierLookCount; ++look) {
        shapes.push_back(Draw(*SkierPortraitModel(look)));
        const auto covered = std::count(shapes.back().begin(), shapes.back().end(), true);
        EXPECT_GT(covered, kGrid * kGrid / 20) << "character " << look << " fills the picture";
    }
    for (int a = 0; a < kSkierLookCount; ++a)
        for (int b = 0; b < a; ++b) {
            size_t either = 0, one = 0;
            for (size_t i = 0; i < shapes[size_t(a)].size(); ++i) {
                const bool pa = shapes[size_t(a)][i], pb = shapes[size_t(b)][i];
                either += pa || pb;
                one += pa != pb;
            }
            const float share = float(one) / float(either);
            EXPECT_GT(share, kMinOutlineDifference) << "characters " << a << " and " << b;
        }
}

// The portrait is the character posed, not its rest pose.
TEST(SkierLooks, PortraitsArePosed) {
    for (int look = 0; look < kSkierLookCount; ++look) {
        const Mesh& rest = *SkierModel(look);
        const Mesh& portrait = *SkierPortraitModel(look);
        ASSERT_EQ(rest.vertices.size(), portrait.vertices.size());
        size_t moved = 0;
        for (size_t i = 0; i < rest.vertices.size(); ++i)
            moved += glm::distance(rest.vertices[i].position, portrait.vertices[i].position) > 0.05f;
        EXPECT_GT(moved, rest.vertices.size() / 4) << "character " << look;
    }
}

} // namespace
} // namespace sl::test
