// Modal dialogs: how they end, their screen modes and menu bars, and scene dialogs.
#include <gtest/gtest.h>

#include "qfwHosts.h"
#include "qfw_test_support.h"

namespace {
// Posts one message to itself once it is up, and notes what the set-up made.
class EndingDialog : public CqDialog {
public:
    EndingDialog(UINT message, WPARAM wParam) : m_message(message), m_wParam(wParam) {
        // The dialog has no resource or parent handed in by the tests: DoModal gets nullptr, so
        // the module is named here, before it runs.
        SetInstance(GetModuleHandleW(nullptr));
    }
    BOOL OnInitDialog() override {
        // The base set-up comes first, because the window rectangle and the menu bar read below
        // are its results.
        const BOOL result = CqDialog::OnInitDialog();
        GetWindowRect(GetSafeHwnd(), &rect);
        menuBar = GetMenuBar();
        if (menuBar) GetWindowRect(menuBar, &bar);
        // The input panel is raised on purpose, so that finding it down after DoModal shows that
        // ending the dialog lowered it.
        SipShowIM(SIPF_ON);
        // Posted rather than sent: the message waits in the queue until the set-up has returned,
        // so the dialog ends in its modal loop and not in the middle of OnInitDialog.
        PostMessageW(GetSafeHwnd(), m_message, m_wParam, 0);
        return result;
    }
    // Both rectangles are copied while the windows exist; the tests read them after DoModal has
    // returned.
    RECT rect{};
    RECT bar{};
    HWND menuBar = nullptr;

private:
    UINT m_message;
    WPARAM m_wParam;
};

bool SipIsOn() {
    SIPINFO info{};
    // SipGetInfo needs the structure size set beforehand. If the query fails, the result is false,
    // the same as for a lowered panel.
    info.cbSize = sizeof(info);
    return SipGetInfo(&info) && (info.fdwFlags & SIPF_ON);
}
}  // namespace

TEST(CqDialog, EndsWithTheCodeOfItsCommand) {
    struct Case {
        UINT message;
        WPARAM wParam;
        INT_PTR code;
    } cases[] = {{WM_COMMAND, IDOK, IDOK}, {WM_COMMAND, IDCANCEL, IDCANCEL}, {WM_CLOSE, 0, IDCANCEL}};
    for (const Case& c : cases) {
        EndingDialog dialog(c.message, c.wParam);
        EXPECT_EQ(dialog.DoModal(nullptr), c.code) << c.message;
        EXPECT_FALSE(SipIsOn());  // ending a dialog hides the input panel
    }
}

TEST(CqDialog, ScreenModesSizeTheDialogAndMakeItsMenuBar) {
    RECT work;
    // Modes 0 to 2 are measured against the work area, modes 3 and 4 against the whole screen.
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    const int width = GetSystemMetrics(SM_CXSCREEN), height = GetSystemMetrics(SM_CYSCREEN);
    for (int mode = 0; mode <= 4; ++mode) {
        EndingDialog dialog(WM_COMMAND, IDOK);
        dialog.SetScreenMode(static_cast<EM_SCREENMODE>(mode));
        ASSERT_EQ(dialog.DoModal(nullptr), IDOK);
        if (mode == 4) {
            EXPECT_EQ(dialog.menuBar, nullptr);
            const RECT screen{0, 0, width, height};
            EXPECT_TRUE(EqualRect(&dialog.rect, &screen));
            continue;
        }
        ASSERT_NE(dialog.menuBar, nullptr) << mode;
        const int barHeight = dialog.bar.bottom - dialog.bar.top;
        EXPECT_GT(barHeight, 0);
        // The bar's height comes off the bottom edge only. On a 480 x 640 screen with a bar 50
        // high, mode 3 expects 0, 0, 480, 590.
        const RECT expected = mode == 3 ? RECT{0, 0, width, height - barHeight}
                                        : RECT{work.left, work.top, work.right, work.bottom - barHeight};
        EXPECT_TRUE(EqualRect(&dialog.rect, &expected))
            << "mode " << mode << ": " << dialog.rect.left << "," << dialog.rect.top << ","
            << dialog.rect.right << "," << dialog.rect.bottom;
    }
}

namespace {
class GalleryDialog : public CqSceneDialog {
public:
    GalleryDialog() : CqSceneDialog(GetModuleHandleW(nullptr), nullptr) {
        SetSkinFilename(L"qfw_gallery.xml");
        SetSceneName(L"Gallery_P");
    }
    BOOL OnInitDialog() override {
        initResult = CqSceneDialog::OnInitDialog();
        // Counted while the scene is alive, since the list is empty again by the time DoModal
        // returns.
        controls = static_cast<int>(GetControlList().size());
        PostMessageW(GetSafeHwnd(), WM_COMMAND, IDOK, 0);
        return initResult;
    }
    BOOL initResult = FALSE;
    int controls = 0;
};
}  // namespace

TEST(CqSceneDialog, LoadsItsSceneAndEndsOnOk) {
    // The skins must be in place before DoModal, during which the scene is loaded.
    qfwtest::InstallTestSkins();
    GalleryDialog dialog;
    EXPECT_EQ(dialog.DoModal(nullptr), IDOK);
    EXPECT_TRUE(dialog.initResult);
    EXPECT_GT(dialog.controls, 10);
    EXPECT_EQ(dialog.GetControlList().size(), 0u);  // WM_DESTROY released them
}
