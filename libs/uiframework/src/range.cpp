// CqProgress and CqSlider: a position in a range drawn as a track whose filled part grows with it.
#include <algorithm>
#include <utility>

#include "library.h"
#include "qfwAutoTest.h"
#include "qfwControls.h"
#include "qfwDraw.h"
#include "qfwImageManager.h"

// Adds the step used by StepIt to the shared range fields. CqRangeControl reaches this record
// through m_range and CqProgress through m_progress; both point at the same object.
struct CqProgressData : CqRangeData {
    int step = 10;
};

// The slider's record also holds the thumb image and the state of the pen between down and up.
struct CqSliderData : CqRangeData {
    // Only an image handed over as owned goes back to the image manager; a borrowed one is left to
    // its owner.
    ~CqSliderData() override {
        if (thumbOwned && thumb) CqImageManager::GetInstance()->ReleaseImage(thumb);
    }
    IqBitmap* thumb = nullptr;
    bool thumbOwned = false;
    // Set by a press anywhere on the enabled slider; without it OnLButtonUp ignores the release.
    bool pressed = false;
    // Set only when the press hit the thumb; OnMouseMove follows the pen only then.
    bool dragging = false;
};

// ---------------------------------------------------------------------------------------------
CqRangeControl::CqRangeControl(IqHostListener* host, IqControlNotifyListener* notify, CqRangeData* data)
    : CqControl(host, notify), m_range(data) {}

int CqRangeControl::GetCurPos() const {
    return m_range->pos;
}
int CqRangeControl::GetRangeMin() const {
    return m_range->min;
}
int CqRangeControl::GetRangeMax() const {
    return m_range->max;
}
// Either pointer may be null when the caller wants just one end.
void CqRangeControl::GetRange(int* min, int* max) const {
    if (min) *min = m_range->min;
    if (max) *max = m_range->max;
}
void CqRangeControl::SetRangeMin(int value, bool update) {
    SetRange(value, m_range->max, update);
}
void CqRangeControl::SetRangeMax(int value, bool update) {
    SetRange(m_range->min, value, update);
}
// Every change of the ends comes through here, so that length, the divisor in all position
// arithmetic, stays max - min. The position is not pulled into the new range.
void CqRangeControl::SetRange(int min, int max, bool update) {
    m_range->min = min;
    m_range->max = max;
    m_range->length = max - min;
    InvalidateRect(nullptr, update);
}
int CqRangeControl::GetIndent() const {
    return m_range->indent;
}
void CqRangeControl::SetIndent(int pixels, bool update) {
    m_range->indent = pixels;
    InvalidateRect(nullptr, update);
}

// Pixels from the start of the track to the current position, first indent included. With side
// 220, indent 10, range 0 to 100 and position 25 this is 10 + 200 x 25 / 100 = 60.
int CqRangeControl::Fill(int side) const {
    const CqRangeData& r = *m_range;
    // An empty range would divide by zero; it counts as standing at its start.
    if (r.length == 0) return r.indent;
    return r.indent +
           static_cast<int>(static_cast<long long>(side - 2 * r.indent) * (r.pos - r.min) / r.length);
}

// Takes the track from the image gauge table, with separate entries for landscape and portrait
// screens, and falls back to a fixed file when there is no entry.
void CqRangeControl::LoadTrack() {
    const bool lying = GetSystemMetrics(SM_CXSCREEN) > GetSystemMetrics(SM_CYSCREEN);
    ImageGaugeRecord record;
    IqBitmap* track = nullptr;
    if (qfw::AskImageGauge(lying ? 101151 : 101101, &record)) {
        LoadDefaultImage(record.fileName, &track, static_cast<int>(record.blockCount), record.imageFlags, 0,
                         &record.grid);
    } else {
        // The fallback grid has a small and a large form, and a screen with either side of exactly
        // 240 takes the small one.
        const bool small = GetSystemMetrics(SM_CXSCREEN) == 240 || GetSystemMetrics(SM_CYSCREEN) == 240;
        const RECT grid = small ? RECT{5, 2, 156, 8} : RECT{10, 10, 313, 22};
        LoadDefaultImage(L"btn_common_slider.png", &track, 2, 0x21, 0, &grid);
    }
    // A load that yields no image keeps whatever background the control already has.
    if (track) SetBkgBmp(track, true);
}

