#pragma once
// The input script: one event a line, `<seconds> <action> [args]`, `#` starts a comment.
//   1.0 key space down            keys: space s r up down left right enter escape tab shift
//                                 backspace f11; down|up
//   1.0 type snow fox             the rest of the line as a keyboard's text input (with no key
//                                 events: a script presses a typed game key with `key` itself)
//   2.0 touch 1 began 800 900     touch id, phase, x y in pixels
//   9.0 click RespawnButton       a began+ended touch at the centre of that UI object
//   9.5 text playerNameInputField snow fox   the rest of the line, typed and submitted
//   12.0 <verb> <target> <word>              a verb the game adds (AddVerb)
// Times and numbers are plain decimals; a script is read as a stream, line by line, and kept as
// compact events (names and texts in one shared buffer), so a long script costs little memory.
#include "engine/input/Input.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <istream>
#include <string>
#include <string_view>
#include <vector>

namespace sl {

// 24 bytes an event: a script of millions of lines stays about the size of its file in memory.
struct ScriptEvent {
    double time = 0;
    int32_t line = 0;
    enum class Kind : uint8_t { Key, Touch, Click, Text, Verb, Type } kind = Kind::Key;
    uint8_t code = 0; // a key event's key, a touch's phase, a game verb's number
    bool down = false;
    uint8_t fingerId = 0;
    struct Point {
        float x, y; // pixels
    };
    struct Names {
        uint32_t target,
            text; // offsets into the script's names: the object or verb's target, the text or word
    };
    union {
        Point touch;
        Names names;
    } data{};

    Key key() const { return Key(code); }
    TouchPhase phase() const { return TouchPhase(code); }
};

// A verb the game adds to the script: `<seconds> <name> <target> <word>`. Its words are checked as
// the script is read and it is carried out in the frame it is due.
struct ScriptVerb {
    std::string name;
    // The words after the verb (and what follows them, which should be nothing): empty takes them,
    // anything else is what is wrong with the line.
    std::function<std::string(std::string_view target, std::string_view word, std::string_view extra)> check;
    std::function<void(Engine& e, int line, const std::string& target, const std::string& word)> run;
};

class ScriptedInput {
  public:
    static constexpr size_t kMaxVerbs = 16;
    // Adds a verb; a verb of that name already there is replaced. Add verbs before parsing.
    void AddVerb(ScriptVerb verb);
    // A word of a line as an error message shows it: quoted, and cut when long.
    static std::string Quote(std::string_view word);

    // Parses a script; on the first malformed line returns false with "line N: what is wrong".
    bool Parse(const std::string& source, std::string& error);
    bool Parse(std::istream& in, std::string& error);
    // Reads a script file as a stream; a folder or unreadable file is refused.
    bool Load(const std::string& path, std::string& error);
    // Feeds due events into the engine's input each frame (typing as text input); clicks and text
    // submissions go to the interface, game verbs to the game.
    void Attach(Engine& e);
    const std::deque<ScriptEvent>& events() const { return events_; }
    // The name or text at an event's offset.
    std::string_view Name(uint32_t offset) const;

  private:
    bool ParseLine(std::string_view raw, int lineNo, double& lastTime, std::string& error);
    const ScriptVerb* FindVerb(std::string_view name) const;
    uint32_t AddName(std::string_view s);
    std::deque<ScriptEvent> events_; // a deque grows without copying what it holds
    std::string names_;              // NUL-separated names and texts; offset 0 is the empty one
    std::vector<ScriptVerb> verbs_;
    size_t next_ = 0;
};

} // namespace sl
