// Starts the messaging program "\Windows\tmail.exe" with a command line, as its calls do.
#pragma once

#include <string>

#include "handset/errors.h"
#include "handset/handles.h"
#include "handset/kernel.h"

namespace hs::mapi {

// S_OK once started, E_FAIL when it cannot be.
inline HRESULT StartMessagingProgram(std::wstring line) {
    PROCESS_INFORMATION process = {};
    if (!CreateProcessW(L"\\Windows\\tmail.exe", line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        nullptr, &process))
        return E_FAIL;
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return S_OK;
}

}  // namespace hs::mapi
