// Device capabilities and the display driver's escapes.
#include <atomic>
#include <cstring>

#include "api_support.h"
#include "handset/host/root.h"
#include "handset/host/screen.h"
#include "handset/raw_frame_buffer.h"

using namespace hs::gdi;

namespace {

// The driver's vertical-sync switch: kept, as the driver would, and otherwise without effect here.
std::atomic<DWORD> g_verticalSync{0};

// Scales 96 dpi by the panel's shorter side over 240, with 96 as the floor: 240 by 320 gives 96,
// 480 by 640 gives 192, and a side of 176 works out at 70 and is raised to 96. Multiplying first
// keeps the integer division from losing the ratio.
int DotsPerInch() {
    hs::HandsetSize size = hs::ScreenSize();
    int shorter = size.width < size.height ? size.width : size.height;
    int dpi = 96 * shorter / 240;
    return dpi < 96 ? 96 : dpi;
}

// The panel keeps the layout the handset was made with; a turned display keeps its rows in the
// turned shape, so the panel's pixels step through them crosswise.
RawFrameBufferInfo RawFrameBuffer() {
    const hs::screen::FrameBuffer frame = hs::screen::Screen();
    const hs::HandsetSize panel = hs::ScreenSize();
    // The stride counts pixels; the steps in the result count bytes, two to each 565 pixel.
    const int row = frame.stride * 2;
    // The steps set here, 2 bytes across and one row down, are those of the unturned display. The
    // default case therefore fills in only the pointer.
    RawFrameBufferInfo info{FORMAT_565, 16, nullptr, 2, row, panel.width, panel.height};
    auto* base = reinterpret_cast<char*>(frame.pixels);
    switch (hs::screen::Orientation()) {
        case hs::screen::kOrientation90:  // panel (x, y) at (y, W - 1 - x)
            // With W = 240, panel (0, 0) is at column 0 of buffer row 239. A step in panel x goes
            // up one row and a step in y goes one pixel right, so panel (239, 0) lands on row 0.
            info.pFramePointer = base + (panel.width - 1) * row;
            info.cxStride = -row;
            info.cyStride = 2;
            break;
        case hs::screen::kOrientation180:
            // Panel (0, 0) is the last pixel of the last row, so both steps run backwards.
            info.pFramePointer = base + (panel.height - 1) * row + (panel.width - 1) * 2;
            info.cxStride = -2;
            info.cyStride = -row;
            break;
        case hs::screen::kOrientation270:  // panel (x, y) at (H - 1 - y, x)
            // With H = 320, panel (0, 0) is at column 319 of row 0, byte 638. Panel x goes down
            // the rows and panel y goes left.
            info.pFramePointer = base + (panel.height - 1) * 2;
            info.cxStride = row;
            info.cyStride = -2;
            break;
        default:
            info.pFramePointer = base;
            break;
    }
    return info;
}

}  // namespace

extern "C" {

int GetDeviceCaps(HDC hdc, int nIndex) {
    if (!LookupDc(hdc)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    const hs::screen::FrameBuffer size = hs::screen::Screen();  // as the display is turned now
    // Taken from the panel's shorter side, so turning the display swaps the sizes below but leaves
    // the dpi alone.
    int dpi = DotsPerInch();
    switch (nIndex) {
        case TECHNOLOGY:
            return DT_RASDISPLAY;
        case HORZSIZE:
            // The factor 254 / 10 stands for 25.4 mm to the inch in integers: 240 pixels at 96 dpi
            // give 60960 / 960, cut down to 63.
            return size.width * 254 / (dpi * 10);  // millimetres
        case VERTSIZE:
            return size.height * 254 / (dpi * 10);
        case HORZRES:
            return size.width;
        case VERTRES:
            return size.height;
        case BITSPIXEL:
            return 16;
        case PLANES:
            return 1;
        case NUMCOLORS:
            return -1;
        case RASTERCAPS:
            return RC_BITBLT | RC_STRETCHBLT | RC_DI_BITMAP;
        case LOGPIXELSX:
        case LOGPIXELSY:
            return dpi;
        default:
            return 0;
    }
}

int ExtEscape(HDC hdc, int nEscape, int cbInput, LPCSTR lpszInData, int cbOutput, LPSTR lpszOutData) {
    if (!LookupDc(hdc)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return -1;
    }
    // The answers share one scheme: 1 for done or supported, 0 for an escape not known here, -1
    // for a bad DC or a missing or short buffer.
    switch (nEscape) {
        case QUERYESCSUPPORT: {
            if (cbInput < int(sizeof(DWORD)) || !lpszInData) return -1;
            DWORD code;
            // Copied bytewise, because a char buffer need not be aligned for a DWORD; the other
            // escapes do the same.
            std::memcpy(&code, lpszInData, sizeof code);
            // This list has to match the cases of the switch: an escape added below but not here
            // would work yet be reported as unsupported.
            return code == QUERYESCSUPPORT || code == HANDSET_ESCAPE_VBLANK || code == HANDSET_ESCAPE_VSYNC ||
                           code == GETRAWFRAMEBUFFER || code == HANDSET_ESCAPE_RAW_DONE
                       ? 1
                       : 0;
        }
        case GETRAWFRAMEBUFFER: {
            if (cbOutput < int(sizeof(RawFrameBufferInfo)) || !lpszOutData) return -1;
            // Worked out afresh on each call. The pointer and steps hold for the orientation at
            // that moment, so a caller must ask again after the display turns.
            RawFrameBufferInfo info = RawFrameBuffer();
            std::memcpy(lpszOutData, &info, sizeof info);
            return 1;
        }
        case HANDSET_ESCAPE_RAW_DONE: {
            if (cbInput < int(sizeof(DWORD)) || !lpszInData) return -1;
            const hs::screen::FrameBuffer frame = hs::screen::Screen();
            // Pixels written straight to the frame buffer pass no DcAccess, so no damage was
            // recorded for them. The changed part is unknown, hence the whole screen, in its
            // present shape.
            hs::screen::Damage(RECT{0, 0, frame.width, frame.height});
            return 1;
        }
        case HANDSET_ESCAPE_VBLANK: {
            if (cbOutput < int(sizeof(DWORD)) || !lpszOutData) return -1;
            DWORD inBlank = hs::screen::InVerticalBlank() ? 1 : 0;
            std::memcpy(lpszOutData, &inBlank, sizeof inBlank);
            return 1;
        }
        case HANDSET_ESCAPE_VSYNC: {
            if (cbInput < int(sizeof(DWORD)) || !lpszInData) return -1;
            DWORD state;
            std::memcpy(&state, lpszInData, sizeof state);
            g_verticalSync.store(state);
            return 1;
        }
        default:
            return 0;
    }
}

}  // extern "C"
