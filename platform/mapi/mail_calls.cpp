// The messaging program's calls: each starts "\Windows\tmail.exe" with what it asks for.
#include <string>

#include "handset/handles.h"
#include "handset/kernel.h"
#include "handset/mapi.h"

namespace {

// Takes the string by value because CreateProcessW may write to the command line it is given.
// Success means the program was started; its end is not awaited.
HRESULT StartMessagingProgram(std::wstring commandLine) {
    PROCESS_INFORMATION started = {};
    if (!CreateProcessW(L"\\Windows\\tmail.exe", commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                        nullptr, nullptr, &started)) {
        return HRESULT_FROM_WIN32(GetLastError());
    }
    // Closing the handles does not end the program, it only gives up this process's hold on it.
    CloseHandle(started.hThread);
    CloseHandle(started.hProcess);
    return S_OK;
}

}  // namespace

// Passes the id as two hex digits per byte, high half first: the byte 0x4D becomes "4D", and an id
// of 17 bytes becomes 34 digits.
extern "C" HRESULT MailDisplayMessage(LPBYTE pbEntryId, ULONG cbEntryId) {
    if (pbEntryId == nullptr || cbEntryId == 0) return E_INVALIDARG;
    static constexpr wchar_t kHex[] = L"0123456789ABCDEF";
    std::wstring commandLine = L"-display ";
    for (ULONG i = 0; i < cbEntryId; ++i) {
        commandLine += kHex[pbEntryId[i] >> 4];
        commandLine += kHex[pbEntryId[i] & 15];
    }
    return StartMessagingProgram(std::move(commandLine));
}

// The flags travel as a decimal number.
extern "C" HRESULT MailSyncMessages(LPCWSTR pszAccount, DWORD dwFlags) {
    if (pszAccount == nullptr || *pszAccount == L'\0') return E_INVALIDARG;
    for (const wchar_t* c = pszAccount; *c != L'\0'; ++c) {
        if (*c == L'"' || *c < L' ' || *c == 0x7F) return E_INVALIDARG;  // it would leave its argument
    }
    return StartMessagingProgram(std::wstring(L"-sync \"") + pszAccount + L"\" -flags " +
                                 std::to_wstring(dwFlags));
}
