/*
 * Checks typed numbers character by character before converting them, and shortens text for
 * messages. Both parsers write to out only on success, so a caller's default survives a refusal.
 */
#include "engine/input/NumberText.h"

#include <cmath>
#include <cstdlib>

namespace sl {

namespace {
bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}
} // namespace

bool ParseDecimal(std::string_view text, double min, double max, double& out) {
    size_t i = 0;
    if (i < text.size() && text[i] == '-') ++i;
    size_t whole = 0, fraction = 0;
    while (i < text.size() && IsDigit(text[i]))
        ++i, ++whole;
    if (i < text.size() && text[i] == '.') {
        ++i;
        while (i < text.size() && IsDigit(text[i]))
            ++i, ++fraction;
    }
    // The whole text must be used up with at least one digit: "5." and ".5" pass, while "-", "."
    // and "1e3" fail.
    if (i != text.size() || whole + fraction == 0) return false;
    double v = std::strtod(std::string(text).c_str(), nullptr);
    if (!std::isfinite(v) || v < min || v > max) return false;
    out = v == 0 ? 0.0 : v; // no negative zero
    return true;
}

bool ParseWhole(std::string_view text, uint64_t max, uint64_t& out) {
    if (text.empty()) return false;
    uint64_t v = 0;
    for (char c : text) {
        if (!IsDigit(c)) return false;
        uint64_t d = uint64_t(c - '0');
        // Tests before multiplying, so v cannot overflow. With max 89, "89" passes as 8 is not
        // above (89 - 9) / 10 = 8, but "90" fails as 9 is above 89 / 10 = 8.
        if (d > max || v > (max - d) / 10) return false;
        v = v * 10 + d;
    }
    out = v;
    return true;
}

std::string ShortForMessage(std::string_view text, size_t maxBytes) {
    bool cut = text.size() > maxBytes;
    if (cut) {
        text = text.substr(0, maxBytes);
        // Never end inside a UTF-8 sequence.
        while (!text.empty() && (static_cast<unsigned char>(text.back()) & 0xC0) == 0x80)
            text.remove_suffix(1);
        // The loop took off the trailing continuation bytes; their lead byte must go too. A
        // character that ended exactly at the cut is lost as well.
        if (!text.empty() && static_cast<unsigned char>(text.back()) >= 0xC0) text.remove_suffix(1);
    }
    std::string s;
    s.reserve(text.size() + 3);
    for (char c : text)
        s += (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) ? '?' : c;
    if (cut) s += "...";
    return s;
}

} // namespace sl
