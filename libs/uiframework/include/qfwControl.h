// qorFrame controls: drawn objects (not windows) that live in a scene. The scene feeds them input
// and drawing through IqWindowsEventListener, they ask the scene for repaints, coordinate mapping,
// capture and focus through IqHostListener, and report to the program through
// IqControlNotifyListener. CqControl is the base of every control.
#pragma once

#include <vector>

#include "qfwImage.h"

// The values are written out because programs compiled against the library carry them as plain
// numbers; a new kind needs a fresh value and must not shift the existing ones.
enum em_CtrlType : int {
    CTRL_BUTTON = 0,
    CTRL_STATIC = 1,
    CTRL_EDIT = 2,
    CTRL_COMBOBOX = 3,
    CTRL_LISTBOX = 4,
    CTRL_SLIDER = 5,
    CTRL_PROGRESS = 6,
    CTRL_LISTVIEW = 7,
};

// Style bits of every control; the low 16 bits belong to the control type.
constexpr DWORD QFW_STYLE_VISIBLE = 0x10000000;
// Set means disabled, the reverse sense of the visible bit, so a style word of 0 describes a
// control that is hidden but enabled.
constexpr DWORD QFW_STYLE_DISABLED = 0x08000000;
// Extended style: drawn on top and hit-tested first.
constexpr DWORD QFW_EXSTYLE_TOPMOST = 0x8;

// Handlers get decoded arguments, a POINT rather than a packed lParam, except OnQorGesture, which
// passes both message words through. Everything here is pure virtual, so a new handler needs a
// default in CqControl or every derived control becomes abstract. Inserting or reordering
// functions also moves the virtual table slots that already compiled programs call through.
class QFW_API IqWindowsEventListener {
public:
    virtual LRESULT OnDestroy() = 0;
    virtual LRESULT OnLButtonDown(POINT point) = 0;
    // A cancelled press arrives with y = -1.
    virtual LRESULT OnLButtonUp(POINT point) = 0;
    virtual LRESULT OnLButtonDblClk(POINT point) = 0;
    virtual LRESULT OnMouseMove(POINT point) = 0;
    virtual LRESULT OnQorGesture(WPARAM wParam, LPARAM lParam) = 0;
    virtual LRESULT OnKeyDown(UINT key, UINT repeat, UINT flags) = 0;
    virtual LRESULT OnKeyUp(UINT key, UINT repeat, UINT flags) = 0;
    virtual LRESULT OnChar(UINT character, UINT repeat, UINT flags) = 0;
    virtual LRESULT OnSetFocus() = 0;
    virtual LRESULT OnKillFocus() = 0;
    virtual bool OnHitTest(POINT point) = 0;
    // origin: where logical 0,0 lies in the DC; clip: the part to draw, in DC coordinates.
    virtual LRESULT OnDraw(HDC dc, POINT origin, const RECT* clip) = 0;

protected:
    // Protected and not virtual: an object cannot be deleted through this interface. Deletion goes
    // through CqControl, whose destructor is virtual.
    ~IqWindowsEventListener() = default;
};

class CqControl;

// The control's only way out to its surroundings: it has no window of its own, so whoever
// implements this decides where repaints, capture and focus really go.
class QFW_API IqHostListener {
public:
    virtual void InvalidateScene(const RECT* rect) = 0;
    virtual void UpdateScene() = 0;
    // Begin hands back the DC to draw on, which need not be the one passed in. End takes no
    // argument, so the host itself has to remember which paint is open, and each Begin needs its
    // End.
    virtual HDC OSBBeginPaint(HDC dc, const RECT* rect) = 0;
    virtual void OSBEndPaint() = 0;
    // The mappings work in place: the rectangle or point passed in also carries the result out, so
    // keep a copy if the unmapped values are still needed.
    virtual bool DPtoLP(RECT* rect) = 0;
    virtual bool DPtoLP(POINT* point) = 0;
    virtual bool LPtoDP(RECT* rect) = 0;
    virtual bool LPtoDP(POINT* point) = 0;
    virtual bool GetViewport(RECT* rect) = 0;
    virtual CqControl* SetCaptureCtrl(CqControl* control) = 0;
    virtual void ReleaseCaptureCtrl() = 0;
    virtual CqControl* SetFocusCtrl(CqControl* control) = 0;

protected:
    ~IqHostListener() = default;
};

