// The input script parser, on any bytes.
#include "engine/core/Log.h"
#include "engine/input/ScriptedInput.h"
#include "online/HouseAdService.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    sl::Log::SetQuiet(true);
    sl::ScriptedInput script;
    sl::HouseAdService::AddScriptVerb(script); // the game's scripts know the advert line
    std::string error;
    if (!script.Parse(std::string(reinterpret_cast<const char*>(data), size), error)) {
        if (error.empty() || error.size() > 400) std::abort(); // refusals are short and say why
        return 0;
    }
    // Events that are taken are in time order with finite times, and their names can be read back.
    double last = 0;
    for (const sl::ScriptEvent& ev : script.events()) {
        if (!std::isfinite(ev.time) || ev.time < last) std::abort();
        last = ev.time;
        if (ev.kind == sl::ScriptEvent::Kind::Touch) {
            if (!std::isfinite(ev.data.touch.x) || !std::isfinite(ev.data.touch.y)) std::abort();
        } else if (ev.kind != sl::ScriptEvent::Kind::Key) {
            (void)script.Name(ev.data.names.target).size();
            (void)script.Name(ev.data.names.text).size();
        }
    }
    return 0;
}
