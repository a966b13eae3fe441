// The weather tab's layout, drawing, fades, input and rain animation.
#include <cwchar>
#include <new>

#include "base/drawing.h"
#include "base/image_property.h"
#include "base/property_values.h"
#include "base/reg_helper.h"
#include "base/trace.h"
#include "base/weather_settings.h"
#include "frame/frame_control.h"
#include "tabs/weather/weather_widget.h"

namespace {

// Picks which half of a layout array applies. The result, 0 for portrait and 1 for landscape, is
// multiplied by 4 to index the rectangle arrays and by 2 for the position arrays. A square screen
// counts as portrait.
int OrientationIndex() {
    return GetSystemMetrics(SM_CXSCREEN) > GetSystemMetrics(SM_CYSCREEN) ? 1 : 0;
}

// Reads four values starting at rect[4 * o], so landscape uses elements 4 to 7. dy moves the text
// down without changing the stored layout.
void Place(Text& text, const int rect[8], int o, int dy = 0) {
    const int* r = rect + 4 * o;
    text.SetRect(r[0], r[1] + dy, r[2], r[3]);
}

// Empties the calling thread's queue of one message kind, so input that piled up during a blocking
// animation does not start another one. The null check matters because PeekMessageW with a null
// window would take messages of every window on the thread.
void RemoveQueued(HWND window, UINT message) {
    if (window == nullptr) return;
    MSG queued;
    while (PeekMessageW(&queued, window, message, message, PM_REMOVE)) {
    }
}

}  // namespace

// Stores one layout value by its numeric id. Unknown ids and null values are ignored and still
// return true. The values only take effect on screen when Resize places the controls from them.
bool WeatherWidget::SetProperty(int id, const wchar_t* value) {
    if (value == nullptr) return true;
    // Both tables are indexed by property id, 0 to 44; a null entry means the id is not of that
    // kind. A new id above 44 needs larger arrays and new bounds in the tests below.
    int* rects[45] = {};
    rects[2] = locationRect_;
    rects[3] = secondHintRect_;
    rects[4] = cityRect_;
    rects[5] = lastUpdateRect_;
    rects[6] = firstHintRect_;
    rects[8] = tempRect_;
    rects[33] = indicatorRect_;
    rects[34] = tileRect_;
    rects[35] = statusRect_;
    rects[38] = conditionRect_;
    rects[43] = noDataRect_;
    int* points[45] = {};
    points[14] = downArrowPos_;
    points[15] = upArrowPos_;
    points[31] = halfLinePos_;
    points[32] = linePos_;
    points[42] = noDataPos_;
    points[44] = noDataShift_;
    if (id >= 0 && id < 45 && rects[id] != nullptr) {
        ParseIntList(rects[id], 8, value, nullptr);
    } else if (id >= 0 && id < 45 && points[id] != nullptr) {
        ParseIntList(points[id], 4, value, nullptr);
    } else if (id == 9 || id == 10) {
        downArrowImages_[id - 9].Assign(value);
    } else if (id == 39 || id == 40) {
        upArrowImages_[id - 39].Assign(value);
    } else if (id == 36) {
        halfLineImageId_.Assign(value);
    } else if (id == 37) {
        lineImageId_.Assign(value);
    } else if (id == 41) {
        noDataImageId_.Assign(value);
    } else if (id == 13) {
        // Tiles 1 to 4 share one set of properties, while tile 0 has its own ids, 17 to 20.
        for (int k = 1; k < 5; ++k) tiles_[k].SetProperty(id, value);
    } else if (id >= 17 && id <= 20) {
        tiles_[0].SetProperty(id, value);
    } else if (id >= 27 && id <= 29) {
        for (int k = 1; k < 5; ++k) tiles_[k].SetProperty(id, value);
    }
    return true;
}

