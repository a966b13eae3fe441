// The shell library's file calls: special folders, shortcut targets and the shell's file icons.
#include <cstring>
#include <string>

#include "handset/files.h"
#include "handset/gdi.h"
#include "handset/handles.h"
#include "handset/host/text.h"
#include "handset/shell_files.h"
#include "handset/strings.h"
#include "handset/user.h"
#include "shortcut.h"

namespace hs::shell {

// Reads shortcut files and answers questions about paths: where a special folder is, what a
// shortcut names, and which name, attributes and icon a file has. ReadShortcut is the one parser
// of the format, used by SHGetShortcutTarget here and by ShellExecuteEx. It takes digits, a # and
// one line, then splits that line into target and parameters, dropping quotes around the target;
// SHGetShortcutTarget puts them back if needed. SHGetFileInfo looks at the path's ending alone to
// pick one of two icons, which MakeShellIcon draws anew at each call.
bool ReadShortcut(const std::wstring& path, std::wstring* target, std::wstring* parameters, DWORD* error) {
    // A shortcut is one short line; anything long is some other file.
    constexpr DWORD kMaxShortcutBytes = 2048;
    HANDLE file =
        CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        *error = GetLastError();
        return false;
    }
    char bytes[kMaxShortcutBytes];
    DWORD read = 0;
    const BOOL ok = ReadFile(file, bytes, sizeof bytes, &read, nullptr);
    CloseHandle(file);
    *error = ERROR_INVALID_DATA;
    // A full buffer means the file has at least 2048 bytes and may have been cut off, so it is
    // refused along with an empty one.
    if (!ok || read == 0 || read == sizeof bytes) return false;
    std::string text(bytes, read);
    const size_t hash = text.find('#');
    // The first character that is not a digit must be the #, with at least one digit before it.
    // The number itself is not compared with the length of the line.
    if (hash == 0 || hash == std::string::npos || text.find_first_not_of("0123456789") != hash) return false;
    std::wstring line = hs::FromUtf8(text.substr(hash + 1));
    const size_t end = line.find_first_of(L"\r\n");
    if (end != std::wstring::npos) line.resize(end);
    while (!line.empty() && line.back() == L' ') line.pop_back();
    size_t start = line.find_first_not_of(L' ');
    if (start == std::wstring::npos) return false;
    line.erase(0, start);
    size_t cut;
    if (line[0] == L'"') {
        cut = line.find(L'"', 1);
        // An unclosed quote or an empty pair of quotes names no target; the error is still
        // ERROR_INVALID_DATA from above.
        if (cut == std::wstring::npos || cut == 1) return false;
        *target = line.substr(1, cut - 1);
        ++cut;
    } else {
        cut = line.find(L' ');
        *target = line.substr(0, cut);
    }
    std::wstring rest = cut == std::wstring::npos ? std::wstring() : line.substr(cut);
    start = rest.find_first_not_of(L' ');
    *parameters = start == std::wstring::npos ? std::wstring() : rest.substr(start);
    *error = ERROR_SUCCESS;
    return true;
}

// The length check keeps substr in range and also refuses a bare ".lnk" with no name before it.
// Only the ending is looked at, in either case, and the file is not opened.
bool IsShortcutPath(const std::wstring& path) {
    return path.size() > 4 && hs::EqualsNoCase(std::wstring_view(path).substr(path.size() - 4), L".lnk");
}

}  // namespace hs::shell

namespace {

bool IsProgramPath(const std::wstring& path) {
    return path.size() > 4 && hs::EqualsNoCase(std::wstring_view(path).substr(path.size() - 4), L".exe");
}

// The shell's two file icons, drawn here: a program is a rounded tile with a window on it, a
// document a page with a folded corner. Premultiplied BGRA.
HICON MakeShellIcon(int side, bool program) {
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = side;
    // A negative height makes the rows run from the top down, so that y * side + x addresses the
    // pixel drawn.
    info.bmiHeader.biHeight = -side;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP colour = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!colour) return nullptr;
    auto* pixels = static_cast<uint32_t*>(bits);
    // For a side of 32 the margin is 3 and the corner radius 5; for 16 both are 2.
    const int edge = side / 16 + 1, radius = side / 6;
    for (int y = 0; y < side; ++y) {
        for (int x = 0; x < side; ++x) {
            uint32_t argb = 0;
            if (program) {
                // Outside the rounded corners nothing is drawn.
                const int cx = x < radius + edge
                                   ? radius + edge - x
                                   : (x >= side - radius - edge ? x - (side - radius - edge - 1) : 0);
                const int cy = y < radius + edge
                                   ? radius + edge - y
                                   : (y >= side - radius - edge ? y - (side - radius - edge - 1) : 0);
                const bool inside = x >= edge && y >= edge && x < side - edge && y < side - edge &&
                                    cx * cx + cy * cy <= radius * radius;
                if (inside) {
                    // With side 32 the window covers 8 to 23 both ways, and its title takes rows 8
                    // to 11.
                    const bool window =
                        x >= side / 4 && x < side * 3 / 4 && y >= side / 4 && y < side * 3 / 4;
                    const bool title = window && y < side / 4 + side / 8;
                    argb = title ? 0xFF2F6FB5u : window ? 0xFFFFFFFFu : 0xFF4A90D9u;
                }
            } else {
                const int fold = side / 4;
                // The page leaves out a triangle at the top right. With side 32 the fold begins at
                // x 19 and y 3, so (22,6) on the diagonal belongs to the page and (23,6) does not.
                const bool page = x >= side / 6 && x < side - side / 6 && y >= edge && y < side - edge &&
                                  !(x >= side - side / 6 - fold && y < edge + fold &&
                                    (x - (side - side / 6 - fold)) > (y - edge));
                const bool border =
                    page && (x == side / 6 || x == side - side / 6 - 1 || y == edge || y == side - edge - 1);
                // Each colour is either fully opaque or 0, so its premultiplied and plain forms
                // are the same.
                if (page) argb = border ? 0xFF8A929Cu : 0xFFF7F8FAu;
            }
            pixels[y * side + x] = argb;
        }
    }
    HBITMAP mask = CreateBitmap(side, side, 1, 1, nullptr);
    HICON icon = nullptr;
    if (mask) {
        ICONINFO iconInfo{};
        iconInfo.fIcon = TRUE;
        iconInfo.hbmMask = mask;
        iconInfo.hbmColor = colour;
        // CreateIconIndirect makes its own copies of the bitmaps, so both are deleted here whether
        // or not it succeeds. The icon belongs to the caller.
        icon = CreateIconIndirect(&iconInfo);
        DeleteObject(mask);
    }
    DeleteObject(colour);
    return icon;
}

}  // namespace

