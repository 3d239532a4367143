#pragma once
// A font baked into one-channel signed-distance glyphs packed in a square atlas, so text stays crisp
// at any size from one texture. ASCII is baked on load; other characters are added the first time
// they are asked for (the renderer re-uploads the atlas when it changed).
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

struct stbtt_fontinfo;

namespace sl {

class FontAtlas {
  public:
    static constexpr float kBakePixels = 44; // glyph size in the atlas (pixels per em height)
    static constexpr int kPadding = 6;       // pixels of distance field around each glyph
    static constexpr int kAtlasSize = 1024;  // pixels square

    struct Glyph {
        float advance = 0;                    // bake pixels to the next pen position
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

    // The glyph of a code point; characters the font lacks (or that no longer fit) come back as '?'.
    const Glyph& Find(uint32_t codepoint);
    float Kern(const Glyph& a, const Glyph& b) const;
    float ascent() const { return ascent_; } // bake pixels above the baseline
    float lineHeight() const { return lineHeight_; }

    const std::vector<uint8_t>& pixels() const { return pixels_; }
    // Bumped whenever glyphs are added.
    uint64_t version() const { return version_; }

  private:
    bool Bake(uint32_t codepoint, Glyph& out);
    std::vector<uint8_t> file_;
    std::unique_ptr<stbtt_fontinfo> font_;
    float scale_ = 1, ascent_ = 0, lineHeight_ = 0;
    std::vector<uint8_t> pixels_;
    int penX_ = 0, penY_ = 0, rowH_ = 0; // shelf packing
    Glyph ascii_[128];
    bool asciiBaked_[128] = {};
    std::unordered_map<uint32_t, Glyph> others_;
    uint64_t version_ = 0;
};

// Standard places a system font lives, in the order tried: the game's own data folder first (the
// web build preloads one there), then the usual system font folders.
std::vector<std::string> FontSearchPaths(const std::string& dataDir);
// The first readable file among the candidates, or empty.
std::string FindFontFile(const std::vector<std::string>& candidates);

} // namespace sl
