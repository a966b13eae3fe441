// CqAutoTest: the reporting side of the automation channel.
#include <cstdarg>

#include "qfwAutoTest.h"
#include "trace.h"

namespace {
constexpr size_t kRecordLength = 1024;

// Formats into the 1024-character record; a longer text is cut there.
void Format(wchar_t (&text)[kRecordLength + 1], const wchar_t* format, va_list args) {
    _vsnwprintf(text, kRecordLength, format, args);
    text[kRecordLength] = 0;
}
}  // namespace

CqAutoTest* CqAutoTest::Instance() {
    static CqAutoTest* instance = new CqAutoTest;
    return instance;
}

CqAutoTest::~CqAutoTest() {
    if (m_doneEvent) CloseHandle(m_doneEvent);
}

int CqAutoTest::Init(CqFrameWnd* frame) {
    QFW_INFO(L"CqAutoTest::Init(0x%08x)", static_cast<unsigned>(reinterpret_cast<UINT_PTR>(frame)));
    if (m_mode) return 0;
    m_mode = 2;
    m_frame = frame;
    if (!m_doneEvent) m_doneEvent = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    return 1;
}

int CqAutoTest::Init(HWND appWindow, QfwLaunchProc launch) {
    QFW_INFO(L"CqAutoTest::Init(0x%08x, 0x%08x)",
             static_cast<unsigned>(reinterpret_cast<UINT_PTR>(appWindow)),
             static_cast<unsigned>(reinterpret_cast<UINT_PTR>(launch)));
    if (m_mode) return 0;
    m_mode = 1;
    m_appWindow = appWindow;
    m_launch = launch;
    if (!m_doneEvent) m_doneEvent = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    return 1;
}

int CqAutoTest::UnInit() {
    QFW_INFO(L"CqAutoTest::UnInit()");
    if (m_doneEvent) {
        CloseHandle(m_doneEvent);
        m_doneEvent = nullptr;
    }
    Record(L"qfwCloseApp", L"");
    m_mode = 0;
    return 1;
}

int CqAutoTest::RegisterCommand(const wchar_t* name, void* handler, void* context) {
    return m_engine ? m_engine->registerCommand(m_engine->context, name, handler, context) : 0;
}

int CqAutoTest::Record(const wchar_t* name, const wchar_t* format, ...) {
    if (!m_engine) return 0;
    wchar_t text[kRecordLength + 1];
    va_list args;
    va_start(args, format);
    Format(text, format, args);
    va_end(args);
    m_engine->record(m_engine->context, name, text);
    return 1;
}

int CqAutoTest::PassToEngine5(void* a, void* b) {
    return m_engine ? m_engine->op5(m_engine->context, a, b) : 0;
}
int CqAutoTest::SetResultValue(void* a, void* b) {
    return m_engine ? m_engine->setResultValue(m_engine->context, a, b) : 0;
}
int CqAutoTest::SetResult(void* a, void* b) {
    if (!m_engine) return 0;
    m_engine->setResult(m_engine->context, a, b);
    return 1;
}
int CqAutoTest::PassToEngine8(void* a, void* b) {
    if (!m_engine) return 0;
    m_engine->op8(m_engine->context, a, b);
    return 1;
}

int CqAutoTest::Trace(const wchar_t* format, ...) {
    if (!m_engine) return 1;
    wchar_t text[kRecordLength + 1];
    va_list args;
    va_start(args, format);
    Format(text, format, args);
    va_end(args);
    return m_engine->trace(m_engine->context, text);
}

int CqAutoTest::DumpScene(DWORD) {
    return 0;
}
int CqAutoTest::DumpControl(int, DWORD) {
    return 0;
}

void CqAutoTest::PushDialog(CqScene* scene) {
    m_dialogs.push_back(scene);
}
void CqAutoTest::PopDialog() {
    if (!m_dialogs.empty()) m_dialogs.pop_back();
}
CqScene* CqAutoTest::CurrentScene() const {
    return m_dialogs.empty() ? nullptr : m_dialogs.back();
}
void CqAutoTest::SetDone() {
    if (m_doneEvent) SetEvent(m_doneEvent);
}

CqAutoTest* GetAutoTestInstance() {
    return CqAutoTest::Instance();
}
