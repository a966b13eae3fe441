// qorFrame scene hosts: a scene in a modal dialog (CqSceneDialog), or in a child window
// (CqSceneWnd) of a frame that switches scenes by ID (CqFrameWnd).
#pragma once

#include "qfwScene.h"
#include "qfwWnd.h"

class CqFrameWnd;
struct CqSceneWndData;

class QFW_API CqSceneWnd : public CqScene, public CqWnd {
public:
    CqSceneWnd();
    CqSceneWnd(CqFrameWnd* frame, int sceneId);
    ~CqSceneWnd() override;
    QFW_NO_COPY(CqSceneWnd);

    HWND GetGlueWnd() override { return GetSafeHwnd(); }
    HINSTANCE GetGlueInstance() override { return GetInstance(); }
    CqSkinManager* GetSkinManager() override { return CqSkinManager::Instance(); }
    virtual void LeadIn();

    LRESULT WndProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    CqFrameWnd* GetFrameWnd() const;
    int GetSceneID() const;

    LRESULT OnCreate(WPARAM wParam, LPARAM lParam);
    LRESULT OnDestroy(WPARAM, LPARAM) { return 0; }
    LRESULT OnLButtonDown(WPARAM wParam, LPARAM lParam);
    LRESULT OnMouseMove(WPARAM wParam, LPARAM lParam);
    LRESULT OnLButtonUp(WPARAM wParam, LPARAM lParam);
    LRESULT OnActivate(WPARAM wParam, LPARAM lParam);
    LRESULT OnSetFocus(WPARAM wParam, LPARAM lParam);
    LRESULT OnKillFocus(WPARAM, LPARAM) { return 0; }

protected:
    int SetTabControl(int blockIndex, bool update);
    void MoveTabControl(POINT point, bool drop);

private:
    CqSceneWndData* m_sceneWnd;
};

struct CqFrameWndData;

// A top-level frame that shows one scene window at a time, by scene ID, and keeps persistent
// ones alive while hidden.
class QFW_API CqFrameWnd : public CqWnd {
public:
    CqFrameWnd();
    ~CqFrameWnd() override;
    QFW_NO_COPY(CqFrameWnd);

    LRESULT WndProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    // The program's factory of scene windows.
    virtual CqSceneWnd* CreateSceneWnd(int sceneId) = 0;

    bool SetActiveScene(int sceneId, bool persistent, bool asynchronous);
    int GetCurSceneID() const;
    CqSceneWnd* GetCurScene() const;
    void SetMenuBarData(int menuBarId, DWORD flags);
    bool CreateMenuBar();
    HWND GetMenuBar() const;
    void SetScreenMode(EM_SCREENMODE mode);
    EM_SCREENMODE GetScreenMode() const;

    LRESULT OnCreate(WPARAM wParam, LPARAM lParam);
    LRESULT OnDestroy(WPARAM wParam, LPARAM lParam);
    LRESULT OnSize(WPARAM wParam, LPARAM lParam);
    LRESULT OnSettingChange(WPARAM wParam, LPARAM lParam);
    LRESULT OnSetActiveScene(WPARAM wParam, LPARAM lParam);
    LRESULT OnActivate(WPARAM wParam, LPARAM lParam);
    LRESULT OnCommand(WPARAM wParam, LPARAM lParam);

private:
    CqFrameWndData* m_frame;
};

constexpr UINT WM_FRAME_SETACTIVESCENE = WM_USER + 1;

// A scene in a modal dialog: the base of the dialogs of the framework's programs.
class QFW_API CqSceneDialog : public CqScene, public CqDialog {
public:
    CqSceneDialog();
    CqSceneDialog(HINSTANCE module, HWND parent);
    ~CqSceneDialog() override;
    QFW_NO_COPY(CqSceneDialog);

    HWND GetGlueWnd() override { return GetSafeHwnd(); }
    HINSTANCE GetGlueInstance() override { return GetInstance(); }
    CqSkinManager* GetSkinManager() override { return CqSkinManager::Instance(); }

    LRESULT WndProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    BOOL OnInitDialog() override;
    void EndDialog(int code) override;
    LRESULT OnDestroy(WPARAM wParam, LPARAM lParam);
};
