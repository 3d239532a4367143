#include "engine/input/ScriptedInput.h"

#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/ui/EventSystem.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace sl {

namespace {
constexpr int kClickFingerId = 90; // far from real finger ids so a scripted click never ends a held touch

bool ParseNumber(const std::string& s, double& out) {
    if (s.empty()) return false;
    char* end = nullptr;
    out = std::strtod(s.c_str(), &end);
    return end && *end == '\0';
}

std::string Trim(const std::string& s) {
    size_t a = s.find_first_not_of(" \t\r");
    if (a == std::string::npos) return {};
    size_t b = s.find_last_not_of(" \t\r");
    return s.substr(a, b - a + 1);
}
} // namespace

bool ScriptedInput::Parse(const std::string& source, std::string& error) {
    events_.clear();
    std::istringstream in(source);
    std::string raw;
    int lineNo = 0;
    double lastTime = -1;
    while (std::getline(in, raw)) {
        ++lineNo;
        std::string line = raw;
        // Text events take the rest of the line verbatim, so only strip comments that follow whitespace.
        size_t hash = line.find(" #");
        if (!line.empty() && line[0] == '#')
            line.clear();
        else if (hash != std::string::npos && line.find(" text ") == std::string::npos)
            line = line.substr(0, hash);
        line = Trim(line);
        if (line.empty()) continue;
        auto fail = [&](const std::string& what) {
            error = "line " + std::to_string(lineNo) + ": " + what + " (\"" + Trim(raw) + "\")";
            return false;
        };
        std::istringstream ls(line);
        std::string timeStr, action;
        ls >> timeStr >> action;
        ScriptEvent ev;
        ev.line = lineNo;
        if (!ParseNumber(timeStr, ev.time) || ev.time < 0) return fail("expected a time in seconds first");
        if (ev.time < lastTime) return fail("events must be in time order");
        lastTime = ev.time;
        if (action == "key") {
            std::string key, dir, extra;
            ls >> key >> dir;
            if (!ParseKey(key, ev.key))
                return fail("unknown key '" + key + "' (keys: space s r up down left right enter escape)");
            if (dir != "down" && dir != "up") return fail("a key goes 'down' or 'up'");
            if (ls >> extra) return fail("unexpected '" + extra + "' after the key event");
            ev.kind = ScriptEvent::Kind::Key;
            ev.down = dir == "down";
        } else if (action == "touch") {
            std::string id, phase, xs, ys, extra;
            ls >> id >> phase >> xs >> ys;
            double idv, x, y;
            if (!ParseNumber(id, idv) || idv < 0 || idv != double(int(idv)))
                return fail("a touch needs a whole id");
            if (!ParseTouchPhase(phase, ev.touch.phase))
                return fail("unknown touch phase '" + phase + "' (began moved stationary ended canceled)");
            if (!ParseNumber(xs, x) || !ParseNumber(ys, y)) return fail("a touch needs x and y in pixels");
            if (ls >> extra) return fail("unexpected '" + extra + "' after the touch event");
            ev.kind = ScriptEvent::Kind::Touch;
            ev.touch.fingerId = int(idv);
            ev.touch.position = {float(x), float(y)};
        } else if (action == "click") {
            std::string extra;
            ls >> ev.target;
            if (ev.target.empty()) return fail("click needs the name of a UI object");
            if (ls >> extra) return fail("unexpected '" + extra + "' after the click");
            ev.kind = ScriptEvent::Kind::Click;
        } else if (action == "text") {
            ls >> ev.target;
            if (ev.target.empty()) return fail("text needs the name of a text input");
            std::string rest;
            std::getline(ls, rest);
            ev.text = rest.empty() ? rest
                                   : rest.substr(rest.find_first_not_of(' ') == std::string::npos
                                                     ? rest.size()
                                                     : rest.find_first_not_of(' '));
            ev.kind = ScriptEvent::Kind::Text;
        } else if (action == "ad") {
            std::string extra;
            ls >> ev.target >> ev.text;
            if (ev.target.empty()) return fail("ad needs an advert unit");
            if (ev.text != "complete" && ev.text != "skip" && ev.text != "unknown" && ev.text != "fail")
                return fail("an advert ends with complete, skip, unknown or fail");
            if (ls >> extra) return fail("unexpected '" + extra + "' after the advert result");
            ev.kind = ScriptEvent::Kind::Ad;
        } else {
            return fail("unknown action '" + action + "' (key touch click text ad)");
        }
        events_.push_back(std::move(ev));
    }
    return true;
}

bool ScriptedInput::Load(const std::string& path, std::string& error) {
    std::ifstream f(path);
    if (!f) {
        error = "cannot read the input script " + path;
        return false;
    }
    std::stringstream ss;
    ss << f.rdbuf();
    return Parse(ss.str(), error);
}

void ScriptedInput::Attach(Engine& engine) {
    engine.input().drivers.push_back([this](Input& in, Engine& e) {
        constexpr double kDueEpsilon = 1e-6; // seconds; an event at 3.0 applies in the frame at 3.0
        // Script times count paused frames too, so a script can pause the game and resume it.
        while (next_ < events_.size() && events_[next_].time <= e.time.unscaledTime + kDueEpsilon) {
            const ScriptEvent& ev = events_[next_++];
            switch (ev.kind) {
            case ScriptEvent::Kind::Key:
                in.KeyEvent(ev.key, ev.down);
                break;
            case ScriptEvent::Kind::Touch:
                in.TouchEvent(ev.touch.fingerId, ev.touch.phase, ev.touch.position);
                break;
            case ScriptEvent::Kind::Click: {
                glm::vec2 c;
                if (!e.ui().CenterOf(ev.target, c)) {
                    Log::Warn("input script line %d: no visible UI object named '%s' to click", ev.line,
                              ev.target.c_str());
                    break;
                }
                // A tap: pressed and let go within the frame, as a quick finger does.
                in.TouchEvent(kClickFingerId, TouchPhase::Began, c);
                in.TouchEvent(kClickFingerId, TouchPhase::Ended, c);
                break;
            }
            case ScriptEvent::Kind::Text:
                if (!e.ui().SubmitText(ev.target, ev.text))
                    Log::Warn("input script line %d: no text input named '%s'", ev.line, ev.target.c_str());
                break;
            case ScriptEvent::Kind::Ad:
                if (e.ui().onAdResult)
                    e.ui().onAdResult(ev.target, ev.text);
                else
                    Log::Warn("input script line %d: no advert service to end '%s'", ev.line,
                              ev.target.c_str());
                break;
            }
        }
    });
}

} // namespace sl