// Ignores both rectangles passed in and places everything from the stored layout values for the
// current orientation. It holds the state lock so that a paint cannot see some controls moved and
// others not.
void WeatherWidget::Resize(const CPosRect*, const CPosRect*) {
    std::lock_guard<std::recursive_mutex> guard(stateLock_);
    const int o = OrientationIndex();
    const int* l = locationRect_ + 4 * o;
    lastUpdateBtn_.SetRect(l[0], l[1], l[2], l[3]);
    Place(secondHint_, secondHintRect_, o);
    Place(cityTitle_, cityRect_, o);
    // With user interface language 0x0404 this line sits three pixels lower; progressText_ uses
    // the same rectangle unshifted.
    Place(lastUpdateText_, lastUpdateRect_, o, GetUserDefaultUILanguage() == 0x0404 ? 3 : 0);
    Place(progressText_, lastUpdateRect_, o);
    Place(firstHint_, firstHintRect_, o);
    Place(currentTemp_, tempRect_, o);
    Place(pageIndicator_, indicatorRect_, o);
    Place(statusText_, statusRect_, o);
    Place(conditionText_, conditionRect_, o);
    // After RenderContent has fitted this text, its rectangle must stay, or the fitted height and
    // shift would be lost.
    if (!noDataSettled_) Place(noDataText_, noDataRect_, o);
    halfLineImage_.SetPosition(halfLinePos_[2 * o], halfLinePos_[2 * o + 1]);
    lineImage_.SetPosition(linePos_[2 * o], linePos_[2 * o + 1]);
    noDataImage_.SetPosition(noDataPos_[2 * o], noDataPos_[2 * o + 1]);
    // The touch areas are sized from the pictures, five pixels wider, so the arrow pictures must
    // be loaded before this runs.
    if (arrowsEnabled_) {
        downArrow_.SetRect(downArrowPos_[2 * o], downArrowPos_[2 * o + 1], downArrow_.PictureWidth() + 5,
                           downArrow_.PictureHeight());
        upArrow_.SetRect(upArrowPos_[2 * o], upArrowPos_[2 * o + 1], upArrow_.PictureWidth() + 5,
                         upArrow_.PictureHeight());
    }
    tiles_[0].Layout(0, 0, 0, 0);
    // The four day tiles split the screen width evenly: at 480 pixels each is 120 wide and they
    // start at 0, 120, 240 and 360. Their top comes from the line picture's position, and only the
    // height is taken from tileRect_.
    const int width = GetSystemMetrics(SM_CXSCREEN) / 4;
    for (int k = 0; k < 4; ++k)
        tiles_[k + 1].Layout(k * width, linePos_[2 * o + 1], width, tileRect_[4 * o + 3]);
}

// Draws the controls for the current state into any device context, so Render can aim it at the
// screen cache or at an animation buffer. The two hints are drawn in every state, the rest only
// while updating, ready or capturing a switch.
void WeatherWidget::RenderContent(HDC dc) {
    firstHint_.Render(dc);
    secondHint_.Render(dc);
    // One copy of the state serves the whole pass, because the rain thread can change state_
    // without taking the lock.
    WeatherViewState s = state_;
    if (s != StateUpdating && s != StateReady && s != StateSwitchCapture) return;
    noDataImage_.Render(dc);
    if (arrowsEnabled_) {
        downArrow_.Render(dc);
        upArrow_.Render(dc);
    }
    halfLineImage_.Render(dc);
    lineImage_.Render(dc);
    if (s != StateUpdating) {
        if (!noDataSettled_) {
            // Settled once: two lines, moved down, when one line does not hold the text.
            noDataSettled_ = true;
            RECT need = {};
            noDataText_.GetRect(&need);
            RECT condition = {};
            conditionText_.GetRect(&condition);
            RECT measure = need;
            UINT format = noDataText_.GetFormat();
            // Measures with word breaks on, so the height shows whether the text wraps. If the
            // condition line is 20 pixels high and the text needs 36, the taller layout is chosen
            // and the rectangle grows by 20.
            noDataText_.SetFormat(DT_CENTER | DT_WORDBREAK);
            int height = noDataText_.CalcRect(dc, &measure);
            int conditionHeight = condition.bottom - condition.top;
            if (height > conditionHeight) {
                noDataText_.SetFormat(0x48811);
                const int shift = noDataShift_[1];
                noDataText_.SetRect(need.left, need.top + shift, need.right - need.left,
                                    need.bottom - need.top + conditionHeight);
            } else {
                noDataText_.SetFormat(0x48805);
                noDataText_.SetRect(need.left, need.top, need.right - need.left, need.bottom - need.top);
            }
            (void)format;
        }
        noDataText_.Render(dc);
    }
    currentTemp_.Render(dc);
    cityTitle_.Render(dc);
    conditionText_.Render(dc);
    progressText_.Render(dc);
    for (ForecastControl& tile : tiles_) tile.Render(dc);
    statusText_.Render(dc);
    lastUpdateText_.Render(dc);
    pageIndicator_.Render(dc);
}

