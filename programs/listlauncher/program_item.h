// One row of the program list: a full-width button with the program's name, its icon and a
// dotted divider along the bottom.
#pragma once

#include <string>

#include "program_list.h"
#include "qfwControls.h"
#include "qfwLists.h"

namespace listlauncher {

// The list's fixed geometry was laid out for a 240-pixel-wide screen; Scale(v) is v for this
// screen (v × the screen's short side / 240).
class RowScale {
public:
    explicit RowScale(int shortSide) : shortSide_(shortSide < 240 ? 240 : shortSide) {}
    int operator()(int v) const { return v * shortSide_ / 240; }

private:
    int shortSide_;
};

struct RowLook {
    COLORREF normalCaption = 0;
    COLORREF pressedCaption = 0;
    HFONT font = nullptr;
};

class CProgramItem : public CqListViewItem {
public:
    CProgramItem(IqHostListener* host, IqControlNotifyListener* notify, RowScale scale);
    ~CProgramItem() override;

    // False for an entry without name or path. The entry's shell icon passes to the row.
    BOOL Create(ProgramEntry& entry, DWORD style, const RECT& rect, HWND parent, int id, const RowLook& look);

    LRESULT OnDestroy() override;
    LRESULT OnLButtonDown(POINT point) override;
    LRESULT OnLButtonUp(POINT point) override;
    LRESULT OnSetFocus() override;
    LRESULT OnKillFocus() override;
    LRESULT OnDraw(HDC dc, POINT origin, const RECT* clip) override;
    bool OnCacheStateChanged(bool) override { return false; }

    CqStatic* Divider() { return &divider_; }
    IconKind Kind() const { return kind_; }
    const std::wstring& Path() const { return path_; }
    const std::wstring& IconSource() const { return iconSource_; }
    const std::wstring& Picture() const { return picture_; }
    LPCWSTR DisplayName() const { return button_.GetText(); }

private:
    // The children's host: the list's, except that capture and focus stay with the row, which
    // is what the list knows as an item.
    class ChildHost : public IqHostListener {
    public:
        explicit ChildHost(CProgramItem* row) : row_(row) {}
        void InvalidateScene(const RECT* rect) override { row_->m_host->InvalidateScene(rect); }
        void UpdateScene() override { row_->m_host->UpdateScene(); }
        HDC OSBBeginPaint(HDC dc, const RECT* rect) override { return row_->m_host->OSBBeginPaint(dc, rect); }
        void OSBEndPaint() override { row_->m_host->OSBEndPaint(); }
        bool DPtoLP(RECT* rect) override { return row_->m_host->DPtoLP(rect); }
        bool DPtoLP(POINT* point) override { return row_->m_host->DPtoLP(point); }
        bool LPtoDP(RECT* rect) override { return row_->m_host->LPtoDP(rect); }
        bool LPtoDP(POINT* point) override { return row_->m_host->LPtoDP(point); }
        bool GetViewport(RECT* rect) override { return row_->m_host->GetViewport(rect); }
        CqControl* SetCaptureCtrl(CqControl*) override { return row_->m_host->SetCaptureCtrl(row_); }
        void ReleaseCaptureCtrl() override { row_->m_host->ReleaseCaptureCtrl(); }
        CqControl* SetFocusCtrl(CqControl*) override { return row_->m_host->SetFocusCtrl(row_); }

    private:
        CProgramItem* row_;
    };

    RowScale scale_;
    ChildHost childHost_;
    IqBitmap* icon_ = nullptr;
    HICON shellIcon_ = nullptr;
    CqStatic divider_;
    CqButton button_;
    IconKind kind_ = IconKind::Shortcut;
    std::wstring path_;
    std::wstring iconSource_;
    std::wstring picture_;
    bool pressed_ = false;
};

}  // namespace listlauncher
