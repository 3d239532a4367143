/*
 * Turns a run record into compact bytes and back, and carries bytes as Base64 text. Encode writes
 * the fields in a fixed order through the Put functions; Parse takes them off the front in the
 * same order through Reader, so a change to one side needs the same change on the other. Encode
 * does not check limits, while Parse checks each value and accepts only one spelling of it:
 * shortest numbers, rising key codes, no stray flags and no bytes left over. The first fault ends
 * the parse and supplies the reason.
 */
#include "game/RunRecord.h"

#include <cmath>
#include <cstring>

namespace sl {

namespace {
constexpr char kMagic[] = "SLRR";
// The array also holds the string's terminating zero, which must not reach the output, so its
// length is given separately.
constexpr size_t kMagicBytes = 4;
constexpr int kUnlockCodeBase = 16;
// Nine groups of seven bits carry 63 bits; the tenth byte holds the last one.
constexpr int kMaxVarintBytes = 10;
constexpr float kMaxCoordinate = 1e6f; // pixels: far beyond any screen, finite
constexpr const char* kCutOff = "the record is cut off";

void PutVar(std::string& out, uint64_t v) {
    // Low groups go first, and the high bit says that another byte follows: 300 becomes 0xAC 0x02.
    while (v >= 0x80) {
        out.push_back(char(uint8_t(v) | 0x80));
        v >>= 7;
    }
    out.push_back(char(v));
}
void PutSigned(std::string& out, int64_t v) {
    // Folds the sign into the lowest bit so that small negative numbers stay short: 3 becomes 6
    // and -3 becomes 5. Written as plain 64-bit values, negatives would take ten bytes.
    PutVar(out, (uint64_t(v) << 1) ^ uint64_t(v >> 63));
}
void PutText(std::string& out, std::string_view s) {
    PutVar(out, s.size());
    out.append(s);
}
void PutFloat(std::string& out, float f) {
    uint32_t bits;
    // The bits are copied and written low byte first, so the value returns exactly and the bytes
    // do not depend on the machine's byte order.
    std::memcpy(&bits, &f, 4);
    for (int i = 0; i < 4; ++i)
        out.push_back(char(uint8_t(bits >> (8 * i))));
}
bool WholePixel(float f) {
    // The upper bound matches the one Parse puts on whole-pixel touches. NaN fails the first
    // comparison, and negative or fractional values go out as floats.
    return f >= 0 && f <= float(RunRecord::kMaxScreen) && std::floor(f) == f;
}

// Reads from the front of the bytes, failing with the first fault it meets.
struct Reader {
    std::string_view in;
    std::string& error;
    bool Fail(const char* why) {
        // Only the first reason is kept, so a caller may fail again with a broader message without
        // hiding the real cause. Parse relies on this for sizes, and clears the text before it
        // starts.
        if (error.empty()) error = why;
        return false;
    }
    bool Var(uint64_t& v) {
        v = 0;
        for (int i = 0; i < kMaxVarintBytes; ++i) {
            if (in.empty()) return Fail(kCutOff);
            uint8_t b = uint8_t(in.front());
            in.remove_prefix(1);
            // The tenth byte is shifted by 63, so only its lowest bit fits. Anything above 1 would
            // lose bits or continue past 64.
            if (i == kMaxVarintBytes - 1 && b > 1) return Fail("a number is too large");
            v |= uint64_t(b & 0x7f) << (7 * i);
            if (!(b & 0x80)) {
                // One spelling per number: no trailing zero groups.
                if (i > 0 && b == 0) return Fail("a number is not written in its shortest form");
                return true;
            }
        }
        return Fail("a number is too long");
    }
    bool Bounded(uint64_t& v, uint64_t max, const char* what) {
        if (!Var(v)) return false;
        if (v > max) return Fail(what);
        return true;
    }
    bool Signed(int64_t& v) {
        uint64_t u;
        if (!Var(u)) return false;
        // Undoes the zigzag: an odd number flips all bits of its half, so 5 gives 2 ^ -1 = -3,
        // while 6 gives 3.
        v = int64_t(u >> 1) ^ -int64_t(u & 1);
        return true;
    }
    bool Byte(uint8_t& b) {
        if (in.empty()) return Fail(kCutOff);
        b = uint8_t(in.front());
        in.remove_prefix(1);
        return true;
    }
    bool Text(std::string& s, const char* what) {
        uint64_t n;
        if (!Bounded(n, RunRecord::kMaxTextBytes, what)) return false;
        // The length is checked against what is left before the view is cut, since removing more
        // than it holds is undefined.
        if (in.size() < n) return Fail(kCutOff);
        s.assign(in.substr(0, n));
        in.remove_prefix(n);
        return true;
    }
    bool Float(float& f) {
        if (in.size() < 4) return Fail(kCutOff);
        uint32_t bits = 0;
        for (int i = 0; i < 4; ++i)
            bits |= uint32_t(uint8_t(in[size_t(i)])) << (8 * i);
        in.remove_prefix(4);
        std::memcpy(&f, &bits, 4);
        // The finite test is needed beside the range test, because a comparison with NaN is false
        // and would let it through.
        if (!std::isfinite(f) || std::fabs(f) > kMaxCoordinate) return Fail("a touch is off any screen");
        return true;
    }
};
} // namespace

const std::vector<std::string>& RunRecord::RecordedKeys() {
    // A key's position is its code in the bytes, so inGameCurrency is 1. Reordering or inserting
    // keys changes the meaning of existing records, and more than sixteen would run into the
    // unlock codes. The spellings must match those in ProgressKeys.h.
    static const std::vector<std::string> keys = {"highScore", "inGameCurrency", "currentPlayerSelected",
                                                  "sessionBeforeInterstitialAd"};
    return keys;
}

namespace {
bool KeyCode(const std::string& key, uint64_t& code) {
    const auto& keys = RunRecord::RecordedKeys();
    for (size_t i = 0; i < keys.size(); ++i)
        if (keys[i] == key) return code = i, true;
    constexpr std::string_view kUnlock = "unlockedplayer_";
    // The number after the prefix must be 0 to 15 without a leading zero: "unlockedplayer_7" gives
    // code 23, while "unlockedplayer_07" and "unlockedplayer_16" have no code. The two-digit limit
    // also keeps stoi within range.
    if (key.size() > kUnlock.size() && key.compare(0, kUnlock.size(), kUnlock) == 0) {
        std::string n = key.substr(kUnlock.size());
        if (n.size() > 2 || n.find_first_not_of("0123456789") != std::string::npos) return false;
        if (n.size() > 1 && n[0] == '0') return false;
        int c = std::stoi(n);
        if (c >= RunRecord::kMaxCharacters) return false;
        return code = uint64_t(kUnlockCodeBase + c), true;
    }
    return false;
}
bool KeyName(uint64_t code, std::string& key) {
    const auto& keys = RunRecord::RecordedKeys();
    if (code < keys.size()) return key = keys[code], true;
    // Codes from the end of the key list up to 15 name nothing and are refused.
    if (code >= kUnlockCodeBase && code < uint64_t(kUnlockCodeBase + RunRecord::kMaxCharacters))
        return key = "unlockedplayer_" + std::to_string(code - kUnlockCodeBase), true;
    return false;
}
} // namespace

std::string RunRecord::Encode() const {
    std::string out(kMagic, kMagicBytes);
    out.push_back(char(kFormat));
    PutVar(out, simulationVersion);
    PutVar(out, seed);
    PutVar(out, startScene);
    PutVar(out, ios ? 1 : 0);
    PutVar(out, uint64_t(width));
    PutVar(out, uint64_t(height));
    // The count stands before the entries, so the keys with a code are counted first. Both loops
    // must use the same test, or the count would not match what follows. Keys without a code are
    // left out.
    size_t kept = 0;
    for (auto& [k, v] : prefs) {
        uint64_t code;
        if (KeyCode(k, code)) ++kept;
    }
    PutVar(out, kept);
    // Entries go out in the order of prefs, and Parse wants rising codes, so the list must already
    // be in key-code order.
    for (auto& [k, v] : prefs) {
        uint64_t code;
        if (!KeyCode(k, code)) continue;
        PutVar(out, code);
        PutSigned(out, v);
    }
    PutVar(out, uint64_t(endStep));
    PutVar(out, events.size());
    int64_t last = 0;
    for (const RecordEvent& ev : events) {
        // Each step is written as the distance from the previous event: steps 10, 12, 12 become
        // 10, 2, 0. Events must therefore be in step order; a step back would wrap to a huge
        // number, which Parse refuses.
        PutVar(out, uint64_t(ev.step - last));
        last = ev.step;
        uint8_t kind = uint8_t(ev.kind);
        switch (ev.kind) {
        case RecordEvent::Kind::Key:
            // One byte holds the kind in its low three bits, a flag in bit 3 and the key in the
            // high four. Kind 0, pressed, key value 1 gives 0x18. Key and phase values must stay
            // below 16 to fit.
            out.push_back(char(kind | (ev.down ? 0x08 : 0) | (uint8_t(ev.key) << 4)));
            break;
        case RecordEvent::Kind::Touch: {
            // The short form needs both coordinates whole; if either is not, both are written as
            // floats.
            bool whole = WholePixel(ev.x) && WholePixel(ev.y);
            out.push_back(char(kind | (whole ? 0x08 : 0) | (uint8_t(ev.phase) << 4)));
            out.push_back(char(ev.finger));
            if (whole) {
                PutVar(out, uint64_t(ev.x));
                PutVar(out, uint64_t(ev.y));
            } else {
                PutFloat(out, ev.x);
                PutFloat(out, ev.y);
            }
            break;
        }
        case RecordEvent::Kind::Text:
            out.push_back(char(kind));
            PutText(out, ev.text);
            break;
        case RecordEvent::Kind::Submit:
        case RecordEvent::Kind::Ad:
            out.push_back(char(kind));
            PutText(out, ev.target);
            PutText(out, ev.text);
            break;
        case RecordEvent::Kind::FocusLost:
            out.push_back(char(kind));
            break;
        case RecordEvent::Kind::Resize:
            out.push_back(char(kind));
            PutVar(out, uint64_t(ev.x));
            PutVar(out, uint64_t(ev.y));
            break;
        case RecordEvent::Kind::Count:
            break;
        }
    }
    return out;
}

bool RunRecord::Parse(std::string_view bytes, RunRecord& out, std::string& error) {
    error.clear();
    // Starting from a fresh record keeps old entries out of the lists that are appended to. After
    // a failure, out holds whatever was read before the fault.
    out = RunRecord{};
    Reader r{bytes, error};
    if (bytes.size() > kMaxBytes) return r.Fail("the record is larger than a record can be");
    if (bytes.size() < kMagicBytes + 1 ||
        bytes.substr(0, kMagicBytes) != std::string_view(kMagic, kMagicBytes))
        return r.Fail("not a run record");
    if (uint8_t(bytes[kMagicBytes]) != kFormat) return r.Fail("a run record of another format");
    r.in.remove_prefix(kMagicBytes + 1);
    uint64_t v;
    if (!r.Bounded(v, UINT32_MAX, "the simulation version is missing")) return false;
    out.simulationVersion = uint32_t(v);
    if (!r.Var(out.seed)) return false;
    if (!r.Bounded(v, 1, "the start scene is not a scene")) return false;
    out.startScene = uint8_t(v);
    if (!r.Bounded(v, 1, "the platform is not one")) return false;
    out.ios = v == 1;
    // Zero passes the bound but is no size, so it is refused separately. If the read itself
    // failed, its own reason stands.
    if (!r.Bounded(v, kMaxScreen, "the screen width is not a size") || v == 0)
        return r.Fail("the screen width is not a size");
    out.width = int32_t(v);
    if (!r.Bounded(v, kMaxScreen, "the screen height is not a size") || v == 0)
        return r.Fail("the screen height is not a size");
    out.height = int32_t(v);
    uint64_t count;
    if (!r.Bounded(count, kMaxPrefs, "too many stored values")) return false;
    uint64_t lastCode = 0;
    for (uint64_t i = 0; i < count; ++i) {
        uint64_t code;
        int64_t value;
        std::string key;
        if (!r.Var(code)) return false;
        if (!KeyName(code, key)) return r.Fail("a stored value of an unknown key");
        // Strictly rising codes rule out duplicates as well as a second order for the same values:
        // 0, 1, 17 passes, while 1, 1 and 17, 1 do not.
        if (i > 0 && code <= lastCode) return r.Fail("stored values out of order");
        lastCode = code;
        if (!r.Signed(value)) return false;
        if (value < INT32_MIN || value > INT32_MAX) return r.Fail("a stored value is out of range");
        out.prefs.emplace_back(std::move(key), value);
    }
    uint64_t end;
    if (!r.Bounded(end, uint64_t(kMaxSteps), "the record is longer than a record can be")) return false;
    out.endStep = int64_t(end);
    if (!r.Bounded(count, kMaxEvents, "too many events")) return false;
    // Every event takes at least two bytes: a count beyond that is refused before anything is reserved.
    if (count > r.in.size() / 2) return r.Fail("the events are cut off");
    out.events.reserve(size_t(count));
    int64_t step = 0;
    for (uint64_t i = 0; i < count; ++i) {
        RecordEvent ev;
        if (!r.Var(v)) return false;
        // step never passes endStep, so the difference cannot be negative and the sum below cannot
        // overflow. With the end at 100 and the last event at 90, a distance of 10 is accepted and
        // 11 refused.
        if (v > uint64_t(out.endStep - step)) return r.Fail("an event comes after the record's end");
        step += int64_t(v);
        ev.step = step;
        uint8_t head;
        if (!r.Byte(head)) return false;
        // Three bits can hold 7, which is the value of Count and not an event.
        if ((head & 0x07) >= uint8_t(RecordEvent::Kind::Count)) return r.Fail("an event of an unknown kind");
        ev.kind = RecordEvent::Kind(head & 0x07);
        const uint8_t flag = head & 0x08, high = head >> 4;
        switch (ev.kind) {
        case RecordEvent::Kind::Key:
            if (high >= uint8_t(Key::Count)) return r.Fail("a key the game does not have");
            ev.key = Key(high);
            ev.down = flag != 0;
            break;
        case RecordEvent::Kind::Touch: {
            if (high > uint8_t(TouchPhase::Canceled)) return r.Fail("a touch phase the game does not have");
            ev.phase = TouchPhase(high);
            if (!r.Byte(ev.finger)) return false;
            if (flag) {
                uint64_t x, y;
                if (!r.Bounded(x, kMaxScreen, "a touch is off any screen") ||
                    !r.Bounded(y, kMaxScreen, "a touch is off any screen"))
                    return false;
                ev.x = float(x);
                ev.y = float(y);
            } else {
                if (!r.Float(ev.x) || !r.Float(ev.y)) return false;
                // Two whole coordinates belong in the varint form, so the float form is refused
                // for them; otherwise one touch would have two spellings.
                if (WholePixel(ev.x) && WholePixel(ev.y))
                    return r.Fail("a touch is not written in its shortest form");
            }
            break;
        }
        case RecordEvent::Kind::Text:
            // Kinds without a flag or a high part must leave those bits zero, so the whole byte
            // has to equal the kind.
            if (head != uint8_t(ev.kind)) return r.Fail("an event with stray flags");
            if (!r.Text(ev.text, "a text is cut off or too long")) return false;
            if (ev.text.empty()) return r.Fail("an empty text");
            break;
        case RecordEvent::Kind::Submit:
        case RecordEvent::Kind::Ad:
            if (head != uint8_t(ev.kind)) return r.Fail("an event with stray flags");
            // Unlike typed text, the name and the text may both be empty here.
            if (!r.Text(ev.target, "a name is cut off or too long") ||
                !r.Text(ev.text, "a text is cut off or too long"))
                return false;
            break;
        case RecordEvent::Kind::FocusLost:
            if (head != uint8_t(ev.kind)) return r.Fail("an event with stray flags");
            break;
        case RecordEvent::Kind::Resize: {
            if (head != uint8_t(ev.kind)) return r.Fail("an event with stray flags");
            uint64_t w, h;
            if (!r.Bounded(w, kMaxScreen, "a resize is not a size") ||
                !r.Bounded(h, kMaxScreen, "a resize is not a size") || w == 0 || h == 0)
                return r.Fail("a resize is not a size");
            ev.x = float(w);
            ev.y = float(h);
            break;
        }
        case RecordEvent::Kind::Count:
            break;
        }
        out.events.push_back(std::move(ev));
    }
    if (!r.in.empty()) return r.Fail("bytes after the record's end");
    return true;
}

namespace {
constexpr char kBase64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
int Base64Value(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}
} // namespace

std::string ToBase64(std::string_view bytes) {
    std::string out;
    // Rounds up to whole groups of three bytes, four characters each: 4 bytes reserve 8
    // characters.
    out.reserve((bytes.size() + 2) / 3 * 4);
    for (size_t i = 0; i < bytes.size(); i += 3) {
        uint32_t n = uint32_t(uint8_t(bytes[i])) << 16;
        if (i + 1 < bytes.size()) n |= uint32_t(uint8_t(bytes[i + 1])) << 8;
        if (i + 2 < bytes.size()) n |= uint32_t(uint8_t(bytes[i + 2]));
        out.push_back(kBase64[(n >> 18) & 63]);
        out.push_back(kBase64[(n >> 12) & 63]);
        // Missing bytes count as zero bits and their characters become padding: the single byte
        // 0x41 gives "QQ==".
        out.push_back(i + 1 < bytes.size() ? kBase64[(n >> 6) & 63] : '=');
        out.push_back(i + 2 < bytes.size() ? kBase64[n & 63] : '=');
    }
    return out;
}

bool FromBase64(std::string_view text, std::string& out, size_t maxBytes) {
    out.clear();
    // The size is checked before anything is reserved. Padding can stand for up to two bytes,
    // hence the allowance: with a limit of 4, eight characters pass here as at most 6 bytes, and
    // the final test decides on the real length.
    if (text.size() % 4 != 0 || text.size() / 4 * 3 > maxBytes + 2) return false;
    out.reserve(text.size() / 4 * 3);
    for (size_t i = 0; i < text.size(); i += 4) {
        int v[4];
        int pad = 0;
        for (int j = 0; j < 4; ++j) {
            char c = text[i + size_t(j)];
            // Padding is accepted only as the third or fourth character of the last group;
            // anywhere else the sign has no value and is refused.
            if (c == '=' && i + 4 == text.size() && j >= 2) {
                v[j] = 0;
                ++pad;
                continue;
            }
            if (pad > 0) return false; // data after padding
            v[j] = Base64Value(c);
            if (v[j] < 0) return false;
        }
        uint32_t n = uint32_t(v[0]) << 18 | uint32_t(v[1]) << 12 | uint32_t(v[2]) << 6 | uint32_t(v[3]);
        // Bits beyond the last byte must be zero: one spelling per record.
        if ((pad == 1 && (n & 0xff)) || (pad == 2 && (n & 0xffff))) return false;
        out.push_back(char(n >> 16));
        if (pad < 2) out.push_back(char((n >> 8) & 0xff));
        if (pad < 1) out.push_back(char(n & 0xff));
    }
    return out.size() <= maxBytes;
}

} // namespace sl
