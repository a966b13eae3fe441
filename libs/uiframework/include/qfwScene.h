// qorFrame scenes: one screen of a program. A scene holds the controls laid out from a skin, a
// background, an optional caption bar, a viewport through which the controls scroll, the focus and
// capture, and a 16-bit off-screen buffer the size of the window. Its host (a scene dialog or scene
// window) supplies the window, the module and the skin manager and routes the window's messages.
//
// Coordinates: device = the window's client area; logical = scene coordinates, device shifted by
// the viewport's corner and the scroll position. Floating controls and the caption stay in device
// coordinates.
#pragma once

#include <vector>

#include "qfwControl.h"
#include "qfwDraw.h"
#include "qfwSkin.h"

class IQorScroll;
class CqBitmapGDI;
struct CqSceneData;

enum INSERTPOS : int { INSERT_AFTER = 0, INSERT_BEFORE = 1 };

class QFW_API CqScene : public IqHostListener, public IqControlNotifyListener {
public:
    CqScene();
    virtual ~CqScene();
    QFW_NO_COPY(CqScene);

    // IqHostListener
    void InvalidateScene(const RECT* rect) override;
    void UpdateScene() override;
    HDC OSBBeginPaint(HDC dc, const RECT* rect) override;
    void OSBEndPaint() override;
    bool DPtoLP(RECT* rect) override;
    bool DPtoLP(POINT* point) override;
    bool LPtoDP(RECT* rect) override;
    bool LPtoDP(POINT* point) override;
    bool GetViewport(RECT* rect) override;
    CqControl* SetCaptureCtrl(CqControl* control) override;
    void ReleaseCaptureCtrl() override;
    CqControl* SetFocusCtrl(CqControl* control) override;

    virtual HWND GetGlueWnd() = 0;
    virtual HINSTANCE GetGlueInstance() = 0;
    virtual CqSkinManager* GetSkinManager() = 0;

    // IqControlNotifyListener: the scene keeps an opening combo box in view and brings the
    // content back inside its limits when one closes.
    void OnCbnDropDown(int id) override;
    void OnCbnCloseUp(int id) override;

    // Skin and scene
    void SetSkinFilename(LPCWSTR name);
    LPCWSTR GetSkinFilename() const;
    void SetSceneName(LPCWSTR name);
    LPCWSTR GetSceneName() const;
    // 0 success, 1 no skin manager or no group, else the skin manager's error.
    long LoadScene(LPCWSTR skinFile, LPCWSTR sceneName, bool clearScene, bool alwaysLoad);

    // Size and viewport
    void SetSceneSize(int width, int height);
    void InflateSceneSize(int dw, int dh);
    void GetSceneSize(SIZE* size) const;
    void SetViewportPos(const RECT& rect);
    void EnableScrolling(bool on);
    bool IsScrollingEnabled() const;

    // Mapping
    bool DPtoLP(CqControl* control, POINT* point);
    void LPtoDP(CqControl* control, RECT* rect, POINT* origin);
    void LPtoVP(POINT* point);
    void LPtoVP(RECT* rect);

    // Background and caption
    void SetBGColor(COLORREF colour);
    COLORREF GetBGColor() const;
    long SetBGBitmap(IqBitmap* image);
    IqBitmap* GetBGBitmap() const;
    long LoadBGBitmap(HINSTANCE module, UINT resourceId);
    long LoadBGBitmap(LPCWSTR path);
    void SetCaptionText(LPCWSTR text, bool update);
    void SetCaptionName(LPCWSTR text, bool update) { SetCaptionText(text, update); }
    long SetCaptionBGBitmap(IqBitmap* image);
    long LoadCaptionBGBitmap(HINSTANCE module, UINT resourceId);
    long LoadCaptionBGBitmap(LPCWSTR path);
    CqControl* GetCaptionCtrl() const;

    // Controls
    bool AddControl(CqControl* control);
    bool InsertControl(CqControl* control, CqControl* reference, INSERTPOS position, bool shift);
    bool InsertControl(CqControl* control, int referenceId, INSERTPOS position, bool shift);
    bool RemoveControl(CqControl* control, bool shift);
    bool RemoveControl(int id, bool shift);
    bool RemoveAllControls();
    CqControl* GetControl(int id) const;
    CqControl* GetControl(LPCWSTR name) const;
    std::vector<CqControl*> GetControlList() const;
    bool HitControl(CqControl* control, POINT point);
    bool HitControl(int id, POINT point);
    CqControl* HitAnyControl(POINT point);
    bool CheckRadioButton(int firstId, int lastId, int checkedId, bool update);
    void SetSIPAutoOn(bool on);

