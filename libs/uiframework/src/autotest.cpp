// CqAutoTest: the automation record channel and its hooks. Reports go to the outside tool's script
// engine; the engine's replay commands are queued to a hidden window on the user-interface thread,
// which runs them against the current scene and answers "ok", "CmdFail" or "BadCmd".
#include <cstdarg>
#include <cwchar>
#include <thread>

#include "qfwAutoTest.h"
#include "qfwControls.h"
#include "qfwHosts.h"
#include "qfwLists.h"
#include "trace.h"

namespace {
// Longest record in characters, without the terminator; the buffers are declared one larger to
// hold it.
constexpr size_t kRecordLength = 1024;
constexpr UINT WM_AUTOTEST_COMMAND = WM_USER + 1;
// Longest time the engine's thread waits for one replayed command, including the time a launched
// dialog needs to initialise; after that the command is reported as "CmdFail".
constexpr DWORD kCommandWaitMs = 60000;
constexpr DWORD kCloseAppDelayMs = 2000;
constexpr DWORD kHeartbeatMs = 1000;
constexpr DWORD kHeartbeatStopMs = 10000;

// Formats into the 1024-character record; a longer text is cut there.
void Format(wchar_t (&text)[kRecordLength + 1], const wchar_t* format, va_list args) {
    // _vsnwprintf writes no terminator when the text fills the whole count, so the line below
    // always sets the last element, index 1024.
    _vsnwprintf(text, kRecordLength, format, args);
    text[kRecordLength] = 0;
}

// Keeps the low 32 bits for the 0x%08x log formats; on a 64-bit build the result identifies a
// pointer in the log but cannot be turned back into one.
unsigned Hex(const void* pointer) {
    return static_cast<unsigned>(reinterpret_cast<UINT_PTR>(pointer));
}

// Leading blanks skipped, then decimal digits; none gives 0.
int NumberAt(const wchar_t* text) {
    if (!text) return 0;
    while (*text == L'\t' || *text == L'\n' || *text == L'\r' || *text == L' ') ++text;
    // Reading stops at the first character that is not a digit: " 42,7" gives 42. A sign is not a
    // digit, so "-5" gives 0, and callers cannot tell that from a real zero.
    int value = 0;
    while (*text >= L'0' && *text <= L'9') value = value * 10 + (*text++ - L'0');
    return value;
}

// The number after a key ("SceneID=") anywhere in the argument; -1 without the key.
int Keyed(const wchar_t* argument, const wchar_t* key) {
    // -1 can only mean a missing argument or key, because NumberAt reads no sign; a key without
    // digits gives 0. With "SceneID=12 Persistent=1", the key "Persistent=" gives 1.
    if (!argument) return -1;
    const wchar_t* at = wcsstr(argument, key);
    return at ? NumberAt(at + wcslen(key)) : -1;
}

// The index in this table is the command number: it selects the entry of kHandlers, and the
// switches in CommandHandler and ProcessCmdPacket use it as their case value. A new or moved name
// must be changed in all of these places together.
const wchar_t* const kCommands[12] = {
    L"qfwLaunchDialog",  L"qfwEndDialog",         L"qfwSetActiveScene",        L"qfwClickButton",
    L"qfwChangeEdit",    L"qfwSetComboSel",       L"qfwSetListBoxSel",         L"qfwSetSliderBarThumbPos",
    L"qfwGetWindowRect", L"qfwGetFullScreenRect", L"qfwGetWindowWithMenuRect", L"qfwCloseApp",
};

// The engine hands a handler only its context and arguments, not which command was called, so the
// number is built into a separate instantiation for each command. The context is the CqAutoTest
// that CommonInit passed when registering.
template <int N>
int HandlerOf(void* context, int argc, const wchar_t** argv) {
    QFW_REGRESSION(L"qfwCommandHandlerProc(CMD=%d, clientData=0x%08x, argc=%d)", N, Hex(context), argc);
    auto* automation = static_cast<CqAutoTest*>(context);
    if (!automation) {
        // Without its object nothing can be reported but the failure itself.
        return 1;
    }
    return automation->CommandHandler(N, argc, argv);
}

// Must stay in step with kCommands: CommonInit registers entry i of one table with entry i of the
// other.
const MaCommandHandler kHandlers[12] = {&HandlerOf<0>, &HandlerOf<1>, &HandlerOf<2>,  &HandlerOf<3>,
                                        &HandlerOf<4>, &HandlerOf<5>, &HandlerOf<6>,  &HandlerOf<7>,
                                        &HandlerOf<8>, &HandlerOf<9>, &HandlerOf<10>, &HandlerOf<11>};

// Runs on the thread that created the window, which is the one that called Init, so that thread
// has to keep dispatching messages for replay to work. The message's lParam carries the CqAutoTest
// that posted it.
LRESULT CALLBACK NotifyProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_AUTOTEST_COMMAND) {
        if (auto* automation = reinterpret_cast<CqAutoTest*>(lParam)) automation->ProcessCmdPacket();
        return 1;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

DWORD WINAPI HeartbeatProc(LPVOID parameter) {
    // The thread owns the pair made by StartHeartbeat: it copies both values out and deletes it
    // before the loop.
    auto* beat = static_cast<std::pair<IMaScriptEngine*, HANDLE>*>(parameter);
    IMaScriptEngine* engine = beat->first;
    HANDLE stop = beat->second;
    delete beat;
    // The first beat goes out at once, then one follows each second for as long as the wait times
    // out. Any other wait result ends the thread, be it the stop event or a failed wait.
    do {
        if (engine) engine->Heartbeat();
    } while (WaitForSingleObject(stop, kHeartbeatMs) == WAIT_TIMEOUT);
    return 0;
}
}  // namespace

