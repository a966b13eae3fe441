/*
 * Answers whether terms were accepted, from two unrelated sources: a function in a separately
 * loaded library, and two registry flags. HasConsent binds the library at its first call and then
 * asks the function anew each time, so no answer is kept. The sources treat failure in opposite
 * ways: a failed library call counts as consent, an unreadable flag as refusal.
 */
#include "tos_util.h"

#include "QorGeoService.h"
#include "trace.h"

namespace qorgeo {

namespace {

// A stored DWORD that reads as 4 bytes and is nonzero.
bool StoredFlag(const wchar_t* subKey, const wchar_t* name) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, subKey, 0, 0, &key) != ERROR_SUCCESS) return false;
    DWORD value = 0, size = sizeof value;
    const LONG read = RegQueryValueExW(key, name, nullptr, nullptr, reinterpret_cast<BYTE*>(&value), &size);
    RegCloseKey(key);
    return read == ERROR_SUCCESS && size == sizeof value && value != 0;
}

}  // namespace

TOSUtil& TOSUtil::Instance() {
    static TOSUtil binding;
    return binding;
}

TOSUtil::~TOSUtil() {
    if (module_ != nullptr) FreeLibrary(module_);
}

void TOSUtil::Bind() {
    // Set before the load, so a missing library is tried once only; later calls go straight to the
    // failure path.
    bound_ = true;
    module_ = LoadLibraryW(library_);
    if (module_ == nullptr) {
        GEO_ERROR(L"Load %s failed: %x", library_, unsigned(GetLastError()));
        return;
    }
    invoke_ = reinterpret_cast<InvokeFn>(GetProcAddress(module_, L"qorInvokeCllTOS"));
    if (invoke_ == nullptr)
        GEO_ERROR(L"GetProcAddress(qorInvokeCllTOS) failed: %x", unsigned(GetLastError()));
}

bool TOSUtil::HasConsent() {
    if (!bound_) Bind();
    int answer = 0;
    const HRESULT hr = invoke_ != nullptr ? invoke_(nullptr, &answer) : E_FAIL;
    // Anything but S_OK takes this path, other success codes included, and the answer is then
    // ignored.
    if (hr != S_OK) {
        GEO_ERROR(L"fnInvokeCllTOS FAILED");
        return true;
    }
    // Both 1 and 2 count as consent. A function that succeeds but leaves the initial 0 in place
    // counts as refusal.
    return answer == 1 || answer == 2;
}

}  // namespace qorgeo

extern "C" int gfnCheckGoogleTOS() {
    GEO_INFO(L"gfnCheckGoogleTOS ++");
    const bool accepted = qorgeo::StoredFlag(L"SOFTWARE\\Google\\cll", L"tos accepted");
    const bool permitted =
        qorgeo::StoredFlag(L"SOFTWARE\\Google\\cll\\permission list\\services.exe", L"services.exe");
    GEO_INFO(L"gfnCheckGoogleTOS --");
    return accepted && permitted ? 1 : 0;
}
