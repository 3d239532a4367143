/*
 * Fills an EngineServices with newly made parts and hands over their ownership, so two engines
 * built from it share none of these objects. A service not assigned here keeps the default that
 * EngineServices gives it.
 */
#include "engine/platform/HeadlessServices.h"

#include "engine/audio/AudioDevice.h"
#include "engine/fx/CameraShake.h"
#include "engine/fx/Haptics.h"
#include "engine/input/Input.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/FocusNavigator.h"
#include "engine/ui/TweenSystem.h"

namespace sl {

EngineServices HeadlessServices() {
    EngineServices s;
    s.input = std::make_unique<Input>();
    s.physics = std::make_unique<PhysicsWorld>();
    s.audio = std::make_unique<RecordingAudio>();
    s.ui = std::make_unique<EventSystem>();
    s.shake = std::make_unique<CameraShake>();
    s.haptics = std::make_unique<Haptics>();
    s.focus = std::make_unique<FocusNavigator>();
    s.tweens = std::make_unique<TweenSystem>();
    return s;
}

} // namespace sl