// Created on the first call and kept on the heap, so no destructor runs for it at program exit;
// UnInit does the orderly shutdown.
CqAutoTest* CqAutoTest::Instance() {
    static CqAutoTest* instance = new CqAutoTest;
    return instance;
}

CqAutoTest::~CqAutoTest() {
    StopHeartbeat();
    if (m_doneEvent) CloseHandle(m_doneEvent);
    if (m_queuedEvent) CloseHandle(m_queuedEvent);
}

// Mode 2: the automated program is a frame window, and the current scene and window are asked from
// it. A nonzero mode means Init has already succeeded, so a second call of either form changes
// nothing and returns 0.
int CqAutoTest::Init(CqFrameWnd* frame) {
    QFW_REGRESSION(L"CqAutoTest::Init(0x%08x)", Hex(frame));
    if (m_mode) return 0;
    m_mode = 2;
    m_frame = frame;
    return CommonInit();
}

// Mode 1: the program consists of dialogs. The current scene is then the top of the stack kept by
// PushDialog and PopDialog, and launch is the callback that opens a dialog by name for command 0.
int CqAutoTest::Init(HWND appWindow, QfwLaunchProc launch) {
    QFW_REGRESSION(L"CqAutoTest::Init(0x%08x, 0x%08x)", Hex(appWindow), Hex(reinterpret_cast<void*>(launch)));
    if (m_mode) return 0;
    m_mode = 1;
    m_appWindow = appWindow;
    m_launch = launch;
    return CommonInit();
}

