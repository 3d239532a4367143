#pragma once
// Strict numbers for everything a user types: the command line and input scripts. Only plain decimal
// digits are numbers (an optional leading minus and fraction; no plus, exponent, hex, nan or inf), so
// a typo or an absurd value is refused with a message instead of running in a way nobody asked for.
#include <cstdint>
#include <string>
#include <string_view>

namespace sl {

// Digits with an optional fraction, finite and within [min, max]; a minus only where min < 0.
bool ParseDecimal(std::string_view text, double min, double max, double& out);
// Digits only, at most `max`: a value past it is refused, never wrapped or clamped.
bool ParseWhole(std::string_view text, uint64_t max, uint64_t& out);
// The text for a message: cut to `maxBytes` with "..." after it, control bytes shown as '?', so a
// long or binary line stays one readable line.
std::string ShortForMessage(std::string_view text, size_t maxBytes = 60);

} // namespace sl
