/*
 * Turns UTF-8 text into glyph quads, either as a wrapped and aligned block or as a single line
 * that can scroll. Both paths decode into `cps_`, choose an atlas bucket, measure in metric pixels
 * through Advance, and then multiply by size / kMetricPixels to reach the screen. The code points,
 * the bucket and the lines are members that the next call overwrites, so decoding and the bucket
 * choice have to come before any measuring.
 */
#include "engine/render/TextLayout.h"

#include <algorithm>

namespace sl {

void TextLayout::DecodeUtf8(std::string_view s, std::vector<uint32_t>& out) {
    out.clear();
    constexpr uint32_t kReplacement = 0xFFFD;
    for (size_t i = 0; i < s.size();) {
        auto b = uint8_t(s[i]);
        if (b < 0x80) {
            out.push_back(b);
            ++i;
            continue;
        }
        size_t extra;
        uint32_t cp;
        // The lead byte's high bits tell how many bytes follow and its low bits start the code
        // point: 0xC3 0xA9 gives 3, then 3 << 6 | 0x29 = 0xE9.
        if ((b & 0xE0) == 0xC0) {
            extra = 1, cp = b & 0x1Fu;
        } else if ((b & 0xF0) == 0xE0) {
            extra = 2, cp = b & 0x0Fu;
        } else if ((b & 0xF8) == 0xF0) {
            extra = 3, cp = b & 0x07u;
        } else {
            out.push_back(kReplacement);
            ++i;
            continue;
        }
        // A sequence cut off by the end of the text fails here, before a byte past the end is
        // read.
        bool ok = i + extra < s.size();
        for (size_t k = 1; ok && k <= extra; ++k) {
            auto c = uint8_t(s[i + k]);
            if ((c & 0xC0) != 0x80) ok = false;
            cp = (cp << 6) | (c & 0x3Fu);
        }
        if (ok && (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))) ok = false;
        // A failure consumes the lead byte alone, so a valid character right after it still
        // decodes.
        if (!ok) {
            out.push_back(kReplacement);
            ++i;
            continue;
        }
        out.push_back(cp);
        i += extra + 1;
    }
}

// Kerning towards the next glyph is part of this glyph's advance, so a running sum gives the pen
// position. The last character and one before a line break have no pair to kern.
float TextLayout::Advance(FontAtlas& font, size_t i) const {
    const FontAtlas::Glyph& g = font.Find(cps_[i], bucket_);
    float a = g.advance;
    if (i + 1 < cps_.size() && cps_[i + 1] != '\n') a += font.Kern(g, font.Find(cps_[i + 1], bucket_));
    return a;
}

// Fills lines_ greedily from cps_. `next` stays SIZE_MAX unless the line overflowed, which is how
// the code after the inner loop tells a wrap from a line break or the end. Text ending in a line
// break yields a last, empty line.
float TextLayout::Wrap(FontAtlas& font, float maxWidth) {
    lines_.clear();
    const size_t n = cps_.size();
    const float space = font.Find(' ', bucket_).advance;
    float widest = 0;
    for (size_t begin = 0;;) {
        float width = 0, widthAtSpace = 0;
        size_t lastSpace = SIZE_MAX, i = begin, end = 0, next = SIZE_MAX;
        for (; i < n; ++i) {
            uint32_t c = cps_[i];
            if (c == '\n') break;
            float a = Advance(font, i);
            // A line takes its first character whatever its width, so the loop advances even in a
            // very narrow rect. With advances of 10 and a limit of 35, "ab cd" overflows at 'c'
            // and ends after "ab" with width 20.
            if (c != ' ' && i > begin && width + a > maxWidth) {
                // Break at the last space, or inside a word longer than the whole line.
                if (lastSpace != SIZE_MAX) {
                    end = lastSpace, width = widthAtSpace, next = lastSpace + 1;
                } else {
                    end = i, next = i;
                }
                break;
            }
            if (c == ' ') lastSpace = i, widthAtSpace = width;
            width += a;
        }
        bool last = false;
        if (next == SIZE_MAX) {
            end = i;
            if (i < n) {
                next = i + 1; // past the line break
            } else {
                last = true;
            }
        }
        while (end > begin && cps_[end - 1] == ' ') // trailing spaces take no room
            --end, width -= space;
        lines_.push_back({begin, end, std::max(0.0f, width)});
        widest = std::max(widest, width);
        if (last) break;
        begin = next;
    }
    return widest;
}

