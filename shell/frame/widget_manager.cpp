/*
 * Keeps one data and view pair for the settings list and one for the internet list, and hands out
 * the pair of the current kind. The pairs come from makers that must be registered before
 * Initialize asks for them. The current kind, the makers and the single manager are file-level
 * state, which the free functions at the end read without creating a manager. Deinitialize ends
 * the life of the pairs and of the manager itself.
 */
#include "frame/widget_manager.h"

#include <initializer_list>
#include <new>

#include "base/trace.h"
#include "frame/list_view.h"

namespace {

WidgetManager* g_manager = nullptr;
int g_currentKind = 0;
WidgetManager::PairMaker g_settingsMaker = nullptr;
WidgetManager::PairMaker g_internetMaker = nullptr;

// Makes a pair; both or neither.
void MakePair(WidgetManager::PairMaker maker, WidgetData** data, WidgetView** view, int parameter,
              const wchar_t* failure) {
    // Without a maker both pointers stay null and the failure path below runs.
    if (maker != nullptr) maker(data, view);
    if (*data != nullptr && *view != nullptr) {
        (*view)->SetParam(parameter);
        return;
    }
    OutputDebugStringW(failure);
    // Deleting null does nothing, so this also releases the one half of a pair whose other half is
    // missing.
    delete *data;
    delete *view;
    *data = nullptr;
    *view = nullptr;
}

}  // namespace

void WidgetManager::SetPairMaker(int kind, PairMaker maker) {
    if (kind == kSettings) g_settingsMaker = maker;
    if (kind == kInternet) g_internetMaker = maker;
}

// Creates the manager on first use and can return null when memory is short.
WidgetManager* WidgetManager::Instance() {
    if (g_manager == nullptr) g_manager = new (std::nothrow) WidgetManager;
    return g_manager;
}

WidgetManager::WidgetManager() {
    DebugTrace(L"QorHome WidgetManager::WidgetManager");
}

WidgetManager::~WidgetManager() {
    // Once the pointer is cleared, GetWidgetManager returns null and the next Instance call makes
    // a new manager.
    if (g_manager == this) g_manager = nullptr;
}

// A pair is made once per kind; calling again for that kind only makes it current, and the new
// parameter is not applied. The result is true even when no pair could be made, which shows as
// null from GetWidgetData and GetWidgetView.
bool WidgetManager::Initialize(int kind, int parameter, int) {
    OutputDebugStringW(L"QorHome::WidgetManager::Initialize() Start\n\r");
    g_currentKind = kind;
    if (kind == kSettings && settingsData_ == nullptr) {
        MakePair(
            g_settingsMaker, &settingsData_, &settingsView_, parameter,
            L"QorHome::WidgetManager::Initialize() Failed to create SettingsData or SettingsView!!! \n\r");
    } else if (kind == kInternet && internetData_ == nullptr) {
        MakePair(
            g_internetMaker, &internetData_, &internetView_, parameter,
            L"QorHome::WidgetManager::Initialize() Failed to create InternetData or InternetView!!! \n\r");
    }
    OutputDebugStringW(L"QorHome::WidgetManager::Initialize() End\n\r");
    return true;
}

void WidgetManager::Deinitialize() {
    // Data goes before the views, so a view's Deinitialize runs when its data is already deleted
    // and must not use it.
    for (WidgetData** data : {&settingsData_, &internetData_}) {
        if (*data != nullptr) (*data)->ClearData();
        delete *data;
        *data = nullptr;
    }
    for (WidgetView** view : {&settingsView_, &internetView_}) {
        if (*view != nullptr) (*view)->Deinitialize();
        delete *view;
        *view = nullptr;
    }
    // The manager has to come from new, as in Instance, and no member may be used after this line.
    delete this;
    DebugTrace(L"QorHome WidgetManager::~WidgetManager");
}

WidgetData* WidgetManager::GetWidgetData() const {
    // Every kind other than kSettings, including the initial 0, selects the internet pair.
    return g_currentKind == kSettings ? settingsData_ : internetData_;
}

WidgetView* WidgetManager::GetWidgetView() const {
    return g_currentKind == kSettings ? settingsView_ : internetView_;
}

void WidgetManager::SelectSettings() {
    g_currentKind = kSettings;
}

void WidgetManager::SelectInternet() {
    g_currentKind = kInternet;
}

WidgetManager* GetWidgetManager() {
    return g_manager;
}

WidgetData* GetWidgetData() {
    return g_manager != nullptr ? g_manager->GetWidgetData() : nullptr;
}

WidgetView* GetCurrentWidgetView() {
    return g_manager != nullptr ? g_manager->GetWidgetView() : nullptr;
}
