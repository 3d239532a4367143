#pragma once
// A font baked into one-channel signed-distance glyphs packed in a square atlas. Glyphs are baked
// at a few pixel sizes (buckets) and text is drawn from the smallest bucket at or above its drawn
// size, so a title on a HiDPI window is as crisp as a small label: distance fields shrink cleanly but
// round their corners when scaled up. The default bucket's ASCII is baked on load; everything else
// the first time it is asked for (the renderer re-uploads the rows that changed).
//
// Metrics (advances, quads, kerning, ascent, line height) are given in metric pixels, the font at
// kMetricPixels per em height, whatever the bucket, so layout does not depend on the bucket.
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

struct stbtt_fontinfo;

namespace sl {

class FontAtlas {
  public:
    static constexpr float kMetricPixels = 44; // pixels per em height that metrics are given in
    static constexpr int kBucketCount = 4;
    static constexpr float kBucketPixels[kBucketCount] = {24, 48, 96, 192}; // baked em heights
    static constexpr int kDefaultBucket = 1;
    static constexpr float kPaddingPerPixel = 6.0f / 44.0f; // distance field around a glyph, per em pixel
    static constexpr int kAtlasSize = 2048;                 // pixels square

    struct Glyph {
        float advance = 0;                    // metric pixels to the next pen position
        float x0 = 0, y0 = 0, x1 = 0, y1 = 0; // quad relative to the pen on the baseline (y down)
        float u0 = 0, v0 = 0, u1 = 0, v1 = 0;
        int index = 0; // glyph index in the font, for kerning
    };

    FontAtlas();
    ~FontAtlas();
    FontAtlas(const FontAtlas&) = delete;
    FontAtlas& operator=(const FontAtlas&) = delete;

    // Reads a TrueType file; on failure says why.
    bool Load(const std::string& path, std::string& error);
    bool loaded() const { return font_ != nullptr; }

    // The smallest bucket at or above a drawn em height in pixels (the largest one above all).
    static int BucketFor(float pixelSize);
    // The glyph of a code point in a bucket; characters the font lacks come back as '?'. When the
    // atlas is full a glyph comes from a smaller bucket instead.
    const Glyph& Find(uint32_t codepoint, int bucket = kDefaultBucket);
    float Kern(const Glyph& a, const Glyph& b) const;
    // Bakes one printable ASCII glyph of the default bucket not yet baked; false once all are.
    // Loading bakes none of them, so the first picture waits only for the glyphs it shows.
    bool BakeAhead();
    float ascent() const { return ascent_; } // metric pixels above the baseline
    float lineHeight() const { return lineHeight_; }

    const std::vector<uint8_t>& pixels() const { return pixels_; }
    // Bumped whenever glyphs are added.
    uint64_t version() const { return version_; }
    // The atlas rows written since the last call (y0 inclusive, y1 exclusive); false when none.
    bool TakeDirtyRows(int& y0, int& y1);

  private:
    bool Bake(uint32_t codepoint, int bucket, Glyph& out);
    const Glyph& Question(int bucket);
    std::vector<uint8_t> file_;
    std::unique_ptr<stbtt_fontinfo> font_;
    float metricScale_ = 1, ascent_ = 0, lineHeight_ = 0;
    std::vector<uint8_t> pixels_;
    int penX_ = 0, penY_ = 0, rowH_ = 0; // shelf packing
    int dirtyY0_ = 0, dirtyY1_ = 0;
    enum : uint8_t { kUntried, kBaked, kMissing };
    Glyph ascii_[kBucketCount][128];
    uint8_t asciiState_[kBucketCount][128] = {};
    uint32_t bakeAhead_ = 127;                   // the next code point BakeAhead tries
    std::unordered_map<uint64_t, Glyph> others_; // key: code point << 3 | bucket
    uint64_t version_ = 0;
};

// Standard places a system font lives, in the order tried: the game's own data folder first (the
// web build preloads one there), then the usual system font folders.
std::vector<std::string> FontSearchPaths(const std::string& dataDir);
// The first readable file among the candidates, or empty.
std::string FindFontFile(const std::vector<std::string>& candidates);

} // namespace sl