// The bodies are empty rather than pure, so a program overrides just the notifications it wants.
// The price is that a handler with a slightly different signature compiles and is never called;
// marking it override makes the compiler catch that.
class QFW_API IqControlNotifyListener {
public:
    virtual void OnBnClicked(int) {}
    virtual void OnBnPushed(int) {}
    virtual void OnBnReleased(int) {}
    virtual void OnEnChanged(int) {}
    virtual void OnEnErrSpace(int) {}
    virtual void OnCbnSelEndOK(int, int) {}
    virtual void OnCbnSelChanged(int) {}
    virtual void OnCbnErrSpace(int) {}
    virtual void OnCbnDropDown(int) {}
    virtual void OnCbnCloseUp(int) {}
    virtual void OnLbnSelChanged(int, int) {}
    virtual void OnLbnErrSpace(int) {}
    virtual void OnSbnBottom(int) {}
    virtual void OnSbnUp(int) {}
    virtual void OnSbnEndTrack(int) {}
    virtual void OnSbnLineDown(int) {}
    virtual void OnSbnLineUp(int) {}
    virtual void OnSbnPageDown(int) {}
    virtual void OnSbnPageUp(int) {}
    virtual void OnSbnThumbPosition(int, int) {}
    virtual void OnSbnThumbTrack(int, int) {}
    virtual void OnCustomNotify(int) {}
    virtual void OnContextMenu(int) {}
    virtual void OnControlNotificationEx(int, DWORD, LPARAM) {}

protected:
    ~IqControlNotifyListener() = default;
};

// Left incomplete here, so the record can gain fields without changing the size of CqControl or of
// the classes derived from it in programs.
struct CqControlData;

// Input comes in through the inherited handlers, repaint requests leave through m_host and reports
// through m_notify. The handlers here do nothing, so a derived control overrides the ones it
// reacts to; OnHitTest is the exception, with a real body shared by all that do not replace it.
class QFW_API CqControl : public IqWindowsEventListener {
public:
    CqControl(IqHostListener* host, IqControlNotifyListener* notify);
    QFW_NO_COPY(CqControl);

    // 0 equals S_OK, so an event that a control does not handle still reports success. CqButton
    // and CqRangeControl return E_FAIL from OnChar to differ from this.
    LRESULT OnDestroy() override { return 0; }
    LRESULT OnLButtonDown(POINT) override { return 0; }
    LRESULT OnLButtonUp(POINT) override { return 0; }
    LRESULT OnLButtonDblClk(POINT) override { return 0; }
    LRESULT OnMouseMove(POINT) override { return 0; }
    LRESULT OnQorGesture(WPARAM, LPARAM) override { return 0; }
    LRESULT OnKeyDown(UINT, UINT, UINT) override { return 0; }
    LRESULT OnKeyUp(UINT, UINT, UINT) override { return 0; }
    LRESULT OnChar(UINT, UINT, UINT) override { return 0; }
    LRESULT OnSetFocus() override { return 0; }
    LRESULT OnKillFocus() override { return 0; }
    bool OnHitTest(POINT point) override;
    LRESULT OnDraw(HDC, POINT, const RECT*) override { return 0; }

