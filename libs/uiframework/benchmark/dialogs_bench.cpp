// qorFrame's dialog figures on a handset of the default image (HANDSET_ROOT):
//   qorMessageBox from the call to its first paint, the first in the process and the next (printed);
//   a picker wheel's drag step (an 8-pixel pan painted at once), CPU time, and the rows it painted.
#include <benchmark/benchmark.h>

#include <chrono>
#include <optional>

#include "qfwMessageBox.h"
#include "qfwPickerWheel.h"
#include "qfwPickers.h"

namespace {
using Clock = std::chrono::steady_clock;

// The parent answers the box's creation by watching its paints; the first one ends the box.
WNDPROC g_boxProc = nullptr;
std::optional<Clock::time_point> g_painted;

LRESULT CALLBACK BoxProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    const LRESULT result = CallWindowProcW(g_boxProc, window, message, wParam, lParam);
    if (message == WM_PAINT && !g_painted) {
        g_painted = Clock::now();
        PostMessageW(window, WM_COMMAND, IDOK, 0);
    }
    return result;
}

LRESULT CALLBACK ParentProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_MSGBOX_CREATED) {
        g_boxProc = reinterpret_cast<WNDPROC>(SetWindowLongPtrW(reinterpret_cast<HWND>(lParam), GWLP_WNDPROC,
                                                                reinterpret_cast<LONG_PTR>(&BoxProc)));
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

HWND Parent() {
    static HWND parent = [] {
        WNDCLASSW wc{};
        wc.lpfnWndProc = ParentProc;
        wc.lpszClassName = L"benchParent";
        RegisterClassW(&wc);
        return CreateWindowExW(0, L"benchParent", L"", WS_POPUP | WS_VISIBLE, 0, 0, 100, 100, nullptr,
                               nullptr, nullptr, nullptr);
    }();
    return parent;
}

double MessageBoxToFirstPaintMs() {
    g_painted.reset();
    const auto start = Clock::now();
    qorMessageBox(Parent(), L"Delete the selected ringtone?", L"Ringtones", MB_YESNO, nullptr);
    return g_painted ? std::chrono::duration<double, std::milli>(*g_painted - start).count() : -1.0;
}

void BM_MessageBoxToFirstPaint(benchmark::State& state) {
    static const double first = MessageBoxToFirstPaintMs();
    for (auto _ : state) state.SetIterationTime(MessageBoxToFirstPaintMs() / 1000.0);
    state.counters["first_in_process_ms"] = first;
}
BENCHMARK(BM_MessageBoxToFirstPaint)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

// The wheel date picker runs the drag steps on its year wheel once it is up.
class DragPicker : public CqDatePickerEx {
public:
    DragPicker(const SYSTEMTIME& date, benchmark::State& state)
        : CqDatePickerEx(nullptr, nullptr, &date), m_state(state) {}
    BOOL OnInitDialog() override {
        const BOOL result = CqDatePickerEx::OnInitDialog();
        auto* wheel = dynamic_cast<CqPickerWheel*>(GetControl(3003));
        if (wheel) {
            wheel->PaintToHostOSB();
            wheel->GetCache()->TakeRenderCount();
            int step = 8, travelled = 0;
            long steps = 0;
            for (auto _ : m_state) {
                // Back and forth over ten years, never past the ends.
                if (travelled + step > 10 * wheel->GetRowHeight() || travelled + step < 0) step = -step;
                travelled += step;
                wheel->ProcessMousePan(step);
                ++steps;
            }
            m_state.counters["rows_painted_per_step"] =
                double(wheel->GetCache()->TakeRenderCount()) / double(steps ? steps : 1);
        }
        PostMessageW(GetSafeHwnd(), WM_COMMAND, IDCANCEL, 0);
        return result;
    }

private:
    benchmark::State& m_state;
};

void BM_WheelDragStep(benchmark::State& state) {
    SYSTEMTIME date{};
    date.wYear = 1960;
    date.wMonth = 6;
    date.wDay = 15;
    DragPicker picker(date, state);
    picker.DoModal(nullptr);
}
BENCHMARK(BM_WheelDragStep)->MeasureProcessCPUTime()->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
