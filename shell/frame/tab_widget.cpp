// TabWidget: properties, the tab lists, Kindra's place, the strip's messages and its registry
// watches. Painting, input and scrolling are in the tab_strip_*.cpp files.
#include "frame/tab_widget.h"

#include <QorScroll.h>

#include <algorithm>

#include "base/font_style.h"
#include "base/image_factory.h"
#include "base/property_values.h"
#include "base/reg_helper.h"
#include "base/text_mgr_factory.h"
#include "base/trace.h"
#include "frame/frame_control.h"
#include "frame/gesture_event.h"
#include "frame/messages.h"
#include "frame/qor_home_settings.h"
#include "frame/tab_control.h"
#include "frame/tab_icon.h"

namespace {

constexpr wchar_t kShellKey[] = L"Software\\Qor\\Pelara2D";
constexpr wchar_t kKindraHiddenValue[] = L"Pelara://kindra.page.hidden";
constexpr wchar_t kOperatorKey[] = L"Software\\Qor\\Pelara2D\\Operator";
constexpr wchar_t kSmsUnreadKey[] = L"System\\State\\Messages\\SMS\\Unread";
constexpr wchar_t kEmailUnreadKey[] = L"System\\State\\Messages\\TotalEmail\\Unread";
constexpr wchar_t kCountValue[] = L"Count";
constexpr UINT kTalkKey = 114;
// "Loading..." below the title of a tab that is not ready yet, in text style 21.
constexpr UINT kLoadingString = 206;
constexpr int kLoadingStyle = 21;
constexpr int kServiceNameChars = 260;

int ReadCount(HKEY root, const wchar_t* key) {
    CRegHelper reg;
    int count = 0;
    if (reg.Open(root, key)) reg.QueryInt(kCountValue, &count);
    return count;
}

// Hidden unless the value says otherwise.
bool ReadKindraHidden(bool* hidden) {
    CRegHelper reg;
    DWORD value = 1;
    bool read = reg.Open(HKEY_LOCAL_MACHINE, kShellKey) && reg.QueryDWORD(kKindraHiddenValue, &value);
    *hidden = !read || value != 0;
    return read;
}

void SetRects(CPosRect rects[2], const int values[8]) {
    rects[0].Set(values[0], values[1], values[2], values[3]);
    rects[1].Set(values[4], values[5], values[6], values[7]);
}

// A silent press and release of the talk key, for the phone program.
void PressTalkKey() {
    keybd_event(BYTE(kTalkKey), 0, KEYEVENTF_SILENT, 0);
    Sleep(1);
    keybd_event(BYTE(kTalkKey), 0, KEYEVENTF_KEYUP | KEYEVENTF_SILENT, 0);
}

}  // namespace

TabWidget::TabWidget() = default;

TabWidget::~TabWidget() {
    scrollMgr_.Deinitialize();
    smsWatch_.Stop();
    emailWatch_.Stop();
    kindraWatch_.Stop();
    if (scroll_ != nullptr) DestroyQorScrollInstance(scroll_);
    scroll_ = nullptr;
    for (int i = 0; i < allTabs_.GetCount(); ++i) delete *allTabs_.GetAt(i);
    for (int i = 0; i < allIcons_.GetCount(); ++i) delete *allIcons_.GetAt(i);
    DeleteStripBitmaps();
}

// ---- Properties --------------------------------------------------------------------------------

bool TabWidget::SetProperty(int id, const wchar_t* value) {
    if (value == nullptr || id < 0 || id >= kPropertyCount) return false;
    int v[8] = {};
    ParseIntList(v, 8, value, nullptr);
    switch (id) {
        case kPropWidgetArea:
            SetRects(widgetRect_, v);
            break;
        case kPropTitleArea:
            SetRects(titleRect_, v);
            break;
        case kPropTabBar:
            SetRects(barRect_, v);
            break;
        case kPropTabPitch:
            pitch_[0] = v[0], pitch_[1] = v[1];
            break;
        case kPropStripImage:
            stripImage_ = v[0];
            break;
        case kPropSlider:
            sliderImage_[0] = v[0], sliderMaskImage_[0] = v[1];
            sliderImage_[1] = v[2], sliderMaskImage_[1] = v[3];
            break;
        case kPropSliderTouch:
            SetRects(sliderTouch_, v);
            break;
        case kPropOverlay:
            overlayImage_ = v[0];
            break;
        case kPropBigIconTop:
            bigIconTop_[0] = v[0], bigIconTop_[1] = v[1];
            break;
        case kPropDragNameRect:
            SetRects(dragNameRect_, v);
            break;
        case kPropReserved:
            reserved_[0] = v[0], reserved_[1] = v[1];
            break;
        case kPropDefaultBackground:
            defaultBackground_[0] = v[0], defaultBackground_[1] = v[1];
            break;
        case kPropBadge:
            badgeImage_ = v[0], badgeMaskImage_ = v[1];
            break;
        case kPropBadgeCellOffset:
            badgeCellOffset_[0] = {v[0], v[1]}, badgeCellOffset_[1] = {v[2], v[3]};
            break;
        case kPropBadgeSliderOffset:
            badgeSliderOffset_[0] = {v[0], v[1]}, badgeSliderOffset_[1] = {v[2], v[3]};
            break;
        case kPropCountCellRect:
            SetRects(countCellRect_, v);
            break;
        case kPropCountSliderRect:
            SetRects(countSliderRect_, v);
            break;
        case PROP_IMG_FOCUS_BG:
            focusBackground_[0] = v[0], focusBackground_[1] = v[1];
            break;
    }
    return true;
}

