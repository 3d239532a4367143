#include "online/SocketMeter.h"

#if defined(__linux__) && !defined(__EMSCRIPTEN__)
// The kernel's own tcp_info: the C library's copy is older and lacks the byte counts.
#include <cstddef>
#include <linux/tcp.h>
#include <netinet/in.h>
#include <sys/socket.h>
#endif

namespace sl {

uint64_t SocketBytesReceived(int socket) {
#if defined(__linux__) && !defined(__EMSCRIPTEN__)
    if (socket < 0) return 0;
    struct tcp_info info {};
    socklen_t size = sizeof info;
    if (getsockopt(socket, IPPROTO_TCP, TCP_INFO, &info, &size) != 0) return 0;
    // Older kernels fill in less of the structure.
    if (size < offsetof(struct tcp_info, tcpi_bytes_received) + sizeof info.tcpi_bytes_received) return 0;
    return info.tcpi_bytes_received;
#else
    (void)socket;
    return 0;
#endif
}

} // namespace sl
