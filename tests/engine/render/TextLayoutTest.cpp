// Labels laid out inside their rectangles: decoded, wrapped, aligned, and shrunk rather than spilled.
#include "engine/render/TextLayout.h"
#include "engine/render/FontAtlas.h"

#include <gtest/gtest.h>

namespace sl {
namespace {

TEST(TextLayout, DecodesUtf8AndReplacesWhatIsMalformed) {
    struct Case {
        const char* bytes;
        std::vector<uint32_t> want;
    };
    const Case cases[] = {
        {"Ski", {'S', 'k', 'i'}},
        {"\xC3\xA9t\xC3\xA9", {0xE9, 't', 0xE9}},   // été
        {"\xE2\x9D\x84", {0x2744}},                 // snowflake
        {"\xF0\x9F\x8E\xBF", {0x1F3BF}},            // skier
        {"a\xFFz", {'a', 0xFFFD, 'z'}},             // a byte that starts nothing
        {"\xC3", {0xFFFD}},                         // cut short at the end
        {"\xE2\x28\xA1", {0xFFFD, '(', 0xFFFD}},    // a broken continuation
        {"\xED\xA0\x80", {0xFFFD, 0xFFFD, 0xFFFD}}, // a UTF-16 surrogate is not a character
    };
    std::vector<uint32_t> out;
    for (const Case& c : cases) {
        TextLayout::DecodeUtf8(c.bytes, out);
        EXPECT_EQ(out, c.want) << c.bytes;
    }
}

class WithFont : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string path = FindFontFile(FontSearchPaths(""));
        if (path.empty()) GTEST_SKIP() << "no DejaVu font installed";
        std::string error;
        ASSERT_TRUE(font.Load(path, error)) << error;
    }
    // Rows of glyph quads by their top edge, and the overall box.
    glm::vec4 Bounds(const std::vector<GlyphQuad>& q) {
        glm::vec4 b(1e9f, 1e9f, -1e9f, -1e9f);
        for (const GlyphQuad& g : q)
            b = {std::min(b.x, g.p0.x), std::min(b.y, g.p0.y), std::max(b.z, g.p1.x), std::max(b.w, g.p1.y)};
        return b;
    }
    FontAtlas font;
    TextLayout layout;
    std::vector<GlyphQuad> quads;
};

TEST_F(WithFont, AlignsInsideTheRectAndCentresVertically) {
    glm::vec4 rect(100, 100, 900, 300);
    for (Text::Align a : {Text::Align::Left, Text::Align::Center, Text::Align::Right}) {
        quads.clear();
        layout.Layout(font, "100 meter!", 48, rect, a, quads);
        ASSERT_EQ(quads.size(), 9u); // the space draws nothing
        glm::vec4 b = Bounds(quads);
        EXPECT_GE(b.x, rect.x - 8);
        EXPECT_LE(b.z, rect.z + 8);
        EXPECT_NEAR((b.y + b.w) / 2, 200, 20);
        float mid = (b.x + b.z) / 2;
        if (a == Text::Align::Left) {
            EXPECT_LT(b.x, 120);
        } else if (a == Text::Align::Center) {
            EXPECT_NEAR(mid, 500, 10);
        } else {
            EXPECT_GT(b.z, 880);
        }
    }
}

TEST_F(WithFont, WrapsAtSpacesAndShrinksWhatStillDoesNotFit) {
    // Two words that fit only one to a line, in a box tall enough for two lines.
    glm::vec4 narrow(0, 0, 260, 200);
    float used = layout.Layout(font, "Avalanche ahead", 64, narrow, Text::Align::Center, quads);
    EXPECT_FLOAT_EQ(used, 64);
    glm::vec4 b = Bounds(quads);
    EXPECT_GT(b.w - b.y, 100) << "expected two lines";
    EXPECT_LE(b.z - b.x, 262);

    // A long name in a small box: smaller text, inside the box.
    quads.clear();
    glm::vec4 tiny(0, 0, 200, 40);
    used = layout.Layout(font, "Mountaineer of the north face", 48, tiny, Text::Align::Center, quads);
    EXPECT_LT(used, 48);
    EXPECT_GE(used, 48 * TextLayout::kMinShrink);
    b = Bounds(quads);
    EXPECT_GE(b.x, -4);
    EXPECT_LE(b.z, 204);

    // An explicit line break always breaks.
    quads.clear();
    layout.Layout(font, "a\nb", 40, glm::vec4(0, 0, 1000, 400), Text::Align::Left, quads);
    ASSERT_EQ(quads.size(), 2u);
    EXPECT_GT(quads[1].p0.y, quads[0].p1.y - 5);
}