// The animation buffers share the render cache's coordinates and cover the frame.
bool WeatherWidget::MakeBuffer(HDC dc, HDC* bufferDc, HBITMAP* bitmap, HGDIOBJ* previous,
                               const CPosRect& frame) {
    // A buffer is reused only while its size still matches; after a rotation the old one is freed
    // and a new one made. The bitmap reaches to the frame's right and bottom edges instead of just
    // its width and height, so the same coordinates work in the buffer and in the target.
    if (*bitmap != nullptr) {
        BITMAP info = {};
        if (GetObjectW(*bitmap, sizeof info, &info) != 0 && info.bmWidth == frame.GetRight() &&
            info.bmHeight == frame.GetBottom())
            return true;
        FreeBuffer(bufferDc, bitmap, previous);
    }
    HDC memory = CreateCompatibleDC(dc);
    if (memory == nullptr) return false;
    HBITMAP made = CreateRGBDIB(dc, frame.GetRight(), frame.GetBottom(), nullptr, 0, 16);
    // On failure the three handles stay null, which Render tests before it uses a buffer.
    if (made == nullptr) {
        DeleteDC(memory);
        return false;
    }
    *previous = SelectObject(memory, made);
    *bufferDc = memory;
    *bitmap = made;
    return true;
}

void WeatherWidget::FreeBuffer(HDC* bufferDc, HBITMAP* bitmap, HGDIOBJ* previous) {
    if (*bufferDc != nullptr) {
        // GDI does not delete a bitmap that is selected into a device context, so the earlier one
        // goes back in first.
        SelectObject(*bufferDc, *previous);
        DeleteDC(*bufferDc);
    }
    if (*bitmap != nullptr) DeleteObject(*bitmap);
    *bufferDc = nullptr;
    *bitmap = nullptr;
    *previous = nullptr;
}

// Mixes the composed picture into the target at the constant alpha in blend_, which the animation
// loops raise between repaints. At 63 the composed picture contributes 63/255, about a quarter.
void WeatherWidget::Blend(HDC into, const CPosRect& frame) {
    BLENDFUNCTION function = blend_;
    AlphaBlend(into, frame.x, frame.y, frame.width, frame.height, composedDc_, frame.x, frame.y, frame.width,
               frame.height, function);
}

