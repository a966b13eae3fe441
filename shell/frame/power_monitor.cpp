/*
 * Follows the device's power transitions on a worker thread and keeps the latest one as an atomic
 * state. Init makes a message queue, a cancel event and the power subscription, then starts the
 * thread, which waits on the queue and the event together. Each message read updates the state and
 * then signals the caller's change event, if there is one. DeInit works in an order that matters:
 * cancel, end the subscription, wait for the thread, and only then close what it waited on. The
 * log stream is shared between threads under a mutex.
 */
#include "frame/power_monitor.h"

#include <cstdarg>
#include <cwchar>

#include "base/reg_helper.h"
#include "handset/power.h"

namespace {
constexpr DWORD kBufferBytes = 16384;
// One of these bits is enough for a message to count as suspending; the unattended state is
// included although the device still runs in it.
constexpr DWORD kSuspendFlags = POWER_STATE_OFF | POWER_STATE_SUSPEND | POWER_STATE_UNATTENDED;
}  // namespace

CPowerMonitorMgr& PowerMonitor() {
    static CPowerMonitorMgr monitor;
    return monitor;
}

CPowerMonitorMgr::~CPowerMonitorMgr() {
    // DeInit writes through Log, which takes logLock_. The mutex is not recursive, so the guard
    // may only be taken afterwards.
    DeInit();
    std::lock_guard<std::mutex> guard(logLock_);
    if (logStream_ != nullptr) fclose(logStream_);
    logStream_ = nullptr;
}

bool CPowerMonitorMgr::Init() {
    Log(L"CPowerMonitorMgr::Init+(%x)\n", unsigned(initialised_));
    if (initialised_) return false;
    CRegHelper reg;
    DWORD pwrlog = 0;
    // Only the value 1 turns the file on. The entry line above comes before this test, so on a
    // first Init it goes to the debug output alone.
    if (reg.Open(HKEY_LOCAL_MACHINE, L"\\SOFTWARE\\Qor\\Pelara2D") && reg.QueryDWORD(L"PWRLOG", &pwrlog) &&
        pwrlog == 1)
        logToFile_ = true;
    // No flags, no limit on the number of messages, at most 1024 bytes each, and read access for
    // this end. The reader's buffer of 16384 bytes therefore holds a whole message.
    MSGQUEUEOPTIONS options = {sizeof options, 0, 0, 1024, TRUE};
    m_hPowerStateMsgQueue[0] = CreateMsgQueue(L"PowerStateMsgQueue0", &options);
    if (m_hPowerStateMsgQueue[0] == nullptr) {
        Log(L"CPowerMonitorMgr::Init-()(NULL == m_hPowerStateMsgQueue[0])");
        return false;
    }
    // Auto-reset and unsignalled at first: once set, it stays so until the thread's wait consumes
    // it, so a cancel sent while the thread is busy with a message is not lost.
    m_hPowerStateMsgQueue[1] = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    if (m_hPowerStateMsgQueue[1] == nullptr) {
        Log(L"CPowerMonitorMgr::Init-()(NULL == m_hPowerStateMsgQueue[1])");
        return false;
    }
    m_hPowerNoyification = RequestPowerNotifications(m_hPowerStateMsgQueue[0], PBT_TRANSITION);
    if (m_hPowerNoyification == nullptr) {
        Log(L"CPowerMonitorMgr::Init-()(NULL == m_hPowerNoyification)");
        return false;
    }
    // Started last, because the thread checks the queue, the event and the subscription once on
    // entry and leaves when one is missing.
    m_hMonitorThread = CreateThread(nullptr, 0, fnPowerMonitorThd, this, 0, nullptr);
    if (m_hMonitorThread == nullptr) {
        Log(L"CPowerMonitorMgr::Init-()(NULL == m_hMonitorThread)");
        return false;
    }
    powerState_ = kAwake;
    initialised_ = true;
    Log(L"CPowerMonitorMgr::Init-(%x,%x,%x)", unsigned(uintptr_t(m_hMonitorThread)),
        unsigned(uintptr_t(m_hPowerNoyification)), unsigned(uintptr_t(m_hPowerStateMsgQueue[0])));
    return true;
}

