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
    // `text` with every password of the store address `db` (a postgresql:// address's user part or
    // its password parameter, as written or decoded) replaced by ***, fit for a log or an error.
    static std::string Redact(std::string_view text, std::string_view db);
};

} // namespace sl::server
