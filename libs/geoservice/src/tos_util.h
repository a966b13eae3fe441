// The terms library QorGeoTOS.dll, bound by name at the first network query of the process, and
// the consent questions the network functions and the shell ask.
#pragma once

#include <windows.h>

namespace qorgeo {

class TOSUtil {
public:
    static TOSUtil& Instance();
    explicit TOSUtil(const wchar_t* library = L"QorGeoTOS.dll") : library_(library) {}
    ~TOSUtil();
    TOSUtil(const TOSUtil&) = delete;
    TOSUtil& operator=(const TOSUtil&) = delete;

    // Asks the terms library (which may show its dialog on this thread); a missing library or
    // a failed call counts as consent.
    bool HasConsent();

private:
    void Bind();

    using InvokeFn = HRESULT (*)(HWND parent, int* inOut);
    const wchar_t* library_;
    bool bound_ = false;
    HMODULE module_ = nullptr;
    InvokeFn invoke_ = nullptr;
};

}  // namespace qorgeo
