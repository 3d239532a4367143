/*
 * Bakes glyphs of a TrueType font into one distance-field atlas as they are asked for, and lists
 * and probes the places to load a font from. Load has to succeed first; from then on Find bakes a
 * glyph on its first request, while BakeAhead fills in the default bucket one glyph per call. Both
 * go through Bake, which packs the pixels in rows and widens the dirty range that TakeDirtyRows
 * hands out. ASCII glyphs sit in fixed tables with a state each, other code points in a map.
 */
#include "engine/render/FontAtlas.h"

#include "engine/core/Log.h"

#include <stb_truetype.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>

namespace sl {

FontAtlas::FontAtlas() = default;
// Defined here because the header only forward-declares stbtt_fontinfo, and unique_ptr needs the
// complete type to delete it.
FontAtlas::~FontAtlas() = default;

bool FontAtlas::Load(const std::string& path, std::string& error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "cannot open the font " + path;
        return false;
    }
    // stbtt_fontinfo keeps a pointer into these bytes, not a copy, so file_ has to stay in place
    // while font_ is in use.
    file_.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    auto info = std::make_unique<stbtt_fontinfo>();
    if (file_.empty() ||
        !stbtt_InitFont(info.get(), file_.data(), stbtt_GetFontOffsetForIndex(file_.data(), 0))) {
        error = "not a TrueType font: " + path;
        file_.clear();
        return false;
    }
    font_ = std::move(info);
    metricScale_ = stbtt_ScaleForPixelHeight(font_.get(), kMetricPixels);
    int asc, desc, gap;
    stbtt_GetFontVMetrics(font_.get(), &asc, &desc, &gap);
    ascent_ = float(asc) * metricScale_;
    // desc is negative below the baseline, so subtracting it adds its depth. The scale maps asc -
    // desc to 44 pixels, so a font with no line gap gets a line height of 44.
    lineHeight_ = float(asc - desc + gap) * metricScale_;
    pixels_.assign(size_t(kAtlasSize) * kAtlasSize, 0);
    penX_ = penY_ = rowH_ = 0;
    std::memset(asciiState_, 0, sizeof(asciiState_));
    others_.clear();
    // Glyphs are baked when first drawn (or ahead, a few a frame); the question mark stands in for
    // what is missing, so it is there from the start.
    asciiState_[kDefaultBucket][size_t('?')] =
        Bake('?', kDefaultBucket, ascii_[kDefaultBucket][size_t('?')]) ? kBaked : kMissing;
    bakeAhead_ = 32;
    ++version_;
    return true;
}

bool FontAtlas::BakeAhead() {
    if (!font_) return false;
    for (; bakeAhead_ < 127; ++bakeAhead_) {
        uint8_t& state = asciiState_[kDefaultBucket][bakeAhead_];
        // Glyphs that Find has already tried are skipped, so a call bakes at most one.
        if (state != kUntried) continue;
        state = Bake(bakeAhead_, kDefaultBucket, ascii_[kDefaultBucket][bakeAhead_]) ? kBaked : kMissing;
        ++version_;
        ++bakeAhead_;
        return true;
    }
    return false;
}

// A size of 30 gives bucket 1 (48 pixels); 300 is above them all and gives bucket 3 (192).
int FontAtlas::BucketFor(float pixelSize) {
    for (int b = 0; b < kBucketCount; ++b)
        if (kBucketPixels[b] >= pixelSize) return b;
    return kBucketCount - 1;
}

bool FontAtlas::Bake(uint32_t codepoint, int bucket, Glyph& g) {
    int index = stbtt_FindGlyphIndex(font_.get(), int(codepoint));
    // Index 0 means the font has no such character. A space goes on regardless, so that it still
    // gets an advance.
    if (index == 0 && codepoint != ' ') return false;
    int adv, lsb;
    stbtt_GetGlyphHMetrics(font_.get(), index, &adv, &lsb);
    g = Glyph{};
    g.advance = float(adv) * metricScale_;
    g.index = index;
    const float em = kBucketPixels[bucket];
    const float scale = stbtt_ScaleForPixelHeight(font_.get(), em);
    // At em 48 the padding is lround(6.55) = 7 pixels. The field then drops by 128 / 7, about
    // 18.3, per pixel, from 128 on the outline to about 0 at the padding's edge.
    const int padding = std::max(2, int(std::lround(em * kPaddingPerPixel)));
    int w = 0, h = 0, xoff = 0, yoff = 0;
    constexpr unsigned char kOnEdge = 128;
    unsigned char* sdf = stbtt_GetGlyphSDF(font_.get(), scale, index, padding, kOnEdge,
                                           float(kOnEdge) / float(padding), &w, &h, &xoff, &yoff);
    if (!sdf) return true; // a blank glyph (space): advance only
    // The row is full: start the next one below its tallest glyph, leaving one pixel between
    // neighbours so that filtering does not mix them.
    if (penX_ + w > kAtlasSize) {
        penX_ = 0;
        penY_ += rowH_ + 1;
        rowH_ = 0;
    }
    if (penY_ + h > kAtlasSize) {
        stbtt_FreeSDF(sdf, nullptr);
        return false;
    }
    for (int y = 0; y < h; ++y)
        std::memcpy(&pixels_[size_t(penY_ + y) * kAtlasSize + size_t(penX_)], sdf + size_t(y) * size_t(w),
                    size_t(w));
    stbtt_FreeSDF(sdf, nullptr);
    // An end at or before the start means nothing is pending, so the range is set afresh rather
    // than merged with row 0.
    if (dirtyY1_ <= dirtyY0_) {
        dirtyY0_ = penY_, dirtyY1_ = penY_ + h;
    } else {
        dirtyY0_ = std::min(dirtyY0_, penY_), dirtyY1_ = std::max(dirtyY1_, penY_ + h);
    }
    // Brings baked pixels back to metric ones: 48 pixels in the 96 bucket become 48 * 44 / 96 =
    // 22.
    const float toMetric = kMetricPixels / em;
    g.x0 = float(xoff) * toMetric;
    g.y0 = float(yoff) * toMetric;
    g.x1 = float(xoff + w) * toMetric;
    g.y1 = float(yoff + h) * toMetric;
    g.u0 = float(penX_) / kAtlasSize;
    g.v0 = float(penY_) / kAtlasSize;
    g.u1 = float(penX_ + w) / kAtlasSize;
    g.v1 = float(penY_ + h) / kAtlasSize;
    penX_ += w + 1;
    if (h > rowH_) rowH_ = h;
    return true;
}