    // Resources from the skin
    bool GetFont(int skinFontId, HFONT* font) const;
    bool GetColor(int skinColorId, COLORREF* colour) const;

    // Focus and capture
    CqControl* GetFocusCtrl() const;
    bool IsFocusableCtrl(CqControl* control) const;
    CqControl* FindNextFocusCtrl(CqControl* control, bool forward) const;
    CqControl* GetCaptureCtrl() const;
    void ReleaseCaptureCtrl(bool release);

    // Scrolling
    void SetScrollPos(POINT position);
    void OffsetScrollPos(POINT delta);
    void GetScrollPos(POINT* position) const;
    void SetScrollSize();
    void GetScrollLimit(SIZE* limit) const;
    bool IsInScrollLimit() const;
    void MakeControlVisible(CqControl* control);
    void MakeControlVisible(int id);
    void ProcessMouseDown(POINT point);
    void ProcessMouseMove(POINT point);
    void ProcessMouseUp(POINT point);
    void ProcessMousePan(int dx, int dy);
    void ProcessMouseFlick();
    void ProcessMouseHold(POINT point);
    IQorScroll* GetScrollObject() const;

    // Messages
    LRESULT SceneProc(UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT OnDestroy(WPARAM wParam, LPARAM lParam);
    LRESULT OnSize(WPARAM wParam, LPARAM lParam);
    LRESULT OnSettingChange(WPARAM wParam, LPARAM lParam);
    LRESULT OnEraseBkgnd(WPARAM, LPARAM) { return 1; }
    LRESULT OnPaint(WPARAM wParam, LPARAM lParam);
    LRESULT OnQorGesture(WPARAM wParam, LPARAM lParam);
    LRESULT OnLButtonDown(WPARAM wParam, LPARAM lParam);
    LRESULT OnLButtonDblClk(WPARAM wParam, LPARAM lParam) { return OnLButtonDown(wParam, lParam); }
    LRESULT OnMouseMove(WPARAM wParam, LPARAM lParam);
    LRESULT OnLButtonUp(WPARAM wParam, LPARAM lParam);
    LRESULT OnActivate(WPARAM, LPARAM) { return 0; }
    LRESULT OnSetFocus(WPARAM, LPARAM) { return 1; }
    LRESULT OnKillFocus(WPARAM, LPARAM) { return 1; }
    LRESULT OnKeyDown(WPARAM wParam, LPARAM lParam);
    LRESULT OnKeyUp(WPARAM wParam, LPARAM lParam);
    LRESULT OnChar(WPARAM wParam, LPARAM lParam);

    // The dirty rectangles waiting for UpdateScene, device coordinates.
    const std::vector<RECT>& GetDirtyList() const;
    CqBitmapGDI* GetOffscreenBuffer() const;

protected:
    void ClearScene();
    void ClearGlobalRes();
    long InitScene();

private:
    friend int SceneScrollEventProc(int event, int direction, int a, int b, DWORD_PTR user);
    friend void RunFlick(CqScene* scene);
    void CreateOSB(int width, int height);
    void Draw(HDC dc, const RECT& rect, bool expand);
    void DrawBG(HDC dc, const RECT& rect);
    void GetIndicatorRect(RECT* rect) const;
    RECT ClientRect();
    CqControl* MakeControl(const SkinCtrlStruct& description, bool clearScene, bool* isNew);

    CqSceneData* m_data;
};

// The kinetic-scroll library, bound at run time: "QorScroll2.dll" first, else "QorScroll.dll".
class QFW_API ScrollModule {
public:
    static ScrollModule& Instance();
    virtual ~ScrollModule();
    QFW_NO_COPY(ScrollModule);

    void Load();
    void Unload();
    int Version() const { return m_version; }
    HRESULT CreateInstance(IQorScroll** out);
    HRESULT DestroyInstance(IQorScroll* scroll);
    HRESULT GetIndicatorInfo(int content, int view, int position, int out[2]);

private:
    ScrollModule() = default;
    using CreateProc = HRESULT (*)(IQorScroll**);
    using DestroyProc = HRESULT (*)(IQorScroll*);
    using IndicatorProc = HRESULT (*)(int, int, int, int*);
    int m_version = 0;
    HMODULE m_library = nullptr;
    CreateProc m_create = nullptr;
    DestroyProc m_destroy = nullptr;
    IndicatorProc m_indicator = nullptr;
};

// Moves the pixels of a top-down DIB section's region by dy rows (dx must be 0); the band that came
// into view is answered in *exposed. false when the move cannot be done.
QFW_API bool ScrollBitmapRect(HBITMAP bitmap, int dx, int dy, const RECT* scroll, const RECT* clip,
                              RECT* exposed);
