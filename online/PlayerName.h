#pragma once
// The rule for a player's display name, one for the board kept on this device and for the leaderboard
// server (which builds this file into its own library), so a name one takes the other takes too: 1 to 32
// characters of valid UTF-8, none of them a control character or a line or paragraph separator, which
// would break the board's columns, nor an invisible format character that would disguise the name.
#include <cstddef>
#include <string_view>

namespace sl {

inline constexpr size_t kMaxPlayerNameChars = 32;
// The game's words for a name the rule refuses.
inline constexpr const char* kPlayerNameRule = "a name is 1 to 32 characters without control characters";

// The number of code points of valid UTF-8 (shortest forms only, no surrogates, nothing past
// U+10FFFF); false for anything else.
bool CountUtf8Chars(std::string_view text, size_t& count);
bool ValidPlayerName(std::string_view name);

} // namespace sl
