// The tab strip's input: a pen stroke becomes a tab tap, a slider drag or input for the current
// widget (or, for a widget that scrolls, the scroll engine's); tab switches; keys and keyboard
// navigation; and the slider geometry they share.
#include <QorScroll.h>

#include <algorithm>

#include "base/reg_helper.h"
#include "base/trace.h"
#include "frame/frame_control.h"
#include "frame/gesture_event.h"
#include "frame/key_vibration.h"
#include "frame/tab_control.h"
#include "frame/tab_widget.h"

namespace {

constexpr int kRaisedPriority = 100;  // the platform's 0 to 255 scale
// The first moves of a stroke on the widget area are taken for jitter of the press.
constexpr int kDroppedMoves = 3;
constexpr int kTapVibrationLevel = 3;
constexpr wchar_t kVibrationKey[] = L"Software\\OEM\\VeskSettings";
// Which key route the platform's keyboard wants: its answer 2 asks widgets for OnKeyDownEx first.
constexpr WORD kKeyRouteOrdinal = 32;
constexpr int kKeyRouteQuery = 131;
constexpr int kKeyRouteEx = 2;

bool Inside(const CPosRect& rect, int x, int y) {
    return x >= rect.x && x < rect.GetRight() && y >= rect.y && y < rect.GetBottom();
}

// The setting is read at each tap, so a change applies to the next one. If the key does not open,
// `on` stays 0 and nothing vibrates.
void VibrateOnTap() {
    CRegHelper reg;
    DWORD on = 0;
    if (reg.Open(HKEY_LOCAL_MACHINE, kVibrationKey)) reg.QueryDWORD(L"ApVibrationOn", &on);
    if (on != 0) qorDevVibrate(kTapVibrationLevel);
}

// The library and its entry are looked up once, on the first call, and kept in statics. Without
// either of them the answer is 0, which sends OnKeyDown down the plain route.
int KeyRoute() {
    typedef int (*Query)(int);
    static HMODULE module = LoadLibraryW(L"ossvcs.dll");
    static Query query =
        module != nullptr
            ? reinterpret_cast<Query>(GetProcAddressW(module, MAKEINTRESOURCE(kKeyRouteOrdinal)))
            : nullptr;
    return query != nullptr ? query(kKeyRouteQuery) : 0;
}

}  // namespace

// ---- Slider geometry ---------------------------------------------------------------------------

int TabWidget::StripOffset(int sliderX) const {
    // Gives the strip pixel shown at the bar's left edge. With a ratio_ of 1.0, a slider 200
    // pixels into the bar scrolls the strip by 200. The result is negative when the strip is
    // narrower than the bar: the strip then starts that far inside it.
    const CPosRect& bar = barRect_[orientation_];
    const int travel = std::max(bar.width - sliderRect_.width, 0);
    return int(ratio_ * std::clamp(sliderX - bar.x, 0, travel));
}

// Cells start margin_ - pitch into the strip: with pitch 80 and margin_ 90, position 175 gives
// (175 - 10) / 80 = 2. Positions outside the cells go to the first or last tab. With no tabs the
// result is also 0, so a caller that needs a real tab must check the count.
int TabWidget::CellAt(int stripPosition) const {
    const int pitch = GetPitch();
    const int last = visibleTabs_.GetCount() - 1;
    if (last < 0 || pitch <= 0 || stripPosition < margin_ - pitch) return 0;
    if (stripPosition >= GetStripWidth() - margin_) return last;
    return std::min((stripPosition - (margin_ - pitch)) / pitch, last);
}

// Finds the cell below the slider's centre. The slider's distance from the bar's edge counts once
// for its own place and ratio_ times for the scrolled strip. For ratio_ 1.0, a slider 80 wide and
// 200 pixels in, that is 400 + 40 = 440, or tab 5 with pitch and margin_ both 80.
int TabWidget::TabUnderSlider(int sliderX) const {
    const CPosRect& bar = barRect_[orientation_];
    const int travel = std::max(bar.width - sliderRect_.width, 0);
    return CellAt(
        int((1.0f + ratio_) * float(std::clamp(sliderX - bar.x, 0, travel)) + float(sliderRect_.width / 2)));
}

// The inverse of TabUnderSlider: with the same numbers, tab 5 gives 400 / 2 = 200 pixels into the
// bar. The first and last tabs are pinned to the bar's ends instead of being calculated, so
// rounding cannot leave a gap there.
int TabWidget::SliderXOfTab(int index) const {
    const CPosRect& bar = barRect_[orientation_];
    const int last = visibleTabs_.GetCount() - 1;
    index = std::clamp(index, 0, std::max(last, 0));
    if (index == 0) return bar.x;
    if (index == last) return bar.GetRight() - sliderRect_.width;
    const int pitch = GetPitch();
    const int centre = (margin_ - pitch) + pitch / 2 - sliderRect_.width / 2 + pitch * index;
    return bar.x + int(float(centre) / (1.0f + ratio_));
}

