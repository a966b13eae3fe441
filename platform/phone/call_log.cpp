/*
 * Opens the call history by starting cprog.exe with the argument that matches the requested list.
 */
#include "handset/call_log.h"

#include "handset/errors.h"
#include "handset/handles.h"
#include "handset/kernel.h"

extern "C" HRESULT PhoneShowCallLog(CALLLOGTYPE type) {
    static const wchar_t* const kArguments[] = {L"-calllog all", L"-calllog missed", L"-calllog incoming",
                                                L"-calllog outgoing"};
    // The unsigned cast makes a negative type large, so one comparison covers both ends.
    if (unsigned(type) > CALLLOGTYPE_OUTGOING) return E_INVALIDARG;
    wchar_t line[32];
    // CreateProcessW may write to its command line, hence the copy.
    wcscpy(line, kArguments[type]);
    PROCESS_INFORMATION process = {};
    if (!CreateProcessW(L"\\Windows\\cprog.exe", line, nullptr, nullptr, FALSE, 0, nullptr, nullptr, nullptr,
                        &process))
        return E_FAIL;
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return S_OK;
}
