// qorFrame's basic controls: the label CqStatic, the button CqButton, the text field CqEdit, and the
// range controls CqSlider and CqProgress.
#pragma once

#include "qfwControl.h"

// ---------------------------------------------------------------------------------------------
struct CqStaticData;

class QFW_API CqStatic : public CqControl {
public:
    CqStatic(IqHostListener* host, IqControlNotifyListener* notify);
    ~CqStatic() override;
    QFW_NO_COPY(CqStatic);

    using CqControl::Create;
    // Declaring this name would hide the inherited Create, hence the using line above. The two
    // differ in argument count, five here against four there, so a null text cannot make a call
    // ambiguous. This one is not virtual, unlike CqButton's.
    int Create(LPCWSTR text, DWORD style, const RECT& rect, HWND parent, int id);
    void SetStyle(DWORD style) override;
    LRESULT OnDraw(HDC dc, POINT origin, const RECT* clip) override;
    LPCWSTR GetText() const override;
    long SetText(LPCWSTR text, bool update) override;
    bool GetTextColor(COLORREF* color, int index) override;
    void SetTextColor(COLORREF color, int index, bool update) override;
    void ResetTextColor(bool update) override;
    HFONT GetFont() override;
    void SetFont(HFONT font, bool update) override;
    void SetMargin(UINT left, UINT top, UINT right, UINT bottom, bool update) override;

    UINT GetBlockNo() const;
    UINT GetCurBlock() const;
    // The index is unsigned: passing -1 arrives as 4294967295, not as a negative that a below-zero
    // test could catch.
    void SetCurBlock(UINT index, bool update);
    int GetTextRequiredRect(RECT* out);
    // DrawText flags the style gave.
    DWORD GetDrawFlags() const;

protected:
    // For labels that map alignments of their own.
    void SetDrawFlags(DWORD flags);

private:
    // A second record beside the base's m_data, which is private to CqControl. Base code cannot
    // see this one, so label state is reachable from there just through the virtual functions.
    CqStaticData* m_label;
};

// ---------------------------------------------------------------------------------------------
struct CqButtonData;

// Caption, icon and switch texts are exposed as CqStatic labels, so their look can be adjusted
// through the label's own functions. Mouse and key handlers come in down and up pairs, because a
// press is finished only by its release.
class QFW_API CqButton : public CqControl {
public:
    CqButton(IqHostListener* host, IqControlNotifyListener* notify);
    ~CqButton() override;
    QFW_NO_COPY(CqButton);

    LRESULT OnLButtonDown(POINT point) override;
    LRESULT OnLButtonUp(POINT point) override;
    LRESULT OnKeyDown(UINT key, UINT repeat, UINT flags) override;
    LRESULT OnKeyUp(UINT key, UINT repeat, UINT flags) override;
    // Refuses characters with E_FAIL where the base would return 0, so a caller can tell that the
    // key was not consumed. Key presses themselves arrive through OnKeyDown and OnKeyUp.
    LRESULT OnChar(UINT, UINT, UINT) override { return E_FAIL; }
    LRESULT OnSetFocus() override;
    LRESULT OnKillFocus() override;
    LRESULT OnDraw(HDC dc, POINT origin, const RECT* clip) override;
    void SetStyle(DWORD style) override;
    long SetBkgBmp(IqBitmap* image, bool owned) override;
    LPCWSTR GetText() const override;
    long SetText(LPCWSTR text, bool update) override;
    bool GetTextPos(RECT* rect) override;
    void SetTextPos(const RECT& rect, bool update) override;
    bool GetTextColor(COLORREF* color, int index) override;
    void SetTextColor(COLORREF color, int index, bool update) override;
    void ResetTextColor(bool update) override;
    void SetMargin(UINT left, UINT top, UINT right, UINT bottom, bool update) override;
    using CqControl::Create;
    virtual BOOL Create(LPCWSTR caption, DWORD style, const RECT& rect, HWND parent, int id);

    UINT GetButtonStyle() const;
    DWORD GetState() const;
    // Takes just the pushed flag, while GetState returns a whole DWORD. Passing a saved GetState
    // value back in turns any non-zero value into true and loses the rest.
    void SetState(bool pushed);
    UINT GetCheck() const;
    void SetCheck(UINT check, bool update);
    long SetIcon(const RECT& rect, IqBitmap* image, bool owned);
    CqStatic* GetCaptionLabel() const;
    CqStatic* GetIconLabel() const;
    CqStatic* GetSwitchLabel(bool on) const;
    // The background block the current state draws.
    UINT GetStateBlock() const;

private:
    int ColourIndex() const;
    CqButtonData* m_button;
};

// ---------------------------------------------------------------------------------------------
struct CqEditData;

// Pairs the drawn control with a real edit window, reachable through GetEditWnd. That window has a
// position of its own, which the scene does not move, so whatever relocates the control must also
// bring the window along; SyncEditWindowPos exists for this.
class QFW_API CqEdit : public CqControl {
public:
    CqEdit(IqHostListener* host, IqControlNotifyListener* notify);
    ~CqEdit() override;
    QFW_NO_COPY(CqEdit);

