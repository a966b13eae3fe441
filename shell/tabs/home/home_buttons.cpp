/*
 * Builds, lays out and paints the home tab's operator buttons and the home-zone mark. SetProperty
 * parses skin values into rectangles and images, Initialize prepares texts and the bezel, Layout
 * turns the rectangles into positions, and Draw paints what meets the clip. Layout has to follow
 * any property change, because drawing uses the positions it set. The two feed buttons also load a
 * library, let it fill an entry record, convert the record's text for display, and run on timers
 * owned by the shared frame window. The mark takes its state from the registry instead.
 */
#include "tabs/home/home_buttons.h"

#include <cstring>
#include <cwchar>
#include <string>

#include "base/drawing.h"
#include "base/image_property.h"
#include "base/property_values.h"
#include "base/reg_helper.h"
#include "base/shell_module.h"
#include "base/text_mgr_factory.h"
#include "base/trace.h"
#include "tabs/home/home_parts.h"

namespace {

// Both timers are set on the same frame window, so their ids must differ from each other and from
// any other timer there: SetTimer with an id already in use replaces that timer.
constexpr UINT_PTR kKolvaTickerTimer = 2226;
constexpr UINT_PTR kMorvekEntryTimer = 2227;
constexpr UINT kStringNoMissedCalls = 84;
constexpr UINT kStringMissedCallsFallback = 85;
constexpr UINT kStringMissedCalls = 87;
constexpr UINT kStringOneMissedCall = 88;
constexpr UINT kStringNoNews = 214;

// Starts a text empty; its content comes later from SetText or SetTextFromResource.
HRESULT InitText(Text& text, int style, int index) {
    return text.Initialize(L"", style, index, CTextMgrFactory::GetFontStyleTable(), 0, 0);
}

// Text::SetRect takes left, top, width and height, not corners: a RECT of 10, 20, 110, 50 becomes
// 10, 20, 100, 30.
void PlaceText(Text& text, const RECT& rect) {
    text.SetRect(rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top);
}

void SetButtonRect(BezelButton& button, const RECT& rect) {
    button.SetRect(rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top);
}

// A UTF-8 field of a feed record: read within its size, whatever the library left in it.
std::wstring FromUtf8Field(const char* field, size_t size) {
    // The length is bounded by the field, so a missing terminator can't lead the read past it. It
    // also excludes the terminator, so the string sized from the first conversion call holds no
    // trailing null.
    int length = int(strnlen(field, size));
    if (length == 0) return L"";
    int chars = MultiByteToWideChar(CP_UTF8, 0, field, length, nullptr, 0);
    if (chars <= 0) return L"";
    std::wstring text(size_t(chars), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, field, length, text.data(), chars);
    return text;
}

// A UTF-16 field of a feed record, within its size; a lone surrogate becomes U+FFFD.
std::wstring FromUtf16Field(const uint16_t* field, size_t count) {
    std::wstring text;
    // Stops at the first zero unit or at the end of the field, so a field filled to its last unit
    // is still read within bounds.
    for (size_t i = 0; i < count && field[i] != 0; ++i) {
        uint32_t unit = field[i];
        if (unit >= 0xD800 && unit < 0xDC00 && i + 1 < count && field[i + 1] >= 0xDC00 &&
            field[i + 1] < 0xE000) {
            text += wchar_t(0x10000 + ((unit - 0xD800) << 10) + (field[i + 1] - 0xDC00));
            ++i;
        } else if (unit >= 0xD800 && unit < 0xE000) {
            // Reached by a high surrogate without its low half, including one in the last unit of
            // the field, and by a low surrogate that no high one precedes.
            text += wchar_t(0xFFFD);
        } else {
            text += wchar_t(unit);
        }
    }
    return text;
}

// May be null, which is why each caller tests the window before using it for timers or redraws.
HWND FrameWindow() {
    return HomeMainWindow();
}

// Both lines of an entry share one colour: white for an entry to stand out, grey otherwise.
// KolvaRSSBtn chooses by the entry's highlight field, MorvekRSSBtn by its read field being zero.
void SetLinesColour(Text& a, Text& b, bool white) {
    BYTE r = white ? 255 : 150, g = white ? 255 : 156, bl = white ? 255 : 161;
    a.SetColor(r, g, bl);
    b.SetColor(r, g, bl);
}

// A picture from a path of the feed (absolute, or below \Windows\).
HRESULT LoadPicture(Image& image, const std::wstring& path, int x, int y) {
    // The old picture is dropped first, so a failed load can't leave the previous entry's picture
    // in place.
    image.Clear();
    return image.Initialize(path.c_str(), path.empty() || path[0] != L'\\' ? 1 : 0, x, y, TRUE);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// HomeGrandBtn

void HomeGrandBtn::Invalidate() {
    InvalidateHomeArea();
}

bool HomeGrandBtn::OnLButtonDown(int x, int y) {
    if (!BezelButton::OnLButtonDown(x, y)) return false;
    Invalidate();
    // UpdateWindow has the window paint now instead of when the message queue gets to it, so the
    // pressed picture appears while the finger is still down.
    if (HWND window = FrameWindow()) UpdateWindow(window);
    return true;
}

void HomeGrandBtn::OnLButtonUp(int x, int y) {
    // A release without a press that this button accepted is ignored, so a drag that ends here
    // does nothing.
    if (!IsPressed()) return;
    BezelButton::OnLButtonUp(x, y);
    Invalidate();
    KillFocus(false);
}

HRESULT HomeGrandBtn::InitializeButton(int edges, BezelAction action, void* argument) {
    // The action runs on the user-interface thread whatever the caller asks.
    return GrandBtn::Initialize(edges, action, argument, false);
}

// Draws nothing without focus. The callers paint this first, so their icons and texts lie on top
// of it.
void HomeGrandBtn::DrawFocusImage(HDC dc, Image& focus, Image& pressed) {
    if (!HasFocus()) return;
    if (IsPressed())
        pressed.Render(dc);
    else
        focus.Render(dc);
}

// A null clip means draw regardless. The test uses rect_, which Layout sets through SetButtonRect,
// so a button not yet laid out is tested against the wrong place.
bool HomeGrandBtn::Meets(const RECT* clip) const {
    return clip == nullptr || RectsMeet(*clip, PosToRect(rect_));
}

// ---------------------------------------------------------------------------------------------
// MissedCallBtn, KolvaMissedCallBtn

bool MissedCallBtn::SetProperty(int id, const wchar_t* value) {
    if (value == nullptr) return true;
    switch (id) {
        case 30:
            ParseRect(value, &buttonRect_);
            break;
        case 31:
            InitImageByProperty(&iconImage_, value);
            break;
        case 32:
            ParsePoint(value, &iconPos_);
            break;
        case 33:
            ParseRect(value, &textRect_);
            break;
        case 34:
            InitImageByProperty(&focusImage_, value);
            break;
        case 35:
            InitImageByProperty(&pressedImage_, value);
            break;
    }
    return true;
}

HRESULT MissedCallBtn::Initialize(int edges, BezelAction action, void* argument, bool) {
    // The text begins as the no-missed-calls string, so the button reads correctly before the
    // first SetCount.
    HRESULT hr = countText_.InitializeFromResource(kStringNoMissedCalls, 2, 0,
                                                   CTextMgrFactory::GetFontStyleTable(), 0, 0);
    if (FAILED(hr)) return hr;
    countText_.SetFormat(DT_VCENTER);
    return InitializeButton(edges, action, argument);
}

void MissedCallBtn::Layout() {
    PlaceText(countText_, textRect_);
    iconImage_.SetPosition(iconPos_.x, iconPos_.y);
    focusImage_.SetPosition(buttonRect_.left, buttonRect_.top);
    pressedImage_.SetPosition(buttonRect_.left, buttonRect_.top);
    SetButtonRect(*this, buttonRect_);
}

void MissedCallBtn::Render(HDC dc) {
    DrawFocusImage(dc, focusImage_, pressedImage_);
    iconImage_.Render(dc);
    countText_.Render(dc);
}

// Draw isn't virtual but Render is, so a KolvaMissedCallBtn drawn through this method still paints
// its own badge and idle picture.
void MissedCallBtn::Draw(HDC dc, const RECT* clip) {
    if (Meets(clip)) Render(dc);
}

// Zero uses a fixed string; other counts go through a format from the resources. A count of 1
// loads string 88, a count of 5 loads 87, and string 85 serves if the chosen one is absent. True
// means that the text was set to match the count.
bool MissedCallBtn::SetCount(DWORD count) {
    if (count == 0) return countText_.SetTextFromResource(kStringNoMissedCalls) != FALSE;
    wchar_t format[261] = {};
    HINSTANCE module = GetShellInstance();
    // LoadStringW returns the number of characters copied, so 0 covers a missing string as well as
    // an empty one, and either leads to the fallback.
    bool loaded =
        LoadStringW(module, count == 1 ? kStringOneMissedCall : kStringMissedCalls, format, 260) > 0 ||
        LoadStringW(module, kStringMissedCallsFallback, format, 260) > 0;
    wchar_t line[260] = {};
    // Only S_OK passes: a line too long for the buffer gives an error code, and the button then
    // falls back to the no-missed-calls text and reports false rather than showing a cut line.
    if (loaded && StringCchPrintfW(line, 260, format, int(count)) == S_OK)
        return countText_.SetText(line) != FALSE;
    countText_.SetTextFromResource(kStringNoMissedCalls);
    return false;
}

// Handles 300 and 301 itself and passes the rest on, so 30 to 35 work as in the base class. The
// method isn't virtual: called through a MissedCallBtn reference, it would reach the base version,
// which ignores 300 and 301.
bool KolvaMissedCallBtn::SetProperty(int id, const wchar_t* value) {
    if (value == nullptr) return true;
    if (id == 300) return InitImageByProperty(&badgeImage_, value), true;
    if (id == 301) return InitImageByProperty(&idleImage_, value), true;
    return MissedCallBtn::SetProperty(id, value);
}

// Doesn't call the base Initialize, which would load the no-missed-calls text. Here the text must
// start empty, because Render takes an empty text as the idle state.
HRESULT KolvaMissedCallBtn::Initialize(int edges, BezelAction action, void* argument, bool) {
    HRESULT hr = InitText(countText_, 0, 3);
    if (FAILED(hr)) return hr;
    return InitializeButton(edges, action, argument);
}

void KolvaMissedCallBtn::Layout() {
    // The base places the text, the icon, the focus pictures and the button; only the idle picture
    // and the badge are left. The idle picture shares the icon's position, since Render shows one
    // or the other.
    MissedCallBtn::Layout();
    idleImage_.SetPosition(iconPos_.x, iconPos_.y);
    POINT badge = GetBadgePos();
    badgeImage_.SetPosition(badge.x, badge.y);
}

// Puts the badge at the left of the text, lowered by half the height the button has to spare plus
// one pixel. With a button 40 high, a badge 20 high and a text top of 100, y is 100 + 10 + 1 =
// 111. A badge as high as the button or higher starts at the text's top.
POINT KolvaMissedCallBtn::GetBadgePos() const {
    int buttonHeight = buttonRect_.bottom - buttonRect_.top;
    int imageHeight = badgeImage_.GetHeight();
    int y = buttonHeight > imageHeight ? textRect_.top + (buttonHeight - imageHeight) / 2 + 1 : textRect_.top;
    return {textRect_.left, y};
}

void KolvaMissedCallBtn::Render(HDC dc) {
    DrawFocusImage(dc, focusImage_, pressedImage_);
    // The text itself is the state: SetCount empties it for zero calls, and that alone switches
    // from icon, badge and number to the idle picture.
    if (countText_.GetText().IsEmpty()) {
        idleImage_.Render(dc);
        return;
    }
    iconImage_.Render(dc);
    badgeImage_.Render(dc);
    countText_.Render(dc);
}

// Shows the bare number with no words around it. If formatting fails, the text is emptied, so the
// button falls back to its idle picture instead of keeping an old count.
bool KolvaMissedCallBtn::SetCount(DWORD count) {
    if (count == 0) return countText_.SetText(L"") != FALSE;
    wchar_t line[260] = {};
    if (StringCchPrintfW(line, 260, L"%d", int(count)) != S_OK) {
        countText_.SetText(L"");
        return false;
    }
    return countText_.SetText(line) != FALSE;
}

// ---------------------------------------------------------------------------------------------
// HomeLaunchBtn

bool HomeLaunchBtn::SetProperty(int id, const wchar_t* value) {
    if (value == nullptr) return true;
    switch (id) {
        case 200:
            ParseRect(value, &buttonRect_);
            break;
        case 201:
            InitImageByProperty(&iconImage_, value);
            break;
        case 202:
            ParsePoint(value, &iconPos_);
            break;
        case 203:
            ParseRect(value, &textRect_);
            break;
        case 204:
            InitImageByProperty(&focusImage_, value);
            break;
        case 205:
            InitImageByProperty(&pressedImage_, value);
            break;
    }
    return true;
}

HRESULT HomeLaunchBtn::Initialize(int edges, BezelAction action, void* argument, bool) {
    HRESULT hr = InitText(labelText_, 2, 0);
    if (FAILED(hr)) return hr;
    return InitializeButton(edges, action, argument);
}

// The label is empty after Initialize, so the button shows no caption until this is called.
bool HomeLaunchBtn::SetLabel(UINT resourceId) {
    return labelText_.SetTextFromResource(resourceId) != FALSE;
}

void HomeLaunchBtn::Layout() {
    PlaceText(labelText_, textRect_);
    iconImage_.SetPosition(iconPos_.x, iconPos_.y);
    focusImage_.SetPosition(buttonRect_.left, buttonRect_.top);
    pressedImage_.SetPosition(buttonRect_.left, buttonRect_.top);
    SetButtonRect(*this, buttonRect_);
}

void HomeLaunchBtn::Draw(HDC dc, const RECT* clip) {
    if (!Meets(clip)) return;
    DrawFocusImage(dc, focusImage_, pressedImage_);
    iconImage_.Render(dc);
    labelText_.Render(dc);
}

// ---------------------------------------------------------------------------------------------
// KolvaRSSBtn: the ticker over Zumeldcddll's ordinals 1 (next entry), 2 (speed), 3 (count) and 4
// (open an entry's detail block).

namespace {
using ZumeldcdNext = int (*)(ZumeldcdEntry*);
using ZumeldcdInt = int (*)();
using ZumeldcdOpen = void (*)(uint8_t*);

// Functions are looked up by number at each use and not kept, so no pointer can outlive the
// library. The result is null when the library or the ordinal is missing, and the callers test for
// that.
FARPROC Ordinal(HMODULE library, int n) {
    return library != nullptr ? GetProcAddressW(library, MAKEINTRESOURCE(n)) : nullptr;
}
}  // namespace

KolvaRSSBtn::~KolvaRSSBtn() {
    // The ticker is stopped while library_ is still set, because StopTicker returns at once when
    // it is null.
    StopTicker();
    if (library_ != nullptr) FreeLibrary(library_);
    library_ = nullptr;
}

bool KolvaRSSBtn::SetProperty(int id, const wchar_t* value) {
    if (value == nullptr) return true;
    switch (id) {
        case 310:
            ParseRect(value, &buttonRect_);
            break;
        case 311:
            InitImageByProperty(&iconImage_, value);
            break;
        case 312:
            ParseRect(value, &pictureRect_);
            break;
        case 313:
            ParseRect(value, &titleRect_);
            break;
        case 314:
            ParseRect(value, &lineRect_);
            break;
        case 315:
            InitImageByProperty(&focusImage_, value);
            break;
        case 316:
            InitImageByProperty(&pressedImage_, value);
            break;
    }
    return true;
}

HRESULT KolvaRSSBtn::Initialize(int edges, BezelAction action, void* argument, bool) {
    HRESULT hr = InitText(titleText_, 4, 0);
    if (SUCCEEDED(hr)) hr = InitText(lineText_, 4, 0);
    if (SUCCEEDED(hr)) hr = InitializeButton(edges, action, argument);
    if (FAILED(hr)) return hr;
    library_ = LoadLibraryW(L"Zumeldcddll.dll");
    // A missing library isn't an error: the button exists but is disabled, and Refresh, the ticker
    // and Draw's entry part each check library_ themselves.
    if (library_ == nullptr) Enable(false);
    return S_OK;
}

void KolvaRSSBtn::Layout() {
    focusImage_.SetPosition(buttonRect_.left, buttonRect_.top);
    pressedImage_.SetPosition(buttonRect_.left, buttonRect_.top);
    iconImage_.SetPosition(pictureRect_.left, pictureRect_.top);
    SetButtonRect(*this, buttonRect_);
    // The slide moves an eighth of the button's height per tick, rounded down: 60 pixels give 7. A
    // button lower than 8 pixels gives 0, which TickerStep raises to 1 so that the lines still
    // arrive.
    stepPixels_ = (buttonRect_.bottom - buttonRect_.top) / steps_;
    // The rest and start positions derive from the rectangles, so they are worked out again here;
    // a layout therefore restarts the slide from below.
    ResetTicker();
}

void KolvaRSSBtn::EmptyTicker() {
    pictureImage_.Clear();
    titleText_.SetText(L"");
    lineText_.SetText(L"");
    // Clearing the record also clears the picture path. FetchNextEntry reloads a picture only when
    // the path changes, so a kept path would leave the cleared picture blank if the same entry
    // came back.
    entry_ = {};
    pauseTicks_ = 0;
    ResetTicker();
}

// Command 0 stops the ticker, 1 reads count and speed again, and other values do nothing. With
// entries present, an active caller gets a running ticker; an inactive one gets the next entry set
// at its start position, with no timer started here.
void KolvaRSSBtn::Refresh(int command, bool active) {
    if (library_ == nullptr) return;
    if (command == 0) {
        StopTicker();
        return;
    }
    if (command != 1) return;
    auto count = reinterpret_cast<ZumeldcdInt>(Ordinal(library_, 3));
    int entries = count != nullptr ? count() : 0;
    if (entries < 0) entries = 0;
    Enable(entries != 0);
    if (entries != entryCount_) {
        // Stored before anything else uses it, because StartTicker refuses to run while
        // entryCount_ is 0.
        entryCount_ = entries;
        if (entries != 0)
            FetchNextEntry();
        else
            EmptyTicker();
    }
    if (entries == 0) {
        StopTicker();
        return;
    }
    auto speed = reinterpret_cast<ZumeldcdInt>(Ordinal(library_, 2));
    // Read before StartTicker, which turns speed_ into the timer period. Without the library's
    // function, 66 applies, giving 450 - 198 = 252 milliseconds.
    speed_ = speed != nullptr ? speed() : 66;
    if (active) {
        StartTicker(true);
        Invalidate();
    } else {
        pauseTicks_ = 0;
        FetchNextEntry();
        ResetTicker();
    }
}

UINT KolvaRSSBtn::TickerPeriod(int speed) {
    // A higher speed shortens the period: 100 gives 150 milliseconds and 149 gives 3. From 150 on,
    // the result is 0 or less, which can't serve as a period, so 100 is used.
    int period = 450 - 3 * speed;
    return period < 1 ? 100 : UINT(period);
}

// Sets the timer anew with the current speed. With restart, the pause count is cleared and the
// next entry slides in from its start position; without it, the entry and its position stay and
// only the timer changes.
void KolvaRSSBtn::StartTicker(bool restart) {
    if (library_ == nullptr || entryCount_ == 0) return;
    if (HWND window = FrameWindow()) {
        KillTimer(window, kKolvaTickerTimer);
        SetTimer(window, kKolvaTickerTimer, TickerPeriod(speed_), nullptr);
    }
    if (restart) {
        pauseTicks_ = 0;
        FetchNextEntry();
        ResetTicker();
    }
}

void KolvaRSSBtn::StopTicker() {
    if (library_ == nullptr || entryCount_ == 0) return;
    if (HWND window = FrameWindow()) KillTimer(window, kKolvaTickerTimer);
}

void KolvaRSSBtn::FetchNextEntry() {
    auto next = reinterpret_cast<ZumeldcdNext>(Ordinal(library_, 1));
    if (next == nullptr) return;
    char kept[sizeof entry_.picturePath];
    // The library overwrites the whole record, so the old path is copied out first to tell whether
    // the picture has to be loaded again.
    std::memcpy(kept, entry_.picturePath, sizeof kept);
    if (next(&entry_) == 0) return;
    // Whatever the library wrote, each field ends inside itself.
    entry_.picturePath[sizeof entry_.picturePath - 1] = 0;
    entry_.title[sizeof entry_.title - 1] = 0;
    entry_.line[sizeof entry_.line - 1] = 0;
    titleText_.SetText(FromUtf8Field(entry_.title, sizeof entry_.title).c_str());
    lineText_.SetText(FromUtf8Field(entry_.line, sizeof entry_.line).c_str());
    // An unchanged path keeps the loaded picture, which spares decoding the same file on each turn
    // of the ticker.
    if (std::strncmp(kept, entry_.picturePath, sizeof kept) != 0) {
        std::wstring path = FromUtf8Field(entry_.picturePath, sizeof entry_.picturePath);
        HRESULT hr =
            path.empty() ? E_FAIL : LoadPicture(pictureImage_, path, pictureRect_.left, pictureRect_.top);
        if (FAILED(hr)) {
            if (!path.empty()) DebugTrace(L"QorHome KolvaRSS image Init FAIL = %x", unsigned(hr));
            pictureImage_.Clear();
            // An empty path is what makes Draw show the standard icon. It also differs from the
            // path that failed, so the next fetch of that picture tries to load it again.
            entry_.picturePath[0] = 0;
        }
        pictureImage_.SetPosition(pictureRect_.left, pictureRect_.top);
    }
    SetLinesColour(titleText_, lineText_, entry_.highlight != 0);
}

// Works out the slide in button coordinates. With the button's top at 100, the title at 110 to 130
// and the line at 132 to 150, the title rests at 10, the block is 40 high and the slide starts at
// 50. PlaceLines then moves both texts there.
void KolvaRSSBtn::ResetTicker() {
    restTop_ = titleRect_.top - buttonRect_.top;
    entryOffset_ = lineRect_.bottom - titleRect_.top;
    startTop_ = restTop_ + entryOffset_;
    titleTop_ = startTop_;
    restRedrawn_ = false;
    PlaceLines();
}

// The lines in button coordinates: they are drawn into a picture of the button.
void KolvaRSSBtn::PlaceLines() {
    // The line keeps its distance from the title throughout the slide, so only titleTop_ has to
    // change from tick to tick.
    int lineGap = lineRect_.top - titleRect_.top;
    titleText_.SetRect(titleRect_.left - buttonRect_.left, titleTop_, titleRect_.right - titleRect_.left,
                       titleRect_.bottom - titleRect_.top);
    lineText_.SetRect(lineRect_.left - buttonRect_.left, titleTop_ + lineGap,
                      lineRect_.right - lineRect_.left, lineRect_.bottom - lineRect_.top);
}

// Handles one timer tick: first the slide, then the pause, then the next entry. False means that
// the tick belongs to another timer or that there is nothing to show, so the caller can offer it
// elsewhere.
bool KolvaRSSBtn::TickerStep(UINT_PTR timerId) {
    if (timerId != kKolvaTickerTimer || library_ == nullptr || entryCount_ == 0) return false;
    auto redraw = [&] {
        if (HWND window = FrameWindow()) {
            // In window coordinates, unlike the texts. The title never goes above its resting
            // place, so the strip of the button over it needs no redraw.
            RECT area = {buttonRect_.left, titleRect_.top, buttonRect_.right, buttonRect_.bottom};
            InvalidateRect(window, &area, FALSE);
        }
    };
    if (titleTop_ > restTop_) {
        int delta = stepPixels_ > 0 ? stepPixels_ : 1;
        // The last step is shortened to land exactly on the rest position. From 50 to 10 in steps
        // of 7, the title passes 43, 36, 29, 22 and 15, and the sixth step is 5 instead of 7.
        if (titleTop_ - delta < restTop_) delta = titleTop_ - restTop_;
        titleTop_ -= delta;
        PlaceLines();
        redraw();
        return true;
    }
    // One more redraw on the first tick at rest; the other pause ticks leave the screen alone.
    if (!restRedrawn_) {
        restRedrawn_ = true;
        redraw();
    }
    // The entry rests for 2 x 8 = 16 ticks before the next one is fetched. With a slide of six
    // ticks, a turn takes 22 ticks, or about 5.5 seconds at 252 milliseconds each.
    if (++pauseTicks_ >= 2 * steps_) {
        pauseTicks_ = 0;
        FetchNextEntry();
        ResetTicker();
        redraw();
    }
    return true;
}

void KolvaRSSBtn::OpenDetail() {
    auto open = reinterpret_cast<ZumeldcdOpen>(Ordinal(library_, 4));
    // Hands the library the detail block it wrote for the entry now shown. Ordinal accepts a null
    // library, so looking up the function before this test does no harm.
    if (library_ != nullptr && entryCount_ != 0 && open != nullptr) open(entry_.detail);
}

void KolvaRSSBtn::Draw(HDC dc, const RECT* clip) {
    if (!Meets(clip)) return;
    DrawFocusImage(dc, focusImage_, pressedImage_);
    if (library_ == nullptr || entryCount_ == 0) return;
    // The path doubles as the flag for a usable picture: FetchNextEntry empties it when loading
    // fails.
    if (entry_.picturePath[0] != 0) {
        pictureImage_.Render2(dc, &pictureRect_);
    } else {
        iconImage_.Render(dc);
    }
    // The lines slide inside the button: drawn into a copy of what is under it, clipped there.
    int width = buttonRect_.right - buttonRect_.left, height = buttonRect_.bottom - buttonRect_.top;
    if (width <= 0 || height <= 0) return;
    HDC work = CreateCompatibleDC(dc);
    void* bits = nullptr;
    HBITMAP bitmap = work != nullptr ? CreateRGBDIB(work, width, height, &bits, 0, 16) : nullptr;
    if (bitmap != nullptr) {
        HGDIOBJ old = SelectObject(work, bitmap);
        // The copy is taken after the focus picture and the entry's picture are drawn, so the
        // lines are rendered over them and the copy back doesn't wipe them out.
        BitBlt(work, 0, 0, width, height, dc, buttonRect_.left, buttonRect_.top, SRCCOPY);
        titleText_.Render(work);
        lineText_.Render(work);
        BitBlt(dc, buttonRect_.left, buttonRect_.top, width, height, work, 0, 0, SRCCOPY);
        // GDI can't delete a bitmap while it is selected into a device context, so the old one
        // goes back first. If the context or the bitmap can't be made, only the lines are left
        // out.
        SelectObject(work, old);
        DeleteObject(bitmap);
    }
    if (work != nullptr) DeleteDC(work);
}

// ---------------------------------------------------------------------------------------------
// MorvekRSSBtn: one entry at a time from VantorRssInterface's GetNextEntry and OnDetailClick.

namespace {
using VantorNext = int (*)(VantorEntry*);
using VantorOpen = int (*)(uint32_t);
// One pair for every button of the process.
VantorNext g_getNextEntry = nullptr;
VantorOpen g_onDetailClick = nullptr;
}  // namespace

MorvekRSSBtn::~MorvekRSSBtn() {
    StopEntryTimer();
    if (library_ != nullptr) {
        // The pointers lead into the library's code, so they are cleared before it is unloaded;
        // FetchNextEntry and OpenDetail then find null and return.
        g_getNextEntry = nullptr;
        g_onDetailClick = nullptr;
        FreeLibrary(library_);
    }
    library_ = nullptr;
}

// Ids are only meaningful per class: 300 is a rectangle here but the badge picture in
// KolvaMissedCallBtn, and 310 also exists in KolvaRSSBtn. The caller has to pass each property to
// the right button.
bool MorvekRSSBtn::SetProperty(int id, const wchar_t* value) {
    if (value == nullptr) return true;
    switch (id) {
        case 300:
            ParseRect(value, &entryRect_);
            break;
        case 301:
            ParsePoint(value, &picturePos_);
            break;
        case 302:
            ParseRect(value, &titleRect_);
            break;
        case 303:
            ParseRect(value, &lineRect_);
            break;
        case 304:
            InitImageByProperty(&focusImage_, value);
            break;
        case 305:
            InitImageByProperty(&pressedImage_, value);
            break;
        case 308:
            InitImageByProperty(&emptyFocusImage_, value);
            break;
        case 309:
            InitImageByProperty(&emptyPressedImage_, value);
            break;
        case 310:
            ParseRect(value, &emptyRect_);
            break;
    }
    return true;
}

HRESULT MorvekRSSBtn::Initialize(int edges, BezelAction action, void* argument, bool) {
    HRESULT hr =
        labelText_.InitializeFromResource(kStringNoNews, 2, 0, CTextMgrFactory::GetFontStyleTable(), 0, 0);
    if (FAILED(hr)) return hr;
    labelText_.SetFormat(DT_END_ELLIPSIS | DT_VCENTER);
    if (FAILED(hr = InitText(titleText_, 7, 0))) return hr;
    if (FAILED(hr = InitText(lineText_, 8, 0))) return hr;
    if (FAILED(hr = InitializeButton(edges, action, argument))) return hr;
    library_ = LoadLibraryW(L"VantorRssInterface.dll");
    if (library_ == nullptr) {
        // As with the other feed button, a missing library leaves the button disabled but still
        // counts as success.
        Enable(false);
        DebugTrace(L"QorHome MorvekRSSBtn:LoadLibrary FAIL");
        return S_OK;
    }
    g_getNextEntry = reinterpret_cast<VantorNext>(GetProcAddressW(library_, L"GetNextEntry"));
    g_onDetailClick = reinterpret_cast<VantorOpen>(GetProcAddressW(library_, L"OnDetailClick"));
    // The first entry is fetched only when it could also be opened. The texts must be initialized
    // by now, because the fetch fills them.
    if (g_getNextEntry != nullptr && g_onDetailClick != nullptr) FetchNextEntry();
    return S_OK;
}

// Replaces the shown entry with the library's next one. It doesn't run Layout, yet hasPicture_
// decides how far the texts are indented, so a Layout or SetEntryMode call has to follow.
void MorvekRSSBtn::FetchNextEntry() {
    if (g_getNextEntry == nullptr) {
        DebugTrace(L"GetNextEntry NULL");
        return;
    }
    if (g_getNextEntry(&entry_) == 0) {
        // A zero id is what HasEntry reports as no entry. The texts of the previous entry stay as
        // they are, so the caller must switch the mode to hide them.
        entry_.id = 0;
        DebugTrace(L"GetNextEntry FAIL");
        return;
    }
    entry_.title[254] = 0;
    entry_.line[509] = 0;
    entry_.picturePath[254] = 0;
    titleText_.SetText(FromUtf16Field(entry_.title, 255).c_str());
    lineText_.SetText(FromUtf16Field(entry_.line, 510).c_str());
    pictureImage_.Clear();
    // Reset before the new path is looked at, so an entry with no picture, or with one that fails
    // to load, is laid out and drawn without any.
    hasPicture_ = false;
    std::wstring path = FromUtf16Field(entry_.picturePath, 255);
    if (!path.empty()) {
        HRESULT hr = LoadPicture(pictureImage_, path, picturePos_.x + 2, picturePos_.y + 2);
        if (SUCCEEDED(hr)) {
            hasPicture_ = true;
            pictureImage_.SetPosition(picturePos_.x + 2, picturePos_.y + 2);
        } else {
            DebugTrace(L"QorHome MorvekRSS image Init FAIL = %x", unsigned(hr));
        }
    }
    SetLinesColour(titleText_, lineText_, entry_.read == 0);
}

// Switches between the entry and the no-news label. Visibility is set before Layout, because
// Layout picks the button's rectangle by whether the label is visible.
void MorvekRSSBtn::SetEntryMode(bool show) {
    titleText_.SetVisible(show);
    lineText_.SetVisible(show);
    pictureImage_.SetVisible(show);
    labelText_.SetVisible(!show);
    Layout();
}

void MorvekRSSBtn::HideAll() {
    SetEntryMode(false);
    // Hidden after SetEntryMode, which would turn the label on again. Layout has already run by
    // then, so the button keeps emptyRect_ until the next Layout.
    labelText_.SetVisible(false);
}

void MorvekRSSBtn::Layout() {
    for (Image* image : {&focusImage_, &pressedImage_, &emptyFocusImage_, &emptyPressedImage_})
        image->SetPosition(entryRect_.left, entryRect_.top);
    SetButtonRect(*this, labelText_.IsVisible() ? emptyRect_ : entryRect_);
    // Takes its height and vertical place from rect_, so the button's rectangle must be set first.
    labelText_.SetRect(titleRect_.left, rect_.y, rect_.width, rect_.height);
    // With a picture, both texts start 49 pixels further right and lose the same width, so their
    // right edge stays put: a title from 10 to 210 becomes 59 to 210.
    int shift = hasPicture_ ? 49 : 0;
    titleText_.SetRect(titleRect_.left + shift, titleRect_.top, titleRect_.right - titleRect_.left - shift,
                       titleRect_.bottom - titleRect_.top);
    lineText_.SetRect(lineRect_.left + shift, lineRect_.top, lineRect_.right - lineRect_.left - shift,
                      lineRect_.bottom - lineRect_.top);
}

// Passes the id of the entry last fetched. False means that the function wasn't found or that the
// library returned 0.
bool MorvekRSSBtn::OpenDetail() {
    if (g_onDetailClick == nullptr) return false;
    if (g_onDetailClick(entry_.id) == 0) {
        DebugTrace(L"OnDetailClick FAIL");
        return false;
    }
    return true;
}

// Gives the entry a full five seconds from this call, even if the timer was already running.
void MorvekRSSBtn::StartEntryTimer() {
    if (HWND window = FrameWindow()) {
        KillTimer(window, kMorvekEntryTimer);
        SetTimer(window, kMorvekEntryTimer, 5000, nullptr);
    }
}

void MorvekRSSBtn::StopEntryTimer() {
    if (HWND window = FrameWindow()) KillTimer(window, kMorvekEntryTimer);
}

void MorvekRSSBtn::Draw(HDC dc, const RECT* clip) {
    if (!Meets(clip)) return;
    if (HasFocus()) {
        bool empty = labelText_.IsVisible();
        if (IsPressed())
            (empty ? emptyPressedImage_ : pressedImage_).Render(dc);
        else
            (empty ? emptyFocusImage_ : focusImage_).Render(dc);
    }
    if (hasPicture_ && pictureImage_.IsVisible()) {
        // The picture gets a fixed square of 44 pixels, set in by 2: with picturePos_ at 10, 20 it
        // covers 12, 22 to 56, 66.
        RECT square = {picturePos_.x + 2, picturePos_.y + 2, picturePos_.x + 2 + 44, picturePos_.y + 2 + 44};
        pictureImage_.Render2(dc, &square);
    }
    for (Text* text : {&labelText_, &titleText_, &lineText_})
        if (text->IsVisible()) text->Render(dc);
}

// ---------------------------------------------------------------------------------------------
// HomeZoneMark

HRESULT HomeZoneMark::Initialize() {
    icon_.Initialize(L"\\Windows\\HomeZone_Icon.png", 0, 0, 0, TRUE);
    InitText(tagText_, 0, 0);
    tagText_.SetFormat(DT_VCENTER | DT_NOPREFIX | DT_WORD_ELLIPSIS);
    tagText_.SetVisible(false);
    icon_.SetVisible(false);
    // Both parts are hidden beforehand, so if the registry key can't be opened the mark stays
    // invisible.
    Apply(true);
    return S_OK;
}

// Reads the zone again after a change. Hiding both parts first means that a missing key or Type
// leaves the mark hidden rather than showing the old zone. Layout should follow, because it skips
// a hidden mark and so may hold no current position.
void HomeZoneMark::SetHomeZone() {
    tagText_.SetVisible(false);
    icon_.SetVisible(false);
    Apply(false);
}

void HomeZoneMark::Apply(bool atStart) {
    CRegHelper reg;
    if (!reg.Open(HKEY_LOCAL_MACHINE, L"\\Software\\Qor\\HZI")) return;
    wchar_t tag[261] = {};
    if (reg.QueryString(L"Tag", tag, 260) && tag[0] != 0) {
        tagText_.SetText(tag);
        // At start a tag shows on its own; after a change only Type decides.
        if (atStart) tagText_.SetVisible(true);
        if (!atStart) DebugTrace(L"QorHome HomeWidget::SetHomeZone() = Tag %s ", tag);
    }
    DWORD type = 0;
    if (!reg.QueryDWORD(L"Type", &type)) return;
    if (!atStart) DebugTrace(L"QorHome HomeWidget::SetHomeZone() Type =%d", int(type));
    // Type has the last word when present: 0 hides both parts, even a tag just shown at start, 1
    // shows tag and icon, and any other value shows the tag alone.
    tagText_.SetVisible(type != 0);
    icon_.SetVisible(type == 1);
}

void HomeZoneMark::Layout(const CPosRect& area) {
    if (!IsShown()) return;
    area_ = area;
    // Without the icon, the tag starts at the area's left edge with the full scaled width of 110.
    int tagX = area.x, tagWidth = HomeScale(110);
    if (icon_.IsVisible()) {
        int height = icon_.GetHeight();
        int y = area.height > height ? area.y + (area.height - height) / 2 : area.y;
        icon_.SetPosition(area.x, y - HomeScale(2));
        tagX += icon_.GetWidth() + HomeScale(3);
        // The icon's width and the gaps come out of the tag's share. If HomeScale left values
        // unchanged, an icon 16 wide would put the tag at x + 19 with a width of 110 - 21 = 89,
        // ending at x + 108, within the 110.
        tagWidth = HomeScale(110) - (icon_.GetWidth() + HomeScale(5));
    }
    if (tagText_.IsVisible()) tagText_.SetRect(tagX, area.y, tagWidth, area.height);
}

void HomeZoneMark::Draw(HDC dc, const RECT* clip) {
    // area_ is the one from the last Layout that ran while the mark was shown, so the clip test
    // depends on that call.
    if (!IsShown() || (clip != nullptr && !RectsMeet(*clip, PosToRect(area_)))) return;
    if (icon_.IsVisible()) icon_.Render(dc);
    if (tagText_.IsVisible()) tagText_.Render(dc);
}