const FontAtlas::Glyph& FontAtlas::Question(int bucket) {
    const Glyph& q = Find('?', bucket);
    return q;
}

// A glyph that finds no room in bucket 3 is tried in 2, 1 and 0 before '?' takes its place; one
// the font lacks goes straight to '?'.
const FontAtlas::Glyph& FontAtlas::Find(uint32_t cp, int bucket) {
    bucket = std::clamp(bucket, 0, kBucketCount - 1);
    if (!font_) return ascii_[kDefaultBucket][0];
    if (cp < 128) {
        uint8_t& state = asciiState_[bucket][cp];
        if (state == kUntried) {
            state = Bake(cp, bucket, ascii_[bucket][cp]) ? kBaked : kMissing;
            ++version_;
        }
        if (state == kBaked) return ascii_[bucket][cp];
        // Missing from the font, or no room left: a smaller bucket, else the question mark.
        if (stbtt_FindGlyphIndex(font_.get(), int(cp)) != 0 || cp == ' ')
            if (bucket > 0) return Find(cp, bucket - 1);
        // Ends the recursion: Question calls Find with '?', so a '?' that cannot be baked must not
        // reach Question again.
        if (cp == '?') return ascii_[kDefaultBucket][size_t('?')];
        return Question(bucket);
    }
    // The low three bits hold the bucket: code point 233 in bucket 1 gives 233 * 8 + 1 = 1865.
    uint64_t key = (uint64_t(cp) << 3) | uint64_t(bucket);
    if (auto it = others_.find(key); it != others_.end()) return it->second;
    Glyph g;
    bool inFont = stbtt_FindGlyphIndex(font_.get(), int(cp)) != 0;
    if (!Bake(cp, bucket, g)) {
        if (inFont && bucket > 0) {
            g = Find(cp, bucket - 1);
        } else {
            g = Question(bucket);
        }
    }
    ++version_;
    // A fallback is stored under the requested key too, so it is not tried again. References into
    // an unordered_map survive later insertions, but not the clear in Load.
    return others_.emplace(key, g).first->second;
}

float FontAtlas::Kern(const Glyph& a, const Glyph& b) const {
    if (!font_) return 0;
    return float(stbtt_GetGlyphKernAdvance(font_.get(), a.index, b.index)) * metricScale_;
}

bool FontAtlas::TakeDirtyRows(int& y0, int& y1) {
    if (dirtyY1_ <= dirtyY0_) return false;
    y0 = dirtyY0_, y1 = dirtyY1_;
    // Taking the range empties it, so the caller has to upload these rows now.
    dirtyY0_ = dirtyY1_ = 0;
    return true;
}

std::vector<std::string> FontSearchPaths(const std::string& dataDir) {
    static const char* const kFiles[] = {"DejaVuSans-Bold.ttf", "DejaVuSans.ttf"};
    std::vector<std::string> dirs;
    // The empty entry is a marker that the loop below replaces with the variable's value, which
    // names a file and not a folder.
    if (const char* env = std::getenv("SNOWLINE_FONT"); env && *env) dirs.push_back(""); // the file itself
    if (!dataDir.empty()) dirs.push_back(dataDir + "/fonts/");
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg)
        dirs.push_back(std::string(xdg) + "/fonts/");
    if (const char* home = std::getenv("HOME"); home && *home) {
        dirs.push_back(std::string(home) + "/.local/share/fonts/");
        dirs.push_back(std::string(home) + "/.fonts/");
    }
    for (const char* d : {"/usr/share/fonts/truetype/dejavu/", "/usr/share/fonts/TTF/",
                          "/usr/share/fonts/dejavu/", "/usr/share/fonts/truetype/", "/usr/local/share/fonts/",
                          "/usr/share/fonts/", "/Library/Fonts/", "/System/Library/Fonts/Supplemental/"})
        dirs.push_back(d);
    std::vector<std::string> out;
    for (const std::string& d : dirs) {
        if (d.empty()) {
            out.push_back(std::getenv("SNOWLINE_FONT"));
            continue;
        }
        for (const char* f : kFiles)
            out.push_back(d + f);
    }
    return out;
}

// Four readable bytes are enough to be chosen; whether they belong to a font is found out in Load.
std::string FindFontFile(const std::vector<std::string>& candidates) {
    for (const std::string& c : candidates) {
        std::ifstream in(c, std::ios::binary);
        char magic[4];
        if (in && in.read(magic, 4)) return c;
    }
    return {};
}

} // namespace sl
