// The link view: a window of the platform's HTML viewer "htmlview.dll" showing one address.
#pragma once

#include <windows.h>

namespace geotos {

// The viewer library, loaded at first use and freed when this library unloads.
class LibManager {
public:
    static LibManager& Instance();
    ~LibManager();
    // The viewer's answer; 0 when it cannot be called.
    BOOL fnInitHTMLControl(HINSTANCE module);

private:
    LibManager() = default;
    HMODULE library_ = nullptr;
    BOOL (*init_)(HINSTANCE) = nullptr;
};

class AcHtmlWidget {
public:
    bool Create(HINSTANCE module, HWND parent, DWORD style, const RECT& rect);
    void Show(bool show);
    void Navigate(const wchar_t* url);
    void Destroy();
    HWND window() const { return window_; }

private:
    HINSTANCE module_ = nullptr;
    HWND parent_ = nullptr;
    HWND window_ = nullptr;
};

}  // namespace geotos