int CqAutoTest::CommonInit() {
    QFW_REGRESSION(L"CqAutoTest::Init()");
    if (!m_engine) {
        HMODULE library = LoadLibraryW(L"mascript.dll");
        auto entry = library
                         ? reinterpret_cast<MaGetScriptEngineProc>(GetProcAddress(library, "GetScriptEngine"))
                         : nullptr;
        if (!entry) {
            QFW_REGRESSION(L"CqAutoTest::Init() - no script engine");
            // Back to mode 0 with the caller's data dropped, so that a later Init is not refused
            // as a repeat.
            m_mode = 0;
            m_frame = nullptr;
            m_appWindow = nullptr;
            m_launch = nullptr;
            return 0;
        }
        m_engine = entry(0);  // none: the hooks stay idle
    }
    // The object itself is the context, which HandlerOf casts back. Without an engine
    // RegisterCommand does nothing and returns 0.
    for (int i = 0; i < 12; ++i) RegisterCommand(kCommands[i], reinterpret_cast<void*>(kHandlers[i]), this);
    wchar_t path[260] = {};
    GetModuleFileNameW(nullptr, path, 260);
    if (m_engine) {
        // The options go to the engine as record names with an empty text; this first one carries
        // the full path of the running program.
        const std::wstring put = std::wstring(L"#PUT=") + path;
        for (const wchar_t* option :
             {put.c_str(), L"#ProcessTimeOut=6000", L"#IncFilters=*", L"#ExcFilters=[SCR]", L"#MaxRetry=1"})
            m_engine->Record(option, L"");
    }
    WNDCLASSW wc{};
    if (!GetClassInfoW(nullptr, L"qfwATNotify", &wc)) {
        wc = WNDCLASSW{};
        wc.lpfnWndProc = &NotifyProc;
        wc.lpszClassName = L"qfwATNotify";
        RegisterClassW(&wc);
    }
    // Never shown and of zero size, the window exists only to receive WM_AUTOTEST_COMMAND. It
    // belongs to the calling thread, which is what moves the commands onto the user-interface
    // thread.
    m_notifyWindow = CreateWindowExW(0, L"qfwATNotify", L"qfwATNotifyWnd", 0, 0, 0, 0, 0, nullptr, nullptr,
                                     nullptr, nullptr);
    if (!m_queuedEvent) m_queuedEvent = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    // Auto-reset and initially unsignalled: one SetEvent in Complete releases one wait in
    // CommandHandler.
    if (!m_doneEvent) m_doneEvent = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    StartHeartbeat();
    return 1;
}

int CqAutoTest::UnInit() {
    QFW_REGRESSION(L"CqAutoTest::UnInit()");
    StopHeartbeat();
    if (m_doneEvent) CloseHandle(m_doneEvent);
    if (m_queuedEvent) CloseHandle(m_queuedEvent);
    // With the event and the window handle cleared, CommandHandler answers "CmdFail" to later
    // commands instead of waiting for them.
    m_doneEvent = m_queuedEvent = nullptr;
    if (m_notifyWindow) DestroyWindow(m_notifyWindow);
    m_notifyWindow = nullptr;
    // Still possible at this point because Record needs only the engine, which is not released
    // here.
    Record(L"qfwCloseApp", L"");
    return 1;
}

void CqAutoTest::StartHeartbeat() {
    if (m_heartbeat) return;
    // Manual-reset, so once set it stays set until the thread looks at it, even if the thread is
    // in the middle of a beat.
    m_heartbeatStop = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    // Ownership passes to the thread, which deletes the pair; only when no thread could be created
    // is it deleted here.
    auto* beat = new std::pair<IMaScriptEngine*, HANDLE>(m_engine, m_heartbeatStop);
    // Created suspended, so the first beat cannot go out before ResumeThread below.
    m_heartbeat = CreateThread(nullptr, 0, &HeartbeatProc, beat, CREATE_SUSPENDED, nullptr);
    if (!m_heartbeat) {
        delete beat;
        CloseHandle(m_heartbeatStop);
        m_heartbeatStop = nullptr;
        return;
    }
    ResetEvent(m_heartbeatStop);
    ResumeThread(m_heartbeat);
}

void CqAutoTest::StopHeartbeat() {
    if (!m_heartbeat) return;
    DWORD code = 0;
    // A thread that has already ended needs neither the signal nor the wait. For a running one the
    // event cuts the one-second pause short, so stopping does not have to wait for the next beat.
    if (GetExitCodeThread(m_heartbeat, &code) && code == STILL_ACTIVE) {
        SetEvent(m_heartbeatStop);
        WaitForSingleObject(m_heartbeat, kHeartbeatStopMs);
    }
    // Closed once, here, after the thread has been joined.
    CloseHandle(m_heartbeat);
    CloseHandle(m_heartbeatStop);
    m_heartbeat = m_heartbeatStop = nullptr;
}

// The handler travels as void* and is cast back here, so it must really have the signature of
// MaCommandHandler; the compiler cannot check this at the call.
int CqAutoTest::RegisterCommand(const wchar_t* name, void* handler, void* context) {
    return m_engine ? m_engine->RegisterCommand(name, reinterpret_cast<MaCommandHandler>(handler), context)
                    : 0;
}

