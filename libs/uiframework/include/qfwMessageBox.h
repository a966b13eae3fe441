// qorFrame's message box: a skin scene over a dimmed picture of the screen, with a title, the
// message and one or two buttons, laid out from "qorMsgBox.xml" and again when the display turns.
#pragma once

#include "qfwHosts.h"

// The caller's optional button texts and pictures. dwFlags: bit 0 szButton1 replaces the first
// caption, bit 1 hbmButton1 is drawn on the first button, bit 2 and bit 3 the same for the second.
// The caller keeps the bitmaps.
struct SHMBParam {
    DWORD cbSize;
    DWORD dwFlags;
    HBITMAP hbmButton1;
    HBITMAP hbmButton2;
    WCHAR szButton1[16];
    WCHAR szButton2[16];
};

// Posted to the box's parent: wParam 0, lParam the box's window, once the box is laid out.
constexpr UINT WM_MSGBOX_CREATED = WM_USER + 100;
// Posted to the box's parent with WM_ACTIVATE's arguments when another window than the parent is
// the other side of an activation.
constexpr UINT WM_MSGBOX_ACTIVATE = WM_USER + 101;

struct CqMessageBoxData;

class QFW_API CqMessageBox : public CqSceneDialog {
public:
    CqMessageBox(HINSTANCE module, HWND parent, const wchar_t* text, const wchar_t* caption, UINT type,
                 SHMBParam* param);
    CqMessageBox(HINSTANCE module, HWND parent, const wchar_t* skinFile, const wchar_t* portraitScene,
                 const wchar_t* landscapeScene);
    ~CqMessageBox() override;
    QFW_NO_COPY(CqMessageBox);

    void OnBnClicked(int id) override;
    LRESULT WndProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    BOOL OnInitDialog() override;

    LRESULT OnActivate(WPARAM wParam, LPARAM lParam);
    LRESULT OnSettingChange(WPARAM wParam, LPARAM lParam);

private:
    CqMessageBox();
    void UpdateMsgBoxText();
    void UpdateMsgBoxPosition();
    void UpdateButtonIcon();
    void UpdateBKGMemDC();
    void UseBackground();

    CqMessageBoxData* m_box;
};

extern "C" {
// The chosen button's value: 1 OK, 2 Cancel, 6 Yes, 7 No, 3-9 a skin's further buttons.
QFW_API int qorMessageBox(HWND parent, const wchar_t* text, const wchar_t* caption, UINT type,
                          SHMBParam* param);
// A box whose texts and buttons are the skin scene's own; null names keep the defaults.
QFW_API int qorMessageBoxEx(HWND parent, HINSTANCE module, const wchar_t* skinFile,
                            const wchar_t* portraitScene, const wchar_t* landscapeScene);
}
