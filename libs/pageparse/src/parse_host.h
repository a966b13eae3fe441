// The library's one host object: the hidden window "MiniPIE", the "AtlAxWin80" child that hosts
// the document control, the control's IWebBrowser2 and the event sink advised on it.
#pragma once

#include <mutex>

#include <windows.h>

namespace pageparse {

class ParseHost {
public:
    static ParseHost& Instance();

    void Create();
    void Init();
    void Parse(const wchar_t* html, wchar_t* out, int outChars);
    void Destroy();
    // The host window exists: the module must stay loaded.
    bool Alive();

private:
    // The control's events: title changes name the host window; the rest is traced or ignored.
    class BrowserEvents final : public IDispatch {
    public:
        explicit BrowserEvents(ParseHost* host) : host_(host) {}
        HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override;
        // Lives and dies with the host: no count.
        ULONG STDMETHODCALLTYPE AddRef() override { return 1; }
        ULONG STDMETHODCALLTYPE Release() override { return 1; }
        HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* pctinfo) override;
        HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT iTInfo, LCID lcid, ITypeInfo** ppTInfo) override;
        HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID riid, LPOLESTR* rgszNames, UINT cNames, LCID lcid,
                                                DISPID* rgDispId) override;
        HRESULT STDMETHODCALLTYPE Invoke(DISPID dispIdMember, REFIID riid, LCID lcid, WORD wFlags,
                                         DISPPARAMS* pDispParams, VARIANT* pVarResult, EXCEPINFO* pExcepInfo,
                                         UINT* puArgErr) override;

    private:
        ParseHost* host_;
    };

    ParseHost() : events_(this) {}

    static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT OnCreate(HWND window);
    void OnDestroy(HWND window);
    void OnSize(int width, int height);
    void ReleaseBrowser();
    // The control's IWebBrowser2 with a reference, obtained from the child window when not held.
    IWebBrowser2* Browser();
    HWND Window();

    std::mutex lock_;  // InitParseHTML and ParseHTML may come from other threads
    HWND window_ = nullptr;
    HWND child_ = nullptr;
    IWebBrowser2* browser_ = nullptr;
    DWORD sinkCookie_ = 0;
    bool comInitialised_ = false;
    BrowserEvents events_;
};

}  // namespace pageparse