    LRESULT OnLButtonDown(POINT point) override;
    LRESULT OnLButtonUp(POINT point) override;
    LRESULT OnSetFocus() override;
    LRESULT OnKillFocus() override;
    bool OnHitTest(POINT point) override;
    LRESULT OnDraw(HDC dc, POINT origin, const RECT* clip) override;
    BOOL Create(DWORD style, const RECT& rect, HWND parent, int id) override;
    void SetStyle(DWORD style) override;
    void SetPos(const RECT& rect, bool update, bool moveChildren) override;
    // Reverses CqControl's default of false.
    bool IsFocusable() override { return true; }
    LPCWSTR GetText() const override;
    long SetText(LPCWSTR text, bool update) override;
    void SetFont(HFONT font, bool update) override;
    void SetMargin(UINT left, UINT top, UINT right, UINT bottom, bool update) override;

    void SetLimitText(int count);
    void SetSIPLayout(WORD layout);
    WORD GetSIPLayout() const;
    void SetSIPAutoOn(bool on);
    bool IsSIPAutoOn() const;
    HWND GetEditWnd() const;
    LPCWSTR GetHint() const;
    void SyncEditWindowPos();

protected:
    // Static because the system calls a window procedure without an object; the CqEdit has to be
    // found from the window handle. The signature and CALLBACK must stay exactly as the platform
    // defines them.
    static LRESULT CALLBACK MyWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

private:
    bool ShowEditWindow(bool show);
    void ApplySIPLayout();
    CqEditData* m_edit;
};

// ---------------------------------------------------------------------------------------------
// The range model both range controls share.
struct CqRangeData {
    // Virtual so that a larger record derived from this one can be deleted through the CqRangeData
    // pointer that CqRangeControl holds.
    virtual ~CqRangeData() = default;
    // A fresh range is 0 to 100 with the position at its start. These are plain fields without
    // checks: nothing here keeps pos between min and max, or min below max.
    int pos = 0;
    int length = 100;
    int min = 0;
    int max = 100;
    int indent = 0;
};

// The accessors of both range controls (the same code under both class names).
class QFW_API CqRangeControl : public CqControl {
public:
    int GetCurPos() const;
    int GetRangeMin() const;
    int GetRangeMax() const;
    void GetRange(int* min, int* max) const;
    void SetRangeMin(int value, bool update);
    void SetRangeMax(int value, bool update);
    void SetRange(int min, int max, bool update);
    int GetIndent() const;
    void SetIndent(int pixels, bool update);
    LRESULT OnChar(UINT, UINT, UINT) override { return E_FAIL; }

protected:
    // Protected, so a bare range control cannot be created. The base is built before the derived
    // class's own members, so the record has to be made in the call to this constructor, not taken
    // from m_progress or m_slider, which are not yet set.
    CqRangeControl(IqHostListener* host, IqControlNotifyListener* notify, CqRangeData* data);
    // The filled pixels of a side.
    int Fill(int side) const;
    void LoadTrack();
    void DrawTrack(HDC dc, POINT origin, RECT* drawn, int* fill);
    // Either of the two lowest type-specific style bits makes the control vertical. 0x10000002 &
    // 0x3 gives 2, so true; 0x10000004 & 0x3 gives 0, so horizontal.
    bool IsVertical() const { return GetStyle() & 0x3; }
    CqRangeData* m_range;
};

struct CqProgressData;

class QFW_API CqProgress : public CqRangeControl {
public:
    CqProgress(IqHostListener* host, IqControlNotifyListener* notify);
    ~CqProgress() override;
    QFW_NO_COPY(CqProgress);

    BOOL Create(DWORD style, const RECT& rect, HWND parent, int id) override;
    LRESULT OnDraw(HDC dc, POINT origin, const RECT* clip) override;
    // Not virtual and absent from CqRangeControl, and CqSlider declares its own: through a
    // CqRangeControl pointer the position can be read but not set.
    bool SetCurPos(int position, bool update);
    int GetStep() const;
    int SetStep(int step);
    int StepIt(bool update);
    int OffsetPos(int delta, bool update);

private:
    CqProgressData* m_progress;
};

struct CqSliderData;

class QFW_API CqSlider : public CqRangeControl {
public:
    CqSlider(IqHostListener* host, IqControlNotifyListener* notify);
    ~CqSlider() override;
    QFW_NO_COPY(CqSlider);

    BOOL Create(DWORD style, const RECT& rect, HWND parent, int id) override;
    LRESULT OnDraw(HDC dc, POINT origin, const RECT* clip) override;
    LRESULT OnLButtonDown(POINT point) override;
    // Ends the drag begun in OnLButtonDown and followed in OnMouseMove. A point with y = -1 marks
    // a cancelled press, not a spot on the track.
    LRESULT OnLButtonUp(POINT point) override;
    LRESULT OnMouseMove(POINT point) override;
    virtual long SetThumbBmp(IqBitmap* image, bool owned);
    bool SetCurPos(int position, bool update);
    // Asks about the thumb alone and is not part of the listener interface; the scene's question
    // about the whole control is OnHitTest, which the slider inherits.
    bool OnThumbHitTest(POINT point);
    // The position a point on the track stands for.
    int PosFromPoint(POINT point) const;
    IqBitmap* GetThumbBmp() const;

private:
    CqSliderData* m_slider;
};
