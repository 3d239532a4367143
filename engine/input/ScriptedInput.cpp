/*
 * Parses a script of timed lines into compact events and feeds them to the game as its clock
 * reaches them. Parse reads the stream line by line, and ParseLine turns a line into at most one
 * event, whose words are stored in names_ and found by offset. Attach registers a driver that
 * plays the due events: keys, touches, clicks and typing go through Input's queue, while text
 * submits and added verbs act at once. Verbs have to be added before parsing, since an unknown
 * action is refused. The first bad line ends parsing with a message that names it.
 */
#include "engine/input/ScriptedInput.h"

#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/input/NumberText.h"
#include "engine/ui/EventSystem.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <sys/stat.h>

namespace sl {

static_assert(sizeof(ScriptEvent) == 24, "a script event stays compact");

namespace {
constexpr int kClickFingerId = 90;    // far from real finger ids so a scripted click never ends a held touch
constexpr uint64_t kMaxFingerId = 89; // script finger ids stay below the click's
constexpr double kMaxScriptSeconds = 1e7;      // the command line's longest run
constexpr double kMaxPixels = 1e6;             // a touch this far off the screen is a typo
constexpr size_t kMaxLineBytes = 64 * 1024;    // a longer line is not a script line
constexpr size_t kMaxNamesBytes = 0xFFFFFFF0u; // names are found by 32-bit offsets
constexpr int kMaxLines = 2'000'000'000;

std::string_view Trim(std::string_view s) {
    size_t a = s.find_first_not_of(" \t\r");
    if (a == std::string_view::npos) return {};
    size_t b = s.find_last_not_of(" \t\r");
    return s.substr(a, b - a + 1);
}

// The next space-separated word of `rest`, taken off its front.
std::string_view Word(std::string_view& rest) {
    size_t a = rest.find_first_not_of(" \t");
    if (a == std::string_view::npos) {
        rest = {};
        return {};
    }
    rest.remove_prefix(a);
    size_t b = rest.find_first_of(" \t");
    std::string_view w = rest.substr(0, b);
    // Without a following separator b is npos, so the word is all that was left and rest becomes
    // empty. From "key s down" this takes "key" and leaves " s down"; an empty result tells
    // callers that no word remains.
    rest.remove_prefix(b == std::string_view::npos ? rest.size() : b);
    return w;
}

} // namespace

std::string ScriptedInput::Quote(std::string_view s) {
    return "'" + ShortForMessage(s, 40) + "'";
}

void ScriptedInput::AddVerb(ScriptVerb verb) {
    // A verb with a known name is replaced in its own slot, so the indices held by events already
    // parsed still lead to it.
    for (ScriptVerb& v : verbs_)
        if (v.name == verb.name) {
            v = std::move(verb);
            return;
        }
    if (verbs_.size() < kMaxVerbs) verbs_.push_back(std::move(verb));
}

uint32_t ScriptedInput::AddName(std::string_view s) {
    if (s.empty()) return 0;
    // The table starts with a lone terminator, so offset 0 reads as the empty string and can mean
    // "no name". Adding "Play" to an empty table returns 1, and the next name lands at 6.
    if (names_.empty()) names_.push_back('\0');
    uint32_t at = uint32_t(names_.size());
    names_.append(s);
    names_.push_back('\0');
    return at;
}

const ScriptVerb* ScriptedInput::FindVerb(std::string_view name) const {
    for (const ScriptVerb& v : verbs_)
        if (v.name == name) return &v;
    return nullptr;
}

std::string_view ScriptedInput::Name(uint32_t offset) const {
    if (offset == 0 || offset >= names_.size()) return {};
    // Going through the C string ends the view at this name's terminator. The view points into
    // names_, so it holds only until names_ changes.
    return std::string_view(names_.c_str() + offset);
}

bool ScriptedInput::ParseLine(std::string_view raw, int lineNo, double& lastTime, std::string& error) {
    auto fail = [&](const std::string& what) {
        error = "line " + std::to_string(lineNo) + ": " + what + " (\"" + ShortForMessage(Trim(raw)) + "\")";
        return false;
    };
    // Names are stored zero-terminated, so a zero byte inside one would cut it short; it is
    // refused here with the other control bytes. Tabs separate words, and a carriage return may
    // precede the newline.
    for (size_t i = 0; i < raw.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(raw[i]);
        if ((c < 0x20 && c != '\t' && c != '\r') || c == 0x7F) {
            char what[80];
            std::snprintf(what, sizeof what, "control byte 0x%02x at column %zu; an input script is text", c,
                          i + 1);
            return fail(what);
        }
    }
    std::string_view line = raw;
    // Text events take the rest of the line verbatim, so only strip comments that follow whitespace.
    size_t hash = line.find(" #");
    // "1 key s down # go" is cut to "1 key s down". An indented comment is cut to its leading
    // blanks and then skipped as an empty line.
    if (!line.empty() && line[0] == '#')
        line = {};
    else if (hash != std::string_view::npos && line.find(" text ") == std::string_view::npos &&
             line.find(" type ") == std::string_view::npos)
        line = line.substr(0, hash);
    line = Trim(line);
    if (line.empty()) return true;
    std::string_view rest = line;
    // Declarators are evaluated from left to right, so the words come off the line in reading
    // order. The declarations below rely on this too.
    std::string_view timeStr = Word(rest), action = Word(rest);
    ScriptEvent ev;
    ev.line = lineNo;
    if (!ParseDecimal(timeStr, 0, kMaxScriptSeconds, ev.time))
        return fail("expected a time in seconds (0 to 10000000) first, not " + Quote(timeStr));
    // Equal times are allowed and keep their order in the script. Playback stops at the first
    // event not yet due, so an earlier time further down would be held back.
    if (ev.time < lastTime) return fail("events must be in time order");
    if (action == "key") {
        std::string_view key = Word(rest), dir = Word(rest), extra = Word(rest);
        Key k = Key::Space;
        if (!ParseKey(key, k))
            return fail("unknown key " + Quote(key) +
                        " (keys: space s r up down left right enter escape tab shift backspace f11)");
        if (dir != "down" && dir != "up") return fail("a key goes 'down' or 'up'");
        if (!extra.empty()) return fail("unexpected " + Quote(extra) + " after the key event");
        ev.kind = ScriptEvent::Kind::Key;
        ev.code = uint8_t(k);
        ev.down = dir == "down";
    } else if (action == "touch") {
        std::string_view id = Word(rest), phase = Word(rest), xs = Word(rest), ys = Word(rest);
        std::string_view extra = Word(rest);
        uint64_t idv = 0;
        double x = 0, y = 0;
        if (!ParseWhole(id, kMaxFingerId, idv)) return fail("a touch needs a whole id from 0 to 89");
        TouchPhase p = TouchPhase::Began;
        if (!ParseTouchPhase(phase, p))
            return fail("unknown touch phase " + Quote(phase) + " (began moved stationary ended canceled)");
        if (!ParseDecimal(xs, -kMaxPixels, kMaxPixels, x) || !ParseDecimal(ys, -kMaxPixels, kMaxPixels, y))
            return fail("a touch needs x and y in pixels");
        if (!extra.empty()) return fail("unexpected " + Quote(extra) + " after the touch event");
        ev.kind = ScriptEvent::Kind::Touch;
        ev.code = uint8_t(p);
        // The id fits a byte because ParseWhole has limited it to 89.
        ev.fingerId = uint8_t(idv);
        ev.data.touch = {float(x), float(y)};
    } else if (action == "click") {
        std::string_view target = Word(rest), extra = Word(rest);
        if (target.empty()) return fail("click needs the name of a UI object");
        if (!extra.empty()) return fail("unexpected " + Quote(extra) + " after the click");
        ev.kind = ScriptEvent::Kind::Click;
        ev.data.names = {AddName(target), 0};
    } else if (action == "text") {
        std::string_view target = Word(rest);
        if (target.empty()) return fail("text needs the name of a text input");
        // Spaces before the text are dropped and those inside it are kept, so "2 text Field  a b"
        // submits "a b". With nothing after the target the stored offset is 0, which submits an
        // empty text.
        size_t a = rest.find_first_not_of(' ');
        ev.kind = ScriptEvent::Kind::Text;
        uint32_t t = AddName(target);
        ev.data.names = {t, AddName(a == std::string_view::npos ? std::string_view() : rest.substr(a))};
    } else if (action == "type") {
        size_t a = rest.find_first_not_of(' ');
        if (a == std::string_view::npos) return fail("type needs the text to type");
        ev.kind = ScriptEvent::Kind::Type;
        ev.data.names = {0, AddName(rest.substr(a))};
    } else if (const ScriptVerb* verb = FindVerb(action)) {
        std::string_view target = Word(rest), word = Word(rest), extra = Word(rest);
        // The check is optional and returns an empty string when the words are fine; otherwise its
        // result becomes the error message.
        if (verb->check)
            if (std::string wrong = verb->check(target, word, extra); !wrong.empty()) return fail(wrong);
        ev.kind = ScriptEvent::Kind::Verb;
        // An index is stored rather than the pointer, which would dangle if verbs_ reallocated.
        ev.code = uint8_t(verb - verbs_.data());
        uint32_t t = AddName(target);
        ev.data.names = {t, AddName(word)};
    } else {
        std::string known = "key touch click text type";
        for (const ScriptVerb& v : verbs_)
            known += " " + v.name;
        return fail("unknown action " + Quote(action) + " (" + known + ")");
    }
    // Tested after the names are added but before the event is stored: if an offset wrapped past
    // 32 bits, the table is over the limit and the line is refused.
    if (names_.size() > kMaxNamesBytes) return fail("the script's names and texts are too long");
    lastTime = ev.time;
    events_.push_back(ev);
    return true;
}

bool ScriptedInput::Parse(std::istream& in, std::string& error) {
    // The verbs stay, but events, names and the play position start over, so a newly parsed script
    // plays from its first event.
    events_.clear();
    names_.clear();
    next_ = 0;
    std::streambuf* buf = in.rdbuf();
    // The comma expression sets the error and then yields false as the result.
    if (!buf) return error = "nothing to read", false;
    std::string line;
    line.reserve(256);
    double lastTime = 0;
    for (int lineNo = 1;; ++lineNo) {
        line.clear();
        bool tooLong = false, any = false;
        int c;
        // The line is kept only up to the longest a script line can be; the rest is skipped unread.
        while ((c = buf->sbumpc()) != std::char_traits<char>::eof() && c != '\n') {
            any = true;
            if (line.size() < kMaxLineBytes)
                line.push_back(char(c));
            else
                tooLong = true;
        }
        bool end = c == std::char_traits<char>::eof();
        // any tells an unfinished last line from an end right after a newline: "a\nb" gives two
        // lines, "a\n" only one.
        if (end && !any) break;
        std::string_view view = line;
        // A byte-order mark, as some editors write, starts the first line.
        if (lineNo == 1 && view.substr(0, 3) == "\xEF\xBB\xBF") view.remove_prefix(3);
        // A line of exactly 65536 bytes still passes; one more byte sets tooLong. The message
        // shows the start that was kept.
        if (tooLong) {
            error = "line " + std::to_string(lineNo) + ": longer than " + std::to_string(kMaxLineBytes) +
                    " bytes (\"" + ShortForMessage(Trim(view)) + "\")";
            return false;
        }
        if (!ParseLine(view, lineNo, lastTime, error)) return false;
        if (end) break;
        // Stops while lineNo is still below the largest 32-bit int, so the increment cannot
        // overflow.
        if (lineNo == kMaxLines) return error = "more lines than a script can have", false;
    }
    if (in.bad()) return error = "the script could not be read to its end", false;
    return true;
}

bool ScriptedInput::Parse(const std::string& source, std::string& error) {
    std::istringstream in(source);
    return Parse(in, error);
}

bool ScriptedInput::Load(const std::string& path, std::string& error) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        error = std::string("cannot read the input script: ") + std::strerror(errno);
        return false;
    }
    // Opening a folder as a stream can succeed on some systems and fail only on reading, so it is
    // caught beforehand with a clear message.
    if (S_ISDIR(st.st_mode)) {
        error = "is a folder, not an input script";
        return false;
    }
    std::ifstream f(path, std::ios::binary);
    if (!f) {
        error = std::string("cannot read the input script: ") + std::strerror(errno);
        return false;
    }
    return Parse(f, error);
}

