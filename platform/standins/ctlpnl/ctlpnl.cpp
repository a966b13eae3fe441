// The control panel "ctlpnl.exe". "NAME.cpl,N,M" opens item N of "\Windows\NAME.cpl": the applet gets
// CPlApplet 1 (init), 2 (count), 8 and 100 for each of its items, 5 for item N, then 7 (exit).
// Without arguments it lists the items of every "\Windows\*.cpl" (name and icon) in a window, where a
// tap on an item sends it 5. The phone's own control panel pages ("cplmain.cpl") are only recorded.
// Each call and answer goes to <root>/standins/ctlpnl.log:
//
//   start<TAB><command line>
//   call<TAB><file><TAB><message><TAB><parameter 1><TAB><answer>
//   item<TAB><file><TAB><index><TAB><name><TAB><application data><TAB>icon|no-icon
//   idname<TAB><file><TAB><index><TAB><name>
//   missing<TAB><file>                     the applet file cannot be loaded
#include <windows.h>

#include <string>
#include <vector>

#include "handset/cpl.h"
#include "handset/host/text.h"
#include "standin_log.h"

namespace {

void Record(const std::string& line) {
    standin::Record("ctlpnl", line);
}

// One row of the list. The applet's entry point is copied in and serves to find the owning applet
// again; it can be called only while that applet's module is loaded.
struct Item {
    std::wstring file;
    APPLET_PROC proc = nullptr;
    int index = 0;
    // The applet's own value from the inquiry, handed back to it as the second parameter when the
    // item is opened.
    LPARAM data = 0;
    std::wstring name;
    HICON icon = nullptr;
};

// A null proc marks an applet that is not open; Close relies on it.
struct Applet {
    std::wstring file;
    HMODULE module = nullptr;
    APPLET_PROC proc = nullptr;
};

// The line is written once the applet has answered, so a call that does not return leaves none.
// The second parameter is passed on but not logged.
LONG Call(const Applet& applet, UINT message, LPARAM p1, LPARAM p2) {
    const LONG answer = applet.proc(nullptr, message, p1, p2);
    Record("call\t" + hs::ToUtf8(applet.file) + "\t" + std::to_string(message) + "\t" + std::to_string(p1) +
           "\t" + std::to_string(answer));
    return answer;
}

// Loads the applet, sends init and count, and asks each item; false when it cannot be used.
bool Open(const std::wstring& file, Applet* applet, std::vector<Item>* items) {
    applet->file = file;
    applet->module = LoadLibraryW((L"\\Windows\\" + file).c_str());
    if (applet->module)
        applet->proc = reinterpret_cast<APPLET_PROC>(GetProcAddressW(applet->module, L"CPlApplet"));
    // Catches both a module that did not load and one without the export; in the second case the
    // module has to be released here, since the caller does not close an applet that failed to
    // open.
    if (!applet->proc) {
        Record("missing\t" + hs::ToUtf8(file));
        if (applet->module) FreeLibrary(applet->module);
        applet->module = nullptr;
        return false;
    }
    // An applet that answers init with 0 still counts as opened, but is not asked for items.
    if (Call(*applet, CPL_INIT, 0, 0) == 0) return true;
    const LONG count = Call(*applet, CPL_GETCOUNT, 0, 0);
    // At most 64 items are asked for, whatever count the applet claims; a zero or negative count
    // asks for none.
    for (LONG i = 0; i < count && i < 64; ++i) {
        NEWCPLINFO info{};
        info.dwSize = sizeof info;
        Call(*applet, CPL_NEWINQUIRE, i, reinterpret_cast<LPARAM>(&info));
        // The applet fills this field, so the last of its 32 characters is forced to zero before
        // the name is read as a string.
        info.szName[31] = L'\0';
        Item item{file, applet->proc, int(i), info.lData, info.szName, info.hIcon};
        Record("item\t" + hs::ToUtf8(file) + "\t" + std::to_string(i) + "\t" + hs::ToUtf8(item.name) + "\t" +
               std::to_string(info.lData) + "\t" + (info.hIcon ? "icon" : "no-icon"));
        // Zeroed first, so an applet that ignores message 100 yields an empty name in the log.
        wchar_t idName[64] = {};
        Call(*applet, 100, i, reinterpret_cast<LPARAM>(idName));
        idName[63] = L'\0';
        Record("idname\t" + hs::ToUtf8(file) + "\t" + std::to_string(i) + "\t" + hs::ToUtf8(idName));
        items->push_back(item);
    }
    return true;
}

// Exit has to be sent while the module is still loaded. Clearing proc turns a second Close into a
// no-op.
void Close(Applet* applet) {
    if (!applet->proc) return;
    Call(*applet, CPL_EXIT, 0, 0);
    FreeLibrary(applet->module);
    applet->module = nullptr;
    applet->proc = nullptr;
}

// "NAME.cpl,N,M": the item N of one applet.
int OpenOne(const std::wstring& argument) {
    // "NAME.cpl,2,0" gives the file "NAME.cpl" and item 2, as the number ends at the second comma
    // and the rest is ignored. Without a comma the whole argument is the file and the item is 0.
    const size_t comma = argument.find(L',');
    const std::wstring file = argument.substr(0, comma);
    int item = 0;
    if (comma != std::wstring::npos) item = _wtoi(argument.c_str() + comma + 1);
    // Ends with success before anything is loaded; main has already logged the start.
    if (_wcsicmp(file.c_str(), L"cplmain.cpl") == 0) return 0;
    Applet applet;
    std::vector<Item> items;
    if (!Open(file, &applet, &items)) return 1;
    // Stays 0 when the applet listed no item of that number; the open message is sent all the
    // same.
    LPARAM data = 0;
    for (const Item& i : items) {
        if (i.index == item) data = i.data;
    }
    Call(applet, CPL_DBLCLK, item, data);
    Close(&applet);
    return 0;
}

// Filled by ListAll before the window exists and read by ListProc. The applets stay open as long
// as the window does, because the items' icons and entry points come from them.
std::vector<Applet> g_applets;
std::vector<Item> g_items;

int RowHeight() {
    return GetSystemMetrics(SM_CXSCREEN) >= 480 ? 72 : 36;
}

LRESULT CALLBACK ListProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_PAINT: {
            PAINTSTRUCT ps;
            HDC dc = BeginPaint(window, &ps);
            RECT client;
            GetClientRect(window, &client);
            FillRect(dc, &client, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
            const int row = RowHeight();
            SetBkMode(dc, TRANSPARENT);
            for (size_t i = 0; i < g_items.size(); ++i) {
                // With rows of 72 pixels the icon is drawn at x 18, 20 pixels below the row's top,
                // and the text starts at x 72. Hit testing divides by the same RowHeight, so the
                // two must change together.
                const int top = int(i) * row;
                if (g_items[i].icon) DrawIcon(dc, row / 4, top + (row - 32) / 2, g_items[i].icon);
                RECT text{row, top, client.right, top + row};
                DrawTextW(dc, g_items[i].name.c_str(), -1, &text, DT_LEFT | DT_VCENTER | DT_SINGLELINE);
            }
            EndPaint(window, &ps);
            return 0;
        }
        case WM_LBUTTONUP: {
            // A tap at y 80 with rows of 36 is row 2. The cast to short keeps the sign of y; a
            // full row or more above the top becomes a huge index and fails the check below.
            const size_t i = size_t(short(HIWORD(lParam)) / RowHeight());
            if (i < g_items.size()) {
                const Item& item = g_items[i];
                for (const Applet& applet : g_applets) {
                    if (applet.proc == item.proc) Call(applet, CPL_DBLCLK, item.index, item.data);
                }
            }
            return 0;
        }
        case WM_CLOSE:
            Record("close");
            // Leads to WM_DESTROY and the quit message, which ends the loop in ListAll and lets it
            // close the applets.
            DestroyWindow(window);
            return 0;
        case WM_DESTROY:
            PostQuitMessage(0);
            return 0;
        default:
            return DefWindowProcW(window, message, wParam, lParam);
    }
}

