// RevInfo.dll's exports: the proxy handed out forwards every call to its About box.
#include <new>

#include "RevInfo.h"
#include "about_dialog.h"
#include "rev_trace.h"

namespace {

// Set at process attach, before a caller can reach the exports; GetIQorRevInfo2 passes it to the
// dialog.
HINSTANCE g_module = nullptr;

// Owns the dialog it is given and deletes it with itself; copying is off because two proxies would
// delete the same dialog.
class CRevInfoProxy final : public IQorRevInfo2 {
public:
    explicit CRevInfoProxy(revinfo::CAboutDialog* dialog) : m_dialog(dialog) {}
    ~CRevInfoProxy() { delete m_dialog; }
    CRevInfoProxy(const CRevInfoProxy&) = delete;
    CRevInfoProxy& operator=(const CRevInfoProxy&) = delete;

    void SetOption(int option) override { m_dialog->SetOption(option); }
    void SetAppName(LPCWSTR name) override { m_dialog->SetAppName(name); }
    void SetVersionText(LPCWSTR text) override { m_dialog->SetVersionText(text); }
    void SetVersion(int major, int minor) override { m_dialog->SetVersion(major, minor); }
    void SetBuildText(LPCWSTR text) override { m_dialog->SetBuildText(text); }
    void SetNoticeYears(int first, int last) override { m_dialog->SetNoticeYears(first, last); }
    INT_PTR DoModal(HWND parent) override { return m_dialog->DoModal(parent); }
    void Paint(HWND window, HDC dc) override { m_dialog->Paint(window, dc); }
    void SetDescription(LPCWSTR text) override { m_dialog->SetDescription(text); }
    int Reserved() override { return 0; }

private:
    revinfo::CAboutDialog* m_dialog;
};

}  // namespace

// Either allocation may fail and give null. The dialog belongs to this function until the proxy
// exists, so it is deleted here when the proxy can't be made.
extern "C" IQorRevInfo2* GetIQorRevInfo2() {
    auto* dialog = new (std::nothrow) revinfo::CAboutDialog(g_module);
    if (!dialog) return nullptr;
    auto* proxy = new (std::nothrow) CRevInfoProxy(dialog);
    if (!proxy) delete dialog;
    return proxy;
}

// The pointer must come from GetIQorRevInfo2, since the cast is unchecked; it makes the proxy's
// own destructor run, and null is ignored.
extern "C" void ReleaseIQorRevInfo2(IQorRevInfo2* revInfo) {
    delete static_cast<CRevInfoProxy*>(revInfo);
}

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) {
        g_module = instance;
        DisableThreadLibraryCalls(reinterpret_cast<HMODULE>(instance));
        RevTrace(L"RevInfo.dll DLL_PROCESS_ATTACH");
    } else if (reason == DLL_PROCESS_DETACH) {
        RevTrace(L"RevInfo.dll DLL_PROCESS_DETACH");
        // Comes after the detach trace so that the end mark follows it in the log.
        revinfo::RevTraceFinish();
    }
    return TRUE;
}
