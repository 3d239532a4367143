/*
 * Refills the shared object pool for a new run: Awake empties it, then Start creates the trees and
 * several copies of each segment template. Emptying it after Start would discard the new objects.
 */
#include "course/GroundSegmentHolder.h"

#include "engine/core/ObjectPool.h"

#include <array>
#include <string_view>

namespace sl {

namespace {
// A list shorter than kSegmentKeys would still compile and leave empty keys for Start to request.
constexpr std::array<std::string_view, GroundSegmentHolder::kSegmentKeys> kSegmentKeyNames = {
    "seg_1", "seg_2", "seg_3",  "seg_4",  "seg_5",  "seg_6",  "seg_7",
    "seg_8", "seg_9", "seg_10", "seg_11", "seg_12", "seg_13", "seg_14"};
} // namespace

void GroundSegmentHolder::Awake() {
    // Pooled objects outlive scene loads: what the previous run left goes now.
    ObjectPool::Instance().Clear();
}

void GroundSegmentHolder::Start() {
    ObjectPool& pool = ObjectPool::Instance();
    for (int i = 0; i < kTrees; ++i)
        pool.CreateFromCache("tree");
    for (std::string_view key : kSegmentKeyNames)
        for (int i = 0; i < kCopiesPerSegment; ++i)
            pool.CreateFromCache(key);
    pool.RecycleActive();
    pool.Reserve("tree", kTreesReserved);
}

} // namespace sl