    // Virtual, so deleting through a CqControl pointer runs the derived destructor first. By the
    // time this one runs the derived part is gone, and virtual calls made from it reach
    // CqControl's own versions.
    virtual ~CqControl();
    virtual BOOL Create(DWORD style, const RECT& rect, HWND parent, int id);
    virtual RECT GetPos() const;
    virtual void SetStyle(DWORD style);
    virtual void SetExStyle(DWORD exStyle);
    virtual void SetPos(const RECT& rect, bool update, bool moveChildren);
    virtual bool IsFocusable() { return false; }
    virtual bool IsScrollable() { return false; }
    // The flag travels with the picture because a bare pointer cannot tell who frees it. Pictures
    // from CqImageManager are counted and go back through ReleaseImage, not delete.
    virtual long SetBkgBmp(IqBitmap* image, bool owned);
    virtual bool ResetBkgBmp();
    // The base has no text: callers must expect nullptr from controls that do not override this,
    // such as CqSlider and CqProgress. SetText then drops the text and still returns 0.
    virtual LPCWSTR GetText() const { return nullptr; }
    virtual long SetText(LPCWSTR, bool) { return 0; }
    // On false the rectangle is left untouched, so its contents mean nothing unless the caller
    // filled it beforehand.
    virtual bool GetTextPos(RECT*) { return false; }
    virtual void SetTextPos(const RECT&, bool) {}
    virtual bool GetTextColor(COLORREF* color, int index);
    virtual void SetTextColor(COLORREF color, int index, bool update);
    virtual void ResetTextColor(bool update);
    virtual bool GetBgColor(COLORREF* color);
    virtual void SetBgColor(COLORREF color, bool update);
    virtual void ResetBgColor(bool update);
    virtual HFONT GetFont();
    virtual void SetFont(HFONT font, bool update);
    virtual void SetMargin(UINT left, UINT top, UINT right, UINT bottom, bool update);
    virtual void InvalidateScene(const RECT* rect);
    virtual void UpdateScene();

    em_CtrlType GetType() const;
    void SetType(em_CtrlType type);
    int GetID() const;
    LPCWSTR GetName() const;
    void SetName(LPCWSTR name);
    void GetSize(SIZE* size) const;
    DWORD GetStyle() const;
    DWORD GetExStyle() const;
    HWND GetParentWnd() const;
    bool IsVisible() const;
    bool IsEnabled() const;
    bool Show(bool show, bool update);
    bool Enable(bool enable, bool update);
    bool IsContextMenu() const;
    void EnableContextMenu(bool on);
    bool IsFloating() const;
    void SetFloating(bool floating);
    void InvalidateRect(const RECT* rect, bool update);
    void Move(int x, int y, bool update);
    // Only unpacks the point, so a change to moving belongs in the two-integer overload;
    // MoveOffset is built the same way.
    void Move(POINT point, bool update) { Move(point.x, point.y, update); }
    void MoveX(int x, bool update);
    void MoveY(int y, bool update);
    void MoveOffset(int dx, int dy, bool update);
    void MoveOffset(POINT delta, bool update) { MoveOffset(delta.x, delta.y, update); }
    void MoveOffsetX(int dx, bool update);
    void MoveOffsetY(int dy, bool update);
    IqBitmap* GetBkgBmp() const;
    void GetMargin(UINT* left, UINT* top, UINT* right, UINT* bottom) const;
    void GetHitExp(UINT* left, UINT* top, UINT* right, UINT* bottom) const;
    void SetHitExp(UINT left, UINT top, UINT right, UINT bottom);
    void AddChildCtrl(CqControl* child);
    void RemoveChildCtrl(CqControl* child);
    int GetChildCtrlNum() const;
    CqControl* GetChildCtrl(int index) const;
    bool IsChildControl() const;
    CqControl* GetParentCtrl() const;

    IqHostListener* GetHost() const { return m_host; }
    IqControlNotifyListener* GetNotify() const { return m_notify; }

protected:
    // The shared-resource registry's picture for a type name.
    bool LoadDefaultImage(LPCWSTR typeName, IqBitmap** image);
    // The program's folder, then "\Windows\".
    bool LoadDefaultImage(LPCWSTR fileName, IqBitmap** image, int blocks, DWORD flags, COLORREF key,
                          const RECT* grid);

    // Borrowed pointers: the protected interface destructors rule out deleting them from here, so
    // host and listener must outlive any use the control makes of them.
    IqHostListener* m_host;
    IqControlNotifyListener* m_notify;

private:
    // Private, unlike the two pointers above: derived controls reach this state through the
    // accessors and keep their own fields in a second record.
    CqControlData* m_data;
};

// Outlines the control's hit area when the Watermark setting's bit 1 is on (not for labels).
bool DrawHitAreaFrame(HDC dc, const CqControl* control, const RECT& rect);
