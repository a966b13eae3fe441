/*
 * Plays a GIF directly into the display's raw frame buffer while one thread plays a WAV and
 * another watches for a stop request. PlayAnimation reads the registry settings, starts the
 * threads, runs the GIF loop on the calling thread, waits for the sound and finally signals the
 * done event. The threads talk through process-wide variables, so only one animation may run at a
 * time. For callers without a window, RunAnimationWindow creates one, whose procedure posts itself
 * a message and calls PlayAnimation from there with the arguments kept in globals.
 */
#include "animation_player.h"

#include <algorithm>
#include <atomic>
#include <cstdarg>
#include <cwchar>
#include <vector>

#include "QorAnimation.h"

namespace qor_animation {
namespace {

constexpr const wchar_t* kSettings = L"Software\\Qor\\QorAnimation";
// Milliseconds. It is both the default and the upper limit: a GifPlayTime of 10000 is cut to 6500,
// while 3000 is kept.
constexpr DWORD kPlayTimeCap = 6500;
// Lies in the range from WM_USER (1024) up to 32767 that a window class may use for its own
// messages.
constexpr UINT kPlayMessage = 10001;
constexpr const wchar_t* kWindowClass = L"Qor Animation";

HINSTANCE g_instance = nullptr;
DWORD g_playTime = kPlayTimeCap;
// Set by StopWatchThread and polled by the GIF loop and WaitForWav; PlayAnimation clears it at the
// start of each run.
std::atomic<bool> g_stop{false};
std::atomic<bool> g_wavPlaying{false};
// The watcher thread takes its event from here and not from its parameter, so this must be
// assigned before the thread is created.
HANDLE g_watchedEvent = nullptr;
// These three carry the arguments of RunAnimationWindow to the window procedure and must be set
// before the window exists.
HANDLE g_windowStop = nullptr;
HANDLE g_windowDone = nullptr;
DWORD g_windowFunction = 0;

// Cuts a handle to 32 bits to fit the %08x fields; use it for log lines only.
unsigned Hex(const void* handle) {
    return static_cast<unsigned>(reinterpret_cast<uintptr_t>(handle));
}

// Succeeds only for a REG_DWORD of full size. On failure *value may already have been overwritten,
// so callers must not rely on what they put there before.
bool ReadDword(const wchar_t* key, const wchar_t* name, DWORD* value) {
    HKEY opened = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, key, 0, 0, &opened) != ERROR_SUCCESS) return false;
    DWORD type = 0, bytes = sizeof *value;
    LONG result = RegQueryValueExW(opened, name, nullptr, &type, reinterpret_cast<BYTE*>(value), &bytes);
    RegCloseKey(opened);
    return result == ERROR_SUCCESS && type == REG_DWORD && bytes == sizeof *value;
}

// A stored 0 counts as a setting; the fallback serves only when the value is absent or has another
// type.
DWORD Setting(const wchar_t* name, DWORD fallback) {
    DWORD value = 0;
    return ReadDword(kSettings, name, &value) ? value : fallback;
}

// Leaves path untouched on failure. REG_EXPAND_SZ text is taken as it stands, with no variables
// expanded.
bool ReadPath(const wchar_t* key, const wchar_t* name, wchar_t (&path)[MAX_PATH]) {
    HKEY opened = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, key, 0, 0, &opened) != ERROR_SUCCESS) return false;
    wchar_t text[MAX_PATH] = {};
    // Registry text may come without a terminator, so the last character of the zeroed buffer is
    // held back: 259 of 260 can be filled. Longer text makes the query fail.
    DWORD type = 0, bytes = sizeof text - sizeof(wchar_t);
    LONG result = RegQueryValueExW(opened, name, nullptr, &type, reinterpret_cast<BYTE*>(text), &bytes);
    RegCloseKey(opened);
    if (result != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ)) return false;
    wcsncpy(path, text, MAX_PATH - 1);
    path[MAX_PATH - 1] = 0;
    return true;
}

void PathSetting(const wchar_t* name, const wchar_t* fallback, wchar_t (&path)[MAX_PATH]) {
    if (!ReadPath(kSettings, name, path)) {
        wcsncpy(path, fallback, MAX_PATH - 1);
        path[MAX_PATH - 1] = 0;
    }
}

void SleepIf(DWORD ms) {
    if (ms) Sleep(ms);
}

