#pragma once
// Bearer tokens and the one-way hashes the store keeps in their place.
#include <string>
#include <string_view>

namespace sl::server {

class Secrets {
  public:
    // 32 bytes from the system's cryptographic generator, as 64 hex digits.
    static std::string NewToken();
    // SHA-256 as 64 lower-case hex digits.
    static std::string Sha256Hex(std::string_view data);
};

} // namespace sl::server
