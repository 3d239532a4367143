#pragma once
// Places a label's glyphs inside its rectangle: UTF-8 decoding, word wrap at spaces, explicit line
// breaks, horizontal alignment and vertical centring. Glyphs come from the atlas bucket at or above
// the asked pixel size, so they are never scaled up. Text too big for its rectangle shrinks until it
// fits (down to a floor), so a long name never spills over the screen. Buffers are kept between
// calls: laying out a frame's labels allocates nothing once they have been seen.
#include "engine/render/FontAtlas.h"
#include "engine/ui/Text.h"

#include <glm/glm.hpp>
#include <string_view>
#include <vector>

namespace sl {

struct GlyphQuad {
    glm::vec2 p0, p1;   // pixels, origin top-left
    glm::vec2 uv0, uv1; // atlas coordinates
};

class TextLayout {
  public:
    static constexpr float kMinShrink = 0.4f; // smallest fraction of the asked size

    // Appends the quads of `text` at `pixelSize` inside `rect` (x0, y0, x1, y1 in pixels). Returns the
    // size actually used.
    // `top` lays the block from the rect's top edge instead of centring it.
    float Layout(FontAtlas& font, std::string_view text, float pixelSize, glm::vec4 rect, Text::Align align,
                 std::vector<GlyphQuad>& out, bool top = false);

    // One line that never wraps (a text field): it shrinks like a label, down to kMinLineShrink; a
    // line still wider than the rect scrolls so that the caret (a byte offset into `text`) stays
    // inside it, and the glyphs are clipped at the rect's sides. Returns the caret's x in pixels.
    static constexpr float kMinLineShrink = 0.7f;
    float LayoutLine(FontAtlas& font, std::string_view text, float pixelSize, glm::vec4 rect,
                     Text::Align align, std::vector<GlyphQuad>& out, size_t caretByte);

    // Decodes UTF-8; malformed bytes become U+FFFD.
    static void DecodeUtf8(std::string_view s, std::vector<uint32_t>& out);

  private:
    struct Line {
        size_t begin, end; // code point range, trailing spaces excluded
        float width;       // metric pixels
    };
    // Breaks into lines no wider than maxWidth (metric pixels); returns the widest line.
    float Wrap(FontAtlas& font, float maxWidth);
    float Advance(FontAtlas& font, size_t i) const;
    std::vector<uint32_t> cps_;
    std::vector<Line> lines_;
    int bucket_ = FontAtlas::kDefaultBucket;
};

} // namespace sl
