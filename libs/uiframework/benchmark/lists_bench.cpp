// The lists' figures, each beside what a user would pick instead:
//   a list view scroll step at 480 x 640 (200 rows of 480 x 96 with a text and a 64 x 64 alpha
//   picture, 8-pixel steps) through the item buffer, against drawing the visible rows anew each
//   frame; rows drawn and allocations per step are counted;
//   a list box drag step (the pan painted straight into the scene's buffer).
// Before timing, both list view paths are checked to give the same pixels.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cwchar>
#include <memory>
#include <vector>

#include "qfwDraw.h"
#include "qfwLists.h"
#include "qfwScrollOSB.h"

// Times three ways of moving a list by 8 pixels: a list view that scrolls and paints through
// OnDraw, the same kind of rows drawn directly, and a list box that is panned. The first two share
// the row class and the walking pattern, so their figures differ by the painting path. Both draw
// into 16-bit memory frames, and a one-time comparison of such frames must succeed before the list
// view is timed. Row draws and allocations are running totals, so the list view benchmark reads
// them before its loop and reports the difference.
extern std::atomic<long> g_allocations;

namespace {
// The content is 200 * 96 = 19200 pixels high, so the furthest scroll position is 19200 - 640 =
// 18560. That is a multiple of kStep, so a walk in steps of 8 lands exactly on both ends.
constexpr int kWidth = 480, kHeight = 640, kRowHeight = 96, kRows = 200, kStep = 8;

// A 16-bit frame of the screen's size with a memory DC over it.
struct Frame {
    HDC dc = CreateCompatibleDC(nullptr);
    // Must stay declared before bitmap: members are initialised in this order and CreateDIB565
    // fills in the pixel address here. Declared later, the nullptr initialiser would wipe it.
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIB565(nullptr, kWidth, kHeight, &bits);
    HGDIOBJ previous = SelectObject(dc, bitmap);
    ~Frame() {
        // GDI does not free a bitmap that is still selected into a device context, so the former
        // one goes back first.
        SelectObject(dc, previous);
        DeleteObject(bitmap);
        DeleteDC(dc);
    }
    bool SameAs(const Frame& other) const {
        // DIB rows are padded to four bytes: 480 * 2 = 960 needs no padding, and 960 * 640 gives
        // 614400 bytes to compare.
        const size_t bytes = size_t((kWidth * 2 + 3) & ~3) * kHeight;
        return std::equal(static_cast<const BYTE*>(bits), static_cast<const BYTE*>(bits) + bytes,
                          static_cast<const BYTE*>(other.bits));
    }
};

// The 64 x 64 picture every row shows: a premultiplied disc fading to its edge.
struct Picture {
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP bitmap = nullptr;
    HGDIOBJ previous = nullptr;
    Picture() {
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        info.bmiHeader.biWidth = 64;
        // A negative height puts row 0 at the top, which the index y * 64 + x relies on.
        info.bmiHeader.biHeight = -64;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        void* p = nullptr;
        bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &p, nullptr, 0);
        auto* pixels = static_cast<DWORD*>(p);
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x) {
                const int dx = x - 32, dy = y - 32, d2 = dx * dx + dy * dy;
                // AlphaBlend with AC_SRC_ALPHA needs colours already scaled by alpha. At x = 48, y
                // = 32, d2 is 256, so a is 255 - 63 = 192 and the colour becomes 28, 90, 161.
                const DWORD a = d2 >= 32 * 32 ? 0 : DWORD(255 - d2 * 255 / (32 * 32));
                pixels[y * 64 + x] =
                    (a << 24) | ((a * 38 / 255) << 16) | ((a * 120 / 255) << 8) | (a * 214 / 255);
            }
        previous = SelectObject(dc, bitmap);
    }
    ~Picture() {
        SelectObject(dc, previous);
        DeleteObject(bitmap);
        DeleteDC(dc);
    }
};

long g_rowDraws = 0;

// The rows' face, as a program's list would show its texts.
HFONT RowFont() {
    // Created on the first call and kept for the process, so later row draws pay nothing for the
    // font.
    static HFONT font = [] {
        LOGFONTW face{};
        face.lfHeight = -26;
        face.lfWeight = FW_NORMAL;
        face.lfQuality = CLEARTYPE_QUALITY;
        wcscpy(face.lfFaceName, L"Tahoma");
        return CreateFontIndirectW(&face);
    }();
    return font;
}

