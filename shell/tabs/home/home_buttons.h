// The home tab's operator pieces: the missed-call buttons (edition 4), the portal launch button
// (editions 4 and 6), the two feed buttons over the operator feed libraries Zumeldcddll (edition
// 4, a two-line ticker) and VantorRssInterface (edition 11, one entry at a time), and the
// home-zone mark (edition 3). The home widget makes all of them in every edition; the edition
// decides which it sets up, lays out, draws and offers input.
#pragma once

#include <windows.h>

#include <cstdint>

#include "base/image.h"
#include "base/layout_records.h"
#include "base/text.h"
#include "frame/bezel_button.h"

// What the three buttons share: the press redraws the whole home area at once, a release only
// counts while pressed, and the tap action runs on the user-interface thread.
class HomeGrandBtn : public GrandBtn {
public:
    void Invalidate() override;
    bool OnLButtonDown(int x, int y) override;
    void OnLButtonUp(int x, int y) override;

protected:
    HRESULT InitializeButton(int edges, BezelAction action, void* argument);
    // The focus picture of a focused button: pressed or not.
    void DrawFocusImage(HDC dc, Image& focus, Image& pressed);
    bool Meets(const RECT* clip) const;
};

class MissedCallBtn : public HomeGrandBtn {
public:
    bool SetProperty(int id, const wchar_t* value);
    HRESULT Initialize(int edges, BezelAction action, void* argument, bool runInThread) override;
    void Render(HDC dc) override;
    virtual bool SetCount(DWORD count);
    virtual void Layout();
    void Draw(HDC dc, const RECT* clip);
    const Text& GetCountText() const { return countText_; }

protected:
    Text countText_;
    Image iconImage_;
    Image focusImage_;
    Image pressedImage_;
    RECT buttonRect_ = {};
    POINT iconPos_ = {};
    RECT textRect_ = {};
};

class KolvaMissedCallBtn : public MissedCallBtn {
public:
    bool SetProperty(int id, const wchar_t* value);
    HRESULT Initialize(int edges, BezelAction action, void* argument, bool runInThread) override;
    void Render(HDC dc) override;
    bool SetCount(DWORD count) override;
    void Layout() override;
    POINT GetBadgePos() const;

private:
    Image badgeImage_;
    Image idleImage_;
};

class HomeLaunchBtn : public HomeGrandBtn {
public:
    bool SetProperty(int id, const wchar_t* value);
    HRESULT Initialize(int edges, BezelAction action, void* argument, bool runInThread) override;
    bool SetLabel(UINT resourceId);
    void Layout();
    void Draw(HDC dc, const RECT* clip);
    const Text& GetLabelText() const { return labelText_; }

private:
    Text labelText_;
    Image iconImage_;
    Image focusImage_;
    Image pressedImage_;
    RECT buttonRect_ = {};
    POINT iconPos_ = {};
    RECT textRect_ = {};
};

// Zumeldcddll's entry record: UTF-8 texts, each within its field.
struct ZumeldcdEntry {
    char picturePath[510];
    char title[255];
    char line[1027];
    uint32_t highlight;
    uint8_t detail[256];
};
static_assert(sizeof(ZumeldcdEntry) == 2052);

class KolvaRSSBtn : public HomeGrandBtn {
public:
    KolvaRSSBtn() = default;
    ~KolvaRSSBtn() override;
    bool SetProperty(int id, const wchar_t* value);
    HRESULT Initialize(int edges, BezelAction action, void* argument, bool runInThread) override;
    void Layout();
    void Refresh(int command, bool active);
    bool TickerStep(UINT_PTR timerId);
    void FetchNextEntry();
    void ResetTicker();
    void StartTicker(bool restart);
    void StopTicker();
    void OpenDetail();
    void Draw(HDC dc, const RECT* clip);

    int GetEntryCount() const { return entryCount_; }
    int GetSpeed() const { return speed_; }
    int GetTitleTop() const { return titleTop_; }
    int GetRestTop() const { return restTop_; }
    const Text& GetTitleText() const { return titleText_; }
    const Text& GetLineText() const { return lineText_; }
    // The ticker's period for a speed: 450 - 3 x speed milliseconds, 100 when that is below 1.
    static UINT TickerPeriod(int speed);

private:
    void PlaceLines();
    void EmptyTicker();

    Text titleText_, lineText_;
    Image iconImage_, pictureImage_, focusImage_, pressedImage_;
    int steps_ = 8;
    int pauseTicks_ = 0;
    int stepPixels_ = 0;
    int restTop_ = 0, entryOffset_ = 0, startTop_ = 0;
    int titleTop_ = 0;  // where the title is now, relative to the button
    bool restRedrawn_ = false;
    RECT buttonRect_ = {}, pictureRect_ = {}, titleRect_ = {}, lineRect_ = {};
    ZumeldcdEntry entry_ = {};
    int speed_ = 0;
    int entryCount_ = 0;
    HMODULE library_ = nullptr;
};

// VantorRssInterface's entry record: UTF-16 texts, each within its field.
struct VantorEntry {
    uint16_t title[255];
    uint16_t line[510];
    uint16_t picturePath[255];
    uint32_t id;
    uint32_t read;
    uint8_t reserved[16];
};
static_assert(sizeof(VantorEntry) == 2064);

class MorvekRSSBtn : public HomeGrandBtn {
public:
    MorvekRSSBtn() = default;
    ~MorvekRSSBtn() override;
    bool SetProperty(int id, const wchar_t* value);
    HRESULT Initialize(int edges, BezelAction action, void* argument, bool runInThread) override;
    void FetchNextEntry();
    void SetEntryMode(bool show);
    bool HasEntry() const { return entry_.id != 0; }
    void Layout();
    bool OpenDetail();
    void StartEntryTimer();
    void StopEntryTimer();
    void Draw(HDC dc, const RECT* clip);
    void HideAll();

    const Text& GetTitleText() const { return titleText_; }
    const Text& GetLabelText() const { return labelText_; }

private:
    Text titleText_, lineText_, labelText_;
    Image pictureImage_, focusImage_, pressedImage_, emptyFocusImage_, emptyPressedImage_;
    RECT entryRect_ = {}, emptyRect_ = {}, titleRect_ = {}, lineRect_ = {};
    POINT picturePos_ = {};
    bool hasPicture_ = false;
    HMODULE library_ = nullptr;
    VantorEntry entry_ = {};
};

// Whether the phone is in the subscriber's home zone, from \Software\Qor\HZI.
class HomeZoneMark {
public:
    virtual ~HomeZoneMark() = default;
    HRESULT Initialize();
    void SetHomeZone();
    bool IsShown() const { return tagText_.IsVisible() || icon_.IsVisible(); }
    bool IsIconShown() const { return icon_.IsVisible(); }
    void Layout(const CPosRect& area);
    void Draw(HDC dc, const RECT* clip);
    const Text& GetTagText() const { return tagText_; }

private:
    // Tag and Type as they stand; `keepWithoutType`: a missing Type keeps the tag's visibility.
    void Apply(bool keepWithoutType);
    Text tagText_;
    Image icon_;
    CPosRect area_;
};