// Draws block 0 over the whole control and the last block over the filled part. The rectangle and
// fill length are handed back even when there is no track image, because the slider places its
// thumb from them.
void CqRangeControl::DrawTrack(HDC dc, POINT origin, RECT* drawn, int* fill) {
    RECT rect = GetPos();
    OffsetRect(&rect, origin.x, origin.y);
    *drawn = rect;
    const bool vertical = IsVertical();
    const int side = vertical ? rect.bottom - rect.top : rect.right - rect.left;
    *fill = Fill(side);
    IqBitmap* track = GetBkgBmp();
    if (!track) return;
    RECT source;
    track->GetSrcArea(source);
    RECT whole{0, 0, source.right - source.left, source.bottom - source.top};
    track->Draw(dc, rect, 0, &whole);
    const UINT blocks = track->GetBitmapBlock();
    // An image with one block has no separate filled picture, and a side of 0 would be divided by
    // below.
    if (blocks <= 1 || side <= 0 || *fill <= 0) return;
    // Source and target are cut in the same proportion, so the filled picture keeps the scale of
    // the empty one. With a 300-pixel block on a 150-pixel control and a fill of 50, 100 source
    // pixels go onto 50.
    RECT part = whole, target = rect;
    if (vertical) {
        part.bottom = static_cast<int>(static_cast<long long>(whole.bottom) * *fill / side);
        target.bottom = rect.top + *fill;
    } else {
        part.right = static_cast<int>(static_cast<long long>(whole.right) * *fill / side);
        target.right = rect.left + *fill;
    }
    track->Draw(dc, target, blocks - 1, &part);
}

// ---------------------------------------------------------------------------------------------
CqProgress::CqProgress(IqHostListener* host, IqControlNotifyListener* notify)
    : CqRangeControl(host, notify, new CqProgressData), m_progress(static_cast<CqProgressData*>(m_range)) {
    SetType(CTRL_PROGRESS);
}

CqProgress::~CqProgress() {
    // The constructor allocated this record and m_range refers to it too, so it must be deleted
    // just once.
    delete m_progress;
}

BOOL CqProgress::Create(DWORD style, const RECT& rect, HWND parent, int id) {
    LoadTrack();
    CqControl::Create(style, rect, parent, id);
    return TRUE;
}

LRESULT CqProgress::OnDraw(HDC dc, POINT origin, const RECT*) {
    if (!IsVisible() || !GetBkgBmp()) return 0;
    RECT drawn;
    int fill;
    DrawTrack(dc, origin, &drawn, &fill);
    return 0;
}

// Stores the position as given, without holding it to the range as OffsetPos does. The result
// tells whether anything changed.
bool CqProgress::SetCurPos(int position, bool update) {
    if (position == m_progress->pos) return false;
    m_progress->pos = position;
    InvalidateRect(nullptr, update);
    return true;
}

int CqProgress::GetStep() const {
    return m_progress->step;
}
// Returns the step that was in force before.
int CqProgress::SetStep(int step) {
    return std::exchange(m_progress->step, step);
}

// Moves the position but stops at the ends, and returns the position before the move. From 95 with
// delta 10 and maximum 100 it stores 100 and returns 95.
int CqProgress::OffsetPos(int delta, bool update) {
    const int previous = m_progress->pos;
    const int next = std::max(std::min(previous + delta, m_progress->max), m_progress->min);
    if (next != previous) {
        m_progress->pos = next;
        InvalidateRect(nullptr, update);
    }
    return previous;
}

int CqProgress::StepIt(bool update) {
    return OffsetPos(m_progress->step, update);
}

// ---------------------------------------------------------------------------------------------
CqSlider::CqSlider(IqHostListener* host, IqControlNotifyListener* notify)
    : CqRangeControl(host, notify, new CqSliderData), m_slider(static_cast<CqSliderData*>(m_range)) {
    SetType(CTRL_SLIDER);
}

CqSlider::~CqSlider() {
    delete m_slider;
}

