// The handset's screen: one RGB 5-6-5 frame buffer of the handset's size in the shared region,
// and the seam behind which the viewers (headless, SDL2 window) sit.
#pragma once

#include <cstdint>

#include "handset/base.h"

namespace hs::screen {

struct FrameBuffer {
    uint16_t* pixels = nullptr;  // row 0 is the top row
    int width = 0;
    int height = 0;
    int stride = 0;  // in pixels
};

// The frame buffer of this handset, shared by all its processes.
FrameBuffer Screen();
// Drawing code reports what it changed; viewers wait for changes instead of polling.
void Damage(const RECT& rect);
// The damage counter: WaitForDamage returns when it differs from `seen` or the time-out ends.
uint32_t DamageCount();
bool WaitForDamage(uint32_t seen, DWORD timeoutMs);
// Blocks until the display's next vertical blank (60 Hz, aligned to the handset's clock).
void WaitForVerticalBlank();

}  // namespace hs::screen
