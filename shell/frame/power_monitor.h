// CPowerMonitorMgr: the shell's one power monitor. A worker thread reads the platform's power
// transitions from the message queue "PowerStateMsgQueue0" and keeps the last state for the main
// window, which ignores activations while the phone is suspending. Its trace lines go to the debug
// output and, when "PWRLOG" under \SOFTWARE\Qor\Pelara2D is 1, to "\P2DPWMgr.log".
#pragma once

#include <windows.h>

#include <atomic>
#include <cstdio>
#include <mutex>

class CPowerMonitorMgr {
public:
    static constexpr int kAwake = 2;
    static constexpr int kSuspending = 1;

    CPowerMonitorMgr() = default;
    virtual ~CPowerMonitorMgr();
    CPowerMonitorMgr(const CPowerMonitorMgr&) = delete;
    CPowerMonitorMgr& operator=(const CPowerMonitorMgr&) = delete;

    bool Init();
    bool DeInit();
    int GetPowerState() const { return powerState_.load(); }
    void Log(const wchar_t* format, ...);
    // The narrow-format writer: only to a log file that is already open.
    void LogNarrow(const char* format, ...);
    static DWORD WINAPI fnPowerMonitorThd(LPVOID manager);
    // Set after each power message the monitor has taken in, for a waiter on the state.
    void SetChangeEvent(HANDLE event) { changeEvent_ = event; }

private:
    void fnWaitPowerMsgQue();

    HANDLE m_hPowerStateMsgQueue[2] = {};  // the queue's read end, the cancel event
    HANDLE m_hMonitorThread = nullptr;
    HANDLE m_hPowerNoyification = nullptr;
    bool initialised_ = false;
    bool logToFile_ = false;
    std::atomic<int> powerState_{kAwake};
    std::atomic<HANDLE> changeEvent_{nullptr};
    wchar_t logPath_[MAX_PATH] = L"\\P2DPWMgr.log";
    FILE* logStream_ = nullptr;
    // Serialises Log from the monitor thread and the user-interface thread: one open, whole lines.
    std::mutex logLock_;
};

// The process's power monitor.
CPowerMonitorMgr& PowerMonitor();