// Paints according to state_, and also prepares the buffers the animations need: composedDc_ holds
// the picture to come, keptDc_ the one last shown. An animation therefore depends on the paints
// that came before it.
void WeatherWidget::Render(HDC dc) {
    std::lock_guard<std::recursive_mutex> guard(stateLock_);
    if (tracePaint_) {
        tracePaint_ = false;
        DebugTrace(L"QorHome WeatherWidget::Render() State %d", int(state_.load()));
    }
    CPosRect frame;
    if (FrameControl* control = FrameControl::Current()) control->GetFrameRect(&frame);
    // Without a frame size no buffer can be made, so the content is drawn directly and no
    // animation starts.
    if (frame.width <= 0 || frame.height <= 0) {
        RenderContent(dc);
        return;
    }
    HWND window = Window();
    switch (state_.load()) {
        case StateNoCity:
            // Arms the fade-in for the first ready paint. Passing through updating or failed
            // disarms it, and the data then appears at once.
            firstDraw_ = true;
            RenderContent(dc);
            break;
        case StateUpdating:
        case StateFailed:
            firstDraw_ = false;
            RenderContent(dc);
            break;
        case StateReady:
            if (firstDraw_) {
                if (MakeBuffer(dc, &composedDc_, &composed_, &composedPrevious_, frame)) {
                    // The background is copied first and the content drawn over it in the buffer
                    // only. The target keeps the bare background, from which the fade-in starts.
                    BitBlt(composedDc_, frame.x, frame.y, frame.width, frame.height, dc, frame.x, frame.y,
                           SRCCOPY);
                    RenderContent(composedDc_);
                    if (window != nullptr) PostMessageW(window, WM_WEATHER_START_FADE_IN, 0, 0);
                } else {
                    RenderContent(dc);
                }
                firstDraw_ = false;
                break;
            }
            RenderContent(dc);
            // Every ordinary ready paint saves the finished frame, content included. Rain is drawn
            // over this copy and a city switch starts from it.
            if (MakeBuffer(dc, &keptDc_, &kept_, &keptPrevious_, frame))
                BitBlt(keptDc_, frame.x, frame.y, frame.width, frame.height, dc, frame.x, frame.y, SRCCOPY);
            // Posted rather than called, so that the paint ends and releases the lock before the
            // animation begins.
            if (rainPending_ && IsRainIcon() && window != nullptr)
                PostMessageW(window, WM_WEATHER_START_RAIN, 0, 0);
            break;
        case StateRain:
            if (keptDc_ != nullptr) {
                // Restoring the kept picture before each rain frame stops the frames from piling
                // up on one another.
                BitBlt(dc, frame.x, frame.y, frame.width, frame.height, keptDc_, frame.x, frame.y, SRCCOPY);
                if (currentRainFrame_ != nullptr) currentRainFrame_->Render(dc);
            }
            break;
        case StateSwitching:
            if (keptDc_ != nullptr && composedDc_ != nullptr) {
                // Blends into the kept picture itself, so each paint builds on the one before.
                // With alphas 32, 63 and 127 the old city's share falls to about 87, 66 and 33
                // percent. An extra paint in this state moves the fade further.
                Blend(keptDc_, frame);
                BitBlt(dc, frame.x, frame.y, frame.width, frame.height, keptDc_, frame.x, frame.y, SRCCOPY);
            }
            break;
        case StateFadeIn:
            if (composedDc_ != nullptr) Blend(dc, frame);
            break;
        case StateSwitchCapture:
            if (MakeBuffer(dc, &composedDc_, &composed_, &composedPrevious_, frame)) {
                // The order matters: the background must be saved from dc before the old city's
                // picture covers it. The old city stays on screen while the new one is drawn into
                // composedDc_.
                BitBlt(composedDc_, frame.x, frame.y, frame.width, frame.height, dc, frame.x, frame.y,
                       SRCCOPY);
                if (keptDc_ != nullptr)
                    BitBlt(dc, frame.x, frame.y, frame.width, frame.height, keptDc_, frame.x, frame.y,
                           SRCCOPY);
                RenderContent(composedDc_);
            }
            break;
    }
}

// Invalidates and then paints at once, waiting until the paint is done. A worker thread must not
// hold stateLock_ here, because Render on the window's thread needs it and both would wait
// forever.
void WeatherWidget::RepaintNow() {
    FrameControl* frame = FrameControl::Current();
    if (frame == nullptr) return;
    frame->InvalidateWidget();
    if (HWND window = frame->GetWindow()) UpdateWindow(window);
}

DWORD WINAPI WeatherWidget::FadeInThread(LPVOID widget) {
    static_cast<WeatherWidget*>(widget)->RunFadeIn();
    return 0;
}

