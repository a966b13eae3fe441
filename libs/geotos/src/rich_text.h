// The terms text's label: plain text with links written as <a href=...>...</a>, broken into lines
// that fit the label's width, links drawn in their own colour and underlined, and tapped links
// reported to a listener.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "qfwControls.h"

// Told which link the user tapped.
class ILinkListener {
public:
    virtual void OnLinkClicked(const wchar_t* href) = 0;

protected:
    ~ILinkListener() = default;
};

class RichTextLayout {
public:
    // Lays the text out for the rectangle's width without drawing; E_INVALIDARG without a result.
    HRESULT Measure(HDC dc, const wchar_t* text, const RECT* rect, SIZE* result);
    // Draws what the last measure laid out into the rectangle and records where the links went.
    HRESULT Draw(HDC dc, const RECT* rect);
    // E_FAIL when the text measures empty (nothing is drawn).
    HRESULT MeasureAndDraw(HDC dc, const wchar_t* text, const RECT* rect);
    // The address of the first link drawn over the point (edges included); none: nullptr.
    const wchar_t* HitTest(int x, int y) const;

    COLORREF linkColour = 0xFF0000;

private:
    enum class Pass { kMeasure, kDraw };
    struct Line {
        int width = 0, height = 0, ascent = 0, descent = 0;
    };
    struct Link {
        RECT rect;
        std::wstring href;
    };

    SIZE Layout(const RECT& r);
    void BeginLine();
    void EndLine(const RECT& r);
    void Place(const RECT& r, std::wstring_view run);
    void Tag(std::wstring_view tag);
    SIZE Extent(std::wstring_view text) const;
    // Splits a run that does not fit the rest of the line.
    std::wstring_view Split(std::wstring_view run, int width, int remaining, std::wstring_view* rest,
                            int* pieceWidth);

    HDC dc_ = nullptr;
    Pass pass_ = Pass::kMeasure;
    int lineIndex_ = 0;
    int wrapWidth_ = 0;
    std::wstring text_;
    TEXTMETRICW metrics_{};
    std::vector<Link> links_;
    std::vector<Line> lines_;
    Line current_;
    int remaining_ = 0;  // the draw pass's recorded width left on the line
    int x_ = 0, y_ = 0, maxWidth_ = 0, lineStart_ = 0;
    bool inLink_ = false;
    std::wstring href_;
    COLORREF savedColour_ = 0;
};

class RichTextStatic : public CqStatic {
public:
    RichTextStatic(IqHostListener* host, IqControlNotifyListener* notify, ILinkListener* links);

    LRESULT OnDraw(HDC dc, POINT origin, const RECT* clip) override;
    LRESULT OnLButtonDown(POINT point) override;
    // The label's rectangle, its bottom at top + the text's measured height.
    RECT* GetRequiredRect(RECT* rect);

    RichTextLayout& layout() { return layout_; }

private:
    RichTextLayout layout_;
    POINT origin_{0, 0};
    ILinkListener* links_;
};
