#pragma once
// How many bytes a connected TCP socket has received so far, as the system counts them: the one
// measure of an answer's size that holds whatever the answer's framing (headers that never end
// included), read while the HTTP library is still reading. 0 when the system does not say.
#include <cstdint>

namespace sl {

uint64_t SocketBytesReceived(int socket);

} // namespace sl
