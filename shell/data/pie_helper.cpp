/*
 * Loads an HTML parsing library at run time and gates its use behind a registry switch and a
 * readiness flag. InitInstance binds the exports, calls the create function itself and leaves the
 * init function to a second thread, which then sets the flag. Parse forwards nothing until it sees
 * that flag. ExitInstance joins the thread before it tears the library down, then resets the
 * state.
 */
#include "data/pie_helper.h"

#include "base/trace.h"
#include "data/reg_access.h"
#include "frame/thread_join.h"

namespace {
constexpr wchar_t kSwitchKey[] = L"software\\Qor\\Pelara2D";
constexpr wchar_t kSwitchValue[] = L"LoadPieHelpDll";
constexpr wchar_t kLibrary[] = L"\\windows\\PageParse.dll";
}  // namespace

CMyPieHelperMgr::~CMyPieHelperMgr() {
    // A helper still loaded at exit goes with the process; only the thread handle is ours to close.
    if (thread_ != nullptr) {
        JoinAnsweringSends(thread_, INFINITE);
        CloseHandle(thread_);
    }
}

bool CMyPieHelperMgr::IsAllowedByRegistry() {
    RegKeyAccess key;
    bool allowed = true;
    DWORD value = 0;
    // QueryDword fails for an absent value or one of another type, which leaves the default true
    // standing: a stored 0 gives false, a stored 5 gives true.
    if (key.OpenOrCreate(HKEY_LOCAL_MACHINE, kSwitchKey, 1) && key.QueryDword(kSwitchValue, &value))
        allowed = value != 0;
    key.Close();
    return allowed;
}

BOOL CMyPieHelperMgr::InitInstance(void*) {
    enabled_ = IsAllowedByRegistry() ? 1 : 0;
    if (!enabled_) {
        DebugTrace(L"P2D CMyPieHelperMgr::InitInstance(0)\n");
        return FALSE;
    }
    module_ = LoadLibraryW(kLibrary);
    if (module_ == nullptr) {
        DebugTrace(L"P2D CMyPieHelperMgr::InitInstance(0,1)\n");
        return FALSE;
    }
    create_ = reinterpret_cast<CreateFn>(GetProcAddress(module_, L"CreateParseHTML"));
    init_ = reinterpret_cast<InitFn>(GetProcAddress(module_, L"InitParseHTML"));
    parse_ = reinterpret_cast<ParseFn>(GetProcAddress(module_, L"ParseHTML"));
    destroy_ = reinterpret_cast<DestroyFn>(GetProcAddress(module_, L"DestoryParseHTML"));
    if (create_ != nullptr && create_() >= 0) {
        // Starts suspended so that the priority and thread_ are set before ThreadInit can run.
        HANDLE thread = CreateThread(nullptr, 0, ThreadProc, this, CREATE_SUSPENDED, nullptr);
        if (thread != nullptr) SetThreadPriority(thread, THREAD_PRIORITY_NORMAL);
        if (thread == nullptr) {
            DebugTrace(L"P2D CMyPieHelperMgr::InitInstance(0,2)\n");
            return FALSE;
        }
        thread_ = thread;
        ResumeThread(thread);
    }
    DebugTrace(L"P2D CMyPieHelperMgr::InitInstance(1)\n");
    return TRUE;
}

DWORD WINAPI CMyPieHelperMgr::ThreadProc(LPVOID self) {
    return DWORD(static_cast<CMyPieHelperMgr*>(self)->ThreadInit());
}

int CMyPieHelperMgr::ThreadInit() {
    if (init_ != nullptr) init_();
    // The release store pairs with the acquire load in IsReady, so a caller that reads 1 also sees
    // what init_ wrote on this thread.
    ready_.store(1, std::memory_order_release);
    return 1;
}

int CMyPieHelperMgr::Parse(const wchar_t* html, int second, wchar_t* output, int capacity) {
    if (parse_ != nullptr && IsReady()) parse_(html, second, output, capacity);
    return 1;
}

BOOL CMyPieHelperMgr::ExitInstance() {
    // The host's page may still be loading; its thread may be waiting on this one.
    if (thread_ != nullptr) {
        JoinAnsweringSends(thread_, INFINITE);
        CloseHandle(thread_);
        thread_ = nullptr;
    }
    // Only after the join: the thread runs code inside the library, and destroy_ itself needs it
    // still mapped.
    if (destroy_ != nullptr) destroy_();
    create_ = nullptr;
    init_ = nullptr;
    parse_ = nullptr;
    destroy_ = nullptr;
    ready_.store(0, std::memory_order_release);
    enabled_ = 0;
    BOOL freed = FALSE;
    if (module_ != nullptr) {
        freed = FreeLibrary(module_);
        module_ = nullptr;
    }
    return freed;
}
