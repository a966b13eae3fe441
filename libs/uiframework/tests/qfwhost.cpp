// qfwhost: the tests' host of framework scenes.
//   qfwhost scene SKIN SCENE [MODE]   runs the scene in screen mode MODE (default 0) and writes each
//                                     notification to the debug log as "notify NAME ID ARGS", the
//                                     end as "result N".
#include <cstdarg>
#include <cstdio>
#include <cwchar>
#include <cstdlib>
#include <string>
#include <vector>

#include "qfwControls.h"
#include "qfwHosts.h"

namespace {
void Log(const wchar_t* format, ...) {
    wchar_t line[512];
    va_list args;
    va_start(args, format);
    _vsnwprintf(line, 511, format, args);
    va_end(args);
    line[511] = 0;
    OutputDebugStringW(line);
}

class HostScene : public CqSceneWnd {
public:
    void OnBnClicked(int id) override { Log(L"notify OnBnClicked %d", id); }
    void OnBnPushed(int id) override { Log(L"notify OnBnPushed %d", id); }
    void OnBnReleased(int id) override { Log(L"notify OnBnReleased %d", id); }
    void OnEnChanged(int id) override { Log(L"notify OnEnChanged %d", id); }
    void OnSbnThumbPosition(int id, int pos) override { Log(L"notify OnSbnThumbPosition %d %d", id, pos); }
    void OnSbnThumbTrack(int id, int pos) override { Log(L"notify OnSbnThumbTrack %d %d", id, pos); }
    void OnContextMenu(int id) override { Log(L"notify OnContextMenu %d", id); }
    void OnControlNotificationEx(int id, DWORD code, LPARAM) override {
        Log(L"notify OnControlNotificationEx %d %u", id, code);
    }
    LRESULT WndProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        const LRESULT result = CqSceneWnd::WndProc(message, wParam, lParam);
        if (message == WM_DESTROY) PostQuitMessage(0);
        return result;
    }
};

// The words of the command line; quotes keep blanks inside a word.
std::vector<std::wstring> Words(const wchar_t* line) {
    std::vector<std::wstring> words;
    std::wstring word;
    bool quoted = false, any = false;
    for (const wchar_t* p = line ? line : L""; *p; ++p) {
        if (*p == L'"') {
            quoted = !quoted;
            any = true;
        } else if (*p == L' ' && !quoted) {
            if (any) words.push_back(word);
            word.clear();
            any = false;
        } else {
            word += *p;
            any = true;
        }
    }
    if (any) words.push_back(word);
    return words;
}
}  // namespace

int main() {
    const std::vector<std::wstring> argv = Words(GetCommandLineW());
    HINSTANCE instance = GetModuleHandleW(nullptr);
    if (argv.size() < 3 || argv[0] != L"scene") {
        OutputDebugStringW(L"usage: qfwhost scene SKIN SCENE [MODE]");
        return 2;
    }
    HostScene scene;
    scene.SetSkinFilename(argv[1].c_str());
    scene.SetSceneName(argv[2].c_str());
    RECT screen{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    if (!scene.Create(nullptr, L"qfwhost", WS_POPUP | WS_VISIBLE, screen, nullptr, 0, instance)) {
        Log(L"result %d", -1);
        return 1;
    }
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    Log(L"result %d", static_cast<int>(msg.wParam));
    return 0;
}
