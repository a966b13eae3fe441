/*
 * Sets up the MMS client in three steps: its programs are installed, a mail store for it is added,
 * and a folder is made for each of two names. Each folder's entry id becomes a property of the
 * store, and that property's tag goes into the registry, so a reader gets from registry value to
 * tag to folder. The first failed step ends the work, and nothing done before it is undone here.
 */
#include "handset/host/mms_client.h"

#include <iterator>

#include "handset/host/mail_store.h"
#include "handset/host/modules.h"
#include "handset/host/text.h"
#include "handset/registry.h"

namespace hs::mail {

bool InstallMmsClient(std::string* error) {
    auto fail = [&](const std::string& why) {
        if (error) *error = why;
        return false;
    };
    for (const wchar_t* name : {L"ArcMsg.exe", L"MMSTransport.dll", L"MessageTool.Dll"}) {
        if (!modules::InstallProgram(name)) return fail("the MMS client's " + ToUtf8(name) + " is not built");
    }
    int64_t store = 0;
    if (!AddStore(L"ARCMSG", L"ARCMSG", &store, error)) return false;
    HKEY key = nullptr;
    if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\ArcSoft\\ArcSoft MMS UA\\Config\\Folders", 0, nullptr,
                        0, 0, nullptr, &key, nullptr) != ERROR_SUCCESS)
        return fail("cannot write the MMS client's settings");
    const wchar_t* kFolders[] = {L"Personal", L"Business"};
    constexpr ULONG kFirstTag = 0x85010102;  // PT_BINARY, one property id a folder
    DWORD count = 0;
    for (const wchar_t* name : kFolders) {
        int64_t folder = 0;
        // The property id is the upper half of a tag, so the shift steps the id and keeps the
        // type: 0x85010102, then 0x85020102.
        const DWORD tag = kFirstTag + (count << 16);
        if (!AddFolder(store, name, &folder, error) ||
            !SetStoreProperty(store, BytesProperty(tag, FolderEntryId(folder)), error))
            break;
        ++count;
        std::wstring value = L"Folder" + std::to_wstring(count);
        RegSetValueExW(key, value.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&tag), sizeof tag);
    }
    // Written after an early break too, when it holds the number of folders completed.
    RegSetValueExW(key, L"Count", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&count), sizeof count);
    RegFlushKey(key);
    RegCloseKey(key);
    return count == std::size(kFolders);
}

}  // namespace hs::mail
