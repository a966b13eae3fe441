/*
 * Puts a window of the platform's HTML viewer inside a parent window and sends it to an address.
 * AcHtmlWidget::Create has the process-wide LibManager load and initialise the viewer, then
 * creates the window. Show, Navigate and Destroy do nothing until that window exists, so Create
 * comes first.
 */
#include "html_widget.h"

#include "trace.h"

namespace geotos {

namespace {
constexpr UINT kClearMessage = 0x471;
constexpr UINT kNavigateMessage = 0x478;
constexpr WPARAM kNavigateFlags = 0x40;
}  // namespace

LibManager& LibManager::Instance() {
    static LibManager manager;
    return manager;
}

LibManager::~LibManager() {
    if (library_ != nullptr) FreeLibrary(library_);
}

BOOL LibManager::fnInitHTMLControl(HINSTANCE module) {
    TOS_INFO(L"LibManager::fnInitHTMLControl");
    // A failed load leaves library_ null, so the next call tries again; after a load, the entry
    // point is not looked up again.
    if (library_ == nullptr) {
        library_ = LoadLibraryW(L"htmlview.dll");
        if (library_ == nullptr) {
            TOS_ERROR(L"Load htmlview.dll failed: %x", unsigned(GetLastError()));
        } else {
            init_ = reinterpret_cast<BOOL (*)(HINSTANCE)>(GetProcAddress(library_, L"InitHTMLControl"));
            if (init_ == nullptr) TOS_ERROR(L"Load InitHTMLControl failed");
        }
    }
    return init_ != nullptr ? init_(module) : FALSE;
}

bool AcHtmlWidget::Create(HINSTANCE module, HWND parent, DWORD style, const RECT& rect) {
    // A second call keeps the existing window where it is and ignores the new rectangle.
    if (window_ != nullptr) return true;
    if (module == nullptr || parent == nullptr) return false;
    TOS_INFO(L"AcHtmlWidget::Create");
    module_ = module;
    parent_ = parent;
    LibManager::Instance().fnInitHTMLControl(module);
    // The width shrinks by the 2 pixels the left edge moves, so the right edge stays put: 0 to 240
    // gives x 2, width 238.
    window_ =
        CreateWindowExW(0, L"DISPLAYCLASS", L"", style, rect.left + 2, rect.top, rect.right - rect.left - 2,
                        rect.bottom - rect.top, parent, nullptr, module, nullptr);
    if (window_ == nullptr) {
        TOS_ERROR(L"AcHtmlWidget::Create failed (%d)", int(GetLastError()));
        return false;
    }
    return true;
}

void AcHtmlWidget::Show(bool show) {
    if (window_ != nullptr) ShowWindow(window_, show ? SW_SHOW : SW_HIDE);
}

void AcHtmlWidget::Navigate(const wchar_t* url) {
    if (window_ == nullptr || url == nullptr || *url == 0) return;
    // SendMessageW returns only after the window has handled the message, so the clear is done
    // before the navigation starts.
    SendMessageW(window_, kClearMessage, 0, 0);
    SendMessageW(window_, kNavigateMessage, kNavigateFlags, reinterpret_cast<LPARAM>(url));
}

void AcHtmlWidget::Destroy() {
    if (window_ != nullptr) DestroyWindow(window_);
    // Clearing the handle lets a later Create build a new window.
    window_ = nullptr;
}

}  // namespace geotos
