/*
 * Stores a label's text and traces real changes only, so callers may set it every frame without
 * flooding the trace.
 */
#include "engine/ui/Text.h"

#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"

namespace sl {

void Text::SetText(const std::string& t) {
    if (t == text_) return;
    text_ = t;
    if (Engine* e = Engine::Current(); e && e->trace.on())
        e->trace.Begin("text").Str("object", gameObject().name()).Str("text", text_).End();
}

} // namespace sl