// Returns 1 with or without an engine, so recording hooks can be called unconditionally and cost
// almost nothing when automation is off.
int CqAutoTest::Record(const wchar_t* name, const wchar_t* format, ...) {
    if (!m_engine) return 1;
    wchar_t text[kRecordLength + 1];
    va_list args;
    va_start(args, format);
    Format(text, format, args);
    va_end(args);
    m_engine->Record(name, L"%s", text);  // the text is data, never a format
    return 1;
}

int CqAutoTest::PassToEngine5(void* a, void* b) {
    return m_engine ? m_engine->Operation5(a, b) : 0;
}
int CqAutoTest::SetResultValue(const wchar_t* name, int value) {
    return m_engine ? m_engine->SetResultValue(name, value) : 0;
}
int CqAutoTest::SetResult(const wchar_t* text) {
    if (!m_engine) return 0;
    m_engine->SetResult(text);
    return 1;
}
int CqAutoTest::PassToEngine8(void* a, void* b) {
    if (!m_engine) return 0;
    m_engine->Operation8(a, b);
    return 1;
}

int CqAutoTest::Trace(const wchar_t* format, ...) {
    if (!m_engine) return 1;
    wchar_t text[kRecordLength + 1];
    va_list args;
    va_start(args, format);
    Format(text, format, args);
    va_end(args);
    return m_engine->Trace(text);
}

// Each flag bit adds one property to a single trace line. Returns 0 once the line has been handed
// to Trace, and 1 when there is no engine, no current scene or no control with this id.
int CqAutoTest::DumpControl(int id, DWORD flags) {
    CqScene* scene = CurrentScene();
    if (!m_engine || !scene) return 1;
    CqControl* c = scene->GetControl(id);
    if (!c) return 1;
    std::wstring text = L"[Control] ";
    wchar_t item[kRecordLength + 1];
    // Every format starts with %ls, which receives the line built so far, so each call rewrites
    // the line with one more property at its end. The result goes to a separate buffer first
    // because the old text is an input. Flags 0x3 for control 7 named "ok" append ID=7, then
    // Name=ok.
    auto add = [&](const wchar_t* format, auto... values) {
        swprintf(item, kRecordLength, format, text.c_str(), values...);
        text = item;
    };
    const RECT r = c->GetPos();
    UINT m[4], h[4];
    c->GetMargin(&m[0], &m[1], &m[2], &m[3]);
    c->GetHitExp(&h[0], &h[1], &h[2], &h[3]);
    if (flags & 0x1) add(L"%ls ID=%d ", c->GetID());
    if (flags & 0x2) add(L"%ls Name=%ls ", c->GetName() ? c->GetName() : L"");
    if (flags & 0x4) add(L"%ls Type=%d ", static_cast<int>(c->GetType()));
    if (flags & 0x8) add(L"%ls Style=0x%08x ", static_cast<unsigned>(c->GetStyle()));
    if (flags & 0x10) add(L"%ls ExStyle=0x%08x ", static_cast<unsigned>(c->GetExStyle()));
    if (flags & 0x20) add(L"%ls Pos=(%d,%d,%d,%d) ", r.left, r.top, r.right, r.bottom);
    if (flags & 0x40) add(L"%ls Margin=(%d,%d,%d,%d) ", m[0], m[1], m[2], m[3]);
    if (flags & 0x80) add(L"%ls HitExp=(%d,%d,%d,%d) ", h[0], h[1], h[2], h[3]);
    if (flags & 0x100) add(L"%ls IBitmap=0x%08x ", Hex(c->GetBkgBmp()));
    Trace(L"%ls", text.c_str());
    return 0;
}

int CqAutoTest::DumpScene(DWORD flags) {
    CqScene* scene = CurrentScene();
    if (!m_engine || !scene) return 1;
    const std::vector<CqControl*> controls = scene->GetControlList();
    // The scene's own bits lie above those of DumpControl, so one value can carry both: 0x30003
    // writes the scene line and then the id and name of each control.
    if (flags & 0x10000)
        Trace(L"[Scene] Name=%ls ControlNo=%d", scene->GetSceneName(), static_cast<int>(controls.size()));
    if (flags & 0x20000)
        for (CqControl* c : controls) DumpControl(c->GetID(), flags);
    return 0;
}

