/*
 * Lays out and draws the weather tiles and paints masked pictures straight into bitmap pixels. A
 * tile gets its texts from Init and its layout numbers from SetProperty; Layout turns those into
 * positions, Update fills in values and picture, and Render draws. In a small tile Layout reads
 * the size of the loaded picture, while Update loads a new picture at the position the last Layout
 * left, so the two depend on each other. A rain frame is loaded, drawn once and freed, and needs
 * loading again before the next drawing.
 */
#include "tabs/weather/forecast_control.h"

#include <cwchar>
#include <cwctype>

#include "base/pixels565.h"
#include "base/property_values.h"
#include "base/text_mgr_factory.h"
#include "base/trace.h"
#include "base/weather_settings.h"
#include "frame/bitmap_blend.h"

namespace {

struct DayName {
    const wchar_t* name;
    UINT resource;
};
// Sunday has the lowest resource, 17, but stands last here, so the resource cannot be computed
// from the position in the table.
const DayName kDayNames[7] = {{L"Mon", 18}, {L"Tue", 19}, {L"Wed", 20}, {L"Thu", 21},
                              {L"Fri", 22}, {L"Sat", 23}, {L"Sun", 17}};

// 1 for landscape, 0 for portrait and for a square screen. Callers multiply it by the size of one
// entry to reach the landscape half of a stored pair.
int OrientationIndex() {
    return GetSystemMetrics(SM_CXSCREEN) > GetSystemMetrics(SM_CYSCREEN) ? 1 : 0;
}

HRESULT InitText(Text& text, int style, int index, bool largeView) {
    return text.Initialize(L"", style, index, CTextMgrFactory::GetFontStyleTable(), largeView ? 1 : 0, 0);
}

// "x,y,w,h" with three commas, each read with _wtol.
bool ParsePos(const wchar_t* text, int out[4]) {
    int commas = 0;
    for (const wchar_t* c = text; *c; ++c) commas += *c == L',';
    // Checked before anything is written, so a text such as "10,20,30" leaves `out` untouched.
    if (commas != 3) return false;
    const wchar_t* at = text;
    for (int i = 0; i < 4; ++i) {
        // _wtol stops at the comma and gives 0 for an empty field: "5,,7,8" is read as 5, 0, 7, 8.
        out[i] = _wtol(at);
        const wchar_t* comma = wcschr(at, L',');
        at = comma != nullptr ? comma + 1 : at + wcslen(at);
    }
    return true;
}

// GetObjectW fills bmBits only for a DIB section, so an ordinary device bitmap is turned down here
// before its pixels are touched.
bool GetPixels(HBITMAP bitmap, BITMAP* description) {
    return bitmap != nullptr && GetObjectW(bitmap, sizeof(BITMAP), description) != 0 &&
           description->bmBits != nullptr;
}

}  // namespace

UINT ForecastControl::DayNameResource(const wchar_t* day) {
    if (day == nullptr) return 0;
    for (const DayName& entry : kDayNames) {
        // Case is ignored but the whole text must match: "MON" gives 18, "Monday" gives 0.
        if (CompareStringW(LOCALE_SYSTEM_DEFAULT, NORM_IGNORECASE, day, -1, entry.name, -1) == CSTR_EQUAL)
            return entry.resource;
    }
    return 0;
}

HRESULT ForecastControl::Init(bool isBig) {
    isBig_ = isBig;
    HRESULT hr;
    if (FAILED(hr = InitText(day_, 17, 0, false))) return hr;
    day_.SetFormat(DT_CENTER | DT_VCENTER);
    if (FAILED(hr = InitText(highLabel_, 18, 0, true))) return hr;
    if (FAILED(hr = InitText(highValue_, 18, 1, true))) return hr;
    if (FAILED(hr = InitText(lowLabel_, 19, 0, isBig))) return hr;
    if (FAILED(hr = InitText(lowValue_, 19, 1, isBig))) return hr;
    if (FAILED(hr = InitText(combined_, 17, 0, isBig))) return hr;
    highLabel_.SetTextFromResource(15);
    lowLabel_.SetTextFromResource(16);
    // The two flags tell Layout to leave alone the rectangles that came from the settings. An
    // unusable setting leaves its flag false and Layout's own rectangle applies.
    if (isBig_) {
        highPosSet_ = ApplyPos(true);
        lowPosSet_ = ApplyPos(false);
    }
    return S_OK;
}

bool ForecastControl::ApplyPos(bool high) {
    wchar_t text[64] = {};
    WeatherSettings settings;
    if (high)
        settings.GetHighPos(text, 64);
    else
        settings.GetLowPos(text, 64);
    // With "10,20,60,30" the label starts at x 10 and its value at x 35, 25 further right on the
    // same line.
    int r[4];
    if (!ParsePos(text, r)) return false;
    (high ? highLabel_ : lowLabel_).SetRect(r[0], r[1], r[2], r[3]);
    (high ? highValue_ : lowValue_).SetRect(r[0] + 25, r[1], r[2], r[3]);
    return true;
}

