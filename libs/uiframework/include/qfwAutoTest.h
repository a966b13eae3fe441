// qorFrame's automation record channel: controls and dialogs report what the user does to one
// process-wide object; while no test tool's script engine is loaded every report is dropped.
#pragma once

#include <vector>

#include "qfwBase.h"

class CqScene;
class CqFrameWnd;

// The script engine's operations, once an outside test tool's engine is attached.
struct QfwScriptEngine {
    int (*registerCommand)(void* context, const wchar_t* name, void* handler, void* handlerContext);
    int (*record)(void* context, const wchar_t* name, const wchar_t* text);
    int (*trace)(void* context, const wchar_t* text);
    int (*op5)(void* context, void* a, void* b);
    int (*setResultValue)(void* context, void* a, void* b);
    int (*setResult)(void* context, void* a, void* b);
    int (*op8)(void* context, void* a, void* b);
    void* context;
};

using QfwLaunchProc = int (*)(HWND parent, const wchar_t* dialogName);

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
    virtual int SetResultValue(void* a, void* b);
    virtual int SetResult(void* a, void* b);
    virtual int PassToEngine8(void* a, void* b);
    virtual int Trace(const wchar_t* format, ...);
    virtual int DumpScene(DWORD flags);
    virtual int DumpControl(int id, DWORD flags);

    bool HasEngine() const { return m_engine != nullptr; }
    // For the hooks that load a tool's engine; NULL detaches it.
    void AttachEngine(const QfwScriptEngine* engine) { m_engine = engine; }

    // The open scene dialogs, innermost last.
    void PushDialog(CqScene* scene);
    void PopDialog();
    size_t DialogCount() const { return m_dialogs.size(); }
    CqScene* CurrentScene() const;
    void SetDone();
    bool LaunchedByClick() const { return m_launchedByClick; }
    void SetLaunchedByClick(bool on) { m_launchedByClick = on; }

private:
    CqAutoTest() = default;
    virtual ~CqAutoTest();

    int m_mode = 0;
    HWND m_appWindow = nullptr;
    QfwLaunchProc m_launch = nullptr;
    std::vector<CqScene*> m_dialogs;
    bool m_launchedByClick = false;
    CqFrameWnd* m_frame = nullptr;
    HANDLE m_doneEvent = nullptr;
    const QfwScriptEngine* m_engine = nullptr;
};

extern "C" QFW_API CqAutoTest* GetAutoTestInstance();