// Runs on its own thread and paints the composed picture at alphas 32, 63 and 127. The step to 255
// ends the loop unpainted, and the normal ready paint then shows the content in full.
void WeatherWidget::RunFadeIn() {
    int alpha = 32;
    {
        std::lock_guard<std::recursive_mutex> guard(stateLock_);
        state_ = StateFadeIn;
        blend_.SourceConstantAlpha = 32;
    }
    for (;;) {
        RepaintNow();
        // Taken after the repaint and released at the end of each pass, so the next RepaintNow
        // runs without it.
        std::lock_guard<std::recursive_mutex> guard(stateLock_);
        alpha *= 2;
        blend_.SourceConstantAlpha = BYTE(alpha - 1);
        if (alpha - 1 == 255) break;
        // The request is cleared when it is honoured, so it ends just this fade. The state still
        // goes to ready below.
        if (abortFadeIn_) {
            abortFadeIn_ = false;
            break;
        }
    }
    {
        std::lock_guard<std::recursive_mutex> guard(stateLock_);
        state_ = StateReady;
    }
    RepaintNow();
    DebugTrace(L"QorHome RunFadeIn() End");
}

// Cross-fades to a city that has already been selected; callers run it only in the ready state and
// after a selection really changed.
void WeatherWidget::AnimateCitySwitch() {
    WeatherViewState remembered = state_;
    {
        std::lock_guard<std::recursive_mutex> guard(stateLock_);
        // This state must be painted before StateSwitching begins, since that paint puts the new
        // city into composedDc_. Otherwise the blend would mix in whatever the buffer held before.
        state_ = StateSwitchCapture;
    }
    RefreshWeatherData();
    int alpha = 32;
    {
        std::lock_guard<std::recursive_mutex> guard(stateLock_);
        state_ = StateSwitching;
        blend_.SourceConstantAlpha = 32;
    }
    for (;;) {
        RepaintNow();
        std::lock_guard<std::recursive_mutex> guard(stateLock_);
        alpha *= 2;
        blend_.SourceConstantAlpha = BYTE(alpha - 1);
        if (alpha - 1 == 255) break;
    }
    {
        std::lock_guard<std::recursive_mutex> guard(stateLock_);
        // Returning to the earlier state makes the next paint draw the new city in full and save
        // it as the kept picture.
        state_ = remembered;
    }
    // Only invalidates, which lets OnKeyUp release the arrow first and show both changes in one
    // paint.
    if (FrameControl* frame = FrameControl::Current()) frame->InvalidateWidget();
}

// ---------------------------------------------------------------------------------------------

void WeatherWidget::OnChangeLocation(void*) {
    if (HWND window = Window()) PostMessageW(window, WM_COMMAND, 551, 0);
}

void WeatherWidget::OnUpArrow(void*) {
    // The arrow posts a key release, so touch and the hardware key share the path through OnKeyUp.
    if (HWND window = Window()) PostMessageW(window, WM_KEYUP, VK_UP, 0);
}

void WeatherWidget::OnDownArrow(void*) {
    if (HWND window = Window()) PostMessageW(window, WM_KEYUP, VK_DOWN, 0);
}

// Offers the touch to the location area first, which also works while updating; the arrows do not.
// The first button to accept it ends the search.
bool WeatherWidget::OnLButtonDown(int x, int y) {
    RemoveQueued(Window(), WM_LBUTTONDOWN);
    if (lastUpdateBtn_.OnLButtonDown(x, y)) return true;
    if (state_ == StateUpdating) return false;
    if (arrowsEnabled_) {
        if (downArrow_.OnLButtonDown(x, y)) return true;
        if (upArrow_.OnLButtonDown(x, y)) return true;
    }
    return false;
}