int ForecastControl::SetProperty(int id, const wchar_t* value) {
    if (value == nullptr) return 0;
    // Two points, portrait x and y and then landscape x and y, which Layout picks with 2 * o.
    if (id == 17) {
        ParseIntList(pictureProperty_, 4, value, nullptr);
    } else if (id >= 19 && id <= 29) {
        ParseIntList(rects_[id - 19], 8, value, nullptr);
    }
    return 0;
}

void ForecastControl::Layout(int x, int y, int width, int height) {
    const int o = OrientationIndex();
    if (isBig_) {
        // Four numbers per orientation: the landscape rectangle starts at index 4 of the row.
        const int* a = rects_[0] + 4 * o;
        if (!highPosSet_) {
            // Both boxes are 25 narrower than the rectangle. For x 10 and width 90 the value runs
            // from 35 for 65, ending at 100, the rectangle's own right edge.
            highLabel_.SetRect(a[0], a[1], a[2] - 25, a[3]);
            highValue_.SetRect(a[0] + 25, a[1], a[2] - 25, a[3]);
            highLabel_.SetFormat(DT_VCENTER);
            highValue_.SetFormat(DT_VCENTER);
        }
        const int* b = rects_[1] + 4 * o;
        if (!lowPosSet_) {
            lowLabel_.SetRect(b[0], b[1], b[2] - 25, b[3]);
            lowValue_.SetRect(b[0] + 25, b[1], b[2] - 25, b[3]);
            lowLabel_.SetFormat(DT_VCENTER);
            lowValue_.SetFormat(DT_VCENTER);
        }
        for (Text* text : {&highLabel_, &highValue_, &lowLabel_, &lowValue_}) text->SetVisible(true);
        picturePos_ = {pictureProperty_[2 * o], pictureProperty_[2 * o + 1]};
        picture_.SetPosition(picturePos_.x, picturePos_.y);
        return;
    }
    highValue_.SetFormat(DT_VCENTER);
    lowValue_.SetFormat(DT_VCENTER);
    combined_.SetFormat(DT_CENTER | DT_VCENTER);
    tile_ = {x, y, x + width, y + height};
    // Across, the day name takes the tile's x and width; from its rectangle just the top and the
    // height are used.
    const int* d = rects_[27 - 19] + 4 * o;
    const int* t = rects_[29 - 19] + 4 * o;
    const int pictureWidth = picture_.GetWidth(), pictureHeight = picture_.GetHeight();
    day_.SetRect(x, y + d[1], width, d[3]);
    // Centred across the tile and 2 below the day name's height: with x 0, width 100, a picture 40
    // wide and d[3] 20, it stands at x 30, y + 22.
    picturePos_ = {x + (width - pictureWidth) / 2, y + d[3] + 2};
    picture_.SetPosition(picturePos_.x, picturePos_.y);
    // The temperature row starts below the picture, so its place changes with the height of the
    // picture loaded at this moment.
    combined_.SetRect(x, y + d[3] + pictureHeight, width, t[3]);
    highValue_.SetRect(picturePos_.x, y + d[3] + pictureHeight, t[2], t[3]);
    lowValue_.SetRect(picturePos_.x + t[2], y + d[3] + pictureHeight, t[2], t[3]);
}

HRESULT ForecastControl::Update(const wchar_t* icon, const wchar_t* high, const wchar_t* low,
                                const wchar_t* day) {
    if (icon == nullptr || high == nullptr || low == nullptr) return E_INVALIDARG;
    // An empty text would be read as number 0 and would name picture 00.
    if (icon[0] == 0) return E_FAIL;
    // Icon "7" leads to QH_WEATHER_07.png on today's tile and QH_WEATHER_07small.png on a small
    // one.
    const int n = int(wcstol(icon, nullptr, 10));
    CStr highText, lowText, file, both;
    if (!lowText.Format(L"%s\u00b0", low)) return E_FAIL;
    if (isBig_) {
        if (!highText.Format(L"%s\u00b0", high) || !file.Format(L"QH_WEATHER_%02d.png", n)) return E_FAIL;
    } else {
        // The slash belongs to the high text, so high "75" and low "60" join below to "75°/60°"
        // for the combined text.
        if (!highText.Format(L"%s\u00b0%s", high, L"/") || !file.Format(L"QH_WEATHER_%02dsmall.png", n))
            return E_FAIL;
        // The name as delivered is set first; once the picture has loaded, a known day name is
        // replaced by its string resource, and an unknown one stays.
        if (day != nullptr) day_.SetText(day);
    }
    if (!highValue_.SetText(highText.GetBuffer()) || !lowValue_.SetText(lowText.GetBuffer())) return E_FAIL;
    if (!both.Format(L"%s%s", highText.GetBuffer(), lowText.GetBuffer()) ||
        !combined_.SetText(both.GetBuffer()))
        return E_FAIL;
    // Remembered across the reload, so a hidden tile does not show up because its picture changed.
    const bool visible = picture_.IsVisible();
    picture_.Clear();
    picturePath_.Assign(file);
    HRESULT hr = picture_.InitializeRelative(file.GetBuffer(), picturePos_.x, picturePos_.y, FALSE);
    picture_.SetVisible(visible);
    // By now the temperatures are already the new ones; the error concerns the picture.
    if (FAILED(hr)) return hr;
    if (day != nullptr) {
        if (UINT resource = DayNameResource(day)) day_.SetTextFromResource(resource);
    }
    DebugTrace(L"QorHome ForecastControl::Update() End");
    return S_OK;
}

