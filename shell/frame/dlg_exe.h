// CDlgExe: the launcher of the dialog host program (Qor_HDlg), which shows some of the shell's
// dialogs out of process, and of the profile program (Qor_HPrf) that runs beside the shell.
#pragma once

#include <windows.h>

class CDlgExe {
public:
    static CDlgExe* Instance();
    virtual ~CDlgExe() = default;

    // Starts the profile program unless its "HOME_PROF" window exists.
    BOOL StartProfileHelper();
    BOOL ShowDialog102(int parameter);
    BOOL ShowDialog103();
    BOOL ShowDialog108();
    BOOL ShowDialog115();
    BOOL ShowDialog118();
    BOOL ShowDialog119();
    BOOL ShowDialog120(int parameter);
    BOOL ShowDialog121();
    // Posted to a running host, else started; 0.
    int ShowDialog110(int parameter);
    int ShowDialog117(unsigned parameter);
    BOOL PostDlgMessage(HWND window, WPARAM dialog, LPARAM parameter);
    // WM_CLOSE to the host's, the profile program's and a people dialog's window; 0.
    int CloseProgramWindows();

private:
    CDlgExe() = default;
    BOOL StartHost(const wchar_t* commandLine);
    int PostOrStart(int dialog, LPARAM parameter, const wchar_t* commandLine);
    UINT message_ = 0;
};
