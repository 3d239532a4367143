/*
 * Gives the unique_ptr members their deleting code where the services are complete types, so the
 * header gets by with forward declarations.
 */
#include "engine/core/EngineServices.h"

#include "engine/audio/AudioDevice.h"
#include "engine/fx/CameraShake.h"
#include "engine/fx/Haptics.h"
#include "engine/input/Input.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/store/Prefs.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/FocusNavigator.h"
#include "engine/ui/TweenSystem.h"

namespace sl {

// Out of line, where every service is a complete type.
EngineServices::EngineServices() = default;
EngineServices::~EngineServices() = default;
EngineServices::EngineServices(EngineServices&&) noexcept = default;
// Members are replaced in declaration order, each old service being deleted as its successor moves
// in.
EngineServices& EngineServices::operator=(EngineServices&&) noexcept = default;

} // namespace sl