void TabWidget::SetSliderX(int x) {
    const CPosRect& bar = barRect_[orientation_];
    // The left limit is applied last, so a slider wider than the bar stays at the bar's left edge.
    sliderRect_.x = std::max(std::min(x, bar.GetRight() - sliderRect_.width), bar.x);
}

bool TabWidget::InWidgetArea(int x, int y) const {
    return Inside(widgetRect_[orientation_], x, y);
}

bool TabWidget::InTabBar(int x, int y) const {
    return Inside(barRect_[orientation_], x, y);
}

// Folds flicks, slow flicks and plain moves into the four directions that OnLButtonUp passes to
// the widget; other gestures become kGestureNone.
int TabWidget::DirectionCode(int kind) {
    switch (kind) {
        case kGestureFlickUp:
        case kGestureSlowFlickUp:
        case kGestureMoveUp:
            return kGestureUp;
        case kGestureFlickDown:
        case kGestureSlowFlickDown:
        case kGestureMoveDown:
            return kGestureDown;
        case kGestureFlickLeft:
        case kGestureSlowFlickLeft:
        case kGestureMoveLeft:
            return kGestureLeft;
        case kGestureFlickRight:
        case kGestureSlowFlickRight:
        case kGestureMoveRight:
            return kGestureRight;
        default:
            return kGestureNone;
    }
}

// ---- Pen ---------------------------------------------------------------------------------------

bool TabWidget::OnLButtonDown(int x, int y) {
    TabControl* current = GetCurrentTab();
    if (GetReadyWidget(currentIndex_) == nullptr) return false;
    SCROLLINFO info = {};
    info.cbSize = sizeof info;
    info.fMask = SIF_ALL;
    widgetScrolls_ = current->QueryScrollInfo(&info);
    const CPosRect& bar = barRect_[orientation_];
    // The band depends on stripRect_, so it is worked out on the first press after
    // CreateStripBitmaps has cleared the flag.
    if (!stripBandKnown_) {
        stripBand_.Set(bar.x, bar.y + stripRect_.y, bar.width, stripRect_.height);
        stripBandKnown_ = true;
    }
    penOnStrip_ = Inside(sliderRect_, x, y) || Inside(stripBand_, x, y);
    // Off the strip, a scrolling widget's stroke belongs to the scroll engine. The flag is kept
    // until pen-up, so moves and the release go there too, even if the pen wanders over the bar.
    if (!penOnStrip_ && widgetScrolls_ && scroll_ != nullptr) {
        engineStroke_ = true;
        POINT point = {x, y};
        scroll_->OnPenDown(&point);
        return true;
    }
    GetGestureEvent()->PenDown(x, y, FALSE);
    scrollMgr_.ClearStroke();
    // While the content glides, the press goes to the scroll manager and not to the widget.
    // OnMouseMove delivers the widget's press later if the pen is held and stops the glide.
    if (scrollMgr_.IsRunning()) {
        scrollMgr_.OnPenDown(x, y, GestureEvent::Now());
        return true;
    }
    if (state_ != kIdle) return false;

    // The touch rectangle is stored relative to the slider, so the area that can be grabbed
    // travels with it and need not match its picture.
    const CPosRect& touch = sliderTouch_[orientation_];
    const CPosRect touchArea(sliderRect_.x + touch.x, sliderRect_.y + touch.y, touch.width, touch.height);
    if (Inside(touchArea, x, y)) {
        state_ = kSliderDrag;
        touchedInBar_ = true;
        dragX_ = x;
        SetSliderX(x - sliderRect_.width / 2);
        // The index moves at once to the tab under the slider. `current` was fetched before that,
        // so it is still the tab being left that gets deactivated.
        currentIndex_ = TabUnderSlider(sliderRect_.x);
        current->Deactivate();
        InvalidateFrame();
        UpdateFrame();
        return true;
    }
    if (!InTabBar(x, y)) return current->OnLButtonDown(x, y);

    touchedInBar_ = true;
    // The pen's place in the strip is the scroll offset plus its distance from the bar's edge:
    // offset 200 and a pen 300 pixels in give 500, which is cell 6 when pitch and margin_ are 80.
    const int cell = CellAt(StripOffset(sliderRect_.x) + (x - bar.x));
    pressedIndex_ = cell >= 0 && cell < visibleTabs_.GetCount() ? cell : -1;
    if (pressedIndex_ >= 0) {
        SwitchToTab(pressedIndex_, false);
        VibrateOnTap();
    }
    return true;
}

