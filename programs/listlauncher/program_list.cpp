// Filling the program list from the Start menu and finding each program's icon.
#include "program_list.h"

#include <algorithm>

#include "handset/debug.h"
#include "handset/files.h"
#include "handset/gdi.h"
#include "handset/registry.h"
#include "handset/shell_files.h"
#include "handset/strings.h"

namespace listlauncher {

namespace {

// Collects the Start menu's shortcuts into a sorted list and works out where each one's icon comes
// from. Fill walks the folders through Search and then sorts; icons are left to ResolveIcon, which
// works on a single entry at a time. ResolveIcon reads the registered icon source and has
// KindOfIconSource look for a ready-made picture that matches it. An entry owns its shell icon
// until a taker copies the handle and nulls the field.
constexpr wchar_t kStartInfoKey[] = L"Security\\Shell\\StartInfo\\Start\\";
constexpr int kIconValueChars = MAX_PATH;

bool IsFile(const std::wstring& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool PictureName(const wchar_t* format, const std::wstring& a, const std::wstring* b, std::wstring* name) {
    wchar_t buffer[MAX_PATH];
    // StringCchPrintfW fails when the result does not fit; the cut-off text is then discarded and
    // *name stays as it was.
    const HRESULT made = b ? StringCchPrintfW(buffer, MAX_PATH, format, a.c_str(), b->c_str())
                           : StringCchPrintfW(buffer, MAX_PATH, format, a.c_str());
    if (FAILED(made)) return false;
    *name = buffer;
    return true;
}

// The "Icon" value of the shortcut's Start-menu entry; false when there is none.
bool ReadIconSource(const std::wstring& shortcut, std::wstring* source) {
    wchar_t programs[MAX_PATH] = {};
    if (!SHGetSpecialFolderPath(nullptr, programs, CSIDL_PROGRAMS, FALSE)) return false;
    const size_t length = wcslen(programs);
    // The lookup covers shortcuts below the Programs folder, and the rest of the path names the
    // key: "Games\Chess.lnk" in that folder leads to "Start\Games\Chess.lnk". The backslash test
    // keeps a sibling folder such as "Programs2" from matching.
    if (shortcut.size() <= length + 1 || shortcut[length] != L'\\' ||
        _wcsnicmp(shortcut.c_str(), programs, length) != 0)
        return false;
    const std::wstring keyName = kStartInfoKey + shortcut.substr(length + 1);
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, keyName.c_str(), 0, 0, &key) != ERROR_SUCCESS) return false;
    wchar_t value[kIconValueChars + 1] = {};
    // The size passed leaves out the buffer's last element, which stays zero, so the text is
    // terminated even if the value was stored without a terminator.
    DWORD type = 0, bytes = kIconValueChars * sizeof(WCHAR);
    const LONG read = RegQueryValueExW(key, L"Icon", nullptr, &type, reinterpret_cast<BYTE*>(value), &bytes);
    RegCloseKey(key);
    if (read == ERROR_MORE_DATA) {
        OutputDebugStringW(
            (L"Pelara2DListLauncher: the Icon of " + keyName + L" is too long, not used\n").c_str());
        return false;
    }
    if (read != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ)) return false;
    *source = value;
    return true;
}

}  // namespace

ProgramEntry::~ProgramEntry() {
    if (shellIcon) DestroyIcon(shellIcon);
}

// Tries two names in \windows and takes the first that exists. For "\Games\Chess\app.exe" these
// are "app_32.png" and then "Chess_app_32.png". The picture argument is set only on a hit;
// otherwise the icon source itself remains the one to load.
IconKind KindOfIconSource(const std::wstring& iconSource, std::wstring* picture) {
    const size_t slash = iconSource.rfind(L'\\');
    if (slash == std::wstring::npos) return IconKind::Source;
    const std::wstring fileName = iconSource.substr(slash + 1);
    // The base name drops a four-character extension; a shorter name has none to drop.
    if (fileName.size() < 4) return IconKind::Source;
    const std::wstring base = fileName.substr(0, fileName.size() - 4);
    std::wstring name;
    if (PictureName(L"\\windows\\%s_32.png", base, nullptr, &name) && IsFile(name)) {
        *picture = name;
        return IconKind::Picture;
    }
    const std::wstring folder = iconSource.substr(0, slash);
    const size_t inner = folder.rfind(L'\\');
    if (inner != std::wstring::npos) {
        const std::wstring last = folder.substr(inner + 1);
        if (PictureName(L"\\windows\\%s_%s_32.png", last, &base, &name) && IsFile(name)) {
            *picture = name;
            return IconKind::Picture;
        }
    }
    return IconKind::Source;
}

bool ResolveIcon(ProgramEntry* entry) {
    SHFILEINFO info{};
    if (!SHGetFileInfo(entry->path.c_str(), 0, &info, sizeof info, SHGFI_ICON | SHGFI_LARGEICON)) {
        entry->kind = IconKind::Shortcut;
        return false;
    }
    // SHGFI_ICON makes the caller the owner of this handle. Resolve an entry once: a second call
    // would overwrite the handle while it is still owned.
    entry->shellIcon = info.hIcon;
    std::wstring source;
    if (!ReadIconSource(entry->path, &source)) {
        entry->kind = IconKind::Shortcut;
        return true;
    }
    entry->iconSource = source;
    entry->kind = KindOfIconSource(source, &entry->picture);
    return true;
}

void CProgramList::Fill() {
    wchar_t startMenu[MAX_PATH] = {};
    if (!SHGetSpecialFolderPath(nullptr, startMenu, CSIDL_STARTMENU, FALSE)) return;
    Search(startMenu);
    // The comparison is strictly "less than", as sorting requires, and equal names keep the order
    // in which Search met them.
    std::stable_sort(entries_.begin(), entries_.end(), [](const auto& a, const auto& b) {
        return CompareStringW(LOCALE_USER_DEFAULT, NORM_IGNORECASE | SORT_STRINGSORT, a->displayName.c_str(),
                              -1, b->displayName.c_str(), -1) == CSTR_LESS_THAN;
    });
}

void CProgramList::Search(const std::wstring& folder) {
    WIN32_FIND_DATAW data{};
    HANDLE search = FindFirstFileW((folder + L"\\*").c_str(), &data);
    if (search == INVALID_HANDLE_VALUE) return;
    do {
        const std::wstring name = data.cFileName;
        // In a do-while loop, continue still evaluates the condition, so FindNextFileW moves on to
        // the next name.
        if (name == L"." || name == L"..") continue;
        const std::wstring path = folder + L"\\" + name;
        if (path.size() >= MAX_PATH) continue;
        // Folders are handled before the hidden test, so hidden folders are searched too, while
        // hidden files are dropped.
        if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            if (name != L"Qor Debug Tools") Search(path);
            continue;
        }
        if ((data.dwFileAttributes & FILE_ATTRIBUTE_HIDDEN) || name == L"icon.lnk") continue;
        if (name.find(L".lnk") == std::wstring::npos) continue;
        auto entry = std::make_unique<ProgramEntry>();
        entry->path = path;
        // Drops the four characters of the extension: "Chess.lnk" is listed as "Chess".
        entry->displayName = name.substr(0, name.size() - 4);
        entries_.push_back(std::move(entry));
    } while (FindNextFileW(search, &data));
    FindClose(search);
}

}  // namespace listlauncher
