// qorFrame's automation: controls and dialogs report what the user does to one process-wide object,
// CqAutoTest; once a test tool initialises the hooks, the tool's script engine (mascript.dll) gets
// those reports as script lines and calls back the replay commands the hooks register, which act
// on the program's current scene on its user-interface thread. While no engine is loaded every
// report is dropped.
#pragma once

#include <atomic>
#include <string>
#include <vector>

#include "handset/mascript.h"
#include "qfwBase.h"

class CqScene;
class CqFrameWnd;

using QfwLaunchProc = int (*)(HWND parent, const wchar_t* dialogName);

// A replay command queued for the user-interface thread.
struct CqAutoTestPacket {
    int command = 0;
    int a = 0;
    int b = 0;
    std::wstring text;
    std::wstring text2;
    int argc = 0;
    const wchar_t* result = L"ok";
};

class QFW_API CqAutoTest {
public:
    static CqAutoTest* Instance();
    QFW_NO_COPY(CqAutoTest);

    virtual int Init(CqFrameWnd* frame);
    virtual int Init(HWND appWindow, QfwLaunchProc launch);
    virtual int UnInit();
    virtual int RegisterCommand(const wchar_t* name, void* handler, void* context);
    // Formats into 1024 characters and hands (name, text) to the engine; 1.
    virtual int Record(const wchar_t* name, const wchar_t* format, ...);
    virtual int PassToEngine5(void* a, void* b);
    virtual int SetResultValue(const wchar_t* name, int value);
    virtual int SetResult(const wchar_t* text);
    virtual int PassToEngine8(void* a, void* b);
    virtual int Trace(const wchar_t* format, ...);
    virtual int DumpScene(DWORD flags);
    virtual int DumpControl(int id, DWORD flags);

    bool HasEngine() const { return m_engine != nullptr; }
    // For tests that bring an engine of their own; NULL detaches it.
    void AttachEngine(IMaScriptEngine* engine) { m_engine = engine; }

    // The open scene dialogs, innermost last.
    void PushDialog(CqScene* scene);
    void PopDialog();
    size_t DialogCount() const { return m_dialogs.size(); }
    // The last dialog's scene (mode 1) or the frame window's current scene (mode 2).
    CqScene* CurrentScene() const;
    HWND CurrentWindow() const;
    // A dialog came up or went: the queued launch or end has taken effect.
    void SetDone();
    bool LaunchedByClick() const { return m_launchedByClick; }
    void SetLaunchedByClick(bool on) { m_launchedByClick = on; }

    // The command handler the engine calls (on its thread), and the packet's run on the
    // user-interface thread.
    int CommandHandler(int command, int argc, const wchar_t** argv);
    void ProcessCmdPacket();

private:
    CqAutoTest() = default;
    virtual ~CqAutoTest();
    int CommonInit();
    void StartHeartbeat();
    void StopHeartbeat();
    void StartCloseAppThread();
    int ControlId(const wchar_t* argument) const;
    int Report(const wchar_t* result);
    void Complete();

    int m_mode = 0;
    HWND m_appWindow = nullptr;
    QfwLaunchProc m_launch = nullptr;
    std::vector<CqScene*> m_dialogs;
    bool m_launchedByClick = false;
    CqFrameWnd* m_frame = nullptr;
    HWND m_notifyWindow = nullptr;
    HANDLE m_queuedEvent = nullptr;
    HANDLE m_doneEvent = nullptr;
    CqAutoTestPacket m_packet;
    // The queued packet's number, and the number of the last one that took effect: a dialog that
    // comes or goes on its own never answers another command.
    std::atomic<int> m_pendingId{0};
    std::atomic<int> m_doneId{0};
    std::atomic<int> m_pendingCommand{-1};
    HANDLE m_heartbeat = nullptr;
    HANDLE m_heartbeatStop = nullptr;
    IMaScriptEngine* m_engine = nullptr;
};

extern "C" QFW_API CqAutoTest* GetAutoTestInstance();