void TabWidget::OnMouseMove(int x, int y) {
    if (engineStroke_) {
        POINT point = {x, y};
        if (scroll_ != nullptr) scroll_->OnPenMove(&point);
        return;
    }
    int distance = 0;
    GetGestureEvent()->PenMove(x, y, &distance);
    if (scrollMgr_.IsRunning()) {
        scrollMgr_.OnPenMove(x, y);
        if (!scrollMgr_.IsStoppedByTouch() && scrollMgr_.IsPenDown() &&
            scrollMgr_.IsHeld(x, y, GestureEvent::Now())) {
            scrollMgr_.StopByTouch();
            if (InWidgetArea(x, y))
                if (TabControl* current = GetCurrentTab()) current->OnLButtonDown(x, y);
        }
        return;
    }
    if (state_ == kIdle && !touchedInBar_) {
        if (scrollMgr_.CountMove() > kDroppedMoves)
            if (TabControl* current = GetCurrentTab()) current->OnMouseMove(x, y);
        return;
    }
    if (state_ != kSliderDrag) return;
    const CPosRect& bar = barRect_[orientation_];
    // The drag tolerates a pen up to half a bar height below the bar, or anywhere in the widget
    // area. Beyond that it ends as if the pen had been lifted.
    const CPosRect extendedBar(bar.x, bar.y, bar.width, bar.height + bar.height / 2);
    if (!Inside(extendedBar, x, y) && !InWidgetArea(x, y)) {
        OnLButtonUp(x, y);
        return;
    }
    // The slider follows the pen's movement since the last event. dragX_ is updated even when the
    // slider is stopped at an end, so it moves again as soon as the pen turns back.
    SetSliderX(sliderRect_.x + x - dragX_);
    const int under = TabUnderSlider(sliderRect_.x);
    // A new tab changes the big icon and the name in the widget area, so the whole frame is
    // repainted; otherwise the bar is enough.
    if (under != currentIndex_) {
        currentIndex_ = under;
        InvalidateFrame();
    } else if (FrameControl* frame = FrameControl::Current()) {
        frame->InvalidateArea(&barRect_[orientation_]);
    }
    UpdateFrame();
    dragX_ = x;
}

void TabWidget::OnLButtonUp(int x, int y) {
    if (engineStroke_) {
        POINT point = {x, y};
        if (scroll_ != nullptr) scroll_->OnPenUp(&point);
        ClearStroke();
        return;
    }
    const int kind = GetGestureEvent()->PenUp(x, y);
    TabControl* current = GetCurrentTab();
    if (scrollMgr_.IsRunning() || scrollMgr_.IsStoppedByTouch()) {
        if (!scrollMgr_.IsStoppedByTouch() && IsVerticalFlick(kind)) {
            // A second flick re-aims the glide from where it is; its flight starts anew.
            scrollMgr_.SetKind(kind);
        } else {
            if (!scrollMgr_.IsStoppedByTouch()) scrollMgr_.Stop();
            if (InWidgetArea(x, y) && current != nullptr) current->OnLButtonUp(-1, y, kGestureNone);
        }
        ClearStroke();
        return;
    }
    if (state_ == kIdle) {
        // A stroke that began in the bar has done its work there (a tapped tab switched at pen-down).
        if (!touchedInBar_ && current != nullptr) {
            current->OnLButtonUp(x, y, DirectionCode(kind));
            if (IsVerticalFlick(kind) && CanScroll(kind)) StartKineticScroll(kind);
        }
    } else if (state_ == kSliderDrag) {
        EndSliderDrag();
    }
    ClearStroke();
}

// Activates the tab the slider ended on, which may be the one deactivated at pen-down. state_
// returns to idle first, so the repaint shows the live widget again.
void TabWidget::EndSliderDrag() {
    state_ = kIdle;
    dragX_ = -1;
    SetCurrentIndex(currentIndex_);
    if (FrameControl* frame = FrameControl::Current()) frame->ShowMenuBar(SW_SHOW);
    if (TabControl* tab = GetCurrentTab()) tab->Activate();
    InvalidateFrame();
}

void TabWidget::ClearStroke() {
    pressedIndex_ = -1;
    touchedInBar_ = false;
    penOnStrip_ = false;
    engineStroke_ = false;
    scrollMgr_.ClearStroke();
}

// ---- Switching ---------------------------------------------------------------------------------

