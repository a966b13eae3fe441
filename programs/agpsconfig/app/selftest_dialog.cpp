/*
 * Runs the GPS driver's self-test behind a dialog scene and carries its outcome back to the
 * settings dialog. OnInitDialog takes the background, then starts a worker thread and a timer. The
 * worker blocks in RunGpsSelfTest and posts WM_SELFTEST_RESULT, so the dialog's members are used
 * only on the window's own thread, where OnResult shows a message, updates the owner and ends the
 * dialog. SetOwner has to come before the result for the settings dialog to learn of it; without
 * an owner, a single failure counts as all connections having failed.
 */
#include "selftest_dialog.h"

#include <cwchar>

#include "agps_dialog.h"
#include "agps_settings.h"
#include "handset/host/gps_selftest.h"
#include "qfwControls.h"
#include "qfwDraw.h"
#include "qfwImage.h"
#include "qfwMessageBox.h"
#include "zuzu_log.h"

namespace zuzu {

namespace {
constexpr UINT kCaption = 2008, kProgress = 2013, kFailedRetry = 2016, kPassed = 2017, kFailedAll = 2018;
constexpr UINT kMenuBar = 2010, kTimer = 2015, kTimerMs = 1000;
constexpr int kProgressControl = 2014;
constexpr UINT kOkCommand = 40000;
// The three channels are equal, so the order of red and blue does not matter. With an alpha of 26
// out of 32, a black channel rises to 26 x 64 / 32 = 52.
constexpr COLORREF kDarkColour = 0x404040;
constexpr int kDarkAlpha = 26;

bool Control(HANDLE gps, DWORD code, void* in, DWORD inBytes, void* out, DWORD outBytes) {
    DWORD done = 0;
    return DeviceIoControl(gps, code, in, inBytes, out, outBytes, &done, nullptr) != FALSE;
}

// The worker is given only the window handle, not the dialog object. Results 1 and 2 are both
// posted as 1, so the difference between no fix and a failed call is kept only in the trace.
DWORD WINAPI SelfTestThread(LPVOID parameter) {
    auto window = static_cast<HWND>(parameter);
    const int result = window ? RunGpsSelfTest(kSelfTestWaitMs) : 2;
    ZUZU_LOG(L"GPS self-test result %d", result);
    PostMessageW(window, WM_SELFTEST_RESULT, result == 0 ? 0 : 1, 0);
    return 0;
}
}  // namespace

bool DarkenRgb565(HBITMAP dib) {
    BITMAP info{};
    // A null or foreign handle fails the size comparison, and a bitmap of another depth is refused
    // before its pixels are touched.
    if (GetObjectW(dib, sizeof info, &info) != int(sizeof info) || info.bmBitsPixel != 16) return false;
    // The target is the source bitmap itself, so the blend happens in place.
    HBITMAP target = dib;
    return SUCCEEDED(
        BlendColorIntoDIB(kDarkColour, kDarkAlpha, info.bmWidth, info.bmHeight, dib, 0, 0, &target));
}

// Starts from 1 (no fix) and moves to 2 when a call fails or to 0 when the driver reports a
// nonzero word. It blocks for up to waitMs, which is why it runs on a worker.
int RunGpsSelfTest(DWORD waitMs) {
    HANDLE event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    HANDLE gps = CreateFileW(L"GPS0:", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    int result = 1;
    DWORD handleWord = DWORD(reinterpret_cast<uintptr_t>(event));
    // The order matters: the event is registered before the test starts, so a quick finish cannot
    // be missed. The chain stops at the first failure, so the driver is not called without an
    // event and an open device.
    if (!event || gps == INVALID_HANDLE_VALUE ||
        !Control(gps, hs::devices::kGpsSelfTestRegisterEvent, &handleWord, 4, nullptr, 0) ||
        !Control(gps, hs::devices::kGpsSelfTestStart, nullptr, 0, nullptr, 0)) {
        ZUZU_LOG(L"GPS self-test could not start");
        result = 2;
    } else {
        const DWORD waited = WaitForSingleObject(event, waitMs);
        DWORD word = 0;
        bool ok = true;
        if (waited == WAIT_OBJECT_0) {
            ok = Control(gps, hs::devices::kGpsSelfTestResult, nullptr, 0, &word, 4);
        } else if (waited == WAIT_TIMEOUT) {
            // Running out of time is not yet a failure: the test is stopped and its result still
            // read, so a nonzero word counts as a pass even now.
            ok = Control(gps, hs::devices::kGpsSelfTestStop, nullptr, 0, nullptr, 0) &&
                 Control(gps, hs::devices::kGpsSelfTestResult, nullptr, 0, &word, 4);
        } else {
            ok = false;
        }
        // The finish call stands left of && so that it is sent even when an earlier step failed;
        // the other way round it would be skipped.
        ok = Control(gps, hs::devices::kGpsSelfTestFinish, nullptr, 0, nullptr, 0) && ok;
        if (!ok) {
            result = 2;
        } else if (word != 0) {
            result = 0;
        }
    }
    if (event) CloseHandle(event);
    if (gps != INVALID_HANDLE_VALUE) CloseHandle(gps);
    return result;
}

}  // namespace zuzu

using namespace zuzu;

CSelfTestDialogMsg::CSelfTestDialogMsg(HINSTANCE instance, HWND parent) : CqSceneDialog(instance, parent) {}

CSelfTestDialogMsg::~CSelfTestDialogMsg() {
    ReleaseBackground();
}

int CSelfTestDialogMsg::SetOwner(CAGPSDialog* owner) {
    if (!owner) return 0;
    m_owner = owner;
    return 1;
}

// Takes things down from the outside in: the scene lets go of the image, then the image is
// deleted, then the bitmap it was set to. Both pointers end up null, so a second call does
// nothing.
void CSelfTestDialogMsg::ReleaseBackground() {
    if (m_backgroundImage) {
        SetBGBitmap(nullptr);
        delete m_backgroundImage;
        m_backgroundImage = nullptr;
    }
    if (m_background) DeleteObject(m_background);
    m_background = nullptr;
}

void CSelfTestDialogMsg::TakeBackground() {
    ReleaseBackground();
    RECT client{}, window{};
    GetClientRect(GetSafeHwnd(), &client);
    GetWindowRect(GetSafeHwnd(), &window);
    const int width = client.right - client.left, height = client.bottom - client.top;
    if (width <= 0 || height <= 0) return;
    // 16 bits per pixel is required, because DarkenRgb565 refuses any other depth.
    m_background = CreateDIB16(nullptr, width, height, nullptr, TRUE, 16);
    if (!m_background) return;
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    HGDIOBJ previous = SelectObject(memory, m_background);
    // Copies from the screen, starting at the window's top row, so that the picture lines up with
    // what was displayed there.
    BitBlt(memory, 0, 0, width, height, screen, 0, window.top, SRCCOPY);
    // The bitmap has to leave the memory DC before that DC is deleted and the bitmap is used
    // elsewhere.
    SelectObject(memory, previous);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    DarkenRgb565(m_background);
    m_backgroundImage = new CqBitmapGDI;
    m_backgroundImage->SetBitmap(m_background, 1, nullptr);
    SetBGBitmap(m_backgroundImage);
}

BOOL CSelfTestDialogMsg::OnInitDialog() {
    SetMenuBarData(kMenuBar, 1);
    EnableScrolling(false);
    SetSkinFilename(L"CSelfTestDialogMsg.xml");
    const bool wide = GetSystemMetrics(SM_CXSCREEN) > GetSystemMetrics(SM_CYSCREEN);
    SetSceneName(wide ? L"CSelfTestDialogMsg_L" : L"CSelfTestDialogMsg_P");
    SetScreenMode(SCREENMODE_CANCEL);
    CqSceneDialog::OnInitDialog();
    TakeBackground();
    m_resultWnd = GetSafeHwnd();
    LoadStringW(GetInstance(), kProgress, m_progressText, 260);
    bool shown = false;
    if (m_progressText[0]) {
        if (CqControl* progress = GetControl(kProgressControl))
            shown = progress->SetText(m_progressText, true) == 0;
    }
    if (HANDLE worker = CreateThread(nullptr, 0, SelfTestThread, m_resultWnd, 0, nullptr)) {
        // Closing the handle does not stop the thread; nobody waits on it, as the result comes by
        // message.
        CloseHandle(worker);
    } else {
        ZUZU_LOG(L"CreateThread Failed");
        // Without a worker a failure is posted in its place, so the dialog still ends through
        // OnResult.
        PostMessageW(m_resultWnd, WM_SELFTEST_RESULT, 1, 0);
    }
    SetTimer(m_resultWnd, kTimer, kTimerMs, nullptr);
    return shown;
}

void CSelfTestDialogMsg::ShowBox(UINT textId) {
    wchar_t text[260] = {}, caption[260] = {};
    LoadStringW(GetInstance(), textId, text, 260);
    LoadStringW(GetInstance(), kCaption, caption, 260);
    // Without either text there is nothing to say; the test still ends.
    if (!text[0] || !caption[0]) return;
    if (m_owner) {
        m_owner->ShowMessage(GetSafeHwnd(), text, caption, MB_OK);
    } else {
        qorMessageBox(GetSafeHwnd(), text, caption, MB_OK, nullptr);
    }
}

void CSelfTestDialogMsg::OnResult(WPARAM failed) {
    if (!failed) {
        ShowBox(kPassed);
        EndDialog(0);
        return;
    }
    bool allFailed = true;
    if (m_owner) {
        // The chosen connection is marked as tried and not working before the question whether all
        // have failed, so that this failure counts in the answer.
        m_owner->SetOneComboConn(m_owner->m_iChooseIndex, FALSE, TRUE);
        allFailed = m_owner->IsAllComboConnTryFail();
    }
    ShowBox(allFailed ? kFailedAll : kFailedRetry);
    // With no connection left to try, assisted GPS is switched off in the check box and in the
    // registry, and the marks are cleared. Otherwise the setting stays on and the user can choose
    // another connection.
    if (allFailed) {
        if (m_owner) m_owner->SetZuzuCheck(0);
        WriteIsEnableZUZUToReg(0);
        if (m_owner) m_owner->CleanUpAllComboConn();
    }
    EndDialog(1);
}

LRESULT CSelfTestDialogMsg::WndProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_SETTINGCHANGE:
            if (wParam == 0x3002) {
                const bool wide = GetSystemMetrics(SM_CXSCREEN) > GetSystemMetrics(SM_CYSCREEN);
                LoadScene(L"CSelfTestDialogMsg.xml", wide ? L"CSelfTestDialogMsg_L" : L"CSelfTestDialogMsg_P",
                          false, true);
                UpdateScene();
                ZUZU_LOG(L"self-test laid out %ls", wide ? L"CSelfTestDialogMsg_L" : L"CSelfTestDialogMsg_P");
            }
            break;
        case WM_COMMAND:
            if (LOWORD(wParam) == kOkCommand) {
                OnOK();
                return 1;
            }
            break;
        case WM_TIMER:
            if (wParam == kTimer) {
                // Cuts 3, 2, 1 and then 0 characters off the end. A text of ten characters ending
                // in three dots shows 7, 8, 9 and 10 of them, then 7 again. A text shorter than
                // the cut becomes empty instead of letting the unsigned length wrap.
                const int k = m_dotCounter % 4;
                std::wstring shown = m_progressText;
                const size_t cut = size_t(3 - k);
                shown.resize(shown.size() > cut ? shown.size() - cut : 0);
                if (CqControl* progress = GetControl(kProgressControl))
                    progress->SetText(shown.c_str(), true);
                ZUZU_LOG(L"self-test progress %d", m_dotCounter);
                ++m_dotCounter;
                return 1;
            }
            break;
        case WM_DESTROY:
            KillTimer(GetSafeHwnd(), kTimer);
            break;
        case WM_SELFTEST_RESULT:
            OnResult(wParam);
            return 1;
        default:
            break;
    }
    return CqSceneDialog::WndProc(message, wParam, lParam);
}