extern "C" BOOL SHGetSpecialFolderPath(HWND, LPWSTR lpszPath, int nFolder, BOOL fCreate) {
    const wchar_t* folder = nullptr;
    switch (nFolder) {
        case CSIDL_PROGRAMS:
            folder = L"\\Windows\\Start Menu\\Programs";
            break;
        case CSIDL_PERSONAL:
            folder = L"\\My Documents";
            break;
        case CSIDL_STARTMENU:
            folder = L"\\Windows\\Start Menu";
            break;
        default:
            break;
    }
    // An identifier outside the three above leaves folder null and is refused like a null buffer.
    // The buffer must hold MAX_PATH characters, since no size is passed.
    if (!lpszPath || !folder) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (fCreate && GetFileAttributesW(folder) == INVALID_FILE_ATTRIBUTES) {
        // Each missing level in turn.
        std::wstring made;
        // CreateDirectoryW makes one level at a time, so for the programs folder this tries
        // \Windows, then \Windows\Start Menu, then the whole path. Starting at folder + 1 skips
        // the leading backslash, which the loop adds itself.
        for (std::wstring_view rest = folder + 1; !rest.empty();) {
            const size_t slash = rest.find(L'\\');
            made += L"\\";
            made += rest.substr(0, slash);
            rest = slash == std::wstring_view::npos ? std::wstring_view() : rest.substr(slash + 1);
            if (GetFileAttributesW(made.c_str()) == INVALID_FILE_ATTRIBUTES &&
                !CreateDirectoryW(made.c_str(), nullptr))
                return FALSE;
        }
    }
    return SUCCEEDED(StringCchCopyW(lpszPath, MAX_PATH, folder)) ? TRUE : FALSE;
}

extern "C" DWORD_PTR SHGetFileInfo(LPCWSTR pszPath, DWORD, SHFILEINFO* psfi, UINT cbFileInfo, UINT uFlags) {
    if (!pszPath || !*pszPath || (psfi && cbFileInfo < sizeof(SHFILEINFO))) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    const DWORD attributes = GetFileAttributesW(pszPath);
    if (attributes == INVALID_FILE_ATTRIBUTES) return 0;
    // Without a record to fill, the call just tells that the path exists.
    if (!psfi) return 1;
    std::memset(psfi, 0, sizeof *psfi);
    const std::wstring path = pszPath;
    if (uFlags & SHGFI_ATTRIBUTES) psfi->dwAttributes = attributes;
    if (uFlags & SHGFI_DISPLAYNAME) {
        const size_t slash = path.find_last_of(L'\\');
        // The name keeps its extension: "\My Documents\a.txt" gives "a.txt", and a path without a
        // backslash is copied whole.
        StringCchCopyW(psfi->szDisplayName, MAX_PATH,
                       path.c_str() + (slash == std::wstring::npos ? 0 : slash + 1));
    }
    if (uFlags & SHGFI_ICON) {
        // A shortcut gets the program icon whatever it points to, as its target is not read here.
        const bool program = hs::shell::IsShortcutPath(path) || IsProgramPath(path);
        const int side = GetSystemMetrics((uFlags & SHGFI_SMALLICON) ? SM_CXSMICON : SM_CXICON);
        psfi->hIcon = MakeShellIcon(side, program);
        psfi->iIcon = program ? 1 : 0;
        if (!psfi->hIcon) return 0;
    }
    return 1;
}

extern "C" BOOL SHGetShortcutTarget(LPCWSTR szShortcut, LPWSTR szTarget, int cbMax) {
    if (!szShortcut || !szTarget || cbMax <= 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::wstring target, parameters;
    DWORD error = 0;
    if (!hs::shell::ReadShortcut(szShortcut, &target, &parameters, &error)) {
        SetLastError(error);
        return FALSE;
    }
    // A target with a space is quoted again, so that the text can be split as ReadShortcut does:
    // \My Files\a.exe with -x becomes "\My Files\a.exe" -x.
    std::wstring whole = target.find(L' ') != std::wstring::npos ? L"\"" + target + L"\"" : target;
    if (!parameters.empty()) whole += L" " + parameters;
    // cbMax is used as a count of characters, terminator included. If the text does not fit, the
    // buffer holds a shortened copy and the call fails.
    if (FAILED(StringCchCopyW(szTarget, size_t(cbMax), whole.c_str()))) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    return TRUE;
}