bool TabWidget::SwitchToTab(int index, bool wrap) {
    const int count = visibleTabs_.GetCount();
    // Refusing indices out of range lets OnNavigate pass the current index plus or minus one
    // unchecked; at either end nothing happens.
    if (index < 0 || index >= count || index == currentIndex_) return false;
    // The slider jumps straight to the new tab, so a wrap (last to first, or back) changes nothing.
    (void)wrap;
    FrameControl* frame = FrameControl::Current();
    HANDLE me = GetCurrentThread();
    const int saved = CeGetThreadPriority(me);
    // The priority is raised only from the frame's normal level, so one set for another purpose is
    // left alone. Lower numbers are more urgent on this platform.
    const bool raise = frame != nullptr && saved == frame->GetNormalPriority();
    if (raise) CeSetThreadPriority(me, kRaisedPriority);

    // The switching state is painted while the old tab is still active, because that paint takes
    // its background from what the screen shows. Deactivating first could change the picture.
    state_ = kSwitching;
    SetSliderX(sliderRect_.x);
    InvalidateFrame();
    UpdateFrame();
    if (TabControl* old = GetCurrentTab()) old->Deactivate();
    currentIndex_ = index;
    SetSliderX(SliderXOfTab(index));
    if (frame != nullptr) frame->ShowMenuBar(SW_SHOW);
    if (TabControl* tab = GetCurrentTab()) tab->Activate();
    InvalidateFrame();
    // Any value other than kCacheNormal makes the next idle paint render the new tab's background.
    cacheState_ = kCacheSwitch;

    if (raise) CeSetThreadPriority(me, saved);
    state_ = kIdle;
    // Keys pressed during the switch are dropped.
    MSG message;
    while (PeekMessageW(&message, nullptr, WM_KEYFIRST, WM_KEYLAST, PM_REMOVE)) {
    }
    return true;
}

// ---- Keys --------------------------------------------------------------------------------------

void TabWidget::OnKeyDown(int virtualKey, LPARAM keyData) {
    if (state_ != kIdle) return;
    if (virtualKey != VK_RETURN && virtualKey != VK_UP && virtualKey != VK_DOWN) return;
    TabControl* current = GetCurrentTab();
    if (current == nullptr || !current->IsReady()) return;
    if (KeyRoute() == kKeyRouteEx) {
        wchar_t line[64];
        StringCchPrintfW(line, 64, L"OnKeyDown - KeyDown:%d\n", virtualKey);
        OutputDebugStringW(line);
        // A key that OnKeyDownEx accepts stops here; otherwise it gets the ordinary handling as
        // well.
        if (current->OnKeyDownEx(virtualKey, keyData)) return;
    }
    current->OnKeyDown(virtualKey, keyData);
}

void TabWidget::OnKeyUp(int virtualKey, LPARAM keyData) {
    if (state_ != kIdle) return;
    const int count = visibleTabs_.GetCount();
    switch (virtualKey) {
        case VK_RIGHT:
            // Left and right act on release and wrap: of 5 tabs, index 4 goes on to 0, and 0 goes
            // back to 4. With a single tab the target is the current one, which SwitchToTab
            // refuses.
            if (count > 0) SwitchToTab(currentIndex_ + 1 < count ? currentIndex_ + 1 : 0, true);
            break;
        case VK_LEFT:
            if (count > 0) SwitchToTab(currentIndex_ > 0 ? currentIndex_ - 1 : count - 1, true);
            break;
        case VK_RETURN:
        case VK_UP:
        case VK_DOWN:
            if (TabControl* current = GetCurrentTab()) current->OnKeyUp(virtualKey, keyData);
            break;
        default:
            break;
    }
}

bool TabWidget::OnNavigate(int direction) {
    TabControl* current = GetCurrentTab();
    if (current == nullptr) return false;
    bool result = false;
    // With the focus on the tab itself, directions 1 and 2 step to the previous or next tab
    // without wrapping, and others go to the tab. If another control has the focus, it receives
    // the direction.
    if (current->HasFocus()) {
        if (direction == 1)
            result = SwitchToTab(currentIndex_ - 1, false);
        else if (direction == 2)
            result = SwitchToTab(currentIndex_ + 1, false);
        else
            result = current->OnNavigate(direction);
    } else if (Control* focus = Control::GetFocusControl()) {
        result = focus->OnNavigate(direction);
    }
    // The current index follows the frame's active tab.
    TabControl* active = TabControl::GetCurrent();
    if (active != nullptr && active != GetCurrentTab())
        for (int i = 0; i < visibleTabs_.GetCount(); ++i)
            if (*visibleTabs_.GetAt(i) == active) SetCurrentIndex(i);
    return result;
}