void ScriptedInput::Attach(Engine& engine) {
    // The driver captures this object's address, so the object must neither move nor be destroyed
    // while the engine's input can still call it. Input runs drivers before it applies its queue,
    // so events queued here take effect in the same frame.
    engine.input().drivers.push_back([this](Input& in, Engine& e) {
        constexpr double kDueEpsilon = 1e-6; // seconds; an event at 3.0 applies in the frame at 3.0
        // Script times count paused frames too, so a script can pause the game and resume it.
        while (next_ < events_.size() && events_[next_].time <= e.time.unscaledTime + kDueEpsilon) {
            // The position moves on before the event acts, so an event whose target is missing is
            // logged once and not tried again.
            const ScriptEvent& ev = events_[next_++];
            bool named = ev.kind != ScriptEvent::Kind::Key && ev.kind != ScriptEvent::Kind::Touch &&
                         ev.kind != ScriptEvent::Kind::Type;
            const char* target = named && !names_.empty() ? names_.c_str() + ev.data.names.target : "";
            switch (ev.kind) {
            case ScriptEvent::Kind::Key:
                in.KeyEvent(ev.key(), ev.down);
                break;
            case ScriptEvent::Kind::Touch:
                in.TouchEvent(ev.fingerId, ev.phase(), {ev.data.touch.x, ev.data.touch.y});
                break;
            case ScriptEvent::Kind::Click: {
                glm::vec2 c;
                // The name is looked up when the event plays, since the object need not exist when
                // the script is parsed. A miss only warns, and the script goes on.
                if (!e.ui().CenterOf(target, c)) {
                    Log::Warn("input script line %d: no visible UI object named '%s' to click", ev.line,
                              target);
                    break;
                }
                // A tap: pressed and let go within the frame, as a quick finger does.
                in.TouchEvent(kClickFingerId, TouchPhase::Began, c);
                // Input holds this end back until the next frame, so the UI gets a frame in which
                // the touch has just begun.
                in.TouchEvent(kClickFingerId, TouchPhase::Ended, c);
                break;
            }
            case ScriptEvent::Kind::Type:
                in.TextEvent(Name(ev.data.names.text));
                break;
            case ScriptEvent::Kind::Text:
                // A submit bypasses Input's queue, so BeginFrame would never show it to the tap;
                // it is reported here, ahead of its effect.
                if (in.tap) in.tap->OnSubmit(target, Name(ev.data.names.text));
                if (!e.ui().SubmitText(target, std::string(Name(ev.data.names.text))))
                    Log::Warn("input script line %d: no text input named '%s'", ev.line, target);
                break;
            case ScriptEvent::Kind::Verb:
                // A verb without a run function parses normally but does nothing here, and the tap
                // is not told of it.
                if (ev.code < verbs_.size() && verbs_[ev.code].run) {
                    if (in.tap) in.tap->OnScriptVerb(verbs_[ev.code].name, target, Name(ev.data.names.text));
                    verbs_[ev.code].run(e, ev.line, target, std::string(Name(ev.data.names.text)));
                }
                break;
            }
        }
    });
}

} // namespace sl
