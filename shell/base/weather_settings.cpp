#include "base/weather_settings.h"

#include "base/reg_helper.h"
#include "base/trace.h"

namespace {
constexpr const wchar_t* kSettingsKey = L"\\SOFTWARE\\Qor\\Pelara2D\\Weather\\Settings";
// The order text is read into 127 characters and its NUL.
constexpr UINT kOrderChars = 128;
}  // namespace

bool WeatherSettings::IsUsingProxyByReg() {
    CRegHelper reg;
    DWORD value = 1;
    bool usingProxy =
        !(reg.Open(HKEY_LOCAL_MACHINE, kSettingsKey) && reg.QueryDWORD(L"UsingProxy", &value) && value == 0);
    DebugTrace(L"WeatherSettings::IsUsingProxyByReg()=%d", usingProxy ? 1 : 0);
    return usingProxy;
}

DWORD WeatherSettings::IsUsingSocketByReg() {
    CRegHelper reg;
    DWORD value = 0;
    if (!reg.Open(HKEY_LOCAL_MACHINE, kSettingsKey) || !reg.QueryDWORD(L"UsingSocket", &value)) return 0;
    return value;
}

BOOL WeatherSettings::GetConnectSetOrder(int* order, int count) {
    CRegHelper reg;
    wchar_t text[kOrderChars] = {};
    if (order == nullptr || count <= 0 || !reg.Open(HKEY_LOCAL_MACHINE, kSettingsKey) ||
        !reg.QueryString(L"ConnectSetOrder", text, kOrderChars)) {
        return TRUE;
    }
    // Pieces as a tokenizer gives them: empty pieces between commas are skipped.
    const wchar_t* piece = text;
    for (int i = 0; i < count;) {
        while (*piece == L',') ++piece;
        if (*piece == L'\0') break;
        order[i++] = _wtol(piece);
        while (*piece != L'\0' && *piece != L',') ++piece;
    }
    return TRUE;
}
