/*
 * Keeps the finger ids packed in the first count_ slots of a fixed array. Removal fills the gap
 * with the last id, so their order is not kept.
 */
#include "skier/StartTouches.h"

namespace sl {

void StartTouches::Take(const Input& in) {
    count_ = 0;
    for (int i = 0; i < in.touchCount() && count_ < int(ids_.size()); ++i)
        ids_[size_t(count_++)] = in.GetTouch(i).fingerId;
}

void StartTouches::ForgetGone(const Input& in) {
    // Walks down so that the id moved into slot k comes from a slot already checked.
    for (int k = count_ - 1; k >= 0; --k) {
        bool present = false;
        for (int i = 0; i < in.touchCount() && !present; ++i)
            present = in.GetTouch(i).fingerId == ids_[size_t(k)];
        if (!present) ids_[size_t(k)] = ids_[size_t(--count_)];
    }
}

bool StartTouches::Has(int fingerId) const {
    for (int i = 0; i < count_; ++i)
        if (ids_[size_t(i)] == fingerId) return true;
    return false;
}

void StartTouches::Forget(int fingerId) {
    for (int i = 0; i < count_; ++i)
        if (ids_[size_t(i)] == fingerId) {
            ids_[size_t(i)] = ids_[size_t(--count_)];
            return;
        }
}

} // namespace sl