BOOL CqSlider::Create(DWORD style, const RECT& rect, HWND parent, int id) {
    LoadTrack();
    ImageGaugeRecord record;
    IqBitmap* thumb = nullptr;
    const bool asked = qfw::AskImageGauge(101103, &record);
    // The record is filled only when the gauge table answered, so each argument has its own
    // fallback.
    if (LoadDefaultImage(asked ? record.fileName : L"btn_common_thumb.png", &thumb,
                         asked ? static_cast<int>(record.blockCount) : 1, asked ? record.imageFlags : 0x20, 0,
                         nullptr))
        SetThumbBmp(thumb, true);
    CqControl::Create(style, rect, parent, id);
    return TRUE;
}

// Releases the old thumb if it was owned, then takes the new one. Nothing is invalidated here, so
// a visible slider needs a redraw from the caller.
long CqSlider::SetThumbBmp(IqBitmap* image, bool owned) {
    if (m_slider->thumbOwned && m_slider->thumb) CqImageManager::GetInstance()->ReleaseImage(m_slider->thumb);
    m_slider->thumb = image;
    m_slider->thumbOwned = owned;
    return 0;
}

IqBitmap* CqSlider::GetThumbBmp() const {
    return m_slider->thumb;
}

LRESULT CqSlider::OnDraw(HDC dc, POINT origin, const RECT*) {
    if (!IsVisible()) return 0;
    RECT drawn;
    int fill;
    DrawTrack(dc, origin, &drawn, &fill);
    if (!m_slider->thumb) return 0;
    RECT source;
    m_slider->thumb->GetSrcArea(source);
    const int tw = source.right - source.left, th = source.bottom - source.top;
    const int width = drawn.right - drawn.left, height = drawn.bottom - drawn.top;
    int x, y;
    if (IsVertical()) {
        x = (width - tw) / 2;
        // Centres the thumb on the end of the fill but keeps it inside the control: fill 4 with a
        // thumb 20 high gives -6, which becomes 0. The inner max matters when the thumb is longer
        // than the control, since std::clamp needs its upper bound not to be below the lower.
        y = std::clamp(fill - th / 2, 0, std::max(0, height - th));
    } else {
        x = std::clamp(fill - tw / 2, 0, std::max(0, width - tw));
        y = (height - th) / 2;
    }
    const RECT thumb{drawn.left + x, drawn.top + y, drawn.left + x + tw, drawn.top + y + th};
    m_slider->thumb->Draw(dc, thumb, 0, nullptr);
    DrawHitAreaFrame(dc, this, RECT{thumb.left, drawn.top, thumb.right, drawn.bottom});
    return 0;
}

// Does not clamp; pen input arrives already limited by PosFromPoint. Only a real change is
// recorded for the automatic test, under the control's name or, without one, its ID.
bool CqSlider::SetCurPos(int position, bool update) {
    if (position == m_slider->pos) return false;
    m_slider->pos = position;
    if (LPCWSTR name = GetName())
        CqAutoTest::Instance()->Record(L"qfwSetSliderBarThumbPos", L"{%s} {%d}", name, position);
    else
        CqAutoTest::Instance()->Record(L"qfwSetSliderBarThumbPos", L"{CtrlID=%d} {%d}", GetID(), position);
    InvalidateRect(nullptr, update);
    return true;
}

// The reverse of Fill: turns a pen position, in the same coordinates as GetPos, into a value of
// the range.
int CqSlider::PosFromPoint(POINT point) const {
    const RECT rect = GetPos();
    const bool vertical = IsVertical();
    const int start = vertical ? rect.top : rect.left, end = vertical ? rect.bottom : rect.right;
    const CqRangeData& r = *m_slider;
    int p = vertical ? point.y : point.x;
    // A pen beyond either indent counts as being on it, so a drag past the end gives exactly the
    // minimum or maximum.
    p = std::max(std::min(p, end - r.indent), start + r.indent);
    const long long offset = p - start - r.indent, usable = end - start - 2 * r.indent;
    // The indents can use up the whole control; there is then nothing to divide by.
    if (usable <= 0) return r.min;
    if (r.length >= 100) return r.min + static_cast<int>(offset * r.length / usable);
    // In short ranges one step spans many pixels, so the value is rounded to the nearest step
    // through one extra decimal digit. Length 10, 200 usable pixels and offset 31 give q = 15,
    // hence 1 + 1 = 2. Longer ranges simply round down.
    const long long q = 10 * offset * r.length / usable;
    return r.min + static_cast<int>(q / 10 + (q % 10 >= 5 ? 1 : 0));
}