TEST_F(WithFont, UnknownCharactersDrawAsAQuestionMark) {
    const FontAtlas::Glyph& q = font.Find('?');
    const FontAtlas::Glyph& missing = font.Find(0x10FFFD); // a private-use code point no font carries
    EXPECT_EQ(missing.u0, q.u0);
    EXPECT_EQ(missing.v0, q.v0);
    uint64_t before = font.version();
    font.Find(0xE9); // é: baked on first use
    EXPECT_GT(font.version(), before);
    before = font.version();
    font.Find(0xE9);
    EXPECT_EQ(font.version(), before);
}

TEST_F(WithFont, GlyphsBakeOnFirstUseOrAheadAFewAtATimeAndNeverTwice) {
    // Loading bakes nothing a picture would wait for; the first use of a glyph bakes it.
    uint64_t before = font.version();
    const FontAtlas::Glyph a = font.Find('A');
    EXPECT_GT(font.version(), before);
    EXPECT_GT(a.u1, a.u0);
    // Baking ahead fills in the rest of the printable ASCII one at a time, then stops.
    int baked = 0;
    while (font.BakeAhead())
        ASSERT_LT(++baked, 128) << "baking ahead never ends";
    EXPECT_GT(baked, 80);
    EXPECT_LT(baked, 95) << "'A' and '?' were baked already";
    before = font.version();
    const FontAtlas::Glyph& b = font.Find('b');
    EXPECT_EQ(font.version(), before) << "baked ahead, so nothing is baked on use";
    EXPECT_GT(b.u1, b.u0);
    EXPECT_EQ(font.Find('A').u0, a.u0) << "a glyph is baked once";
}

TEST_F(WithFont, GlyphsAreRasterisedAtOrAboveTheDrawnSizeNeverScaledUp) {
    // The sizes a label meets: small print at 540 wide up to a title on a HiDPI window.
    for (float size : {12.0f, 22.0f, 30.0f, 47.0f, 70.0f, 96.0f, 140.0f, 190.0f}) {
        quads.clear();
        float used =
            layout.Layout(font, "Snowline 042", size, glm::vec4(0, 0, 4000, 1000), Text::Align::Left, quads);
        ASSERT_FLOAT_EQ(used, size);
        ASSERT_EQ(quads.size(), 11u);
        for (const GlyphQuad& q : quads) {
            float drawn = q.p1.y - q.p0.y;
            float texels = (q.uv1.y - q.uv0.y) * float(FontAtlas::kAtlasSize);
            EXPECT_LE(drawn, texels + 0.01f) << "size " << size;
            EXPECT_GE(drawn, texels * 0.45f) << "size " << size << ": a needlessly large bucket";
        }
    }
    EXPECT_EQ(FontAtlas::BucketFor(1000), FontAtlas::kBucketCount - 1) << "the largest above all";
    // Shrinking to fit keeps the bucket the asked size chose: still at or above the drawn size.
    quads.clear();
    float used = layout.Layout(font, "Mountaineer of the north face", 140, glm::vec4(0, 0, 400, 80),
                               Text::Align::Center, quads);
    EXPECT_LT(used, 140);
    for (const GlyphQuad& q : quads)
        EXPECT_LE(q.p1.y - q.p0.y, (q.uv1.y - q.uv0.y) * float(FontAtlas::kAtlasSize) + 0.01f);
}

TEST(FontSearch, FindsTheFirstReadableCandidate) {
    EXPECT_EQ(FindFontFile({"/nonexistent/a.ttf", "/nonexistent/b.ttf"}), "");
    std::vector<std::string> paths = FontSearchPaths("/data");
    ASSERT_FALSE(paths.empty());
    EXPECT_EQ(paths.front().rfind("/data/fonts/", 0), 0u) << "the game's own folder comes first";
}

} // namespace
} // namespace sl
