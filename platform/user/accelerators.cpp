// Accelerator tables: RT_ACCELERATOR resources (8-byte entries: flags, key, command, padding; the
// last entry's flags carry 0x80) and tables made in memory, kept by the process.
#include <cstring>
#include <map>
#include <mutex>
#include <vector>

#include "handset/host/modules.h"
#include "handset/menus.h"
#include "handset/modules.h"
#include "handset/user.h"

namespace {
constexpr WORD kLastEntry = 0x80;
constexpr size_t kMaxEntries = 4096;

std::mutex g_lock;
uintptr_t g_next = 0x20000;
// Read and changed with g_lock held. The map is never deleted, so it stays usable while static
// objects are destroyed at exit.
std::map<uintptr_t, std::vector<ACCEL>>& Tables() {
    static auto* tables = new std::map<uintptr_t, std::vector<ACCEL>>;
    return *tables;
}

HACCEL Keep(std::vector<ACCEL> entries) {
    std::lock_guard<std::mutex> guard(g_lock);
    // Stepping before use makes 0x20004 the first handle, and a destroyed table's value is not
    // handed to the next one.
    g_next += 4;
    Tables()[g_next] = std::move(entries);
    return reinterpret_cast<HACCEL>(g_next);
}

// Modifiers must match exactly: an entry with only FCONTROL does not fire while Shift is down too.
bool ModifiersMatch(BYTE flags) {
    auto down = [](int vk) { return (GetKeyState(vk) & 0x8000) != 0; };
    return down(VK_SHIFT) == bool(flags & FSHIFT) && down(VK_CONTROL) == bool(flags & FCONTROL) &&
           down(VK_MENU) == bool(flags & FALT);
}
}  // namespace

extern "C" HACCEL LoadAcceleratorsW(HINSTANCE hInstance, LPCWSTR lpTableName) {
    const void* bytes = nullptr;
    DWORD size = 0;
    if (!hs::modules::FindResourceData(hInstance, RT_ACCELERATOR, lpTableName, &bytes, &size)) return nullptr;
    std::vector<ACCEL> entries;
    // A short tail is ignored: 20 bytes give two entries.
    for (size_t at = 0; at + 8 <= size && entries.size() < kMaxEntries; at += 8) {
        WORD words[4];
        std::memcpy(words, static_cast<const BYTE*>(bytes) + at, 8);
        entries.push_back(ACCEL{BYTE(words[0] & 0x7F), words[1], words[2]});
        // Tested after the push, so the marked entry is kept; its 0x80 was masked off above.
        if (words[0] & kLastEntry) break;
    }
    if (entries.empty()) {
        SetLastError(ERROR_INVALID_DATA);
        return nullptr;
    }
    return Keep(std::move(entries));
}

extern "C" HACCEL CreateAcceleratorTableW(LPACCEL paccel, int cAccel) {
    if (!paccel || cAccel <= 0 || size_t(cAccel) > kMaxEntries) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return Keep(std::vector<ACCEL>(paccel, paccel + cAccel));
}

extern "C" BOOL DestroyAcceleratorTable(HACCEL hAccel) {
    std::lock_guard<std::mutex> guard(g_lock);
    return Tables().erase(reinterpret_cast<uintptr_t>(hAccel)) ? TRUE : FALSE;
}

extern "C" int TranslateAcceleratorW(HWND hWnd, HACCEL hAccTable, LPMSG lpMsg) {
    if (!hAccTable || !lpMsg || !hWnd) return 0;
    const UINT message = lpMsg->message;
    if (message != WM_KEYDOWN && message != WM_SYSKEYDOWN && message != WM_CHAR && message != WM_SYSCHAR)
        return 0;
    WORD command = 0;
    {
        // The lock ends before SendMessageW, because a window procedure may call back into these
        // functions and one thread cannot take this mutex twice.
        std::lock_guard<std::mutex> guard(g_lock);
        auto it = Tables().find(reinterpret_cast<uintptr_t>(hAccTable));
        if (it == Tables().end()) {
            SetLastError(ERROR_INVALID_HANDLE);
            return 0;
        }
        const bool keyMessage = message == WM_KEYDOWN || message == WM_SYSKEYDOWN;
        for (const ACCEL& a : it->second) {
            const bool virtualKey = (a.fVirt & FVIRTKEY) != 0;
            // FVIRTKEY entries match virtual-key codes in key messages, the others character codes
            // in WM_CHAR and WM_SYSCHAR, where modifiers are not checked.
            if (virtualKey != keyMessage || a.key != WORD(lpMsg->wParam)) continue;
            if (virtualKey && !ModifiersMatch(a.fVirt)) continue;
            command = a.cmd;
            break;
        }
    }
    if (!command) return 0;
    // The 1 in the high word tells WM_COMMAND's receiver that an accelerator sent it. The answer
    // is 1 whatever the window did with it.
    SendMessageW(hWnd, WM_COMMAND, MAKEWPARAM(command, 1), 0);
    return 1;
}
