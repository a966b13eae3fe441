// The pen samples of one stroke: at most the last 10, oldest first.
#pragma once

#include <windows.h>

namespace qorscroll {

struct Sample {
    DWORD tick = 0;  // GetTickCount when the pen operation was called
    int x = 0;
    int y = 0;
};

// Kept inline: the cap is small and fixed, so a stroke never allocates.
class SampleHistory {
public:
    static constexpr int kCapacity = 10;

    int size() const { return count_; }
    bool empty() const { return count_ == 0; }
    const Sample& operator[](int i) const { return samples_[i]; }
    const Sample& oldest() const { return samples_[0]; }
    const Sample& newest() const { return samples_[count_ - 1]; }

    void clear() { count_ = 0; }
    // When full, the oldest sample makes room; true when it did.
    bool Append(const Sample& sample);
    void RemoveOldest();

private:
    Sample samples_[kCapacity];
    int count_ = 0;
};

}  // namespace qorscroll