// The stop event and the end of the play time both lead to g_stop. If the wait itself fails,
// g_stop stays as it was and the GIF loop ends by its own clock.
DWORD WINAPI StopWatchThread(LPVOID) {
    DWORD result = WaitForSingleObject(g_watchedEvent, g_playTime);
    if (result == WAIT_OBJECT_0) {
        Log(L"Qor Animation - Receive stop request.\r\n");
    } else if (result == WAIT_TIMEOUT) {
        Log(L"Qor Animation - Play animation over %d ms.\r\n", 6500);
    } else {
        Log(L"Qor Animation - Failed to wait the request stop event(%d).\r\n", result);
        return 0;
    }
    g_stop = true;
    return 0;
}

DWORD WINAPI PlayWavThread(LPVOID parameter) {
    wchar_t path[MAX_PATH];
    wcsncpy(path, static_cast<const wchar_t*>(parameter), MAX_PATH - 1);
    path[MAX_PATH - 1] = 0;
    // The thread owns the heap copy of the path and frees it as soon as its own copy is made.
    delete[] static_cast<wchar_t*>(parameter);
    SleepIf(Setting(L"StartWavDelay", 0));
    g_wavPlaying = true;
    Log(L"Qor Animation - Start play WAV.\r\n");
    // Flags of 0 make the call synchronous, so g_wavPlaying stays true until the sound ends or
    // another PlaySoundW call cuts it off.
    PlaySoundW(path, nullptr, 0);
    Log(L"Qor Animation - Stop play WAV.\r\n");
    g_wavPlaying = false;
    return 0;
}

void WaitForWav() {
    // 26 rounds of 250 ms give 6500 ms, the same as kPlayTimeCap. A stop request is noticed within
    // one round, and the null sound then silences the WAV.
    for (int round = 0; round < 26 && g_wavPlaying; ++round) {
        if (g_stop) {
            Log(L"Qor Animation - Stop Animation. Start to play a NULL sound.\r\n");
            PlaySoundW(nullptr, nullptr, 0);
            Log(L"Qor Animation - Stop Animation. Stop to play a NULL sound.\r\n");
            return;
        }
        Sleep(250);
    }
}