// Both paths draw rows with this same code, so a difference in pixels comes from the path. With a
// null list the row has no listeners, and its owner must place it with SetPos, because Create is
// given the same top rectangle for every index. The picture is borrowed and must outlive the row.
class BenchRow : public CqListViewItem {
public:
    BenchRow(CqListView* list, int index, const Picture* picture)
        : CqListViewItem(list ? list->AsIqHostListener() : nullptr,
                         list ? list->AsIqControlNotifyListener() : nullptr),
          m_picture(picture) {
        Create(QFW_STYLE_VISIBLE, RECT{0, 0, kWidth, kRowHeight}, nullptr, index);
        swprintf(m_text, 32, L"Row %d", index);
    }
    bool OnCacheStateChanged(bool) override { return true; }
    LRESULT OnDraw(HDC dc, POINT origin, const RECT*) override {
        ++g_rowDraws;
        RECT r = GetPos();
        // DrawVisible passes minus the scroll position as origin.y: row 10 starts at 960, so at
        // position 900 it is drawn at 60.
        OffsetRect(&r, origin.x, origin.y);
        CqDC(dc).FillSolidRect(&r, RGB(255, 255, 255));
        const RECT line{r.left, r.bottom - 1, r.right, r.bottom};
        CqDC(dc).FillSolidRect(&line, RGB(214, 218, 224));
        AlphaBlend(dc, r.left + 16, r.top + 16, 64, 64, m_picture->dc, 0, 0, 64, 64,
                   BLENDFUNCTION{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA});
        RECT text{r.left + 96, r.top, r.right, r.bottom};
        SetBkMode(dc, TRANSPARENT);
        HGDIOBJ font = SelectObject(dc, RowFont());
        DrawTextW(dc, m_text, -1, &text, DT_LEFT | DT_VCENTER | DT_SINGLELINE);
        SelectObject(dc, font);
        return 0;
    }

private:
    const Picture* m_picture;
    wchar_t m_text[32];
};

class QuietNotify : public IqControlNotifyListener {};

// A host that keeps nothing: the list view paints through OnDraw here.
class QuietHost : public IqHostListener {
public:
    explicit QuietHost(HDC paint = nullptr) : m_paint(paint) {}
    void InvalidateScene(const RECT*) override {}
    void UpdateScene() override {}
    // Null for the list view; the list box benchmark passes its frame's DC, so what the box paints
    // during a pan lands in that frame.
    HDC OSBBeginPaint(HDC, const RECT*) override { return m_paint; }
    void OSBEndPaint() override {}
    bool DPtoLP(RECT*) override { return true; }
    bool DPtoLP(POINT*) override { return true; }
    bool LPtoDP(RECT*) override { return true; }
    bool LPtoDP(POINT*) override { return true; }
    bool GetViewport(RECT* rect) override {
        *rect = RECT{0, 0, kWidth, kHeight};
        return true;
    }
    CqControl* SetCaptureCtrl(CqControl*) override { return nullptr; }
    void ReleaseCaptureCtrl() override {}
    CqControl* SetFocusCtrl(CqControl*) override { return nullptr; }

private:
    HDC m_paint;
};

// The list is declared last because it takes the addresses of host and notify. It is also
// destroyed first, while they and the picture still exist.
struct ListViewSetup {
    Picture picture;
    QuietHost host;
    QuietNotify notify;
    CqListView list{&host, &notify};
    ListViewSetup() {
        list.Create(QFW_STYLE_VISIBLE, RECT{0, 0, kWidth, kHeight}, nullptr, 1);
        list.SetBkgColor(RGB(255, 255, 255));
        for (int i = 0; i < kRows; ++i) list.AddItem(new BenchRow(&list, i, &picture), true);
    }
};

// The anchor: the visible rows drawn anew at the position.
void DrawVisible(const std::vector<std::unique_ptr<BenchRow>>& rows, HDC dc, int pos) {
    const RECT all{0, 0, kWidth, kHeight};
    CqDC(dc).FillSolidRect(&all, RGB(255, 255, 255));
    for (const auto& row : rows) {
        const RECT r = row->GetPos();
        // Rows that only touch an edge are skipped. At position 0 rows 0 to 6 are drawn; at 40 row
        // 0 still shows its lower 56 pixels and row 7 its top 8, so eight are drawn.
        if (r.bottom <= pos || r.top >= pos + kHeight) continue;
        row->OnDraw(dc, POINT{0, -pos}, &all);
    }
}

// Ping-pong over the content, 8 pixels a step.
struct Walker {
    int pos = 0, step = kStep;
    int Next() {
        // At 18560 the next step would give 18568, so the sign flips and pos becomes 18552. The
        // returned move is signed: the list view scrolls by it, while the direct path reads pos.
        if (pos + step < 0 || pos + step > kRows * kRowHeight - kHeight) step = -step;
        pos += step;
        return step;
    }
};