// The innermost dialog is last. The stack does not own the scenes, so each one has to be popped
// before it is destroyed. PopDialog removes the last entry without checking which dialog is
// closing, so pushes and pops must nest.
void CqAutoTest::PushDialog(CqScene* scene) {
    m_dialogs.push_back(scene);
}
void CqAutoTest::PopDialog() {
    if (!m_dialogs.empty()) m_dialogs.pop_back();
}
// With a frame the dialog stack is not consulted; without one, the innermost dialog is the scene
// that commands act on.
CqScene* CqAutoTest::CurrentScene() const {
    if (m_mode == 2) return m_frame ? m_frame->GetCurScene() : nullptr;
    return m_dialogs.empty() ? nullptr : m_dialogs.back();
}
HWND CqAutoTest::CurrentWindow() const {
    if (m_mode == 2) return m_frame ? m_frame->GetSafeHwnd() : nullptr;
    return m_appWindow;
}
// Only launching (0) and ending (1) a dialog finish outside ProcessCmdPacket. The test keeps a
// dialog that opens or closes as a side effect of another command, such as a replayed click, from
// completing that command early. With nothing pending the number is -1 and the call has no effect.
void CqAutoTest::SetDone() {
    const int command = m_pendingCommand.load();
    if (command == 0 || command == 1) Complete();
}

void CqAutoTest::Complete() {
    // The id is stored before the event is set, because the waiting thread wakes on the event and
    // then compares m_doneId with its own id.
    m_doneId = m_pendingId.load();
    m_pendingCommand = -1;
    if (m_doneEvent) SetEvent(m_doneEvent);
}

// ---------------------------------------------------------------------------------------------
// Replay

int CqAutoTest::ControlId(const wchar_t* argument) const {
    if (!argument) return -1;
    // "CtrlID=12" gives 12 without checking that such a control exists; callers look it up
    // themselves. An argument without the key is taken whole as a control name, and -1 stands for
    // no match.
    if (wcsstr(argument, L"CtrlID=")) return Keyed(argument, L"CtrlID=");
    CqScene* scene = CurrentScene();
    CqControl* named = scene ? scene->GetControl(argument) : nullptr;
    return named ? named->GetID() : -1;
}

// The return value goes back to the engine as the handler's result: 0 for "ok", 1 for anything
// else. A failure also schedules the closing of the program, so one failed command ends the replay
// run.
int CqAutoTest::Report(const wchar_t* result) {
    SetResult(result);
    if (wcscmp(result, L"ok") == 0) return 0;
    StartCloseAppThread();
    return 1;
}

void CqAutoTest::StartCloseAppThread() {
    // Only the automated program's own window is closed, never whatever else is in front.
    HWND window = CurrentWindow();
    // Detached and delayed, so the handler can return its result to the engine before the window
    // is asked to close. The thread captures only the window handle and never touches this object.
    std::thread([window] {
        Sleep(kCloseAppDelayMs);
        if (window) PostMessageW(window, WM_CLOSE, 0, 0);
    }).detach();
}

