// The GPS self-test over a darkened copy of the screen: a worker runs the driver's test while the
// progress text's dots go round; the result decides whether the chosen connection works.
#pragma once

#include <windows.h>

#include "qfwHosts.h"

class CAGPSDialog;
class CqBitmapGDI;

namespace zuzu {
constexpr UINT WM_SELFTEST_RUN = 2135;
constexpr UINT WM_SELFTEST_RESULT = 2136;
constexpr DWORD kSelfTestWaitMs = 90000;
// Each 5-6-5 pixel of the 16-bit DIB section becomes (26 x 0x404040 + 6 x pixel) / 32 per channel.
bool DarkenRgb565(HBITMAP dib);
// The driver's test as the worker runs it: 0 a fix, 1 none, 2 a call failed or no window.
int RunGpsSelfTest(DWORD waitMs);
}  // namespace zuzu

class CSelfTestDialogMsg : public CqSceneDialog {
public:
    CSelfTestDialogMsg(HINSTANCE instance, HWND parent);
    ~CSelfTestDialogMsg() override;

    // Refuses a null owner (0).
    int SetOwner(CAGPSDialog* owner);
    LRESULT WndProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    BOOL OnInitDialog() override;

private:
    void TakeBackground();
    void ReleaseBackground();
    void OnResult(WPARAM passed);
    void ShowBox(UINT textId);

    HWND m_resultWnd = nullptr;
    HBITMAP m_background = nullptr;
    wchar_t m_progressText[260] = {};
    int m_dotCounter = 0;
    CAGPSDialog* m_owner = nullptr;
    CqBitmapGDI* m_backgroundImage = nullptr;
};