DWORD WINAPI CPowerMonitorMgr::fnPowerMonitorThd(LPVOID manager) {
    auto* self = static_cast<CPowerMonitorMgr*>(manager);
    if (self == nullptr) return 0;
    self->Log(L"CPowerMonitorMgr::fnPowerMonitorThd(%x)+", unsigned(uintptr_t(manager)));
    self->fnWaitPowerMsgQue();
    self->Log(L"CPowerMonitorMgr::fnPowerMonitorThd(%d)-", 0);
    return 0;
}

void CPowerMonitorMgr::fnWaitPowerMsgQue() {
    Log(L"CPowerMonitorMgr::fnWaitPowerMsgQue+\n");
    if (m_hPowerStateMsgQueue[0] == nullptr || m_hPowerStateMsgQueue[1] == nullptr) {
        Log(L"CPowerMonitorMgr fnWaitPowerMsgQue StartWaiting(NULL == m_hPowerStateMsgQueue(%x,%x)",
            unsigned(uintptr_t(m_hPowerStateMsgQueue[0])), unsigned(uintptr_t(m_hPowerStateMsgQueue[1])));
    } else if (m_hPowerNoyification == nullptr) {
        Log(L"CPowerMonitorMgr fnWaitPowerMsgQue StartWaiting(NULL == m_hPowerNoyification)");
    } else {
        Log(L"CPowerMonitorMgr fnWaitPowerMsgQue StartWaiting");
        static thread_local unsigned char buffer[kBufferBytes];
        for (;;) {
            memset(buffer, 0, sizeof buffer);
            // When both are signalled the lower index wins, so messages already waiting are read
            // before the cancel is seen.
            DWORD which = WaitForMultipleObjects(2, m_hPowerStateMsgQueue, FALSE, INFINITE);
            if (which == WAIT_OBJECT_0 + 1) {
                Log(L"CPowerMonitorMgr::fnWaitPowerMsgQue+CancleThd(%x)", unsigned(which));
                break;
            }
            if (which == WAIT_OBJECT_0) {
                DWORD read = 0, flags = 0;
                if (!ReadMsgQueue(m_hPowerStateMsgQueue[0], buffer, kBufferBytes, &read, 0, &flags)) {
                    Log(L"CPowerMonitorMgr::fnWaitPowerMsgQue+ReadMsgQueueStart(%x,%x)", unsigned(read),
                        unsigned(GetLastError()));
                    continue;
                }
                auto* message = reinterpret_cast<const POWER_BROADCAST*>(buffer);
                if (message->Flags & kSuspendFlags) {
                    powerState_ = kSuspending;
                    Log(L"CPowerMonitorMgr::fnWaitPowerMsgQue+DeviceSusspending(%x)",
                        unsigned(message->Flags));
                } else {
                    powerState_ = kAwake;
                    Log(L"CPowerMonitorMgr::fnWaitPowerMsgQue+DeviceWakeUp(%x)", unsigned(message->Flags));
                }
                // The state is stored first, so a waiter woken here reads the new value. The event
                // is set even when the state did not change.
                if (HANDLE changed = changeEvent_.load()) SetEvent(changed);
                continue;
            }
            Log(L"CPowerMonitorMgr::fnWaitPowerMsgQue+Continue(%x)", unsigned(which));
            // A failed wait would spin: the queue or the event is gone.
            if (which == WAIT_FAILED) break;
        }
    }
    Log(L"CPowerMonitorMgr::fnWaitPowerMsgQue-");
}

