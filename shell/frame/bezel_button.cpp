/*
 * Turns a press and release inside a rectangle into one run of an action, on the calling thread or
 * on a thread of its own. OnLButtonDown arms the button, and OnLButtonUp marks it busy and reaches
 * Execute, which runs the action and clears the mark. While the mark stands, further releases
 * start nothing, so a button has at most one action under way. The thread's handle is kept after
 * the action ends, until the next threaded run or the destructor closes it. Initialize has to come
 * before SetRect, which works out the edge rectangles from the edges chosen there.
 */
#include "frame/bezel_button.h"

#include "base/trace.h"
#include "frame/frame_control.h"
#include "frame/thread_join.h"

namespace {
constexpr int kInvalidateMargin = 4;
}  // namespace

BezelButton::BezelButton() = default;

BezelButton::~BezelButton() {
    // The thread works on this object, so it must end before the members go. By now the subclass
    // part is already destroyed, which is why a subclass has to wait in its own destructor.
    WaitForAction();
    if (actionThread_ != nullptr) CloseHandle(actionThread_);
}

void BezelButton::WaitForAction() {
    // The handle stays open, so the wait can be repeated; after the thread has ended it returns at
    // once.
    if (actionThread_ != nullptr) JoinAnsweringSends(actionThread_, INFINITE);
}

// Clears the busy mark even when the button is disabled or has no action, since otherwise it would
// ignore every later release. An override that does not call this has to clear the mark itself.
bool BezelButton::Execute() {
    if (enabled_ && action_ != nullptr) action_(argument_);
    busy_ = false;
    DebugTrace(L"QorHome BezelButton execute end");
    return true;
}

void BezelButton::Invalidate() {
    FrameControl* frame = FrameControl::Current();
    if (frame == nullptr) return;
    // Grows the area by the margin on each side, so the size grows by twice as much: 20 by 20 at
    // (10, 10) becomes 28 by 28 at (6, 6).
    CPosRect area(rect_.x - kInvalidateMargin, rect_.y - kInvalidateMargin,
                  rect_.width + 2 * kInvalidateMargin, rect_.height + 2 * kInvalidateMargin);
    frame->InvalidateArea(&area);
}

void BezelButton::SetRect(int x, int y, int width, int height) {
    rect_.Set(x, y, width, height);
    lastRect_ = rect_;
    const int right = x + width;
    const int bottom = y + height;
    // The side edges give up their end pixels to the top and bottom edges that are on.
    const int sideTop = edges_[1] ? y + 1 : y;
    // With all edges on, SetRect(10, 20, 30, 12) gives sides of 1 by 10 starting at y 21, the top
    // at y 20 and the bottom at y 31. No pixel belongs to two edges. An edge that is off keeps its
    // former rectangle.
    const int sideHeight = height - (edges_[1] ? 1 : 0) - (edges_[3] ? 1 : 0);
    if (edges_[0]) edgeRects_[0].Set(x, sideTop, 1, sideHeight);
    if (edges_[1]) edgeRects_[1].Set(x, y, width, 1);
    if (edges_[2]) edgeRects_[2].Set(right - 1, sideTop, 1, sideHeight);
    if (edges_[3]) edgeRects_[3].Set(x, bottom - 1, width, 1);
}

HRESULT BezelButton::Initialize(int edges, BezelAction action, void* argument, bool runInThread) {
    // The mask adds up the Edge values: 5 turns on left and right only. Rectangles set earlier are
    // not worked out again.
    edges_[0] = (edges & kEdgeLeft) != 0;
    edges_[1] = (edges & kEdgeTop) != 0;
    edges_[2] = (edges & kEdgeRight) != 0;
    edges_[3] = (edges & kEdgeBottom) != 0;
    action_ = action;
    argument_ = argument;
    runInThread_ = runInThread;
    return S_OK;
}

void BezelButton::Render(HDC dc) {
    Render(dc, nullptr);
}

void BezelButton::Render(HDC dc, const RECT* focus) {
    if (FrameControl::Current() == nullptr) return;
    // The focus is drawn first, so whatever the bezel draws lies on top of it.
    if (focused_) DrawFocus(dc, focus);
    DrawBezel(dc);
}

void BezelButton::DrawFocus(HDC, const RECT*) {}

// The shell draws no bezel edges: the edge rectangles serve the subclasses' own drawing.
void BezelButton::DrawBezel(HDC) {}

void BezelButton::DrawFocusBezel(HDC) {}

bool BezelButton::Contains(int x, int y) const {
    return x >= rect_.x && x <= rect_.GetRight() && y >= rect_.y && y <= rect_.GetBottom();
}

