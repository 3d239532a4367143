/*
 * Makes random tokens and SHA-256 digests, both through OpenSSL and both written out by Hex, and
 * strips store passwords from text. Redact gets the passwords from PasswordsOf, which cuts them
 * out of the address and adds a percent-decoded form of each, then replaces each one it finds. No
 * state is kept between calls, and a failed OpenSSL call is thrown as std::runtime_error.
 */
#include "server/Secrets.h"

#include <array>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <stdexcept>
#include <vector>

namespace sl::server {
namespace {

std::string Hex(const unsigned char* bytes, size_t n) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string out(n * 2, '0');
    for (size_t i = 0; i < n; ++i) {
        out[2 * i] = digits[bytes[i] >> 4];
        out[2 * i + 1] = digits[bytes[i] & 15];
    }
    return out;
}

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Turns "p%40ss" into "p@ss", as 4 * 16 + 0 is 64, the code of '@'. A '%' without two hex digits
// after it is copied as it stands, and so is '+'.
std::string PercentDecoded(std::string_view s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        int hi = 0, lo = 0;
        if (s[i] == '%' && i + 2 < s.size() && (hi = HexValue(s[i + 1])) >= 0 &&
            (lo = HexValue(s[i + 2])) >= 0) {
            out += static_cast<char>(hi * 16 + lo);
            i += 2;
        } else {
            out += s[i];
        }
    }
    return out;
}

// The passwords a postgresql:// address carries, the way libpq reads it: user:password@ before the
// first '/', and password=... among the parameters after '?'.
std::vector<std::string> PasswordsOf(std::string_view db) {
    std::vector<std::string> found;
    size_t scheme = db.find("://");
    if (scheme == std::string_view::npos) return found;
    std::string_view rest = db.substr(scheme + 3);
    // Meeting '/' before '@' means the address has no user part, so a later '@' is not taken for
    // its end.
    size_t at = rest.find_first_of("@/");
    if (at != std::string_view::npos && rest[at] == '@') {
        std::string_view user = rest.substr(0, at);
        size_t colon = user.find(':');
        if (colon != std::string_view::npos) found.emplace_back(user.substr(colon + 1));
    }
    size_t query = rest.find('?');
    while (query != std::string_view::npos) {
        std::string_view param = rest.substr(query + 1);
        size_t end = param.find('&');
        param = param.substr(0, end);
        constexpr std::string_view key = "password=";
        if (param.substr(0, key.size()) == key) found.emplace_back(param.substr(key.size()));
        // `end` counts from the character after `query`, so this lands on the '&' itself: in
        // "h/d?a=1&b=2", 3 + 1 + 3 is 7.
        query = end == std::string_view::npos ? end : query + 1 + end;
    }
    size_t n = found.size();
    // `n` is taken before the loop because the loop grows `found`; without it the decoded forms
    // would be decoded again, without end.
    for (size_t i = 0; i < n; ++i)
        found.push_back(PercentDecoded(found[i]));
    return found;
}

} // namespace

std::string Secrets::NewToken() {
    constexpr size_t tokenBytes = 32;
    std::array<unsigned char, tokenBytes> bytes{};
    // RAND_bytes reports success by 1; on anything else the buffer may still hold its zeros, so no
    // token is made from it.
    if (RAND_bytes(bytes.data(), static_cast<int>(bytes.size())) != 1)
        throw std::runtime_error("the random generator failed");
    return Hex(bytes.data(), bytes.size());
}

std::string Secrets::Sha256Hex(std::string_view data) {
    std::array<unsigned char, EVP_MAX_MD_SIZE> md{};
    unsigned int len = 0;
    if (EVP_Digest(data.data(), data.size(), md.data(), &len, EVP_sha256(), nullptr) != 1)
        throw std::runtime_error("SHA-256 failed");
    return Hex(md.data(), len);
}

std::string Secrets::Redact(std::string_view text, std::string_view db) {
    std::string out(text);
    for (const std::string& password : PasswordsOf(db)) {
        // An empty password matches at every position and each replacement adds three characters,
        // so the inner loop would not end.
        if (password.empty()) continue;
        // The search resumes after the three stars, or a password such as "*" would be found again
        // in its own replacement.
        for (size_t at = out.find(password); at != std::string::npos; at = out.find(password, at + 3))
            out.replace(at, password.size(), "***");
    }
    return out;
}

} // namespace sl::server