// Checks and packs the arguments on the engine's thread, then blocks until the user-interface
// thread has finished the command. It must not be called on the user-interface thread: the posted
// message could not be dispatched there and the wait would run into its timeout. argv[0] is
// skipped; the arguments start at argv[1].
int CqAutoTest::CommandHandler(int command, int argc, const wchar_t** argv) {
    const wchar_t* first = argc > 1 ? argv[1] : nullptr;
    const wchar_t* second = argc > 2 ? argv[2] : nullptr;
    CqAutoTestPacket packet;
    packet.command = command;
    packet.argc = argc;
    // The texts are copied into the packet, so the user-interface thread does not depend on the
    // engine's argument array.
    packet.text = first ? first : L"";
    packet.text2 = second ? second : L"";
    switch (command) {
        case 0:
            if (argc <= 1) return Report(L"BadCmd");
            // The dialog is expected from a recorded click.
            if (argc == 3 && second && wcscmp(second, L"ByClickButton") == 0) return Report(L"ok");
            packet.b = 1;
            break;
        case 1:
            if (argc < 2) return Report(L"BadCmd");
            // Anything other than exactly "OK" is treated as cancel.
            packet.b = wcscmp(first, L"OK") == 0 ? 1 : 0;
            break;
        case 2: {
            if (argc < 3) return Report(L"BadCmd");
            // Both keys are accepted in either argument; the scene is looked for in the first one
            // first, the persistent flag in the second.
            const int scene =
                Keyed(first, L"SceneID=") >= 0 ? Keyed(first, L"SceneID=") : Keyed(second, L"SceneID=");
            const int persistent = Keyed(second, L"Persistent=") >= 0 ? Keyed(second, L"Persistent=")
                                                                      : Keyed(first, L"Persistent=");
            // Scene in the low 16 bits, persistent flag above: SceneID=5 with Persistent=1 gives
            // 0x10005. A missing Persistent key is -1, which fills the high half with ones and
            // makes the number negative; ProcessCmdPacket's test for more than 0xFFFF then reads
            // it as not persistent.
            packet.b = static_cast<int>((static_cast<unsigned>(persistent) << 16) |
                                        (static_cast<unsigned>(scene) & 0xFFFF));
            break;
        }
        case 4:
        case 5:
        case 6:
        case 7:
            // These commands need two arguments, the control and its new value.
            if (argc < 3) return Report(L"CmdFail");
            break;
        case 3:
        case 8:
        case 9:
        case 10:
        case 11:
            break;
        default:
            return Report(L"BadCmd");
    }
    // Every command runs on the user-interface thread; this thread waits for it to take effect.
    if (!m_notifyWindow || !m_doneEvent) return Report(L"CmdFail");
    // Drops a signal left over from an earlier command. Packet, id and command number are then all
    // set before the post, since the other thread may start on the message immediately.
    ResetEvent(m_doneEvent);
    m_packet = packet;
    const int id = m_pendingId.load() + 1;
    m_pendingId = id;
    m_pendingCommand = command;
    PostMessageW(m_notifyWindow, WM_AUTOTEST_COMMAND, 0, reinterpret_cast<LPARAM>(this));
    const auto deadline = GetTickCount() + kCommandWaitMs;
    // The id decides, not the event: a wake-up without the matching id goes back to waiting for
    // the time that remains.
    while (m_doneId.load() != id) {
        const DWORD now = GetTickCount();
        // The signed difference stays right when the tick count wraps: a deadline of 0x100 seen at
        // 0xFFFFFF00 leaves 0x200, or 512 ms.
        if (static_cast<LONG>(deadline - now) <= 0 ||
            WaitForSingleObject(m_doneEvent, deadline - now) != WAIT_OBJECT_0) {
            // The command may have completed between the end of the wait and this point; then its
            // result counts.
            if (m_doneId.load() == id) break;
            // Withdraws the command, so that a dialog appearing later no longer completes it
            // through SetDone.
            m_pendingCommand = -1;
            return Report(L"CmdFail");
        }
    }
    return Report(m_packet.result);
}