const wchar_t* TabWidget::ImageName(int index) const {
    ImageFactory* factory = ImageFactory::Instance();
    return factory != nullptr ? factory->GetImageName(index) : nullptr;
}

const wchar_t* TabWidget::GetDefaultBackgroundName() const {
    return ImageName(defaultBackground_[orientation_]);
}

void TabWidget::GetWidgetRect(CPosRect* rect) const {
    *rect = widgetRect_[orientation_];
}

void TabWidget::GetTitleRect(CPosRect* rect) const {
    *rect = titleRect_[orientation_];
}

void TabWidget::GetTabBarRect(CPosRect* rect) const {
    *rect = barRect_[orientation_];
}

void TabWidget::UpdateOrientation() {
    orientation_ = GetSystemMetrics(SM_CXSCREEN) > GetSystemMetrics(SM_CYSCREEN) ? 1 : 0;
}

// ---- Tabs --------------------------------------------------------------------------------------

bool TabWidget::AddTab(Widget* widget, int typeId, TabIcon* icon, const wchar_t* name) {
    if (widget == nullptr || icon == nullptr) return false;
    CStr title{UINT(typeId)};
    if (name != nullptr && name[0] != L'\0') title.Assign(name);
    if (typeId == kWidgetOperator) {
        CRegHelper reg;
        wchar_t service[kServiceNameChars + 1] = {};
        if (reg.Open(HKEY_LOCAL_MACHINE, kOperatorKey) &&
            reg.QueryString(L"ServiceName", service, kServiceNameChars) && service[0] != L'\0')
            title.Assign(service);
    }

    TabControl* tab = new (std::nothrow) TabControl();
    if (tab == nullptr) return false;
    const int visibleCount = visibleTabs_.GetCount();
    const int iconCount = visibleIcons_.GetCount();
    const int allCount = allTabs_.GetCount();
    const int allIconCount = allIcons_.GetCount();
    bool added = visibleIcons_.Add(icon) && allIcons_.Add(icon) && visibleTabs_.Add(tab) &&
                 allTabs_.Add(tab) && (title.IsNull() || tab->SetName(title.GetBuffer()));
    if (!added) {
        // Back to the lists as they were; the caller keeps widget and icon.
        while (visibleTabs_.GetCount() > visibleCount) visibleTabs_.RemoveAt(visibleTabs_.GetCount() - 1);
        while (visibleIcons_.GetCount() > iconCount) visibleIcons_.RemoveAt(visibleIcons_.GetCount() - 1);
        while (allTabs_.GetCount() > allCount) allTabs_.RemoveAt(allTabs_.GetCount() - 1);
        while (allIcons_.GetCount() > allIconCount) allIcons_.RemoveAt(allIcons_.GetCount() - 1);
        delete tab;
        return false;
    }
    tab->SetTypeId(typeId);
    tab->SetWidget(widget);
    tab->SetTabIndex(visibleCount);
    return true;
}

int TabWidget::GetAllTabCount() const {
    return allTabs_.GetCount();
}

TabControl* TabWidget::GetTab(int index) const {
    return index >= 0 && index < allTabs_.GetCount() ? *allTabs_.GetAt(index) : nullptr;
}

int TabWidget::GetTabCount() const {
    return visibleTabs_.GetCount();
}

TabControl* TabWidget::GetVisibleTab(int index) const {
    return index >= 0 && index < visibleTabs_.GetCount() ? *visibleTabs_.GetAt(index) : nullptr;
}

TabIcon* TabWidget::GetVisibleIcon(int index) const {
    return index >= 0 && index < visibleIcons_.GetCount() ? *visibleIcons_.GetAt(index) : nullptr;
}

