/*
 * Drops the oldest sample by shifting the others down, so index 0 stays the oldest and Append
 * writes at count_.
 */
#include "sample_history.h"

namespace qorscroll {

bool SampleHistory::Append(const Sample& sample) {
    bool dropped = false;
    if (count_ == kCapacity) {
        RemoveOldest();
        dropped = true;
    }
    samples_[count_++] = sample;
    return dropped;
}

void SampleHistory::RemoveOldest() {
    if (count_ == 0) return;
    for (int i = 1; i < count_; ++i) samples_[i - 1] = samples_[i];
    --count_;
}

}  // namespace qorscroll
