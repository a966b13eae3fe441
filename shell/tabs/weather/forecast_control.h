// The weather tab's day tiles and rain frames. ForecastControl is one tile: today's big tile, or
// one of the four small tiles of the following days, with its texts and condition picture.
// CWeatherRainBrush is one frame of the rain animation, a picture and its mask read from the
// shell's raw bitmap files; each frame's pixels serve one drawing and are freed after it.
#pragma once

#include <windows.h>

#include "base/cstr.h"
#include "base/image.h"
#include "base/raw_bitmap.h"
#include "base/text.h"

class ForecastControl {
public:
    ForecastControl() = default;
    ForecastControl(const ForecastControl&) = delete;
    ForecastControl& operator=(const ForecastControl&) = delete;

    // The six texts from their styles; today's tile also takes "HighPos" and "LowPos".
    HRESULT Init(bool isBig);
    // Ids 17 to 29 of the tab's layout entry; others are ignored. Returns 0.
    int SetProperty(int id, const wchar_t* value);
    // Today's tile keeps its own positions and ignores the arguments.
    void Layout(int x, int y, int width, int height);
    // E_INVALIDARG for a null icon, high or low; E_FAIL for an empty icon.
    HRESULT Update(const wchar_t* icon, const wchar_t* high, const wchar_t* low, const wchar_t* day);
    void SetVisible(bool visible);
    void Render(HDC dc);

    // What the tile shows, for the tab's tests.
    const Text& DayText() const { return day_; }
    const Text& HighValue() const { return highValue_; }
    const Text& LowValue() const { return lowValue_; }
    const Text& HighLabel() const { return highLabel_; }
    const Text& Combined() const { return combined_; }
    const Image& Picture() const { return picture_; }
    const CStr& PicturePath() const { return picturePath_; }

    // The day names "Mon" to "Sun" with their string resources; 0 when the text is none of them.
    static UINT DayNameResource(const wchar_t* day);

private:
    bool ApplyPos(bool high);

    bool isBig_ = false;
    Text day_;
    Text highLabel_;
    Text highValue_;
    Text lowLabel_;
    Text lowValue_;
    Text combined_;
    Image picture_;
    CStr picturePath_;
    POINT picturePos_ = {};
    RECT tile_ = {};
    bool highPosSet_ = false;
    bool lowPosSet_ = false;
    int pictureProperty_[4] = {};
    // Rectangle pairs of ids 19 to 29, portrait then landscape: x, y, width, height each.
    int rects_[11][8] = {};
};

class CPicture {
public:
    CPicture() = default;
    virtual ~CPicture() = default;

    // The width x height block of source at (sourceX, sourceY) into destination at (x, y), weighted
    // by the mask at the source's position, or copied when there is no mask. All must be 16-bit
    // DIB sections with pixels.
    static bool AlphaMaskBlt(HBITMAP destination, int x, int y, int width, int height, HBITMAP source,
                             HBITMAP mask, int sourceX, int sourceY);

protected:
    int x_ = 0;
    int y_ = 0;
};

class CWeatherRainBrush : public CPicture {
public:
    CWeatherRainBrush() = default;
    ~CWeatherRainBrush() override { ReleasePixels(); }

    // The two raw files, relative to "\Windows\". A file that cannot be read leaves its handle null.
    bool LoadRainBrushFromBrn(const wchar_t* picture, const wchar_t* mask);
    // Draws the frame into the bitmap selected in dc, then frees its pixels.
    bool Render(HDC dc);
    void SetFrameIndex(int index) { frameIndex_ = index; }
    int GetFrameIndex() const { return frameIndex_; }

private:
    void ReleasePixels();

    HBITMAP image_ = nullptr;
    HBITMAP mask_ = nullptr;
    bool loaded_ = false;
    int frameIndex_ = 0;
    RawBitmap imagePixels_;
    RawBitmap maskPixels_;
};