void WeatherWidget::OnLButtonUp(int x, int y, int gesture) {
    if (state_ == StateUpdating) return;
    // A vertical swipe interrupts rain only if there is another city to show; with one city the
    // rain plays on. Setting the state to ready here lets the switch go ahead in this same call.
    if (state_ == StateRain && (gesture == kGestureUp || gesture == kGestureDown)) {
        WeatherSettings settings;
        cityCount_ = settings.GetTotalCountryValue();
        if (cityCount_ == 1) return;
        stopRain_ = true;
        state_ = StateReady;
    }
    RemoveQueued(Window(), WM_LBUTTONUP);
    // The buttons get the release before the ready test below, so they see it even when no switch
    // may follow.
    lastUpdateBtn_.OnLButtonUp(x, y);
    if (arrowsEnabled_) {
        upArrow_.OnLButtonUp(x, y);
        downArrow_.OnLButtonUp(x, y);
    }
    if (state_ != StateReady) return;
    bool changed = false;
    // Swiping up moves to the next city, whereas the up key in OnKeyUp moves to the previous one.
    if (gesture == kGestureUp) changed = SelectNextCity();
    if (gesture == kGestureDown) changed = SelectPrevCity();
    if (changed) AnimateCitySwitch();
}

void WeatherWidget::OnKeyDown(int vk, LPARAM) {
    if (state_ == StateUpdating) return;
    // Any key asks the rain to stop; the rain thread notices between frames.
    stopRain_ = true;
    if (vk == VK_UP || vk == VK_DOWN) {
        if (arrowsEnabled_) {
            std::lock_guard<std::recursive_mutex> guard(stateLock_);
            (vk == VK_UP ? upArrow_ : downArrow_).SetPressed(true);
        }
        RepaintNow();
    }
    // Discards the repeats that a held key has queued.
    RemoveQueued(Window(), WM_KEYDOWN);
}

void WeatherWidget::OnKeyUp(int vk, LPARAM) {
    // Drops a request left by OnKeyDown that no rain thread consumed, which would otherwise cut
    // the next rain short. If rain is showing and there are several cities, it is set again below.
    stopRain_ = false;
    if (state_ == StateUpdating) return;
    if (state_ == StateRain) {
        WeatherSettings settings;
        cityCount_ = settings.GetTotalCountryValue();
        if (cityCount_ == 1) return;
        stopRain_ = true;
        state_ = StateReady;
    }
    RemoveQueued(Window(), WM_KEYUP);
    if (state_ != StateReady) return;
    bool changed = false;
    if (vk == VK_UP) changed = SelectPrevCity();
    if (vk == VK_DOWN) changed = SelectNextCity();
    if (!changed) return;
    AnimateCitySwitch();
    // Released only after the animation, so the arrow looks pressed for the whole switch.
    if (arrowsEnabled_) {
        std::lock_guard<std::recursive_mutex> guard(stateLock_);
        (vk == VK_UP ? upArrow_ : downArrow_).SetPressed(false);
    }
    if (HWND window = Window()) UpdateWindow(window);
}

// ---------------------------------------------------------------------------------------------

void WeatherWidget::StartRainAnimation() {
    state_ = StateRain;
    DWORD code = 0;
    // Only one rain thread may run, because the frame list and the current frame are shared. A
    // finished thread's handle is closed before it is replaced.
    if (rainThread_ != nullptr && GetExitCodeThread(rainThread_, &code) && code == STILL_ACTIVE) return;
    if (rainThread_ != nullptr) CloseHandle(rainThread_);
    Sleep(40);
    // Created suspended so that its priority is set before it runs.
    rainThread_ = CreateThread(nullptr, 0, RainBrushThread, this, CREATE_SUSPENDED, nullptr);
    if (rainThread_ == nullptr) return;
    SetThreadPriority(rainThread_, THREAD_PRIORITY_NORMAL);
    ResumeThread(rainThread_);
}

