/*
 * Counts and traces a vibration request, then hands it to the device callback if one is set.
 */
#include "engine/fx/Haptics.h"

#include "engine/core/Engine.h"

namespace sl {

void Haptics::Vibrate(int milliseconds) {
    if (!enabled_) return;
    lastMs_ = milliseconds;
    ++count_;
    if (Engine* e = Engine::Current(); e && e->trace.on())
        e->trace.Begin("vibrate").Int("ms", milliseconds).End();
    if (device) device(milliseconds);
}

} // namespace sl
