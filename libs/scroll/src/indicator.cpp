// Scroll-indicator geometry in 24.8 fixed point, truncated.
#include <algorithm>
#include <cstdint>

#include "QorScroll.h"

extern "C" QOR_SCROLL_API HRESULT GetIndicatorInfo(int content, int view, int position, int out[2]) {
    if (!out || view < 0 || content <= view) return E_FAIL;
    // Wide arithmetic: view * view * 256 and (view - length) * position * 256 overflow 32 bits
    // long before a real list does.
    int64_t length = (int64_t(view) * view * 256 / content) >> 8;
    length = std::min<int64_t>(length, view);
    const __int128 scaled = __int128(view - length) * (__int128(position) * 256) / (int64_t(content) - view);
    const int64_t offset = int64_t(scaled >> 8);
    if (offset < 0) {
        out[0] = 0;
        out[1] = int(std::max<int64_t>(offset + length, 0));
    } else if (offset + length <= view) {
        out[0] = int(offset);
        out[1] = int(length);
    } else {
        out[0] = int(std::min<int64_t>(offset, view));
        out[1] = int(std::max<int64_t>(view - offset, 0));
    }
    return S_OK;
}
