/*
 * Stores a picture's sprite name and alpha, and writes a trace event for changes while tracing is
 * on.
 */
#include "engine/ui/Image.h"

#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"

namespace sl {

void Image::SetSprite(const std::string& s) {
    sprite_ = s;
    if (Engine* e = Engine::Current(); e && e->trace.on())
        e->trace.Begin("picture").Str("object", gameObject().name()).Str("sprite", s).End();
}

void Image::SetAlpha(float a) {
    // An alpha tween calls this every frame, so equal values leave no trace.
    if (a == color.a) return;
    color.a = a;
    if (Engine* e = Engine::Current(); e && e->trace.on())
        e->trace.Begin("picture").Str("object", gameObject().name()).Num("alpha", a).End();
}

} // namespace sl