// Frames go straight into the frame buffer when its rows run left to right; a turned panel gets
// them through a frame of its own, copied along its strides.
void PlayGifFile(const wchar_t* path, const RawFrameBufferInfo& raw) {
    SleepIf(Setting(L"StartGifDelay", 0));
    const DWORD stopDelay = Setting(L"StopGifDelay", 0);
    const DWORD interval = Setting(L"GifInterval", 133);
    const DWORD speed = Setting(L"GifSpeed", 75);
    const DWORD landscape = Setting(L"SupportLandscape", 0);

    HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return;
    DWORD size = GetFileSize(file, nullptr);
    if (size == INVALID_FILE_SIZE) {
        CloseHandle(file);
        return;
    }
    // The image reads the GIF in place, so this buffer has to live until the play loop is over.
    std::vector<uint8_t> data(size, 0);
    DWORD read = 0;
    if (!ReadFile(file, data.data(), size, &read, nullptr) || read != size) {
        CloseHandle(file);
        return;
    }
    CIAImage& image = AnimationImage();
    if (image.Load(data.data(), size) != kErrNone || image.Parse() != kErrNone) {
        CloseHandle(file);
        return;
    }
    int screenW = GetSystemMetrics(SM_CXSCREEN), screenH = GetSystemMetrics(SM_CYSCREEN);
    int width = screenW, height = screenH;
    // Without landscape support a wide screen is treated as portrait: 800 x 480 becomes 480 x 800.
    if (!(landscape || screenW < screenH)) std::swap(width, height);
    // Never past the panel: the frame buffer holds its pixels and no more.
    width = std::min(width, raw.cxPixels);
    height = std::min(height, raw.cyPixels);
    // Strides are in bytes. Direct drawing needs two-byte steps along a row and rows that hold the
    // full width; a negative or swapped stride takes the copying path.
    const bool direct = raw.cxStride == 2 && raw.cyStride >= width * 2;
    const int rowPixels = direct ? raw.cyStride / raw.cxStride : width;
    std::vector<uint16_t> back, own;
    // Running out of memory here only drops the GIF; PlayAnimation still goes on to the sound and
    // the done event.
    try {
        back.assign(size_t(raw.cyStride > 0 ? raw.cyStride / 2 : width) * size_t(height), 0);
        if (!direct) own.assign(size_t(width) * size_t(height), 0);
    } catch (const std::bad_alloc&) {
        CloseHandle(file);
        return;
    }
    auto* target = direct ? static_cast<uint16_t*>(raw.pFramePointer) : own.data();
    // Centres the image: 480 x 640 on a 480 x 800 screen gives left 0 and top 80. A larger image
    // gives negative offsets, such as (320 - 480) >> 1 = -80, and is cropped on both sides.
    const int16_t left = int16_t((width - image.GetWidth()) >> 1),
                  top = int16_t((height - image.GetHeight()) >> 1);
    if (image.StartPlayback(target, back.data(), width, height, rowPixels - width, left, top,
                            left + image.GetWidth(), top + image.GetHeight(), true, false, interval,
                            0) != kErrNone) {
        CloseHandle(file);
        return;
    }
    const DWORD start = GetTickCount();
    for (;;) {
        uint16_t loops = 0;
        uint16_t result = image.ShowNextFrame(&loops);
        // The whole frame is copied after each step. Pixel (x, y) lies at x * cxStride + y *
        // cyStride from the base, which also works when a stride is negative.
        if (!direct && result == kErrNone) {
            auto* base = static_cast<char*>(raw.pFramePointer);
            for (int y = 0; y < height; ++y)
                for (int x = 0; x < width; ++x)
                    *reinterpret_cast<uint16_t*>(base + x * raw.cxStride + y * raw.cyStride) =
                        own[size_t(y) * width + x];
        }
        // One full pass is enough, and a single-frame GIF ends after its first drawing.
        // StopGifDelay then holds the last picture, and a stop request does not shorten that
        // pause.
        if (loops >= 1 || image.GetFrameCount() < 2) {
            SleepIf(stopDelay);
            break;
        }
        // Unsigned subtraction stays right when the tick count wraps: from 0xFFFFFFF0 to 0x10 is
        // 32 ms.
        const DWORD now = GetTickCount();
        if (now - start >= g_playTime) {
            Log(L"Qor Animation - Play GIF over %d ms(%d, %d).\r\n", g_playTime, start, now);
            break;
        }
        // Tested after drawing, so an early stop request still leaves the first frame on the
        // screen.
        if (g_stop) break;
        // GifSpeed is the real pause between steps; GifInterval is the tick given to
        // StartPlayback. They are set separately, so changing one does not change the other.
        Sleep(speed);
    }
    CloseHandle(file);
}

// Draws only when the boot count is known and is 0 or 1, so later boots skip the picture.
void DrawWelcomeHead(HDC dc) {
    DWORD bootCount = 0;
    if (!ReadDword(L"Comm", L"BootCount", &bootCount)) {
        Log(L"Qor Animation - Boot Count is unknown.\r\n");
        return;
    }
    Log(L"Qor Animation - Boot Count is %d.\r\n", bootCount);
    if (bootCount > 1) return;
    wchar_t path[MAX_PATH] = {};
    if (ReadPath(L"SOFTWARE\\Microsoft\\Splash Screen", L"MSBitmap", path)) {
        Log(L"Qor Animation - MSBitmap is %s.\r\n", path);
    } else {
        // Without a configured bitmap the file is chosen by screen density: 192 gives
        // welcomehead.192.png. The reset to 96 matters because a failed read may have changed dpi.
        DWORD dpi = 96;
        if (!ReadDword(L"Drivers\\Display\\GPE", L"LogicalPixelsX", &dpi)) dpi = 96;
        swprintf(path, MAX_PATH, L"\\Windows\\welcomehead.%d.png", dpi);
    }
    HBITMAP picture = SHLoadImageFile(path);
    if (!picture) {
        Log(L"Qor Animation - Failed to load welcome head %s.\r\n", path);
        return;
    }
    // A square with the screen's longer side covers both orientations; on 480 x 800 it is 800 x
    // 800 and the rest is clipped. Pixels of the given RGB colour are left out, so the last GIF
    // frame shows through.
    const int d = std::max(GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN));
    if (TransparentImage(dc, 0, 0, d, d, picture, 0, 0, d, d, RGB(0x12, 0x34, 0x56)))
        Log(L"Qor Animation - Draw welcome head(%s) successfully.\r\n", path);
    else
        Log(L"Qor Animation - Failed to draw welcome head(%s).\r\n", path);
    DeleteObject(picture);
}

