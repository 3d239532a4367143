#pragma once
// The floating in-game message: every sender goes through here. It is traced and handed to the play
// interface when one is in the scene.
#include <functional>
#include <string>

namespace sl {

void ShowGameMessage(const std::string& text);
// Installed by the play-scene interface while it lives; empty otherwise.
extern thread_local std::function<void(const std::string&)> gGameMessageSink;

} // namespace sl
