#pragma once
// The input script: one event a line, `<seconds> <action> [args]`, `#` starts a comment.
//   1.0 key space down            keys: space s r up down left right enter escape; down|up
//   2.0 touch 1 began 800 900     touch id, phase, x y in pixels
//   9.0 click RespawnButton       a began+ended touch at the centre of that UI object
//   9.5 text playerNameInputField snow fox   the rest of the line, typed and submitted
//   12.0 ad Rewarded_Android complete        ends the advert on screen
#include "engine/input/Input.h"

#include <string>
#include <vector>

namespace sl {

struct ScriptEvent {
    double time = 0;
    int line = 0;
    enum class Kind { Key, Touch, Click, Text, Ad } kind = Kind::Key;
    Key key = Key::Space;
    bool down = false;
    Touch touch;
    std::string target; // click/text object, advert unit
    std::string text;   // typed text, advert result
};

class ScriptedInput {
  public:
    // Parses a script; on the first malformed line returns false with "line N: what is wrong".
    bool Parse(const std::string& source, std::string& error);
    bool Load(const std::string& path, std::string& error);
    // Feeds due events into the engine's input each frame; click, text and ad events go to `onAction`.
    void Attach(Engine& e);
    const std::vector<ScriptEvent>& events() const { return events_; }

  private:
    std::vector<ScriptEvent> events_;
    size_t next_ = 0;
};

} // namespace sl