LRESULT CALLBACK AnimationWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_CREATE: {
            int w = GetSystemMetrics(SM_CXSCREEN), h = GetSystemMetrics(SM_CYSCREEN);
            SetWindowPos(window, HWND_TOPMOST, 0, 0, std::min(w, h), std::max(w, h), SWP_SHOWWINDOW);
            SHFullScreen(window, SHFS_HIDETASKBAR | SHFS_HIDESIPBUTTON);
            GXOpenInput();
            // Posted, not called, so that window creation finishes before PlayAnimation blocks
            // this thread.
            PostMessageW(window, kPlayMessage, 0, 0);
            return 0;
        }
        case kPlayMessage:
            PlayAnimation(window, g_windowStop, g_windowDone, g_windowFunction);
            // Keeps the window up after the animation until the caller's event is set, for 20
            // seconds at most.
            if (g_windowStop) WaitForSingleObject(g_windowStop, 20000);
            DestroyWindow(window);
            return 0;
        case WM_DESTROY:
            GXCloseInput();
            SHFullScreen(window, SHFS_SHOWTASKBAR | SHFS_SHOWSIPBUTTON);
            // Ends the message loop in RunAnimationWindow, which lets that call return.
            PostQuitMessage(0);
            return 0;
        default:
            return DefWindowProcW(window, message, wParam, lParam);
    }
}

}  // namespace

void SetModuleInstance(HINSTANCE instance) {
    g_instance = instance;
}

// Text beyond 511 characters is cut off, and the line is still terminated.
void Log(const wchar_t* format, ...) {
    wchar_t line[512];
    va_list args;
    va_start(args, format);
    StringCchVPrintfW(line, 512, format, args);  // the platform's meaning of %s: a wide text
    va_end(args);
    OutputDebugStringW(line);
}

// A non-zero ShutDownAsStartup gives 0, the start-up animation; otherwise the result is 1.
DWORD ShutdownFunction() {
    return Setting(L"ShutDownAsStartup", 0) ? 0 : 1;
}

