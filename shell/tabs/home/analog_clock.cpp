/*
 * Draws the hands and centre caps of an analog clock by turning pictures and blending them
 * straight into the 16-bit bitmap selected in the target DC. SetProperty takes the places and
 * picture indices, so it must run before Initialize, which loads the pictures by those indices.
 * Render passes the stored times to DrawHands, which uses RotateHand for the hands and
 * BlendMasked565 for the caps. In handBitmap_ a colour picture is followed by its mask.
 */
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

#include "base/image_factory.h"
#include "base/pixels565.h"
#include "base/property_values.h"
#include "base/reg_helper.h"
#include "tabs/home/home_parts.h"

namespace {

constexpr wchar_t kAnalogKey[] = L"\\SOFTWARE\\Qor\\Pelara2D\\Home\\AnalogClock";

struct AngleTables {
    int sine[360];
    // The cosine is negated because y grows downwards, so angle 0 points up and angles run
    // clockwise. Both tables are scaled by 1024: angle 0 gives (0, -1024) and angle 90 gives
    // (1024, 0).
    int negCosine[360];
    AngleTables() {
        for (int a = 0; a < 360; ++a) {
            double r = a * 3.14159265358979323846 / 180.0;
            sine[a] = int(std::lround(std::sin(r) * 1024));
            negCosine[a] = int(std::lround(-std::cos(r) * 1024));
        }
    }
};
const AngleTables& Tables() {
    static const AngleTables tables;
    return tables;
}

// The 16-bit pixels of a bitmap with its row length in pixels; null when it has none.
WORD* Pixels565(HBITMAP bitmap, int* width, int* height, int* stride) {
    DIBSECTION dib = {};
    // GetObject fills a whole DIBSECTION just for a DIB section. A device-dependent bitmap yields
    // the shorter BITMAP part and is refused, since it offers no pointer to its pixels.
    if (bitmap == nullptr || GetObjectW(bitmap, sizeof dib, &dib) != sizeof dib ||
        dib.dsBm.bmBitsPixel != 16 || dib.dsBm.bmBits == nullptr)
        return nullptr;
    *width = dib.dsBm.bmWidth;
    *height = dib.dsBm.bmHeight < 0 ? -dib.dsBm.bmHeight : dib.dsBm.bmHeight;
    *stride = dib.dsBm.bmWidthBytes / 2;
    return static_cast<WORD*>(dib.dsBm.bmBits);
}

}  // namespace

AnalogClock::~AnalogClock() {
    for (HBITMAP& bitmap : handBitmap_) {
        if (bitmap != nullptr) DeleteObject(bitmap);
        bitmap = nullptr;
    }
}

// A non-empty registry string wins over the layout value for the rectangle and the centre. The
// registry rectangle is x, y, width, height and is turned into edges: 10, 20, 100, 50 gives right
// 110 and bottom 70. Ids 82 to 85 fill four picture indices each, so id 83 writes entries 4 to 7.
bool AnalogClock::SetProperty(int id, const wchar_t* value) {
    if (value == nullptr) return true;
    wchar_t text[261] = {};
    CRegHelper reg;
    bool stored = reg.Open(HKEY_LOCAL_MACHINE, kAnalogKey);
    if (id == 80) {
        int v[4] = {};
        if (stored && reg.QueryString(L"Rect", text, 260) && text[0] != 0) {
            ParseIntList(v, 4, text, nullptr);
            rect_ = {v[0], v[1], v[0] + v[2], v[1] + v[3]};
        } else {
            ParseRect(value, &rect_);
        }
    } else if (id == 81) {
        if (stored && reg.QueryString(L"CenterPos", text, 260) && text[0] != 0)
            ParsePoint(text, &centre_);
        else
            ParsePoint(value, &centre_);
    } else if (id >= 82 && id <= 85) {
        ParseIntList(&imageIndex_[(id - 82) * 4], 4, value, nullptr);
    }
    return true;
}

HRESULT AnalogClock::Initialize() {
    ImageFactory* factory = ImageFactory::Instance();
    if (factory == nullptr) return E_FAIL;
    for (int i = 0; i < 16; ++i) {
        const wchar_t* name = factory->GetImageName(imageIndex_[i]);
        if (name != nullptr) handBitmap_[i] = factory->LoadBitmap(name, 0, FALSE);
    }
    return S_OK;
}