TabControl* TabWidget::GetCurrentTab() const {
    return GetVisibleTab(currentIndex_);
}

Widget* TabWidget::GetReadyWidget(int index) const {
    TabControl* tab = GetVisibleTab(index);
    return tab != nullptr && tab->IsReady() ? tab->GetWidget() : nullptr;
}

void TabWidget::SetCurrentIndex(int index) {
    if (index < 0 || index >= visibleTabs_.GetCount()) return;
    currentIndex_ = index;
    SetSliderX(SliderXOfTab(index));
}

int TabWidget::FirstVisibleOfType(int typeId) const {
    for (int i = 0; i < visibleTabs_.GetCount(); ++i)
        if ((*visibleTabs_.GetAt(i))->GetTypeId() == typeId) return i;
    return -1;
}

bool TabWidget::InitializeTab(int width, int index, CQorHomeSettings* settings) {
    TabControl* tab = GetTab(index);
    if (settings == nullptr || tab == nullptr) return false;
    if (tab->IsReady()) return true;
    Widget* widget = tab->GetWidget();
    if (!settings->ApplyProperties(index, widget)) DebugTrace(L"LoadWidgetProperties FAIL");
    if (FAILED(tab->Initialize(width, widget, tab->GetTypeId()))) {
        DebugTrace(L"Tab Initialize FAIL");
        return false;
    }
    tab->Resize(&widgetRect_[orientation_], &titleRect_[orientation_]);
    return true;
}

// ---- Initialize and the registry watches -------------------------------------------------------

HRESULT TabWidget::Initialize(int) {
    UpdateOrientation();
    currentIndex_ = 0;
    HRESULT hr = overlay_.Initialize(ImageName(overlayImage_), 0, 0, 0, TRUE);
    if (FAILED(hr)) return hr;
    CFontStyleTable* styles = CTextMgrFactory::GetFontStyleTable();
    const struct {
        Text* text;
        const wchar_t* initial;
        int style;
    } texts[] = {
        {&dragName_, L"", 1}, {&backgroundName_, L"", 2}, {&countText_, L"", 3}, {&plusText_, L"+", 0}};
    for (const auto& t : texts) {
        hr = t.text->Initialize(t.initial, t.style, 0, styles, 0, 0);
        if (FAILED(hr)) return hr;
    }
    // The loading line is a nicety: without its style a loading tab stays blank.
    loadingText_.InitializeFromResource(kLoadingString, kLoadingStyle, 0, styles, 0, 0);

    for (int i = 0; i < allTabs_.GetCount(); ++i) {
        switch ((*allTabs_.GetAt(i))->GetTypeId()) {
            case kWidgetPeople:
                peopleIndex_ = i;
                break;
            case kWidgetKindra: {
                kindraIndex_ = i;
                kindraInsert_ = i;
                bool hidden = true;
                ReadKindraHidden(&hidden);
                kindraHidden_ = hidden ? 1 : 0;
                if (SUCCEEDED(kindraWatch_.Initialize(HKEY_LOCAL_MACHINE, kShellKey, kKindraHiddenValue,
                                                      OnKindraHiddenChanged, this, 0)))
                    kindraWatch_.Start();
                break;
            }
            case kWidgetEmail:
                emailIndex_ = i;
                unreadEmail_ = ReadCount(HKEY_CURRENT_USER, kEmailUnreadKey);
                if (SUCCEEDED(emailWatch_.Initialize(HKEY_CURRENT_USER, kEmailUnreadKey, kCountValue,
                                                     OnUnreadMailChanged, this, 0)))
                    emailWatch_.Start();
                break;
            case kWidgetMessaging:
                smsIndex_ = i;
                unreadSms_ = ReadCount(HKEY_CURRENT_USER, kSmsUnreadKey);
                if (SUCCEEDED(smsWatch_.Initialize(HKEY_CURRENT_USER, kSmsUnreadKey, kCountValue,
                                                   OnUnreadMessagesChanged, this, 0)))
                    smsWatch_.Start();
                break;
            default:
                break;
        }
    }
    // Shown, Kindra takes People's place.
    if (kindraIndex_ >= 0 && peopleIndex_ >= 0)
        kindraInsert_ = peopleIndex_ - (kindraIndex_ < peopleIndex_ ? 1 : 0);

    if (!scrollMgr_.Initialize(FrameWindow())) DebugTrace(L"QorHome ScrollManager Initialize FAIL");
    if (FAILED(CreateQorScrollInstance(&scroll_)) || scroll_ == nullptr ||
        FAILED(scroll_->Init(ScrollEventHandler, reinterpret_cast<DWORD_PTR>(this)))) {
        DebugTrace(L"QorHome CreateQorScrollInstance FAIL");
        if (scroll_ != nullptr) DestroyQorScrollInstance(scroll_);
        scroll_ = nullptr;
    }
    return S_OK;
}