void ForecastControl::SetVisible(bool visible) {
    for (Text* text : {&day_, &highLabel_, &highValue_, &lowLabel_, &lowValue_, &combined_})
        text->SetVisible(visible);
    picture_.SetVisible(visible);
}

void ForecastControl::Render(HDC dc) {
    picture_.Render(dc);
    combined_.Render(dc);
    if (isBig_) {
        highLabel_.Render(dc);
        highValue_.Render(dc);
        lowLabel_.Render(dc);
        lowValue_.Render(dc);
    } else {
        // A small tile shows high and low through the combined text, so the two separate values
        // are not drawn here.
        day_.Render(dc);
    }
}

// ---------------------------------------------------------------------------------------------

bool CPicture::AlphaMaskBlt(HBITMAP destination, int x, int y, int width, int height, HBITMAP source,
                            HBITMAP mask, int sourceX, int sourceY) {
    BITMAP to = {}, from = {}, through = {};
    if (!GetPixels(destination, &to)) {
        DebugTrace(L"CPicture Dest GetObject  FAIL");
        return false;
    }
    if (!GetPixels(source, &from)) {
        DebugTrace(L"CPicture Src GetObject  FAIL");
        return false;
    }
    if (mask != nullptr) {
        if (!GetPixels(mask, &through)) return false;
        if (!CopyBitsMasked(&to, x, y, width, height, &from, sourceX, sourceY, &through, sourceX, sourceY)) {
            DebugTrace(L"AlphaMaskBlt  FAIL");
            return false;
        }
        return true;
    }
    return BlendBitmap(&to, x, y, width, height, &from, sourceX, sourceY, 255) != 0;
}

bool CWeatherRainBrush::LoadRainBrushFromBrn(const wchar_t* picture, const wchar_t* mask) {
    wchar_t path[MAX_PATH];
    StringCchPrintfW(path, MAX_PATH, L"%s%s", L"\\Windows\\", picture);
    // A file that cannot be read is no error at this point: its handle stays null, the result is
    // still true, and Render refuses the frame. False is for a file that was read but gave no
    // bitmap, and then both files' pixels are released.
    if (imagePixels_.Load(path) != nullptr) {
        image_ = imagePixels_.GetBitmap();
        if (image_ == nullptr) {
            DebugTrace(L"LoadRainBrushIcon -Image FAIL, %s", picture);
            ReleasePixels();
            return false;
        }
    }
    StringCchPrintfW(path, MAX_PATH, L"%s%s", L"\\Windows\\", mask);
    if (maskPixels_.Load(path) != nullptr) {
        mask_ = maskPixels_.GetBitmap();
        if (mask_ == nullptr) {
            DebugTrace(L"LoadRainBrushIcon -ImageMask FAIL,%s", mask);
            ReleasePixels();
            return false;
        }
    }
    loaded_ = true;
    return true;
}

bool CWeatherRainBrush::Render(HDC dc) {
    bool ok = false;
    BITMAP to = {}, picture = {}, opacity = {};
    // Drawing goes directly into this bitmap's memory, so the dc's origin and clipping have no
    // effect on it.
    HBITMAP destination = static_cast<HBITMAP>(GetCurrentObject(dc, OBJ_BITMAP));
    if (!GetPixels(destination, &to)) {
        DebugTrace(L"CWeatherRainBrush Dest GetObject  FAIL");
    } else if (image_ == nullptr || mask_ == nullptr) {
        DebugTrace(L"CWeatherRainBrush Image is NULL");
    } else if (!GetPixels(image_, &picture)) {
        DebugTrace(L"CWeatherRainBrush Image GetObject  FAIL");
    } else if (!GetPixels(mask_, &opacity)) {
        DebugTrace(L"CWeatherRainBrush Mask GetObject  FAIL");
    } else if (!AlphaMaskBlt(destination, x_, y_, picture.bmWidth, picture.bmHeight, image_, mask_, 0, 0)) {
        DebugTrace(L"CWeatherRainBrush -DrawBitmap FAIL");
    } else {
        ok = true;
    }
    // Done after a failed drawing too, so a frame's memory is not held while it waits for its next
    // turn.
    if (loaded_) ReleasePixels();
    if (!ok) DebugTrace(L"CWeatherRainBrush -Render FAIL");
    return ok;
}

// The handles were obtained from these two objects, so they are cleared along with them and a
// later Render stops at its null test.
void CWeatherRainBrush::ReleasePixels() {
    imagePixels_.Release();
    maskPixels_.Release();
    image_ = nullptr;
    mask_ = nullptr;
}
