// The frame's wallpaper: the Today screen's background or the default picture, tiled when it is
// smaller than the frame.
#include <cwchar>

#include "base/drawing.h"
#include "base/image_factory.h"
#include "base/reg_helper.h"
#include "base/trace.h"
#include "frame/frame_control.h"
#include "frame/tab_widget.h"

namespace {

bool FindWindowsFile(const wchar_t* pattern, wchar_t* found, int size) {
    WIN32_FIND_DATAW data = {};
    HANDLE search = FindFirstFileW(pattern, &data);
    if (search == INVALID_HANDLE_VALUE) return false;
    FindClose(search);
    return SUCCEEDED(StringCchPrintfW(found, size_t(size), L"\\Windows\\%s", data.cFileName));
}

}  // namespace

// The registry value wins over the tab strip's background name. When neither gives a name the
// result is false and the buffer is left as it was, so callers pass one that is already empty.
bool FrameControl::GetDefaultWallpaper(wchar_t* buffer, int size) const {
    if (buffer == nullptr || size <= 0) return false;
    wchar_t path[MAX_PATH + 1] = {};
    CRegHelper reg;
    if (reg.Open(HKEY_LOCAL_MACHINE, L"\\SOFTWARE\\Qor\\Pelara2D") &&
        reg.QueryString(L"DefaultWallpaper", path, MAX_PATH) && path[0] != 0) {
        StringCchCopyW(buffer, size_t(size), path);
        return true;
    }
    const wchar_t* background = tabStrip_ != nullptr ? tabStrip_->GetDefaultBackgroundName() : nullptr;
    if (background != nullptr && background[0] != 0) {
        StringCchCopyW(buffer, size_t(size), background);
        return true;
    }
    return false;
}

// Looks for the general file first and then for the one made for this screen size; a later hit
// overwrites an earlier one, so the sized file wins when both exist. Without the registry key
// useStart stays 0 and the base name is tdywater.
bool FrameControl::FindTodayWallpaper(wchar_t* buffer, int size) const {
    DWORD useStart = 0;
    CRegHelper reg;
    if (reg.OpenCurrentUser(L"Software\\Microsoft\\Today")) reg.QueryDWORD(L"UseStartImage", &useStart);
    const wchar_t* base = useStart == 1 ? L"stwater" : L"tdywater";
    wchar_t pattern[MAX_PATH];
    wchar_t found[MAX_PATH];
    bool any = false;
    StringCchPrintfW(pattern, MAX_PATH, L"\\Windows\\%s.*", base);
    if (FindWindowsFile(pattern, found, MAX_PATH)) {
        StringCchCopyW(buffer, size_t(size), found);
        any = true;
    }
    // On a 480 by 800 screen with base tdywater this searches for \Windows\tdywater_480_800.* with
    // whatever extension is there.
    StringCchPrintfW(pattern, MAX_PATH, L"\\Windows\\%s_%d_%d.*", base, GetSystemMetrics(SM_CXSCREEN),
                     GetSystemMetrics(SM_CYSCREEN));
    if (FindWindowsFile(pattern, found, MAX_PATH)) {
        StringCchCopyW(buffer, size_t(size), found);
        any = true;
    }
    return any;
}

// Returns true only when a new picture was put in place. False covers both an unchanged wallpaper
// and a failed load, and in either case the current picture stays.
bool FrameControl::LoadWallpaper() {
    ImageFactory* factory = ImageFactory::Instance();
    if (factory == nullptr) {
        DebugTrace(L"[QorHome] ImageFactory::Instance() FAIL");
        return false;
    }
    if (tabStrip_ == nullptr) return false;

    wchar_t defaultPath[MAX_PATH] = {};
    GetDefaultWallpaper(defaultPath, MAX_PATH);
    wchar_t wall[MAX_PATH + 1] = {};
    CRegHelper reg;
    if (reg.OpenCurrentUser(L"Software\\Microsoft\\Today")) reg.QueryString(L"Wall", wall, MAX_PATH);
    if (wall[0] == 0) StringCchCopyW(wall, MAX_PATH, defaultPath);
    // wallpaperPath_ names what is shown now, so an unchanged setting costs no reload.
    if (wcscmp(wall, wallpaperPath_) == 0) return false;

    int useDefault = 0;
    wchar_t source[MAX_PATH] = {};
    if (wcscmp(wall, defaultPath) == 0) {
        StringCchCopyW(source, MAX_PATH, defaultPath);
        useDefault = 1;
    } else if (!FindTodayWallpaper(source, MAX_PATH)) {
        StringCchCopyW(source, MAX_PATH, defaultPath);
        useDefault = 1;
    }
    HBITMAP picture = source[0] != 0 ? factory->LoadBitmap(source, 0, FALSE) : nullptr;
    // A Today file that exists but can't be loaded also falls back to the default picture.
    if (picture == nullptr && defaultPath[0] != 0) {
        picture = factory->LoadBitmap(defaultPath, 0, FALSE);
        useDefault = 1;
    }
    if (picture == nullptr) return false;
    defaultWallpaper_ = useDefault;
    SetWallpaper(picture);
    // After a fallback the default's path is remembered, not the Wall value. The next call then
    // finds Wall different from wallpaperPath_ and tries the user's picture again.
    StringCchCopyW(wallpaperPath_, MAX_PATH, useDefault ? defaultPath : wall);
    return true;
}

