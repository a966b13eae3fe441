// CMyPieHelperMgr: the one loader of the HTML-to-text helper "\windows\PageParse.dll". It reads
// whether the registry allows the helper, loads it by name, binds its four exports, creates the
// parser host on the calling thread and loads the host's empty page on a thread of its own; parse
// requests pass on only once that thread has run. Callers fall back to their own conversion while
// IsEnabled or IsReady answers 0.
#pragma once

#include <windows.h>

#include <atomic>

class CMyPieHelperMgr {
public:
    CMyPieHelperMgr() = default;
    virtual ~CMyPieHelperMgr();
    CMyPieHelperMgr(const CMyPieHelperMgr&) = delete;
    CMyPieHelperMgr& operator=(const CMyPieHelperMgr&) = delete;

    // The calling thread owns the host window and must run its message loop.
    virtual BOOL InitInstance(void* unused);
    // Waits for the initialisation thread, then frees the library: TRUE when that succeeded.
    virtual BOOL ExitInstance();
    virtual int ThreadInit();
    // Writes the text of `html` into `output` when the helper is ready; always answers 1.
    virtual int Parse(const wchar_t* html, int second, wchar_t* output, int capacity);
    virtual BYTE IsEnabled() { return enabled_; }
    virtual BYTE IsReady() { return ready_.load(std::memory_order_acquire); }

    // HKLM "software\Qor\Pelara2D" "LoadPieHelpDll": only a DWORD 0 says no.
    static bool IsAllowedByRegistry();
    // The initialisation thread while it may still run (for a caller that waits for readiness).
    HANDLE InitThread() const { return thread_; }

private:
    using CreateFn = int (*)();
    using InitFn = int (*)();
    using ParseFn = int (*)(const wchar_t*, int, wchar_t*, int);
    using DestroyFn = int (*)();

    static DWORD WINAPI ThreadProc(LPVOID self);

    HMODULE module_ = nullptr;
    CreateFn create_ = nullptr;
    InitFn init_ = nullptr;
    ParseFn parse_ = nullptr;
    DestroyFn destroy_ = nullptr;
    std::atomic<BYTE> ready_{0};  // written once by the thread, read without a lock
    BYTE enabled_ = 0;
    HANDLE thread_ = nullptr;
};

CMyPieHelperMgr* GetPieHelperMgr();
