// mascript.dll, the outside test tool's script engine: GetScriptEngine(0) answers its engine object,
// used through these operations in slot order and never released. The engine calls a registered
// command's handler on its own thread with argv[0] the command's name and argv[1], argv[2] its
// arguments; the handler reports "ok", "CmdFail" or "BadCmd" through SetResult before returning.
#pragma once

#include <windows.h>

using MaCommandHandler = int (*)(void* context, int argc, const wchar_t** argv);

class IMaScriptEngine {
public:
    virtual int RegisterCommand(const wchar_t* name, MaCommandHandler handler, void* context) = 0;  // 0
    virtual int Heartbeat() = 0;                                                                    // 1
    virtual int Reserved() = 0;                                                                     // 2
    virtual int Record(const wchar_t* name, const wchar_t* format, ...) = 0;                        // 3
    virtual int Trace(const wchar_t* text) = 0;                                                     // 4
    virtual int Operation5(void* a, void* b) = 0;                                                   // 5
    virtual int SetResultValue(const wchar_t* name, int value) = 0;                                 // 6
    virtual int SetResult(const wchar_t* text) = 0;                                                 // 7
    virtual int Operation8(void* a, void* b) = 0;                                                   // 8

protected:
    ~IMaScriptEngine() = default;
};

using MaGetScriptEngineProc = IMaScriptEngine* (*)(int);