bool BezelButton::OnLButtonDown(int x, int y) {
    if (!enabled_ || !Contains(x, y)) return false;
    SetFocus(true);
    pressed_ = true;
    return true;
}

void BezelButton::OnLButtonUp(int x, int y) {
    // A release outside cancels the press, and one during a running action is dropped rather than
    // queued.
    if (enabled_ && pressed_ && Contains(x, y) && !busy_) {
        DebugTrace(L"QorHome BezelButton execute begin");
        busy_ = true;
        if (!runInThread_) {
            Execute();
        } else {
            if (actionThread_ != nullptr) {
                // Not busy, so the previous action has finished; its thread only returns.
                JoinAnsweringSends(actionThread_, INFINITE);
                CloseHandle(actionThread_);
                actionThread_ = nullptr;
            }
            // Runs on the releasing thread before the new one exists, so a subclass can gather
            // what its action needs or call the run off by returning false. Execute is then not
            // reached, so the busy mark has to be cleared here.
            if (PrepareExecute()) {
                // Created suspended so that the priority is set before the action's first
                // instruction runs.
                actionThread_ = CreateThread(nullptr, 0, ActionThread, this, CREATE_SUSPENDED, nullptr);
                if (actionThread_ != nullptr) {
                    SetThreadPriority(actionThread_, THREAD_PRIORITY_NORMAL);
                    ResumeThread(actionThread_);
                } else {
                    busy_ = false;
                }
            } else {
                busy_ = false;
            }
        }
    }
    pressed_ = false;
}

bool BezelButton::PrepareExecute() {
    return true;
}

DWORD WINAPI BezelButton::ActionThread(void* button) {
    // Execute is virtual, so a subclass's override runs on this thread as well.
    static_cast<BezelButton*>(button)->Execute();
    return 0;
}

void BezelButton::SetCallback(BezelAction action, void* argument) {
    action_ = action;
    argument_ = argument;
}

bool BezelButton::SetRunInThread(bool runInThread) {
    bool previous = runInThread_;
    runInThread_ = runInThread;
    return previous;
}

// ---------------------------------------------------------------------------------------------

HRESULT GrandBtn::Initialize(int edges, BezelAction action, void* argument, bool runInThread) {
    Image* bezels[2] = {&bezel0_, &bezel1_};
    for (int index = 0; index < 2; ++index) {
        const wchar_t* name = GetBezelImageName(index);
        // Buttons that draw no bezel (the clock, calendar and date) name none.
        if (name == nullptr || name[0] == L'\0') continue;
        HRESULT hr = bezels[index]->InitializeRelative(name, 0, 0, TRUE);
        // The first picture that fails ends the call before the base part, so edges, action and
        // thread choice keep their former values.
        if (FAILED(hr)) return hr;
    }
    return BezelButton::Initialize(edges, action, argument, runInThread);
}

void GrandBtn::DrawFocus(HDC dc, const RECT* rect) {
    RECT frame;
    if (rect != nullptr)
        frame = *rect;
    else
        lastRect_.ToRECT(&frame);
    HGDIOBJ previous = SelectObject(dc, GetStockObject(WHITE_PEN));
    // LineTo leaves out its end point. In a frame from (0, 0) to (10, 6) the top line covers x 1
    // to 8 and the left one y 1 to 4, so the four corner pixels stay untouched.
    const POINT lines[4][2] = {
        {{frame.left + 1, frame.top}, {frame.right - 1, frame.top}},
        {{frame.left, frame.top + 1}, {frame.left, frame.bottom - 1}},
        {{frame.left + 1, frame.bottom - 1}, {frame.right - 1, frame.bottom - 1}},
        {{frame.right - 1, frame.top + 1}, {frame.right - 1, frame.bottom - 1}},
    };
    for (const auto& line : lines) {
        MoveToEx(dc, line[0].x, line[0].y, nullptr);
        LineTo(dc, line[1].x, line[1].y);
    }
    // The former pen has to go back into the caller's device context; the white pen is a stock
    // object and needs no deleting.
    SelectObject(dc, previous);
}

const wchar_t* GrandBtn::GetBezelImageName(int) {
    return L"";
}

// ---------------------------------------------------------------------------------------------

void ZeroBytes(void* buffer, size_t count) {
    // Writing through volatile keeps the compiler from dropping the loop when the buffer is not
    // read again afterwards.
    volatile unsigned char* bytes = static_cast<unsigned char*>(buffer);
    for (size_t i = 0; i < count; ++i) bytes[i] = 0;
}
