// The platform's HTML viewer "htmlview.dll", as far as programs host it: InitHTMLControl registers
// the window class "DISPLAYCLASS"; message 0x471 clears the view and 0x478 (lParam: the address)
// shows the image's page for that address (HKLM "Software\Handset\HtmlView", value = the address
// without its query, data = the page's CE path), else the address itself. Each navigation is
// logged to <root>/standins/htmlview.log as "navigate<TAB>ADDRESS<TAB>PAGE|none".
#include <windows.h>

#include <libxml/HTMLparser.h>

#include <string>

#include "handset/host/text.h"
#include "standin_log.h"

namespace hs::htmldoc {
std::wstring RenderedText(xmlNodePtr root, const char* skip);
}

namespace {

constexpr UINT kClear = 0x471;
constexpr UINT kNavigate = 0x478;
constexpr wchar_t kClass[] = L"DISPLAYCLASS";
constexpr wchar_t kPages[] = L"Software\\Handset\\HtmlView";

struct View {
    std::wstring text;
};

std::wstring PageOf(const std::wstring& address) {
    const std::wstring key = address.substr(0, address.find(L'?'));
    wchar_t path[MAX_PATH] = {};
    DWORD size = sizeof path;
    HKEY pages = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kPages, 0, 0, &pages) != ERROR_SUCCESS) return L"";
    const LONG read =
        RegQueryValueExW(pages, key.c_str(), nullptr, nullptr, reinterpret_cast<BYTE*>(path), &size);
    RegCloseKey(pages);
    return read == ERROR_SUCCESS ? std::wstring(path) : L"";
}

// The page's text as a browser shows it; empty when it cannot be read.
std::wstring PageText(const std::wstring& cePath) {
    HANDLE file =
        CreateFileW(cePath.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return L"";
    std::string markup;
    char chunk[4096];
    DWORD done = 0;
    while (ReadFile(file, chunk, sizeof chunk, &done, nullptr) && done > 0 && markup.size() < (1u << 20))
        markup.append(chunk, done);
    CloseHandle(file);
    if (markup.empty()) return L"";
    htmlDocPtr document = htmlReadMemory(markup.data(), int(markup.size()), nullptr, "UTF-8",
                                         HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING | HTML_PARSE_NONET);
    if (document == nullptr) return L"";
    std::wstring text = hs::htmldoc::RenderedText(xmlDocGetRootElement(document), "head");
    xmlFreeDoc(document);
    return text;
}

LRESULT CALLBACK ViewProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* view = reinterpret_cast<View*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    switch (message) {
        case WM_CREATE:
            SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(new View));
            return 0;
        case WM_DESTROY:
            delete view;
            SetWindowLongPtrW(window, GWLP_USERDATA, 0);
            return 0;
        case kClear:
            if (view) view->text.clear();
            InvalidateRect(window, nullptr, TRUE);
            return 0;
        case kNavigate: {
            if (!view || lParam == 0) return 0;
            const std::wstring address = reinterpret_cast<const wchar_t*>(lParam);
            const std::wstring page = PageOf(address);
            const std::wstring text = page.empty() ? L"" : PageText(page);
            view->text = text.empty() ? address : text;
            standin::Record("htmlview", "navigate\t" + hs::ToUtf8(address) + "\t" +
                                            (text.empty() ? std::string("none") : hs::ToUtf8(page)));
            InvalidateRect(window, nullptr, TRUE);
            return 0;
        }
        case WM_PAINT: {
            PAINTSTRUCT paint;
            HDC dc = BeginPaint(window, &paint);
            RECT client;
            GetClientRect(window, &client);
            FillRect(dc, &client, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
            if (view && !view->text.empty()) {
                RECT inner{client.left + 6, client.top + 6, client.right - 6, client.bottom - 6};
                SetBkMode(dc, TRANSPARENT);
                SetTextColor(dc, RGB(32, 32, 32));
                DrawTextW(dc, view->text.c_str(), -1, &inner, DT_WORDBREAK | DT_NOPREFIX);
            }
            EndPaint(window, &paint);
            return 0;
        }
        default:
            return DefWindowProcW(window, message, wParam, lParam);
    }
}

}  // namespace

extern "C" __attribute__((visibility("default"))) BOOL InitHTMLControl(HINSTANCE instance) {
    WNDCLASSW wc{};
    wc.lpfnWndProc = ViewProc;
    wc.hInstance = instance;
    wc.lpszClassName = kClass;
    RegisterClassW(&wc);  // a second registration of the process fails harmlessly
    return TRUE;
}