void AnalogClock::SetTime() {
    SYSTEMTIME now;
    GetLocalTime(&now);
    hour_ = now.wHour;
    minute_ = now.wMinute;
}

void AnalogClock::SetAlarm(int hour, int minute) {
    if (hour >= 0 && minute >= 0) {
        alarmHour_ = hour;
        alarmMinute_ = minute;
    } else {
        alarmHour_ = alarmMinute_ = -1;
    }
}

void AnalogClock::Render(HDC dc, const RECT* clip) {
    if (!visible_ || (clip != nullptr && !RectsMeet(*clip, rect_))) return;
    int h = hour_ >= 12 ? hour_ - 12 : hour_;
    int ah = alarmHour_ >= 12 ? alarmHour_ - 12 : alarmHour_;
    DrawHands(dc, h, minute_, ah, alarmMinute_, centre_.x, centre_.y);
}

void AnalogClock::DrawHands(HDC dc, int hour, int minute, int alarmHour, int alarmMinute, int cx, int cy) {
    HBITMAP target = static_cast<HBITMAP>(GetCurrentObject(dc, OBJ_BITMAP));
    if (target == nullptr) return;
    // One hand: picture is the index of the colour bitmap and the next index its mask. The angle
    // is brought into 0 to 359, which RotateHand requires; -30 becomes 330.
    auto hand = [&](int piece, int picture, int x, int y, int angle, int offset) {
        RotateHand(target, handBitmap_[picture], handBitmap_[picture + 1], kHandSizes[piece].width,
                   kHandSizes[piece].length, x, y, ((angle % 360) + 360) % 360, offset);
    };
    if (alarmHour >= 0 && alarmMinute >= 0) {
        // Half a degree per minute on a twelve-hour dial: 3:30 is 210 minutes, so 105 degrees.
        int angle = (alarmHour * 60 + alarmMinute) >> 1;
        hand(1, 2, cx, cy + 1, angle, 0);
        hand(0, 0, cx, cy, angle, 0);
    }
    hand(3, 6, cx, cy + 2, HourAngle(hour, minute), 15);
    hand(2, 4, cx, cy, HourAngle(hour, minute), 15);
    hand(5, 10, cx, cy + 2, MinuteAngle(minute), 15);
    hand(4, 8, cx, cy, MinuteAngle(minute), 15);
    // The caps, unrotated, each with its own mask.
    int dw, dh, ds;
    WORD* dst = Pixels565(target, &dw, &dh, &ds);
    for (int cap : {14, 12}) {
        int w, h, s, mw, mh, ms;
        WORD* colour = Pixels565(handBitmap_[cap], &w, &h, &s);
        WORD* mask = Pixels565(handBitmap_[cap + 1], &mw, &mh, &ms);
        if (dst == nullptr || colour == nullptr || mask == nullptr || mw < w || mh < h || s != ms) continue;
        int y = cap == 14 ? cy + 3 : cy;
        BlendMasked565(dst, ds, dh, cx - w / 2, y - h / 2, w, h, colour, s, h, 0, 0, mask, 0, 0, ms, mh);
    }
}