HWND TabWidget::FrameWindow() const {
    FrameControl* frame = FrameControl::Current();
    return frame != nullptr ? frame->GetWindow() : nullptr;
}

void TabWidget::PostToFrame(UINT message) {
    HWND window = FrameWindow();
    if (window != nullptr && IsWindow(window)) PostMessageW(window, message, 0, 0);
}

void TabWidget::OnUnreadMessagesChanged(void* context, DWORD) {
    auto* strip = static_cast<TabWidget*>(context);
    InterlockedExchange(&strip->unreadSms_, ReadCount(HKEY_CURRENT_USER, kSmsUnreadKey));
    strip->PostToFrame(WM_TAB_SMS_BADGE);
}

void TabWidget::OnUnreadMailChanged(void* context, DWORD) {
    auto* strip = static_cast<TabWidget*>(context);
    InterlockedExchange(&strip->unreadEmail_, ReadCount(HKEY_CURRENT_USER, kEmailUnreadKey));
    strip->PostToFrame(WM_TAB_EMAIL_BADGE);
}

void TabWidget::OnKindraHiddenChanged(void* context, DWORD) {
    auto* strip = static_cast<TabWidget*>(context);
    bool hidden = true;
    if (!ReadKindraHidden(&hidden)) DebugTrace(L"QorHome CALLBACK_KindraShowHide GetRegistry FAIL");
    LONG value = hidden ? 1 : 0;
    if (InterlockedExchange(&strip->kindraHidden_, value) != value) strip->PostToFrame(WM_RELOAD_TAB_ICONS);
}

// ---- Kindra ------------------------------------------------------------------------------------

bool TabWidget::KindraShowHide() {
    if (kindraIndex_ < 0) return true;
    const bool hidden = kindraHidden_ != 0;
    DebugTrace(L"QorHome TabWidget::KindraShowHide HideKindra=%d", hidden ? 1 : 0);
    TabControl* current = GetCurrentTab();
    if (current == nullptr) {
        DebugTrace(L"QorHome TabWidget::KindraShowHide Hide FAIL");
        return false;
    }
    const int currentType = current->GetTypeId();
    visibleTabs_.RemoveAll();
    visibleIcons_.RemoveAll();
    for (int i = 0; i < allTabs_.GetCount(); ++i) {
        TabControl* tab = *allTabs_.GetAt(i);
        const int type = tab->GetTypeId();
        if (type == kWidgetKindra || (!hidden && type == kWidgetPeople)) continue;
        visibleTabs_.Add(tab);
        visibleIcons_.Add(*allIcons_.GetAt(i));
    }
    if (!hidden) {
        const int at = std::min(kindraInsert_, visibleTabs_.GetCount());
        visibleTabs_.Add(nullptr);
        visibleIcons_.Add(nullptr);
        for (int i = visibleTabs_.GetCount() - 1; i > at; --i) {
            *visibleTabs_.GetAt(i) = *visibleTabs_.GetAt(i - 1);
            *visibleIcons_.GetAt(i) = *visibleIcons_.GetAt(i - 1);
        }
        *visibleTabs_.GetAt(at) = *allTabs_.GetAt(kindraIndex_);
        *visibleIcons_.GetAt(at) = *allIcons_.GetAt(kindraIndex_);
    }
    currentIndex_ = 0;
    for (int i = 0; i < visibleTabs_.GetCount(); ++i) {
        TabControl* tab = *visibleTabs_.GetAt(i);
        tab->SetTabIndex(i);
        if (tab->GetTypeId() == currentType) currentIndex_ = i;
    }
    smsIndex_ = FirstVisibleOfType(kWidgetMessaging);
    emailIndex_ = FirstVisibleOfType(kWidgetEmail);
    if ((currentType == kWidgetKindra && hidden) || (currentType == kWidgetPeople && !hidden)) {
        DebugTrace(L"QorHome Current is Kindra or People, deactive it, and OnActive Home");
        current->Deactivate();
        ActivateHome();
    }
    return true;
}

void TabWidget::ActivateHome() {
    SetCurrentIndex(0);
    cacheState_ = kCacheInvalid;
    FrameControl* frame = FrameControl::Current();
    if (frame != nullptr) frame->ShowMenuBar(SW_SHOW);
    if (TabControl* home = GetVisibleTab(0)) home->Activate();
}