bool SamePixelsChecked() {
    // The static runs the check once, however often the library calls the benchmark function.
    static const bool same = [] {
        ListViewSetup setup;
        std::vector<std::unique_ptr<BenchRow>> rows;
        for (int i = 0; i < kRows; ++i) {
            rows.push_back(std::make_unique<BenchRow>(nullptr, i, &setup.picture));
            rows.back()->SetPos(RECT{0, i * kRowHeight, kWidth, (i + 1) * kRowHeight}, false, false);
        }
        Frame ours, anchor;
        const RECT all{0, 0, kWidth, kHeight};
        Walker walker;
        for (int i = 0; i < 300; ++i) {
            // The first pass scrolls by 0 to compare the starting frame; the other 299 go down to
            // 2392 without a turn.
            setup.list.GetOSB()->ScrollBy(i ? walker.Next() : 0);
            setup.list.OnDraw(ours.dc, POINT{0, 0}, &all);
            DrawVisible(rows, anchor.dc, setup.list.GetOSB()->GetScrollPos());
            if (!ours.SameAs(anchor)) {
                std::fprintf(stderr,
                             "list view step %d at %d: the buffered frame differs from the drawn one\n", i,
                             walker.pos);
                return false;
            }
        }
        return true;
    }();
    return same;
}

void BM_ListViewScrollStep(benchmark::State& state) {
    if (!SamePixelsChecked()) {
        // SkipWithError does not leave the function, so the return is needed to keep the loop from
        // running.
        state.SkipWithError("the two paths give different pixels");
        return;
    }
    ListViewSetup setup;
    Frame frame;
    const RECT all{0, 0, kWidth, kHeight};
    setup.list.OnDraw(frame.dc, POINT{0, 0}, &all);  // the ring is filled once
    Walker walker;
    // Read after the setup and the first full paint, so neither is charged to a step.
    const long allocations = g_allocations.load(), draws = g_rowDraws;
    long steps = 0;
    for (auto _ : state) {
        setup.list.GetOSB()->ScrollBy(walker.Next());
        setup.list.OnDraw(frame.dc, POINT{0, 0}, &all);
        ++steps;
    }
    state.counters["allocations_per_step"] =
        double(g_allocations.load() - allocations) / double(steps ? steps : 1);
    state.counters["rows_drawn_per_step"] = double(g_rowDraws - draws) / double(steps ? steps : 1);
}
// Counts the CPU time of all the process's threads, not just the one running the loop.
BENCHMARK(BM_ListViewScrollStep)->MeasureProcessCPUTime()->Unit(benchmark::kMicrosecond);

void BM_ListViewRedrawVisible(benchmark::State& state) {
    Picture picture;
    std::vector<std::unique_ptr<BenchRow>> rows;
    for (int i = 0; i < kRows; ++i) {
        rows.push_back(std::make_unique<BenchRow>(nullptr, i, &picture));
        rows.back()->SetPos(RECT{0, i * kRowHeight, kWidth, (i + 1) * kRowHeight}, false, false);
    }
    Frame frame;
    Walker walker;
    for (auto _ : state) {
        walker.Next();
        DrawVisible(rows, frame.dc, walker.pos);
    }
}
BENCHMARK(BM_ListViewRedrawVisible)->MeasureProcessCPUTime()->Unit(benchmark::kMicrosecond);

// A pan step of a list box of 50 rows, painted into the scene's buffer.
void BM_ListBoxDragStep(benchmark::State& state) {
    Frame frame;
    QuietHost host(frame.dc);
    QuietNotify notify;
    CqListBox list(&host, &notify);
    list.Create(QFW_STYLE_VISIBLE, RECT{16, 0, 464, 600}, nullptr, 1);
    for (int i = 0; i < 50; ++i) list.AddItem(L"A row of the list box");
    const RECT all{0, 0, kWidth, kHeight};
    list.OnDraw(frame.dc, POINT{0, 0}, &all);
    int pos = 0, step = kStep;
    // The furthest offset is the height of all rows less one page. With rows 60 high and ten to a
    // page it would be 3000 - 600 = 2400.
    const int last = 50 * list.GetItemHeight() - list.GetItemOfPage() * list.GetItemHeight();
    for (auto _ : state) {
        if (pos + step < 0 || pos + step > last) step = -step;
        pos += step;
        list.ProcessMousePan(POINT{0, step});
    }
}
BENCHMARK(BM_ListBoxDragStep)->MeasureProcessCPUTime()->Unit(benchmark::kMicrosecond);

}  // namespace
