// The notification bubbles of the handset: each shown bubble is a key below HKLM
// "Software\Handset\Bubbles", where every process (the tool among them) finds it; a press posts
// the button's command to the sink window and closes the bubble.
#include <windows.h>

#include <cstdio>
#include <string>

#include "handset/notification_bubbles.h"

namespace {

constexpr wchar_t kBubblesKey[] = L"Software\\Handset\\Bubbles";

std::wstring BubbleKey(const CLSID& clsid, DWORD id) {
    wchar_t name[96];
    swprintf(name, 96, L"%ls\\{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}#%u", kBubblesKey,
             unsigned(clsid.Data1), unsigned(clsid.Data2), unsigned(clsid.Data3), clsid.Data4[0],
             clsid.Data4[1], clsid.Data4[2], clsid.Data4[3], clsid.Data4[4], clsid.Data4[5], clsid.Data4[6],
             clsid.Data4[7], unsigned(id));
    return name;
}

// The body as the bubble shows it: the HTML's text, its tags dropped and its entities read.
std::wstring BodyText(const wchar_t* html) {
    std::wstring text;
    bool inTag = false;
    for (const wchar_t* at = html; *at; ++at) {
        if (inTag) {
            inTag = *at != L'>';
        } else if (*at == L'<') {
            inTag = true;
        } else if (*at == L'&') {
            static const struct {
                const wchar_t* name;
                wchar_t c;
            } kEntities[] = {
                {L"&amp;", L'&'}, {L"&lt;", L'<'}, {L"&gt;", L'>'}, {L"&quot;", L'"'}, {L"&nbsp;", L' '}};
            bool matched = false;
            for (const auto& e : kEntities) {
                const size_t n = wcslen(e.name);
                if (wcsncmp(at, e.name, n) == 0) {
                    text += e.c;
                    at += n - 1;
                    matched = true;
                    break;
                }
            }
            if (!matched) text += *at;
        } else {
            text += *at;
        }
    }
    return text;
}

bool SetText(HKEY key, const wchar_t* name, const std::wstring& text) {
    return RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                          DWORD((text.size() + 1) * sizeof(wchar_t))) == ERROR_SUCCESS;
}

// Whoever waits for the bubbles to change (the tool, a test) hears it.
void SignalChange() {
    if (HANDLE changed = CreateEventW(nullptr, FALSE, FALSE, kBubblesChangedEvent)) {
        SetEvent(changed);
        CloseHandle(changed);
    }
}

}  // namespace

extern "C" HRESULT SHNotificationAdd(SHNOTIFICATIONDATA* data) {
    if (data == nullptr || data->cbStruct != sizeof *data || data->pszHTML == nullptr ||
        wcslen(data->pszHTML) > 4095 || (data->pszTitle && wcslen(data->pszTitle) > 255))
        return E_INVALIDARG;
    const std::wstring path = BubbleKey(data->clsid, data->dwID);
    HKEY key = nullptr;
    DWORD disposition = 0;
    if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0, 0, nullptr, &key, &disposition) !=
        ERROR_SUCCESS)
        return E_FAIL;
    if (disposition != REG_CREATED_NEW_KEY) {
        RegCloseKey(key);
        return E_INVALIDARG;
    }
    std::wstring title = data->pszTitle ? data->pszTitle : L"";
    if (data->grfFlags & SHNF_TITLETIME) {
        SYSTEMTIME now{};
        GetLocalTime(&now);
        wchar_t time[16];
        swprintf(time, 16, L" %02u:%02u", unsigned(now.wHour), unsigned(now.wMinute));
        title += time;
    }
    std::wstring buttons;
    for (const SOFTKEYNOTIFY& button : data->rgskn) {
        if (button.pszTitle == nullptr) continue;
        if (!buttons.empty()) buttons += L"\t";
        buttons += std::wstring(button.pszTitle) + L"=" + std::to_wstring(unsigned(button.skc.wpCmd));
    }
    const unsigned long long sink = reinterpret_cast<uintptr_t>(data->hwndSink);
    bool ok = SetText(key, L"Title", title) && SetText(key, L"Body", BodyText(data->pszHTML)) &&
              SetText(key, L"Buttons", buttons) && SetText(key, L"Sink", std::to_wstring(sink)) &&
              SetText(key, L"Id", std::to_wstring(unsigned(data->dwID)));
    RegFlushKey(key);
    RegCloseKey(key);
    if (!ok) {
        RegDeleteKeyW(HKEY_LOCAL_MACHINE, path.c_str());
        return E_FAIL;
    }
    SignalChange();
    return S_OK;
}

extern "C" HRESULT SHNotificationRemove(const CLSID* pclsid, DWORD dwID) {
    if (pclsid == nullptr) return E_INVALIDARG;
    if (RegDeleteKeyW(HKEY_LOCAL_MACHINE, BubbleKey(*pclsid, dwID).c_str()) == ERROR_SUCCESS) SignalChange();
    return S_OK;
}
