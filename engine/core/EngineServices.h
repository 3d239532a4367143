#pragma once
// The services an engine hands to its scenes (`e.input()`, `e.audio()`, ...), given to the engine
// whole and owned by it from then on. Which ones fill it, real backends or recording ones, is decided
// where the program is put together: the app for a run of the game (app/GameRunner), the headless
// set (HeadlessServices) for tests and tools.
#include <memory>

namespace sl {

class Input;
class PhysicsWorld;
class AudioDevice;
class Prefs;
class EventSystem;
class CameraShake;
class Haptics;
class FocusNavigator;
class TweenSystem;

struct EngineServices {
    EngineServices();
    ~EngineServices();
    EngineServices(EngineServices&&) noexcept;
    EngineServices& operator=(EngineServices&&) noexcept;

    std::unique_ptr<Input> input;
    std::unique_ptr<PhysicsWorld> physics;
    std::unique_ptr<AudioDevice> audio;
    std::unique_ptr<Prefs> prefs; // may stay empty until the program opens its store
    std::unique_ptr<EventSystem> ui;
    std::unique_ptr<CameraShake> shake;
    std::unique_ptr<Haptics> haptics;
    std::unique_ptr<FocusNavigator> focus;
    std::unique_ptr<TweenSystem> tweens;
};

} // namespace sl
