/*
 * Hands out mesh ids from an atomic counter starting at 1.
 */
#include "engine/render/Mesh.h"

#include <atomic>

namespace sl {

uint64_t Mesh::NextId() {
    static std::atomic<uint64_t> next{1};
    return next++;
}

} // namespace sl
