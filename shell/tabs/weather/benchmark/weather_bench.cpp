// The weather tab's redraw per frame at 480 x 640, on a handset made from the default image: the
// ready page drawn in full (texts, pictures, five tiles), beside what each animation frame draws
// instead: the kept page copied back with one rain frame blended over it, and one fade-in step
// (the composed page blended over the background). Before timing, the kept copy is checked to
// give the same pixels as the full draw.
#include <benchmark/benchmark.h>
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "base/image_factory.h"
#include "base/reg_helper.h"
#include "base/weather_settings.h"
#include "tabs/weather/forecast_control.h"
#include "tabs/weather/weather_widget.h"

namespace {

constexpr int kWidth = 480;
constexpr int kHeight = 432;  // the widget area of a 480 x 640 screen
constexpr wchar_t kWeather[] = L"\\SOFTWARE\\Qor\\Pelara2D\\Weather";

struct Page {
    HDC dc = CreateCompatibleDC(nullptr);
    void* bits = nullptr;
    HBITMAP bitmap = nullptr;
    HGDIOBJ previous = nullptr;
    Page() {
        BITMAPINFO info = {};
        info.bmiHeader = {sizeof(BITMAPINFOHEADER), kWidth, -kHeight, 1, 16, BI_RGB, 0, 0, 0, 0, 0};
        bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
        previous = SelectObject(dc, bitmap);
        std::memset(bits, 0x21, size_t(kWidth) * kHeight * 2);
    }
    ~Page() {
        SelectObject(dc, previous);
        DeleteObject(bitmap);
        DeleteDC(dc);
    }
};

void Text(const std::wstring& key, const wchar_t* name, const wchar_t* value) {
    CRegHelper reg;
    if (reg.Open(HKEY_LOCAL_MACHINE, key.c_str())) reg.SetString(name, value);
}

// One city with five days, the layout of the default image, the ready page.
WeatherWidget* ReadyWidget() {
    ImageFactory* factory = ImageFactory::Instance();
    factory->Initialize();
    for (const wchar_t* name :
         {L"weather_line.png", L"weather_half_line.png", L"weather_nodata.png", L"weather_up.png",
          L"weather_up_pressed.png", L"weather_down.png", L"weather_down_pressed.png"})
        factory->GetImageNames()->Add((std::wstring(L"\\Windows\\Pelara2D\\") + name).c_str());
    std::wstring slot = std::wstring(kWeather) + L"\\0";
    Text(slot, L"Location", L"New York, United States");
    Text(slot, L"CurrentTemp", L"72");
    Text(slot, L"Icon", L"1");
    for (int d = 0; d < 5; ++d) {
        std::wstring day = slot + L"\\Forecast" + std::to_wstring(d);
        Text(day, L"DayCode", L"Mon");
        Text(day, L"HighTemp", L"70");
        Text(day, L"LowTemp", L"55");
        Text(day, L"Icon", L"6");
    }
    auto* widget = new WeatherWidget;
    const wchar_t* layout[][2] = {
        {L"2", L"16,60,448,44"},
        {L"4", L"48,60,384,44"},
        {L"5", L"16,228,220,28"},
        {L"8", L"168,100,160,88"},
        {L"9", L"5"},
        {L"10", L"6"},
        {L"14", L"8,192"},
        {L"15", L"8,66"},
        {L"17", L"28,104"},
        {L"19", L"336,112,128,36"},
        {L"20", L"336,152,128,36"},
        {L"27", L"0,4,120,28"},
        {L"29", L"0,0,60,32"},
        {L"31", L"90,222"},
        {L"32", L"8,260"},
        {L"33", L"0,400,480,28"},
        {L"34", L"0,0,120,136"},
        {L"35", L"244,228,220,28"},
        {L"36", L"1"},
        {L"37", L"0"},
        {L"38", L"168,188,300,32"},
        {L"39", L"3"},
        {L"40", L"4"},
        {L"41", L"2"},
        {L"42", L"192,104"},
        {L"43", L"32,192,416,32"},
        {L"44", L"0,20"},
    };
    for (auto& p : layout) widget->SetProperty(_wtoi(p[0]), p[1]);
    widget->Initialize(kWidth);
    CPosRect area(0, 0, kWidth, kHeight), title(0, 0, kWidth, 56);
    widget->Resize(&area, &title);
    widget->SetActive(true);
    widget->InitWeatherData();
    widget->SetState(StateReady);
    return widget;
}

WeatherWidget* g_widget = nullptr;

void BM_WeatherPageFullRedraw(benchmark::State& state) {
    Page page;
    for (auto _ : state) {
        g_widget->RenderContent(page.dc);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_WeatherPageFullRedraw)->Unit(benchmark::kMicrosecond);

void BM_WeatherRainFrame(benchmark::State& state) {
    Page kept, page;
    g_widget->RenderContent(kept.dc);
    for (auto _ : state) {
        state.PauseTiming();
        CWeatherRainBrush frame;
        frame.LoadRainBrushFromBrn(L"QH_rainbrush_10.brn", L"QH_rainbrush_10_mask.brn");
        state.ResumeTiming();
        BitBlt(page.dc, 0, 0, kWidth, kHeight, kept.dc, 0, 0, SRCCOPY);
        frame.Render(page.dc);
    }
}
BENCHMARK(BM_WeatherRainFrame)->Unit(benchmark::kMicrosecond);

void BM_WeatherFadeInStep(benchmark::State& state) {
    Page composed, page;
    g_widget->RenderContent(composed.dc);
    BLENDFUNCTION blend = {AC_SRC_OVER, 0, 127, 0};
    for (auto _ : state) {
        AlphaBlend(page.dc, 0, 0, kWidth, kHeight, composed.dc, 0, 0, kWidth, kHeight, blend);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_WeatherFadeInStep)->Unit(benchmark::kMicrosecond);

// The kept page that the rain draws over is the full draw's pixels.
bool KeptPageIsTheDrawnPage() {
    Page drawn, kept;
    g_widget->RenderContent(drawn.dc);
    BitBlt(kept.dc, 0, 0, kWidth, kHeight, drawn.dc, 0, 0, SRCCOPY);
    return std::memcmp(drawn.bits, kept.bits, size_t(kWidth) * kHeight * 2) == 0;
}

}  // namespace

// Runs on the handset the environment names, as the other benchmarks do (HANDSET_ROOT, and
// HANDSET_IMAGE for a new one); the widget reads the default image's pictures.
int main(int argc, char** argv) {
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    g_widget = ReadyWidget();
    if (!KeptPageIsTheDrawnPage()) {
        std::fprintf(stderr, "the kept page differs from the drawn one\n");
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    delete g_widget;
    ImageFactory::Deinitialize();
    CoUninitialize();
    return 0;
}
