/*
 * Keeps each window's text in two places: a cut copy in the shared window record, and the whole
 * text in a process-local map when it fills that copy. StoreTitle writes both, and TitleOf prefers
 * the map. The exported calls send messages to reach the text, except that reads of another
 * process's window take the shared copy directly.
 */
#include "window_text.h"

#include <cwchar>
#include <mutex>
#include <unordered_map>

#include "handset/user.h"
#include "processes.h"
#include "queue.h"
#include "sends.h"
#include "window_table.h"

namespace hs::user {

namespace {
std::mutex g_lock;  // never taken while the window system's lock is held
// Never destroyed, like the windows whose texts it keeps at exit.
std::unordered_map<uint32_t, std::wstring>& LongTexts() {
    static auto* texts = new std::unordered_map<uint32_t, std::wstring>;
    return *texts;
}

// The lock ends with this call, so callers send their message without holding it.
bool OwnWindow(uint32_t hwnd) {
    Lock lock;
    WindowRecord* w = Win(hwnd);
    return w && w->proc == JoinedProc();
}
}  // namespace

void StoreTitle(uint32_t hwnd, const wchar_t* text) {
    // A resource ordinal is a small number in a pointer's place; wcslen would fault on it.
    if (!text || IS_INTRESOURCE(text)) text = L"";
    const size_t length = std::wcslen(text);
    {
        Lock lock;
        WindowRecord* w = Win(hwnd);
        // Leaving here also keeps the map free of an entry for a window that doesn't exist.
        if (!w) return;
        wchar_t* title = TextOf(*w).title;
        const size_t n = length < kTitleChars - 1 ? length : kTitleChars - 1;
        std::wmemcpy(title, text, n);
        title[n] = 0;
    }
    std::lock_guard<std::mutex> guard(g_lock);
    if (length >= kTitleChars - 1) {
        LongTexts()[hwnd].assign(text, length);
    } else {
        // A shorter text must drop the earlier long one, or TitleOf would go on returning it.
        LongTexts().erase(hwnd);
    }
}

std::wstring TitleOf(uint32_t hwnd) {
    {
        std::lock_guard<std::mutex> guard(g_lock);
        auto found = LongTexts().find(hwnd);
        if (found != LongTexts().end()) return found->second;
    }
    Lock lock;
    WindowRecord* w = Win(hwnd);
    return w ? std::wstring(TextOf(*w).title) : std::wstring();
}

// Without this, a later window given the same handle value could show the old long text.
void ForgetTitle(uint32_t hwnd) {
    std::lock_guard<std::mutex> guard(g_lock);
    LongTexts().erase(hwnd);
}

}  // namespace hs::user

using namespace hs::user;

extern "C" BOOL SetWindowTextW(HWND hWnd, LPCWSTR lpString) {
    LRESULT result = 0;
    if (!Send(hWnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(lpString ? lpString : L""), SendMode::Wait,
              INFINITE, &result)) {
        return FALSE;
    }
    return result ? TRUE : FALSE;
}

// Another process's window answers from the shared copy, as the platform does, without a
// message that could hang on a busy owner.
extern "C" int GetWindowTextW(HWND hWnd, LPWSTR lpString, int nMaxCount) {
    if (!lpString || nMaxCount <= 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // The caller gets an empty string even if the window is missing.
    lpString[0] = 0;
    const uint32_t h = HandleValue(hWnd);
    if (OwnWindow(h)) {
        LRESULT n = 0;
        Send(hWnd, WM_GETTEXT, WPARAM(nMaxCount), reinterpret_cast<LPARAM>(lpString), SendMode::Wait,
             INFINITE, &n);
        return int(n);
    }
    Lock lock;
    WindowRecord* w = WinOrFail(h);
    if (!w) return 0;
    const wchar_t* title = TextOf(*w).title;
    int n = int(wcsnlen(title, kTitleChars));
    // Leaves room for the NUL: with nMaxCount 5, an 8-character title gives 4 characters and
    // returns 4.
    if (n > nMaxCount - 1) n = nMaxCount - 1;
    std::wmemcpy(lpString, title, n);
    lpString[n] = 0;
    return n;
}

extern "C" int GetWindowTextLengthW(HWND hWnd) {
    const uint32_t h = HandleValue(hWnd);
    if (OwnWindow(h)) {
        LRESULT n = 0;
        Send(hWnd, WM_GETTEXTLENGTH, 0, 0, SendMode::Wait, INFINITE, &n);
        return int(n);
    }
    Lock lock;
    WindowRecord* w = WinOrFail(h);
    if (!w) return 0;
    // Counts the cut copy, matching what GetWindowTextW can give for such a window.
    return int(wcsnlen(TextOf(*w).title, kTitleChars));
}
