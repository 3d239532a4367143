#include "online/LeaderboardWire.h"

#include <cstdint>

namespace sl {

std::string LeaderboardWire::TopPath(std::string_view board, int count) {
    return std::string(kBoardsPrefix) + std::string(board) + "/" + kTopRoute + "?" + kCountQuery + "=" +
           std::to_string(count);
}

std::string LeaderboardWire::MePath(std::string_view board) {
    return std::string(kBoardsPrefix) + std::string(board) + "/" + kMeRoute;
}

namespace {

// Decodes the code point at `i`; 0 bytes when the text there is not valid UTF-8.
size_t Decode(std::string_view s, size_t i, uint32_t& cp) {
    static constexpr uint32_t kSmallest[5] = {0, 0, 0x80, 0x800, 0x10000}; // below these: overlong
    const auto c = static_cast<unsigned char>(s[i]);
    size_t len = 0;
    if (c < 0x80) {
        cp = c;
        return 1;
    } else if ((c & 0xE0) == 0xC0) {
        cp = c & 0x1F;
        len = 2;
    } else if ((c & 0xF0) == 0xE0) {
        cp = c & 0x0F;
        len = 3;
    } else if ((c & 0xF8) == 0xF0) {
        cp = c & 0x07;
        len = 4;
    } else {
        return 0;
    }
    if (len > s.size() - i) return 0;
    for (size_t k = 1; k < len; ++k) {
        const auto cc = static_cast<unsigned char>(s[i + k]);
        if ((cc & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (cc & 0x3F);
    }
    if (cp < kSmallest[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    return len;
}

bool IsControlOrSeparator(uint32_t cp) {
    return cp < 0x20 || (cp >= 0x7F && cp <= 0x9F) || cp == 0x2028 || cp == 0x2029;
}

// Characters that show nothing themselves but reorder or hide what follows, so one name can pass
// for another on the board: zero-width marks and joiners, direction overrides and isolates, the
// word joiner and the byte-order mark.
bool IsInvisibleFormat(uint32_t cp) {
    return (cp >= 0x200B && cp <= 0x200F) || (cp >= 0x202A && cp <= 0x202E) || cp == 0x2060 ||
           (cp >= 0x2066 && cp <= 0x2069) || cp == 0xFEFF;
}

} // namespace

bool CountUtf8Chars(std::string_view text, size_t& count) {
    count = 0;
    uint32_t cp = 0;
    for (size_t i = 0; i < text.size(); ++count) {
        const size_t len = Decode(text, i, cp);
        if (len == 0) return false;
        i += len;
    }
    return true;
}

bool ValidPlayerName(std::string_view name) {
    size_t count = 0;
    uint32_t cp = 0;
    for (size_t i = 0; i < name.size(); ++count) {
        const size_t len = Decode(name, i, cp);
        if (len == 0 || IsControlOrSeparator(cp) || IsInvisibleFormat(cp)) return false;
        i += len;
    }
    return count >= 1 && count <= kMaxPlayerNameChars;
}

} // namespace sl
