/*
 * Passes a message first to the current engine's trace, if that is on, then to the calling
 * thread's sink; with neither, it is dropped.
 */
#include "game/GameMessages.h"

#include "engine/core/Engine.h"

namespace sl {

thread_local std::function<void(const std::string&)> gGameMessageSink;

void ShowGameMessage(const std::string& text) {
    if (Engine* e = Engine::Current(); e && e->trace.on()) e->trace.Begin("message").Str("text", text).End();
    if (gGameMessageSink) gGameMessageSink(text);
}

} // namespace sl
