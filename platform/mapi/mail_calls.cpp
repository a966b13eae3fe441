// The messaging program's calls: each starts "\Windows\tmail.exe" with what it asks for.
#include <string>

#include "handset/handles.h"
#include "handset/kernel.h"
#include "handset/mapi.h"
#include "mail_program.h"

extern "C" HRESULT MailDisplayMessage(LPBYTE pbEntryId, ULONG cbEntryId) {
    if (pbEntryId == nullptr || cbEntryId == 0) return E_INVALIDARG;
    static constexpr wchar_t kHex[] = L"0123456789ABCDEF";
    std::wstring commandLine = L"-display ";
    for (ULONG i = 0; i < cbEntryId; ++i) {
        commandLine += kHex[pbEntryId[i] >> 4];
        commandLine += kHex[pbEntryId[i] & 15];
    }
    return hs::mapi::StartMessagingProgram(std::move(commandLine));
}
