/*
 * Runs the photo picker as a separate program and reads its answer from the registry. Prepare
 * derives the result key from the application name and subscribes the window to that key's Status
 * value; Launch passes the same name on the command line, so it belongs after a successful
 * Prepare. Once the status message arrives, GetStatus and GetFilePath read the key afresh. The
 * window helpers find the picker by window class, not through the started process. Reset ends the
 * subscription, so that the next Prepare takes effect.
 */
#include "frame/photo_picker_launcher.h"

#include "frame/messages.h"

namespace {
constexpr wchar_t kPickerProgram[] = L"\\Windows\\QorPhotoPicker.exe";
constexpr wchar_t kPickerClass[] = L"QorPhotoPicker";
constexpr DWORD_PTR kStatusUserData = 100;
}  // namespace

PhotoPickerLauncher::PhotoPickerLauncher() = default;

PhotoPickerLauncher::~PhotoPickerLauncher() {
    if (notification_ != nullptr) RegistryCloseNotification(notification_);
    notification_ = nullptr;
    process_ = {};
}

// An active subscription makes this return true at once and ignore the new window and name; call
// Reset first to change either.
bool PhotoPickerLauncher::Prepare(HWND window, const wchar_t* applicationName) {
    if (window == nullptr || applicationName == nullptr || applicationName[0] == 0) return false;
    if (active_ != 0 || notification_ != nullptr) return true;
    if (FAILED(StringCchPrintfW(keyPath_, MAX_PATH, L"Software\\Qor\\QorPhotoPicker\\%s\\ReturnValue",
                                applicationName))) {
        return false;
    }
    if (FAILED(RegistryNotifyWindow(HKEY_LOCAL_MACHINE, keyPath_, L"Status", window, WM_PHOTOPICKER_STATUS,
                                    kStatusUserData, nullptr, &notification_))) {
        notification_ = nullptr;
        return false;
    }
    window_ = window;
    StringCchCopyW(applicationName_, MAX_PATH, applicationName);
    active_ = 1;
    return true;
}

bool PhotoPickerLauncher::Launch() {
    wchar_t line[MAX_PATH];
    // With the default options and the name Foo, the arguments become "-apname:Foo
    // -cammode:normal".
    StringCchPrintfW(line, MAX_PATH, L"-apname:%s", applicationName_);
    if (camera_ != 0)
        StringCchCatW(line, MAX_PATH, cameraNormal_ ? L" -cammode:normal" : L" -cammode:contact");
    if (crop_ != 0) StringCchCatW(line, MAX_PATH, cropUser_ ? L" -croptype:user" : L" -croptype:rect");
    process_ = {};
    if (!CreateProcessW(kPickerProgram, line, nullptr, nullptr, FALSE, 0, nullptr, nullptr, nullptr,
                        &process_)) {
        process_ = {};
        return false;
    }
    // Nothing here waits for the picker to end, so both handles are closed at once; process_ keeps
    // their old values, which must not be waited on.
    CloseHandle(process_.hThread);
    CloseHandle(process_.hProcess);
    return true;
}

bool PhotoPickerLauncher::OpenResultKey(HKEY* key) const {
    return RegOpenKeyExW(HKEY_LOCAL_MACHINE, keyPath_, 0, 0, key) == ERROR_SUCCESS;
}

// Each failure gives -1. A stored DWORD of 0xFFFFFFFF converts to -1 as well, so a caller cannot
// tell the two apart.
int PhotoPickerLauncher::GetStatus() {
    if (active_ == 0) return -1;
    HKEY key = nullptr;
    if (!OpenResultKey(&key)) {
        OutputDebugStringW(L"can't open key for status\n");
        return -1;
    }
    DWORD type = 0, value = 0, size = sizeof(value);
    LONG result = RegQueryValueExW(key, L"Status", nullptr, &type, reinterpret_cast<BYTE*>(&value), &size);
    RegCloseKey(key);
    if (result != ERROR_SUCCESS || type != REG_DWORD) {
        OutputDebugStringW(L"didn't set status key\n");
        return -1;
    }
    wchar_t line[64];
    StringCchPrintfW(line, 64, L"return status = %d\n", int(value));
    OutputDebugStringW(line);
    return int(value);
}

const wchar_t* PhotoPickerLauncher::GetFilePath() {
    if (active_ == 0) return nullptr;
    HKEY key = nullptr;
    if (!OpenResultKey(&key)) {
        OutputDebugStringW(L"can't open key for filepath\n");
        return nullptr;
    }
    wchar_t path[MAX_PATH + 1] = {};
    DWORD type = 0, size = MAX_PATH * sizeof(wchar_t);
    LONG result = RegQueryValueExW(key, L"FilePath", nullptr, &type, reinterpret_cast<BYTE*>(path), &size);
    RegCloseKey(key);
    if (result != ERROR_SUCCESS || type != REG_SZ) {
        OutputDebugStringW(L"didn't set file path key");
        return nullptr;
    }
    // Stored without its terminating NUL by some writers: the buffer was zero-filled.
    StringCchCopyW(filePath_, MAX_PATH, path);
    wchar_t line[MAX_PATH + 32];
    StringCchPrintfW(line, MAX_PATH + 32, L"picked file path is %s\n", filePath_);
    OutputDebugStringW(line);
    // The pointer leads into this object: the next successful call overwrites the text.
    return filePath_;
}

bool PhotoPickerLauncher::FindInstance(HWND* window) {
    HWND found = FindWindowW(kPickerClass, nullptr);
    if (found == nullptr) {
        // A picker that was just launched may not have made its window yet. The single retry
        // blocks the calling thread for half a second.
        Sleep(500);
        found = FindWindowW(kPickerClass, nullptr);
    }
    if (found == nullptr) return false;
    OutputDebugStringW(L"FindInstance - instance found.");
    if (window != nullptr) *window = found;
    return true;
}

bool PhotoPickerLauncher::BringToFront(HWND window) {
    if (window == nullptr && !FindInstance(&window)) return false;
    // Setting the handle's low bit is the Windows Mobile idiom for also bringing forward the
    // windows it owns.
    return SetForegroundWindow(reinterpret_cast<HWND>(UINT_PTR(window) | 1)) != FALSE;
}

bool PhotoPickerLauncher::Hide(HWND window) {
    if (window == nullptr && !FindInstance(&window)) return false;
    // ShowWindow reports the earlier visibility, not success, so its result is not passed on.
    ShowWindow(window, SW_HIDE);
    return true;
}

bool PhotoPickerLauncher::Close(HWND window) {
    if (window == nullptr && !FindInstance(&window)) return false;
    return PostMessageW(window, WM_CLOSE, 0, 0) != FALSE;
}

bool PhotoPickerLauncher::Reset() {
    if (active_ != 0) {
        if (notification_ != nullptr) RegistryCloseNotification(notification_);
        notification_ = nullptr;
        process_ = {};
        active_ = 0;
    }
    return true;
}