int ListAll() {
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW(L"\\Windows\\*.cpl", &found);
    // The names are gathered and the search closed before any applet code runs.
    std::vector<std::wstring> files;
    if (search != INVALID_HANDLE_VALUE) {
        do {
            files.push_back(found.cFileName);
        } while (FindNextFileW(search, &found));
        FindClose(search);
    }
    for (const std::wstring& file : files) {
        Applet applet;
        // Open appends the items itself; an applet that cannot be loaded adds none and is not kept
        // for closing.
        if (Open(file, &applet, &g_items)) g_applets.push_back(applet);
    }
    WNDCLASSW wc{};
    wc.lpfnWndProc = ListProc;
    wc.lpszClassName = L"ctlpnl";
    RegisterClassW(&wc);
    CreateWindowExW(0, L"ctlpnl", L"Settings", WS_VISIBLE, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT,
                    CW_USEDEFAULT, nullptr, nullptr, nullptr, nullptr);
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) DispatchMessageW(&msg);
    // Only after the message loop, since a tap calls straight into the applets.
    for (Applet& applet : g_applets) Close(&applet);
    return 0;
}

}  // namespace

int main() {
    std::wstring line = GetCommandLineW();
    Record("start\t" + hs::ToUtf8(line));
    while (!line.empty() && line.front() == L' ') line.erase(0, 1);
    // The command line is taken as arguments alone, without a program name, so blank means the
    // list. The exit code is 1 only when the one named applet could not be loaded.
    return line.empty() ? ListAll() : OpenOne(line);
}
