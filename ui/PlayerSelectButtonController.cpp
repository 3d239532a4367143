#include "ui/PlayerSelectButtonController.h"

namespace sl {

void PlayerSelectButtonController::SelectPlayer() {}

} // namespace sl
