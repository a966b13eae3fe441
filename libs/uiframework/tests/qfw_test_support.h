// Helpers of the qorFrame tests: files on the test's handset, small DIB sections, and a host and a
// notify listener that record what controls ask and report.
#pragma once

#include <string>
#include <vector>

#include "qfwControl.h"
#include "qfwDraw.h"

namespace qfwtest {

// Writes bytes (or UTF-8 text) to a CE path of the test's handset.
void WriteFile(const std::wstring& cePath, const std::string& bytes);

// A top-down DIB section of 32 bits (B, G, R, A per pixel, premultiplied) or 16 bits (5-6-5).
struct Dib {
    HBITMAP bitmap = nullptr;
    void* bits = nullptr;
    int width = 0, height = 0, bpp = 0;
    Dib(int w, int h, int bitsPerPixel);
    ~Dib();
    Dib(const Dib&) = delete;
    Dib& operator=(const Dib&) = delete;
    DWORD& Pixel32(int x, int y) { return static_cast<DWORD*>(bits)[y * width + x]; }
    WORD& Pixel16(int x, int y) {
        return reinterpret_cast<WORD*>(static_cast<BYTE*>(bits) + y * Stride())[x];
    }
    int Stride() const { return bpp == 16 ? ((width * 2 + 3) & ~3) : width * 4; }
    void Fill32(DWORD value);
    void Fill16(WORD value);
};

// A memory DC with a Dib selected.
class DibDC {
public:
    explicit DibDC(Dib& dib);
    ~DibDC();
    DibDC(const DibDC&) = delete;
    DibDC& operator=(const DibDC&) = delete;
    operator HDC() const { return m_dc; }

private:
    HDC m_dc;
    HGDIOBJ m_previous;
};

// A 32-bit PNG file of solid columns: column x gets colour(x).
std::string PngOfColumns(int width, int height, DWORD (*colour)(int x));
// A PNG with every pixel one premultiplied B, G, R, A value.
std::string SolidPng(int width, int height, BYTE r, BYTE g, BYTE b, BYTE a);

// Records the host calls controls make; logical and device coordinates are the same.
class RecordingHost : public IqHostListener {
public:
    void InvalidateScene(const RECT* rect) override {
        if (rect) invalidated.push_back(*rect);
    }
    void UpdateScene() override { ++updates; }
    HDC OSBBeginPaint(HDC, const RECT*) override { return nullptr; }
    void OSBEndPaint() override {}
    bool DPtoLP(RECT*) override { return true; }
    bool DPtoLP(POINT*) override { return true; }
    bool LPtoDP(RECT*) override { return true; }
    bool LPtoDP(POINT*) override { return true; }
    bool GetViewport(RECT*) override { return false; }
    CqControl* SetCaptureCtrl(CqControl* control) override {
        CqControl* previous = capture;
        capture = control;
        return previous;
    }
    void ReleaseCaptureCtrl() override { capture = nullptr; }
    CqControl* SetFocusCtrl(CqControl* control) override {
        CqControl* previous = focus;
        focus = control;
        return previous;
    }

    std::vector<RECT> invalidated;
    int updates = 0;
    CqControl* capture = nullptr;
    CqControl* focus = nullptr;
};

// Records notifications as "Name id [args]".
class RecordingNotify : public IqControlNotifyListener {
public:
    void OnBnClicked(int id) override { Add(L"Clicked", id); }
    void OnBnPushed(int id) override { Add(L"Pushed", id); }
    void OnBnReleased(int id) override { Add(L"Released", id); }
    void OnEnChanged(int id) override { Add(L"EnChanged", id); }
    void OnSbnThumbPosition(int id, int pos) override { Add(L"ThumbPosition", id, pos); }
    void OnSbnThumbTrack(int id, int pos) override { Add(L"ThumbTrack", id, pos); }
    void OnContextMenu(int id) override { Add(L"ContextMenu", id); }
    void OnCbnSelEndOK(int id, int selection) override { Add(L"SelEndOK", id, selection); }
    void OnCbnDropDown(int id) override { Add(L"DropDown", id); }
    void OnCbnCloseUp(int id) override { Add(L"CloseUp", id); }
    void OnLbnSelChanged(int id, int selection) override { Add(L"LbnSelChanged", id, selection); }
    void OnControlNotificationEx(int id, DWORD code, LPARAM) override {
        Add(L"NotifyEx", id, static_cast<int>(code));
    }

    std::vector<std::wstring> events;

private:
    void Add(const wchar_t* name, int id) {
        events.push_back(std::wstring(name) + L" " + std::to_wstring(id));
    }
    void Add(const wchar_t* name, int id, int value) {
        events.push_back(std::wstring(name) + L" " + std::to_wstring(id) + L" " + std::to_wstring(value));
    }
};

}  // namespace qfwtest

namespace qfwtest {
// Copies a file of the build machine into the handset.
void InstallFile(const std::string& hostPath, const std::wstring& cePath);
// Installs the test skins and their pictures into \Windows\.
void InstallTestSkins();
// Dispatches messages until done() holds; false when timeoutMs pass first (a timer message wakes
// the loop, no sleeping).
template <typename Done>
bool PumpUntil(Done&& done, UINT timeoutMs = 5000) {
    const DWORD start = GetTickCount();
    const UINT_PTR timer = SetTimer(nullptr, 0, 20, nullptr);
    MSG msg;
    bool ok = done();
    while (!ok && GetTickCount() - start < timeoutMs && GetMessageW(&msg, nullptr, 0, 0)) {
        DispatchMessageW(&msg);
        ok = done();
    }
    KillTimer(nullptr, timer);
    return ok;
}
}  // namespace qfwtest