void TabWidget::GoHome() {
    if (visibleTabs_.GetCount() == 0) return;
    if (TabControl* current = GetCurrentTab()) current->Deactivate();
    ActivateHome();
}

void TabWidget::InvalidateFrame() {
    if (FrameControl* frame = FrameControl::Current()) frame->InvalidateFrame();
}

void TabWidget::UpdateFrame() {
    HWND window = FrameWindow();
    if (window != nullptr) UpdateWindow(window);
}

// ---- Widget operations the strip forwards ------------------------------------------------------

int TabWidget::InitObjFromHwnd(HWND window) {
    for (int i = 0; i < visibleTabs_.GetCount(); ++i) {
        TabControl* tab = *visibleTabs_.GetAt(i);
        if (tab->GetTypeId() == kWidgetPeople) tab->InitObjFromHwnd(window);
    }
    return 0;
}

void TabWidget::Resize(int) {
    CreateStripBitmaps();
    for (int i = 0; i < visibleTabs_.GetCount(); ++i)
        (*visibleTabs_.GetAt(i))->Resize(&widgetRect_[orientation_], &titleRect_[orientation_]);
}

void TabWidget::OnCommand(int commandId) {
    if (state_ != kIdle) return;
    if (TabControl* tab = GetCurrentTab()) tab->OnCommand(commandId);
}

void TabWidget::OnActivateApp(int active) {
    if (!active && state_ == kSliderDrag) {
        OnLButtonUp(-1, -1);
        GetGestureEvent()->Reset();
    }
    for (int i = 0; i < visibleTabs_.GetCount(); ++i) {
        bool handled = false;
        (*visibleTabs_.GetAt(i))->OnWndProc(FrameWindow(), WM_ACTIVATE, WPARAM(active), 0, &handled);
    }
}

LRESULT TabWidget::OnWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam, bool* handled) {
    bool ignored = false;
    if (handled == nullptr) handled = &ignored;
    switch (message) {
        case WM_SHELL_GESTURE:
            if (scroll_ != nullptr)
                static_cast<IQorScroll2*>(scroll_)->OnGesture(window, message, wParam, lParam);
            break;
        case WM_SHELL_TALK_KEY:
            if (wParam == 2 && lParam == LPARAM(kTalkKey)) {
                TabControl* current = GetCurrentTab();
                bool claimed = false;
                if (current != nullptr && current->GetTypeId() == kWidgetPeople)
                    current->OnWndProc(window, message, wParam, lParam, &claimed);
                if (!claimed) PressTalkKey();
            }
            break;
        case WM_GOTO_HOME_TAB:
            SwitchToTab(0, false);
            break;
        case WM_GOTO_LAUNCHER_TAB:
            SwitchToTab(FirstVisibleOfType(kWidgetLauncher), false);
            break;
        case WM_TAB_EMAIL_BADGE:
            DrawUnreadBadge(bitmaps_[kEmailCell], emailIndex_, unreadEmail_);
            break;
        case WM_TAB_SMS_BADGE:
            DrawUnreadBadge(bitmaps_[kSmsCell], smsIndex_, unreadSms_);
            break;
        case WM_RELOAD_TAB_ICONS:
            if (state_ == kSliderDrag) {
                OnLButtonUp(-1, -1);
                GetGestureEvent()->Reset();
            }
            CreateStripBitmaps();
            InvalidateFrame();
            break;
        case WM_ACTIVATE_CURRENT_WIDGET: {
            Widget* widget = GetReadyWidget(currentIndex_);
            if (widget != nullptr && !widget->IsActive()) {
                if (FrameControl* frame = FrameControl::Current()) frame->InvalidateWidget();
                widget->OnActivate();
                widget->SetActive(true);
            }
            break;
        }
        case WM_GOTO_WIDGET:
            SwitchToTab(FirstVisibleOfType(int(wParam)), false);
            break;
        case WM_GOTO_TAVRIN_TAB:
            SwitchToTab(FirstVisibleOfType(kWidgetTavrins), false);
            break;
        case WM_SOFTKEY_DELAY_DONE:
            if (state_ == kIdle)
                if (TabControl* tab = GetCurrentTab()) tab->ShowMenuBar();
            break;
        default: {
            LRESULT result = 0;
            for (int i = 0; i < visibleTabs_.GetCount() && !*handled; ++i) {
                TabControl* tab = *visibleTabs_.GetAt(i);
                if (tab->IsReady()) result = tab->OnWndProc(window, message, wParam, lParam, handled);
            }
            return result;
        }
    }
    *handled = true;
    return 0;
}
