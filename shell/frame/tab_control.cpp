/*
 * Holds one tab's widget and lets calls through according to its state. Initialize stores the
 * widget and sets the ready flag, Activate makes this holder the current one, and input, drawing
 * and commands then pass through GateOpen, which wants both and an active widget. Resizing,
 * snapshots and window messages need only readiness, so a tab in the background still gets them.
 * One static pointer names the current holder, so the old tab must be deactivated before the new
 * one is activated: once replaced, its Deactivate returns early and its widget stays active.
 */
#include "frame/tab_control.h"

#include "base/reg_helper.h"
#include "base/trace.h"
#include "frame/frame_control.h"
#include "frame/shell_platform.h"

std::atomic<TabControl*> TabControl::s_current{nullptr};

namespace {
// The platform's new-message notifications that the messaging and mail tabs clear when shown.
constexpr CLSID kNewTextMessageNotification = {
    0xA877D65B, 0x239C, 0x47A7, {0x93, 0x04, 0x0D, 0x34, 0x7F, 0x58, 0x04, 0x08}};
constexpr CLSID kNewMailNotification = {
    0xA877D65A, 0x239C, 0x47A7, {0x93, 0x04, 0x0D, 0x34, 0x7F, 0x58, 0x04, 0x08}};
}  // namespace

TabControl::TabControl() {
    DebugTrace(L"QorHome TabControl::TabControl() Start");
    DebugTrace(L"QorHome TabControl::TabControl() End");
}

TabControl::~TabControl() {
    DebugTrace(L"QorHome TabControl::~TabControl() Start");
    // The exchange clears the pointer only when it names this holder, so another tab that is
    // current stays so. A local is needed because a mismatch writes the found pointer into it.
    TabControl* self = this;
    s_current.compare_exchange_strong(self, nullptr);
    delete widget_;
    widget_ = nullptr;
    ready_.store(0);
    DebugTrace(L"QorHome TabControl::~TabControl() End");
}

bool TabControl::GateOpen() const {
    // Ready is tested before the widget is called, as the loader may still be inside its
    // Initialize.
    return widget_ != nullptr && IsReady() && widget_->IsActive() && IsCurrent();
}

bool TabControl::Execute() {
    if (!GateOpen()) return false;
    widget_->OnDefaultFocus();
    return true;
}

void TabControl::Invalidate() {
    if (FrameControl* frame = FrameControl::Instance()) frame->InvalidateFrame();
}

HRESULT TabControl::Initialize(int width, Widget* widget, int) {
    DebugTrace(L"QorHome TabControl::Initialize() Start");
    if (widget == nullptr) {
        DebugTrace(L"QorHome TabControl::Initialize() E_INVALIDARG");
        return E_INVALIDARG;
    }
    // Owned from here on, even when its Initialize fails: the ready flag is then not set, and the
    // destructor still deletes the widget.
    widget_ = widget;
    HRESULT hr = widget_->Initialize(width);
    if (FAILED(hr)) return hr;
    DebugTrace(L"QorHome TabControl::Init End");
    // Set last, so whoever sees the flag finds the widget initialised.
    ready_.store(1);
    return S_OK;
}

void TabControl::Activate() {
    Control::SetFocus(false);
    if (IsCurrent()) return;
    // Current first, then the look at ready; the loader sets ready, then looks at current. So a
    // tab that becomes ready meanwhile is activated here or through the loader's message.
    s_current.store(this);
    if (widget_ != nullptr && IsReady()) {
        widget_->OnActivate();
        widget_->SetActive(true);
    }
    const CLSID* notification = nullptr;
    if (typeId_ == kWidgetMessaging) notification = &kNewTextMessageNotification;
    if (typeId_ == kWidgetEmail) notification = &kNewMailNotification;
    if (notification != nullptr && !RemoveShellNotification(*notification, 0)) {
        DebugTrace(L"QorHome ERROR: SHNotificationRemove");
    }
    // Records the type id of the tab last activated; SetTypeId must have run before, or 0 is
    // stored.
    CRegHelper reg;
    if (reg.Open(HKEY_LOCAL_MACHINE, L"\\SOFTWARE\\Qor\\Pelara2D"))
        reg.SetDWORD(L"CurrentWidget", DWORD(typeId_));
}

void TabControl::Deactivate() {
    Control::SetFocus(false);
    if (!IsCurrent()) return;
    if (widget_ != nullptr && IsReady()) {
        widget_->OnDeactivate();
        widget_->SetActive(false);
    }
    // Cleared last, so IsCurrent still holds while OnDeactivate runs.
    s_current.store(nullptr);
}

void TabControl::Render(HDC dc, const CPosRect* area) {
    if (GateOpen()) widget_->Render(dc, area);
}

void TabControl::ShowMenuBar() {
    if (GateOpen()) widget_->ShowMenuBar(0);
}

void TabControl::Resize(const CPosRect* area, const CPosRect* title) {
    if (widget_ != nullptr && IsReady()) widget_->Resize(area, title);
}

bool TabControl::OnLButtonDown(int x, int y) {
    // The widget does not see this press; true reports it as used.
    if (!IsCurrent()) {
        SetFocus(true);
        return true;
    }
    return GateOpen() ? widget_->OnLButtonDown(x, y) : false;
}

void TabControl::OnLButtonUp(int x, int y, int gesture) {
    if (GateOpen()) widget_->OnLButtonUp(x, y, gesture);
}

void TabControl::OnMouseMove(int x, int y) {
    if (GateOpen()) widget_->OnMouseMove(x, y);
}

void TabControl::SetScrollPosition(int position) {
    if (GateOpen()) widget_->SetScrollPosition(position);
}

void TabControl::OnKeyDown(int virtualKey, LPARAM keyData) {
    if (GateOpen()) widget_->OnKeyDown(virtualKey, keyData);
}

void TabControl::OnKeyUp(int virtualKey, LPARAM keyData) {
    if (GateOpen()) widget_->OnKeyUp(virtualKey, keyData);
}

bool TabControl::OnKeyDownEx(int virtualKey, LPARAM keyData) {
    return GateOpen() ? widget_->OnKeyDownEx(virtualKey, keyData) : false;
}

void TabControl::OnCommand(int commandId) {
    if (GateOpen()) widget_->OnCommand(commandId);
}

bool TabControl::QueryScrollInfo(SCROLLINFO* info) {
    return GateOpen() ? widget_->QueryScrollInfo(info) : false;
}

void TabControl::RenderSnapshot(HDC dc) {
    if (widget_ != nullptr && IsReady()) widget_->RenderSnapshot(dc);
}

LRESULT TabControl::OnWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam, bool* handled) {
    // handled is left untouched here, so the caller must set it beforehand.
    if (widget_ == nullptr || !IsReady()) return 0;
    return widget_->OnWndProc(window, message, wParam, lParam, handled);
}

int TabControl::InitObjFromHwnd(HWND window) {
    if (widget_ == nullptr || !IsReady()) return 0;
    return widget_->InitObjFromHwnd(window);
}

void TabControl::SetWidget(Widget* widget) {
    // Handing in the widget already held must not delete it, hence the comparison.
    if (widget_ != widget) delete widget_;
    widget_ = widget;
}

const wchar_t* TabControl::GetName() const {
    return name_.IsEmpty() ? nullptr : name_.GetBuffer();
}

void TabControl::SetTabIndex(int index) {
    if (widget_ != nullptr) widget_->SetTabIndex(index);
}