bool RotateHand(HBITMAP destination, HBITMAP colour, HBITMAP mask, int w, int n, int cx, int cy, int a,
                int o) {
    int dw, dh, ds, cw, ch, cs, mw, mh, ms;
    WORD* dst = Pixels565(destination, &dw, &dh, &ds);
    WORD* src = Pixels565(colour, &cw, &ch, &cs);
    WORD* msk = Pixels565(mask, &mw, &mh, &ms);
    // A picture smaller than the hand it stands for is refused, never read beyond.
    if (dst == nullptr || src == nullptr || msk == nullptr || cw < w || ch < n || mw < w || mh < n || w < 1 ||
        n < 1 || a < 0 || a >= 360 || o < 0 || o >= n)
        return false;
    // Row 0 is the tip and the last row the tail. With n 60 and o 15, pr is 44: row 0 lies 44
    // pixels out, rows 44 and 45 both lie on the centre, and row 59 lies 14 pixels behind it.
    const int pr = n - o - 1;
    const int hw = w / 2;
    const long long X0 = cx * 1024LL, Y0 = cy * 1024LL;
    const int s = Tables().sine[a], c = Tables().negCosine[a];
    long long tipX = X0 + s * (long long)pr, tipY = Y0 + c * (long long)pr;
    long long tailX = X0 - s * (long long)o, tailY = Y0 - c * (long long)o;
    // The box holds both ends of the hand plus half its width and one pixel for the neighbour
    // cells filled below. The shift rounds down; adding 1023 first rounds up.
    int left = int(std::min(tipX, tailX) >> 10) - hw - 1;
    int top = int(std::min(tipY, tailY) >> 10) - hw - 1;
    int right = int(std::max((tipX + 1023) >> 10, (tailX + 1023) >> 10)) + hw + 1;
    int bottom = int(std::max((tipY + 1023) >> 10, (tailY + 1023) >> 10)) + hw + 1;
    int W = right - left, H = bottom - top;
    struct Cell {
        unsigned long long weight, red, green, blue, alpha;
    };
    std::vector<Cell> cells;
    std::vector<WORD> block, blockMask;
    try {
        cells.assign(size_t(W) * H, Cell{});
        block.assign(size_t(W) * H, 0);
        blockMask.assign(size_t(W) * H, 0);
    } catch (const std::bad_alloc&) {
        return false;
    }
    for (int j = 0; j < n; ++j) {
        long long px, py;
        if (j < pr) {
            px = X0 + s * (long long)(pr - j);
            py = Y0 + c * (long long)(pr - j);
        } else if (j == pr) {
            px = X0;
            py = Y0;
        } else {
            px = X0 - s * (long long)(j - pr - 1);
            py = Y0 - c * (long long)(j - pr - 1);
        }
        for (int i = 0; i < w; ++i) {
            WORD p = src[j * cs + i];
            WORD q = msk[j * ms + i];
            long long x = px, y = py;
            // Moves sideways from the hand's axis, at right angles to it. At angle 0, s is 0 and c
            // is -1024, so column 0 lands hw pixels to the left and column hw stays on the axis.
            if (i != hw) {
                x += (long long)(hw - i) * c;
                y -= (long long)(hw - i) * s;
            }
            long long ix = x >> 10, iy = y >> 10;
            long long fx = x - ix * 1024, fy = y - iy * 1024;
            // A source pixel is spread over the four cells around its exact place, with weights
            // that add up to 1024 * 1024. The shift above rounds down for negative places too, so
            // fx and fy stay within 0 to 1023.
            const long long weights[4] = {(1024 - fx) * (1024 - fy), fx * (1024 - fy), (1024 - fx) * fy,
                                          fx * fy};
            const int dx[4] = {0, 1, 0, 1}, dy[4] = {0, 0, 1, 1};
            for (int k = 0; k < 4; ++k) {
                long long g = weights[k];
                long long cx2 = ix + dx[k] - left, cy2 = iy + dy[k] - top;
                if (g == 0 || cx2 < 0 || cy2 < 0 || cx2 >= W || cy2 >= H) continue;
                Cell& cell = cells[size_t(cy2) * W + size_t(cx2)];
                cell.weight += g;
                cell.red += g * ((p >> 8) & 0xF8);
                cell.green += g * ((p >> 3) & 0xFC);
                cell.blue += g * ((p << 3) & 0xF8);
                cell.alpha += g * ((q >> 3) & 0xFC);
            }
        }
    }
    for (size_t k = 0; k < cells.size(); ++k) {
        const Cell& cell = cells[k];
        if (cell.weight == 0) continue;
        // Colour is divided by the cell's own weight but coverage by the full weight, 1 << 20, so
        // a half-covered edge cell keeps its colour and gets half the mask: weight 1 << 19 with
        // mask 252 gives 126. Rows that overlap can pass the full weight, hence the cap at 255.
        unsigned r = unsigned(cell.red / cell.weight), g = unsigned(cell.green / cell.weight),
                 b = unsigned(cell.blue / cell.weight);
        block[k] = WORD(((r & 0xF8) << 8) | ((g & 0xFC) << 3) | ((b & 0xF8) >> 3));
        unsigned al = unsigned(std::min<unsigned long long>(cell.alpha >> 20, 255));
        blockMask[k] = WORD(((al & 0xF8) << 8) | ((al & 0xFC) << 3) | ((al & 0xF8) >> 3));
    }
    BlendMasked565(dst, ds, dh, left, top, W, H, block.data(), W, H, 0, 0, blockMask.data(), 0, 0, W, H);
    return true;
}
