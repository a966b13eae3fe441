/*
 * Gives the widget contract its default behaviour, so that a tab overrides just the operations it
 * needs. The longer forms of Render, Resize and OnLButtonUp forward to the shorter ones, and a tab
 * may override either form. Activation is a flag set and cleared here, so overrides of OnActivate
 * and OnDeactivate call the base to keep IsActive right.
 */
#include "frame/widget.h"

#include "base/text_mgr_factory.h"
#include "base/trace.h"
#include "frame/frame_control.h"
#include "frame/tab_control.h"

void EmptyMethodNoArg() {}
void EmptyMethodOneArg(int) {}

Widget::Widget() {
    DebugTrace(L"QorHome Widget::Widget Start");
    DebugTrace(L"QorHome Widget::Widget End");
}

Widget::~Widget() = default;

const wchar_t* Widget::GetIconName() {
    return L"";
}

const wchar_t* Widget::GetSelectedIconName() {
    return L"";
}

void Widget::Render(HDC dc, const CPosRect*) {
    Render(dc);
}

void Widget::Render(HDC) {}

int Widget::InitObjFromHwnd(HWND) {
    return 0;
}

// The width is not used here. A title that can't be loaded fails the call, and an override passes
// that result on.
HRESULT Widget::Initialize(int, UINT titleId) {
    DebugTrace(L"QorHome Widget::Initialize Start=%d", titleId);
    HRESULT hr = title_.InitializeFromResource(titleId, 0, 0, CTextMgrFactory::GetFontStyleTable(), 0, 0);
    if (FAILED(hr)) return hr;
    DebugTrace(L"QorHome Widget::Initialize End");
    return S_OK;
}

void Widget::OnActivate() {
    active_ = true;
}

void Widget::OnDeactivate() {
    FrameControl* frame = FrameControl::Instance();
    if (frame != nullptr) {
        // Clears the up neighbour of every tab control in the frame, not just this widget's own,
        // and skips tabs that have none.
        for (int i = 0; i < frame->GetTabCount(); ++i) {
            if (TabControl* holder = frame->GetTabControl(i)) holder->SetUpNeighbor(nullptr);
        }
    }
    active_ = false;
}

void Widget::OnDefaultFocus() {}

void Widget::Resize(const CPosRect* area, const CPosRect*) {
    // A missing area is passed on as width 0.
    Resize(area != nullptr ? area->width : 0);
}

void Widget::Resize(int) {}

void Widget::OnLButtonUp(int x, int y, int) {
    OnLButtonUp(x, y);
}

void Widget::OnLButtonUp(int, int) {}
void Widget::OnMouseMove(int, int) {}
void Widget::SetScrollPosition(int) {}
void Widget::OnReserved(int) {}
void Widget::OnKeyUp(int, LPARAM) {}

bool Widget::OnKeyDownEx(int, LPARAM) {
    return false;
}

void Widget::ShowMenuBar(int) {}
void Widget::OnLaunch(DWORD, DWORD, DWORD) {}

// Leaves *handled untouched, so the caller has to set it before the call.
LRESULT Widget::OnWndProc(HWND, UINT, WPARAM, LPARAM, bool*) {
    return 0;
}

void Widget::RenderSnapshot(HDC) {}

bool Widget::QueryScrollInfo(SCROLLINFO*) {
    return false;
}

void Widget::SetTitle(const CStr& title) {
    title_.SetText(title.GetBuffer());
}
