#pragma once
// Writes a frame read back from the GPU as a PNG. The file appears whole or not at all: it is written
// under a temporary name, flushed, then renamed over the target (through a link, over the file the
// link names).
#include <cstdint>
#include <string>
#include <vector>

namespace sl {

// `rgba` holds width x height pixels, bottom row first (as GL reads them back).
bool WritePng(const std::string& path, int width, int height, const std::vector<uint8_t>& rgba,
              std::string& error);

} // namespace sl