DWORD WINAPI WeatherWidget::RainBrushThread(LPVOID context) {
    auto* self = static_cast<WeatherWidget*>(context);
    DebugTrace(L"QorHome RainBrushThread() Start");
    self->EnableSoftKeys(false);
    // Loading alternates with showing, so the first picture appears after three frames are loaded
    // instead of all 23. Frames 0, 1 and 2 are shown between batches, then 3 to 22 with 40
    // milliseconds after each, at least 800 in all. A failed load or a stop request skips the rest
    // of the chain, but the cleanup below still runs.
    self->LoadRainFrames(0, 3) && self->ShowRainFrames(0, 0, 0) && self->LoadRainFrames(3, 12) &&
        self->ShowRainFrames(1, 1, 0) && self->LoadRainFrames(12, 20) && self->ShowRainFrames(2, 2, 0) &&
        self->LoadRainFrames(20, 23) && self->ShowRainFrames(3, 23, 40);
    {
        std::lock_guard<std::recursive_mutex> guard(self->stateLock_);
        // Cleared under the lock before the frames are deleted, because Render draws through this
        // pointer.
        self->currentRainFrame_ = nullptr;
        for (int i = 0; i < self->rainFrames_.GetCount(); ++i) delete *self->rainFrames_.GetAt(i);
        self->rainFrames_.RemoveAll();
    }
    self->EnableSoftKeys(true);
    // Must come before the return to ready, or the next ready paint could post another rain start.
    self->rainPending_ = false;
    self->state_ = StateReady;
    DebugTrace(L"QorHome RainBrushThread() End");
    return 0;
}

// Loads frames from up to but not including to. The batches follow one another from 0, so a
// frame's place in the list equals its number, and ShowRainFrames relies on that. For 3 the names
// are QH_rainbrush_03.brn and QH_rainbrush_03_mask.brn.
bool WeatherWidget::LoadRainFrames(int from, int to) {
    for (int i = from; i < to; ++i) {
        auto* frame = new (std::nothrow) CWeatherRainBrush();
        if (frame == nullptr) {
            DebugTrace(L"Create LPRAINBRUSH FAIL");
            return false;
        }
        wchar_t picture[MAX_PATH], mask[MAX_PATH];
        if (FAILED(StringCchPrintfW(picture, MAX_PATH, L"%s%02d%s", L"QH_rainbrush_", i, L".brn"))) {
            DebugTrace(L"szIconPath FAIL");
            delete frame;
            return false;
        }
        if (FAILED(StringCchPrintfW(mask, MAX_PATH, L"%s%02d%s%s", L"QH_rainbrush_", i, L"_mask", L".brn"))) {
            DebugTrace(L"szIconMaskPath FAIL");
            delete frame;
            return false;
        }
        frame->SetFrameIndex(i);
        if (!frame->LoadRainBrushFromBrn(picture, mask)) {
            DebugTrace(L"LoadRainBrushFromBrn FAIL");
            delete frame;
            return false;
        }
        {
            std::lock_guard<std::recursive_mutex> guard(stateLock_);
            // Once added, the frame belongs to the list and RainBrushThread deletes it; until then
            // each failure path deletes it here.
            if (!rainFrames_.Add(frame)) {
                delete frame;
                return false;
            }
        }
        // Checked after the frame is in the list, so stopping here leaves nothing unowned.
        // Clearing the flag marks the request as served.
        if (stopRain_) {
            stopRain_ = false;
            return false;
        }
    }
    return true;
}

bool WeatherWidget::ShowRainFrames(int first, int last, int delay) {
    // The end is exclusive, except that equal arguments mean one frame: (1, 1) shows frame 1,
    // while (3, 23) shows 3 to 22.
    const int end = last == first ? first + 1 : last;
    for (int i = first; i < end; ++i) {
        bool shown = false;
        {
            std::lock_guard<std::recursive_mutex> guard(stateLock_);
            // The whole range must be loaded, or nothing is shown; the function still returns true
            // unless a stop is requested.
            if (end <= rainFrames_.GetCount() && first >= 0 && *rainFrames_.GetAt(i) != nullptr) {
                currentRainFrame_ = *rainFrames_.GetAt(i);
                ++rainFramesShown_;
                shown = true;
            }
        }
        if (shown) {
            // The lock is already released here, since UpdateWindow waits for a paint that takes
            // it.
            if (FrameControl* frame = FrameControl::Current()) {
                frame->InvalidateFrame();
                if (HWND window = frame->GetWindow()) UpdateWindow(window);
            }
            // A run that starts at frame 0 does not pause, so loading goes on immediately.
            if (first != 0) Sleep(DWORD(delay));
        }
        if (stopRain_) {
            stopRain_ = false;
            return false;
        }
    }
    return true;
}
