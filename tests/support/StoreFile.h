#pragma once
// The progress file as another program sees it, for tests that watch the game's commits from outside.
#include <string>

namespace sl::test {

// The value under `key` in the store file, as text, or empty when the key is not there (yet) or the
// file cannot be read right now.
std::string ReadStoredValue(const std::string& file, const std::string& key);

} // namespace sl::test