// Takes ownership of picture: it is either kept as wallpaper_ or deleted once its tiles are drawn.
// The old wallpaper is deleted first, and null leaves the frame without one.
void FrameControl::SetWallpaper(HBITMAP picture) {
    if (wallpaper_ != nullptr) DeleteObject(wallpaper_);
    wallpaper_ = nullptr;
    if (picture == nullptr) return;
    const CPosRect& frame = frameRects_[orientation_];
    BITMAP info = {};
    GetObjectW(picture, sizeof(info), &info);
    int w = info.bmWidth;
    int h = info.bmHeight < 0 ? -info.bmHeight : info.bmHeight;
    // A picture that covers the frame in both directions is kept as it is. So is one with unusable
    // sizes, since a zero w or h would keep the tiling loops below from ever advancing.
    if ((w >= frame.width && h >= frame.height) || w <= 0 || h <= 0 || frame.width <= 0 ||
        frame.height <= 0) {
        wallpaper_ = picture;
        return;
    }
    HDC screen = GetDC(nullptr);
    HBITMAP tiled = CreateRGBDIB(screen, frame.width, frame.height, nullptr, 0, 16);
    HDC target = CreateCompatibleDC(screen);
    ReleaseDC(nullptr, screen);
    if (tiled == nullptr || target == nullptr) {
        if (target != nullptr) DeleteDC(target);
        if (tiled != nullptr) DeleteObject(tiled);
        wallpaper_ = picture;  // better untiled than none
        return;
    }
    HGDIOBJ previous = SelectObject(target, tiled);
    // The last column and row are cut to what is left of the frame. A 200 by 300 picture in a 480
    // by 800 frame gives columns 200, 200 and 80 wide and rows 300, 300 and 200 high.
    for (int y = 0; y < frame.height; y += h) {
        for (int x = 0; x < frame.width; x += w) {
            int width = frame.width - x < w ? frame.width - x : w;
            int height = frame.height - y < h ? frame.height - y : h;
            BlitBitmap(target, x, y, width, height, picture, 0, 0);
        }
    }
    // The tiled bitmap is taken out of the device context before that is deleted, because it lives
    // on as wallpaper_.
    SelectObject(target, previous);
    DeleteDC(target);
    DeleteObject(picture);
    wallpaper_ = tiled;
}

// Copies the wallpaper from (sourceX, sourceY) into destination; an empty or inverted rectangle
// draws nothing.
void FrameControl::DrawWallpaper(HDC dc, const RECT* destination, int sourceX, int sourceY) {
    if (!initialized_ || wallpaper_ == nullptr || dc == nullptr) return;
    RECT target = {};
    if (destination != nullptr) {
        target = *destination;
        if (target.right <= target.left || target.bottom <= target.top) return;
    } else {
        // Without a destination the target is the whole bitmap selected into dc, so this form
        // suits memory device contexts.
        BITMAP info = {};
        HGDIOBJ selected = GetCurrentObject(dc, OBJ_BITMAP);
        if (selected == nullptr || GetObjectW(selected, sizeof(info), &info) == 0) return;
        target = {0, 0, info.bmWidth, info.bmHeight < 0 ? -info.bmHeight : info.bmHeight};
    }
    BlitBitmap(dc, target.left, target.top, target.right - target.left, target.bottom - target.top,
               wallpaper_, sourceX, sourceY);
}