// Runs on the user-interface thread. Each path must end in Complete, either directly or later
// through SetDone; a path that forgets it leaves the engine's thread waiting the full minute.
void CqAutoTest::ProcessCmdPacket() {
    CqAutoTestPacket& p = m_packet;
    QFW_REGRESSION(L"CqAutoTest::ProcessCmdPacket(CMD=%d)", p.command);
    // Preset, so that paths calling Complete directly report success; finish replaces it for
    // failures.
    p.result = L"ok";
    CqScene* scene = CurrentScene();
    auto finish = [this](const wchar_t* result) {
        m_packet.result = result;
        Complete();
    };
    switch (p.command) {
        case 0: {
            // The new dialog is opened over the innermost scene dialog, or over the program's
            // window when there is none.
            auto* innermost = m_dialogs.empty() ? nullptr : dynamic_cast<CqSceneDialog*>(m_dialogs.back());
            HWND parent = innermost ? innermost->GetSafeHwnd() : m_appWindow;
            QFW_REGRESSION(L"CqAutoTest::ProcessCmdPacket CMD=SC_LAUNCH_DIALOG(0x%08x, 0x%08x, %s)",
                           Hex(reinterpret_cast<void*>(m_launch)), Hex(parent), p.text.c_str());
            // The new dialog's initialisation sets the event; a launch that opens nothing sets it here.
            if (m_launch && m_launch(parent, p.text.c_str())) return;
            Complete();
            return;
        }
        case 1: {
            auto* innermost = m_dialogs.empty() ? nullptr : dynamic_cast<CqDialog*>(m_dialogs.back());
            if (!innermost) return finish(L"BadCmd");
            if (p.b == 1)
                innermost->OnOK();
            else
                innermost->OnCancel();
            return;  // the dialog's destruction sets the event
        }
        case 2:
            // Takes apart the number packed by CommandHandler: 0x10005 gives scene 5, persistent.
            if (m_frame) m_frame->SetActiveScene(p.b & 0xFFFF, p.b > 0xFFFF, false);
            return Complete();
        case 3: {
            const int id = ControlId(p.text.c_str());
            if (!scene || id < 0) return finish(L"CmdFail");
            // The scene's click handler is called directly, without any mouse input, so the
            // control's position and visibility play no part.
            scene->OnBnClicked(id);
            return Complete();
        }
        case 4:
        case 5:
        case 6:
        case 7: {
            const int id = ControlId(p.text.c_str());
            CqControl* control = scene && id >= 0 ? scene->GetControl(id) : nullptr;
            if (!control) return finish(L"CmdFail");
            const int n = NumberAt(p.text2.c_str());
            // In each branch the control is changed first and the scene's handler called after it,
            // so that the handler finds the new text, selection or position. A control of the
            // wrong type fails before anything is changed.
            if (p.command == 4) {
                control->SetText(p.text2.c_str(), true);
                scene->OnEnChanged(id);
            } else if (p.command == 5) {
                auto* combo = dynamic_cast<CqCombo*>(control);
                if (!combo) return finish(L"CmdFail");
                combo->SetCurSel(n);
                scene->OnCbnSelEndOK(id, n);
            } else if (p.command == 6) {
                auto* list = dynamic_cast<CqListBox*>(control);
                if (!list) return finish(L"CmdFail");
                list->SetCurSel(n);
                scene->OnLbnSelChanged(id, n);
            } else {
                auto* slider = dynamic_cast<CqSlider*>(control);
                if (!slider) return finish(L"CmdFail");
                slider->SetCurPos(n, true);
                scene->OnSbnThumbPosition(id, n);
            }
            return Complete();
        }
        case 8:
        case 10: {
            HWND window = scene ? scene->GetGlueWnd() : nullptr;
            RECT r{};
            if (!window || !GetWindowRect(window, &r)) return finish(L"CmdFail");
            if (p.command == 10) {
                RECT bar{};
                // Only the bottom edge moves, down to that of the menu bar: a window ending at 294
                // with a bar ending at 320 reports 320. Without a menu bar the plain window
                // rectangle is returned.
                if (HWND menuBar = SHFindMenuBar(window); menuBar && GetWindowRect(menuBar, &bar))
                    r.bottom = bar.bottom;
            }
            // The values are set before Complete, so they are in place when the engine's handler
            // call returns.
            SetResultValue(L"WndLeft", r.left);
            SetResultValue(L"WndTop", r.top);
            SetResultValue(L"WndRight", r.right);
            SetResultValue(L"WndBottom", r.bottom);
            return Complete();
        }
        case 9:
            SetResultValue(L"WndLeft", 0);
            SetResultValue(L"WndTop", 0);
            SetResultValue(L"WndRight", GetSystemMetrics(SM_CXSCREEN));
            SetResultValue(L"WndBottom", GetSystemMetrics(SM_CYSCREEN));
            return Complete();
        case 11:
            // Posted rather than sent, so the command completes before the window handles the
            // close.
            if (HWND window = CurrentWindow()) PostMessageW(window, WM_CLOSE, 0, 0);
            return Complete();
        default:
            return finish(L"BadCmd");
    }
}

CqAutoTest* GetAutoTestInstance() {
    return CqAutoTest::Instance();
}