bool CPowerMonitorMgr::DeInit() {
    if (!initialised_) return false;
    // Cleared first so that a second call, such as the destructor's after an explicit one, returns
    // at once.
    initialised_ = false;
    Log(L"CPowerMonitorMgr::DeInit+(%d,%d,%d)", int(uintptr_t(m_hMonitorThread)),
        int(uintptr_t(m_hPowerNoyification)), int(uintptr_t(m_hPowerStateMsgQueue[0])));
    if (m_hPowerStateMsgQueue[1] != nullptr) SetEvent(m_hPowerStateMsgQueue[1]);
    if (m_hPowerNoyification != nullptr) {
        Log(L"CPowerMonitorMgr::DeInit+m_hPowerNoyification");
        StopPowerNotifications(m_hPowerNoyification);
        m_hPowerNoyification = nullptr;
    }
    if (m_hMonitorThread != nullptr) {
        Log(L"CPowerMonitorMgr::DeInit+m_hMonitorThread(%d,%x)", int(GetTickCount()),
            unsigned(uintptr_t(m_hPowerStateMsgQueue[1])));
        if (WaitForSingleObject(m_hMonitorThread, 1000) == WAIT_TIMEOUT) {
            Log(L"CPowerMonitorMgr::DeInit+ SuspendThread");
            SuspendThread(m_hMonitorThread);
            TerminateThread(m_hMonitorThread, 0);
        }
        CloseHandle(m_hMonitorThread);
        m_hMonitorThread = nullptr;
    }
    // The thread waits on the queue: it goes once the thread has left.
    if (m_hPowerStateMsgQueue[0] != nullptr) {
        Log(L"CPowerMonitorMgr::DeInit+m_hPowerStateMsgQueue");
        CloseMsgQueue(m_hPowerStateMsgQueue[0]);
        m_hPowerStateMsgQueue[0] = nullptr;
    }
    if (m_hPowerStateMsgQueue[1] != nullptr) CloseHandle(m_hPowerStateMsgQueue[1]);
    m_hPowerStateMsgQueue[1] = nullptr;
    // Neither kAwake nor kSuspending: no monitor is running.
    powerState_ = 0;
    Log(L"CPowerMonitorMgr::DeInit-(%d)", int(GetTickCount()));
    return true;
}

void CPowerMonitorMgr::Log(const wchar_t* format, ...) {
    wchar_t line[512 + 2];
    line[0] = 0;
    va_list args;
    va_start(args, format);
    StringCchVPrintfW(line, 512, format, args);
    va_end(args);
    // The formatted text has at most 511 characters and the buffer 514 places, which leaves
    // exactly enough for CR, LF and the terminator. Longer messages are cut.
    wcscpy(line + wcsnlen(line, 511), L"\r\n");
    if (logToFile_) {
        std::lock_guard<std::mutex> guard(logLock_);
        // Opened on first use and kept until the destructor, not DeInit. The mode empties an older
        // file once, and lines after a later Init go on in the same stream.
        if (logStream_ == nullptr) logStream_ = _wfopen(logPath_, L"w+");
        if (logStream_ != nullptr) {
            SYSTEMTIME now;
            GetLocalTime(&now);
            fwprintf(logStream_, L"P2D[%.2d:%.2d.%.2d %d, %d]\t", now.wHour, now.wMinute, now.wSecond,
                     now.wMilliseconds, int(GetTickCount()));
            fputws(line, logStream_);
            fflush(logStream_);
        }
    }
    OutputDebugStringW(line);
}

// Adds no line end and writes nothing to the debug output. Its time is UTC while Log stamps local
// time, so neighbouring lines can differ by the zone offset.
void CPowerMonitorMgr::LogNarrow(const char* format, ...) {
    std::lock_guard<std::mutex> guard(logLock_);
    if (logStream_ == nullptr) return;
    SYSTEMTIME now;
    GetSystemTime(&now);
    fprintf(logStream_, "%.2d:%.2d.%.2d %d\t", now.wHour, now.wMinute, now.wSecond, now.wMilliseconds);
    va_list args;
    va_start(args, format);
    vfprintf(logStream_, format, args);
    va_end(args);
    fflush(logStream_);
}