bool CqSlider::OnThumbHitTest(POINT point) {
    if (!m_slider->thumb) return false;
    RECT source;
    m_slider->thumb->GetSrcArea(source);
    const int tw = source.right - source.left, th = source.bottom - source.top;
    const RECT rect = GetPos();
    UINT hl, ht, hr, hb;
    // The four margins widen the area that counts as the thumb; they are unsigned, hence the casts
    // before subtracting.
    GetHitExp(&hl, &ht, &hr, &hb);
    const bool vertical = IsVertical();
    const int side = vertical ? rect.bottom - rect.top : rect.right - rect.left;
    const CqRangeData& r = *m_slider;
    // A range of length 0 sits at the indent, as drawing puts it.
    const int q =
        r.length == 0
            ? 0
            : static_cast<int>(static_cast<long long>(side - 2 * r.indent) * (r.pos - r.min) / r.length);
    RECT hit;
    if (vertical) {
        hit.top = rect.top + r.indent + q - th / 2 - static_cast<int>(ht);
        hit.bottom = hit.top + th + static_cast<int>(ht + hb);
        hit.left = rect.left - static_cast<int>(hl);
        hit.right = rect.right + static_cast<int>(hr);
    } else {
        // Along the track the area is the thumb plus its margins, across it the whole control.
        // With left 0, indent 10, q 50, a thumb 20 wide and margins of 5, it runs from 45 to 75.
        hit.left = rect.left + r.indent + q - tw / 2 - static_cast<int>(hl);
        hit.right = hit.left + tw + static_cast<int>(hl + hr);
        hit.top = rect.top - static_cast<int>(ht);
        hit.bottom = rect.bottom + static_cast<int>(hb);
    }
    return PtInRect(&hit, point);
}

LRESULT CqSlider::OnLButtonDown(POINT point) {
    if (!IsEnabled()) return 0;
    // With the capture held, moves and the release still arrive when the pen leaves the slider.
    if (m_host) m_host->SetCaptureCtrl(this);
    m_slider->pressed = true;
    // This test has to come before SetCurPos: once the thumb has jumped under the pen, nearly
    // every press would count as a hit.
    m_slider->dragging = OnThumbHitTest(point);
    // These style bits choose when a tap moves the thumb: 0x10 at the press, 0 at the release in
    // OnLButtonUp, other values not at all. Dragging works with each of them.
    if ((GetStyle() & 0x30) == 0x10) {
        SetCurPos(PosFromPoint(point), true);
        if (m_notify) m_notify->OnSbnThumbPosition(GetID(), m_slider->pos);
    }
    return m_slider->dragging ? 1 : 0;
}

LRESULT CqSlider::OnMouseMove(POINT point) {
    if (!m_slider->dragging) return 0;
    // The listener hears only of real changes, not of each pen move, and the scene is painted
    // after it has reacted.
    if (SetCurPos(PosFromPoint(point), false)) {
        if (m_notify) m_notify->OnSbnThumbTrack(GetID(), m_slider->pos);
        UpdateScene();
    }
    return 0;
}

LRESULT CqSlider::OnLButtonUp(POINT point) {
    if (!m_slider->pressed) return 0;
    if (m_host) m_host->ReleaseCaptureCtrl();
    m_slider->pressed = false;
    // A release outside the control ends the press. The listener gets a final position only if the
    // thumb was being dragged.
    if (!OnHitTest(point)) {
        if (m_slider->dragging && m_notify) m_notify->OnSbnThumbPosition(GetID(), PosFromPoint(point));
        m_slider->dragging = false;
        return 0;
    }
    m_slider->dragging = false;
    if ((GetStyle() & 0x30) == 0) {
        SetCurPos(PosFromPoint(point), true);
        if (m_notify) m_notify->OnSbnThumbPosition(GetID(), m_slider->pos);
    }
    return 0;
}