float TextLayout::Layout(FontAtlas& font, std::string_view text, float pixelSize, glm::vec4 rect,
                         Text::Align align, std::vector<GlyphQuad>& out, bool top) {
    if (!font.loaded() || text.empty() || pixelSize <= 0) return 0;
    DecodeUtf8(text, cps_);
    // Glyphs rasterised at or above the asked size; shrinking only draws them smaller.
    bucket_ = FontAtlas::BucketFor(pixelSize);
    float rectW = std::max(1.0f, rect.z - rect.x), rectH = std::max(1.0f, rect.w - rect.y);
    float size = pixelSize;
    float s = 1, widest = 0;
    // Shrink in steps until the wrapped block fits both ways, or the floor is reached.
    for (int attempt = 0;; ++attempt) {
        s = size / FontAtlas::kMetricPixels;
        // The limit is turned into metric pixels: a 200 pixel rect at s = 0.5 allows lines of 400,
        // so shrinking also fits more characters on a line.
        widest = Wrap(font, rectW / s);
        float height = float(lines_.size()) * font.lineHeight() * s;
        bool fits = widest * s <= rectW + 0.5f && height <= rectH * 1.15f;
        if (fits || size <= pixelSize * kMinShrink) break;
        // Text asked for at 40 pixels tries 40, 36, 32.4 and so on; 16 is the last attempt, and is
        // kept whether it fits or not.
        size = std::max(pixelSize * kMinShrink, size * 0.9f);
    }
    float lineH = font.lineHeight() * s;
    float total = float(lines_.size()) * lineH;
    // A centred block taller than the rect gets a negative offset and overruns both edges equally.
    float top0 = top ? rect.y : rect.y + (rectH - total) * 0.5f;
    for (size_t li = 0; li < lines_.size(); ++li) {
        const Line& line = lines_[li];
        float x = align == Text::Align::Left    ? rect.x
                  : align == Text::Align::Right ? rect.z - line.width * s
                                                : rect.x + (rectW - line.width * s) * 0.5f;
        float baseline = top0 + font.ascent() * s + float(li) * lineH;
        for (size_t i = line.begin; i < line.end; ++i) {
            const FontAtlas::Glyph& g = font.Find(cps_[i], bucket_);
            if (g.u1 > g.u0) {
                out.push_back({{x + g.x0 * s, baseline + g.y0 * s},
                               {x + g.x1 * s, baseline + g.y1 * s},
                               {g.u0, g.v0},
                               {g.u1, g.v1}});
            }
            x += Advance(font, i) * s;
        }
    }
    return size;
}

float TextLayout::LayoutLine(FontAtlas& font, std::string_view text, float pixelSize, glm::vec4 rect,
                             Text::Align align, std::vector<GlyphQuad>& out, size_t caretByte) {
    const float rectW = std::max(1.0f, rect.z - rect.x), rectH = std::max(1.0f, rect.w - rect.y);
    if (!font.loaded() || pixelSize <= 0) return rect.x + rectW * 0.5f;
    DecodeUtf8(text, cps_);
    // The caret's place among the code points: the characters that start before it.
    size_t caretCp = 0;
    // Continuation bytes are not counted: in "éab" a caret at byte 3 stands before code point 2.
    for (size_t i = 0; i < std::min(caretByte, text.size()); ++i)
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) ++caretCp;
    caretCp = std::min(caretCp, cps_.size());
    bucket_ = FontAtlas::BucketFor(pixelSize);
    float width = 0, caretAt = 0;
    for (size_t i = 0; i < cps_.size(); ++i) {
        if (i == caretCp) caretAt = width;
        width += Advance(font, i);
    }
    // The loop above never visits the position after the last character.
    if (caretCp == cps_.size()) caretAt = width;
    // The size that fits the width (never above the asked one or the rect's height), within the floor.
    float size = pixelSize;
    const float metricToPixels = pixelSize / FontAtlas::kMetricPixels;
    if (width * metricToPixels > rectW)
        size = std::max(pixelSize * kMinLineShrink, rectW / width * FontAtlas::kMetricPixels);
    const float s = size / FontAtlas::kMetricPixels;
    const float lineW = width * s;
    float x = align == Text::Align::Left    ? rect.x
              : align == Text::Align::Right ? rect.z - lineW
                                            : rect.x + (rectW - lineW) * 0.5f;
    if (lineW > rectW) {
        // Scrolled: the start shows unless the caret would leave the rect, then the caret sits at its end.
        x = rect.x;
        const float caretX = x + caretAt * s;
        const float margin = std::min(rectW * 0.1f, font.Find(' ', bucket_).advance * s * 2);
        // With the rect ending at 200 and a margin of 8, a caret at 260 pulls the line left by 68
        // and lands at 192.
        if (caretX > rect.z - margin) x -= caretX - (rect.z - margin);
    }
    const float baseline = rect.y + (rectH - font.lineHeight() * s) * 0.5f + font.ascent() * s;
    const float caretX = x + caretAt * s;
    for (size_t i = 0; i < cps_.size(); ++i) {
        const FontAtlas::Glyph& g = font.Find(cps_[i], bucket_);
        GlyphQuad q{{x + g.x0 * s, baseline + g.y0 * s},
                    {x + g.x1 * s, baseline + g.y1 * s},
                    {g.u0, g.v0},
                    {g.u1, g.v1}};
        // The quad already holds its place, so the pen moves on before the test that may skip the
        // glyph.
        x += Advance(font, i) * s;
        if (g.u1 <= g.u0 || q.p1.x <= rect.x || q.p0.x >= rect.z) continue;
        // Clipped at the sides, the atlas coordinates cut in the same proportion.
        const float w = q.p1.x - q.p0.x;
        if (q.p0.x < rect.x) {
            q.uv0.x += (q.uv1.x - q.uv0.x) * (rect.x - q.p0.x) / w;
            q.p0.x = rect.x;
        }
        // The left cut has already moved p0 and uv0, so this one divides by the width that
        // remains.
        if (q.p1.x > rect.z) {
            q.uv1.x -= (q.uv1.x - q.uv0.x) * (q.p1.x - rect.z) / (q.p1.x - q.p0.x);
            q.p1.x = rect.z;
        }
        out.push_back(q);
    }
    return caretX;
}

} // namespace sl