// No branch returns early: a skipped or failed animation also reaches the last line, so a caller
// waiting on done is released.
void PlayAnimation(HWND owner, HANDLE requestStop, HANDLE done, DWORD function) {
    Log(L"Qor Animation - hWndOwner(%08x), hEventReqStop(%08x), hEventDone(%08x), dwFunction(%d)\r\n",
        Hex(owner), Hex(requestStop), Hex(done), function);
    // A later animation of the same loaded library starts afresh.
    g_stop = false;
    DWORD value = 0;
    // Both checks apply to start-up only, and a missing value counts as zero, which lets the
    // animation play.
    if (function == 0 && ReadDword(L"Comm\\Security\\UserKeySafe", L"Encrypted", &value) && value) {
        Log(L"Qor Animation - Under SDP Test, ignore start up animation(1: %d).\r\n", value);
    } else if (function == 0 && ReadDword(L"Comm\\Security\\SDP\\Policy_LKG", L"DoFileConversion", &value) &&
               value) {
        Log(L"Qor Animation - Under SDP Test, ignore start up animation(2: %d).\r\n", value);
    } else if (HDC dc = GetDC(owner); !dc) {
        Log(L"Qor Animation - Failed to get DC(%08x).\r\n", Hex(owner));
    } else {
        RawFrameBufferInfo raw{};
        // A result of 0 or less means the driver gave no frame buffer; the null pointer then marks
        // that case for the test below.
        if (ExtEscape(dc, GETRAWFRAMEBUFFER, 0, nullptr, sizeof raw, reinterpret_cast<char*>(&raw)) <= 0)
            raw.pFramePointer = nullptr;
        Log(L"Qor Animation - Frame Buffer information(%d, %d, %d, %d).\r\n", raw.cxPixels, raw.cyPixels,
            raw.cxStride, raw.cyStride);
        if (!raw.pFramePointer) {
            Log(L"Qor Animation - Failed to get Frame Buffer(%08x).\r\n", Hex(owner));
            ReleaseDC(owner, dc);
        } else {
            // Windows CE priorities run from 0 to 255, and a lower number is more urgent.
            const int priority = int(Setting(L"Priority", 95));
            // Must come before the watcher starts, because that thread uses g_playTime as its
            // timeout.
            g_playTime = std::min(Setting(L"GifPlayTime", kPlayTimeCap), kPlayTimeCap);
            wchar_t gif[MAX_PATH], wav[MAX_PATH];
            if (function == 0) {
                PathSetting(L"StartupGif", L"\\Windows\\QorAnimationStartup.gif", gif);
                PathSetting(L"StartupWav", L"\\Windows\\QorAnimationStartup.wav", wav);
            } else {
                PathSetting(L"ShutDownGif", L"\\Windows\\QorAnimationShutdown.gif", gif);
                PathSetting(L"ShutDownWav", L"\\Windows\\QorAnimationShutdown.wav", wav);
            }
            const DWORD gifAttributes = GetFileAttributesW(gif), wavAttributes = GetFileAttributesW(wav);
            const bool hasGif = gifAttributes != INVALID_FILE_ATTRIBUTES;
            const bool hasWav = wavAttributes != INVALID_FILE_ATTRIBUTES;
            Log(L"Qor Animation - ThreadPriority: %d\r\n", priority);
            Log(L"Qor Animation - GIF: %s(%x)\r\n", gif, gifAttributes);
            Log(L"Qor Animation - WAV: %s(%x)\r\n", wav, wavAttributes);
            HANDLE watcher = nullptr;
            // Only the start-up animation listens for a stop request. At shut-down g_stop stays
            // false, and the GIF ends by its loop count or play time.
            if (function == 0 && requestStop) {
                g_watchedEvent = requestStop;
                watcher = CreateThread(nullptr, 0, StopWatchThread, nullptr, 0, nullptr);
                if (watcher) CeSetThreadPriority(watcher, priority);
            }
            if (hasGif) CeSetThreadPriority(GetCurrentThread(), priority);
            if (hasWav) {
                // WaitForWav can give up while the sound thread still runs, so the thread gets a
                // heap copy and not the local array. It is freed here only if the thread could not
                // be created.
                auto* copy = new wchar_t[MAX_PATH];
                wcsncpy(copy, wav, MAX_PATH);
                if (HANDLE thread = CreateThread(nullptr, 0, PlayWavThread, copy, 0, nullptr)) {
                    CeSetThreadPriority(thread, priority);
                    CloseHandle(thread);
                } else {
                    delete[] copy;
                }
            }
            if (hasGif) {
                Log(L"Qor Animation - Start play GIF.\r\n");
                PlayGifFile(gif, raw);
                Log(L"Qor Animation - Stop play GIF.\r\n");
            }
            if (hasWav) {
                WaitForWav();
                Log(L"Qor Animation - Wait for Wav OK.\r\n");
            }
            // Sent after the last write to the raw frame buffer and before the welcome head is
            // drawn through the device context.
            DWORD one = 1;
            ExtEscape(dc, HANDSET_ESCAPE_RAW_DONE, sizeof one, reinterpret_cast<const char*>(&one), 0,
                      nullptr);
            if (function == 0) DrawWelcomeHead(dc);
            if (watcher) {
                // With g_stop unset the watcher may still be waiting, so its event is set to wake
                // it and it gets 100 ms to finish. The caller therefore finds requestStop
                // signalled even if it never asked for a stop.
                if (!g_stop) {
                    SetEvent(requestStop);
                    Sleep(100);
                }
                CloseHandle(watcher);
            }
            ReleaseDC(owner, dc);
        }
    }
    if (done) SetEvent(done);
}

void RunAnimationWindow(HANDLE requestStop, HANDLE done, DWORD function) {
    // A second call while the window exists only brings it to the front and plays nothing.
    if (HWND existing = FindWindowW(kWindowClass, nullptr)) {
        ShowWindow(existing, SW_SHOWNORMAL);
        SetForegroundWindow(existing);
        return;
    }
    WNDCLASSW wc{};
    wc.lpfnWndProc = AnimationWndProc;
    wc.hInstance = g_instance;
    wc.hCursor = nullptr;  // a touch screen shows no cursor
    wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    wc.lpszClassName = kWindowClass;
    // The class stays registered after the first run, so finding it there already is no failure.
    if (!RegisterClassW(&wc) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) return;
    g_windowStop = requestStop;
    g_windowDone = done;
    g_windowFunction = function;
    HWND window = CreateWindowExW(0, kWindowClass, L"", WS_VISIBLE, CW_USEDEFAULT, CW_USEDEFAULT,
                                  CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr, g_instance, nullptr);
    if (!window) return;
    MSG message;
    // GetMessageW returns 0 for the quit message and -1 for an error; both end the loop.
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
}

}  // namespace qor_animation
