// FindFirstFileW, FindNextFileW, FindClose.
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <vector>

#include "ce_path.h"
#include "entry_info.h"
#include "handset/errors.h"
#include "handset/files.h"
#include "handset/host/handles.h"
#include "handset/host/text.h"
#include "resolver.h"
#include "wildcard.h"

namespace hs::files {

namespace {

// A find takes its matches when it starts, so that the order is fixed: by name without case, as
// the phone's file system lists them.
class FindObject final : public HandleObject {
public:
    explicit FindObject(std::vector<WIN32_FIND_DATAW> found) : found_(std::move(found)) {}
    const char* Kind() const override { return "find"; }
    bool Next(WIN32_FIND_DATAW* data) {
        if (next_ >= found_.size()) return false;
        *data = found_[next_++];
        return true;
    }

private:
    std::vector<WIN32_FIND_DATAW> found_;
    size_t next_ = 0;
};

// Builds one record from a host entry. False means the entry is left out, not that the search
// fails, so an entry that vanishes between the listing and the fstatat is skipped.
bool Record(int folder, const char* hostName, WIN32_FIND_DATAW* data) {
    std::wstring name = FromUtf8(hostName);
    // cFileName has room for MAX_PATH characters with the terminator, so a name of MAX_PATH - 1 is
    // the longest that fits.
    if (name.size() >= MAX_PATH) return false;
    struct stat st {};
    if (::fstatat(folder, hostName, &st, AT_SYMLINK_NOFOLLOW) != 0) return false;
    // Links and host oddities are not part of the phone's file system.
    if (!S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) return false;
    EntryInfo info;
    if (InfoAt(folder, hostName, &info) != ERROR_SUCCESS) return false;
    *data = WIN32_FIND_DATAW{};
    data->dwFileAttributes = info.attributes;
    data->ftCreationTime = info.creation;
    data->ftLastAccessTime = info.lastAccess;
    data->ftLastWriteTime = info.lastWrite;
    // The size is split into two 32-bit halves: 5 GiB, 0x140000000, gives high 1 and low
    // 0x40000000.
    data->nFileSizeHigh = static_cast<DWORD>(info.size >> 32);
    data->nFileSizeLow = static_cast<DWORD>(info.size);
    data->dwOID = static_cast<DWORD>(info.index);
    // copy writes no terminator; the zeroed record above supplies it.
    name.copy(data->cFileName, name.size());
    return true;
}

DWORD Find(const wchar_t* pattern, std::vector<WIN32_FIND_DATAW>* found) {
    CePath ce;
    DWORD error = ParseCePath(pattern, Wildcards::kInLastPart, &ce);
    if (error != ERROR_SUCCESS) return error;
    if (ce.parts.empty() || ce.trailingSeparator) return ERROR_FILE_NOT_FOUND;
    UniqueFd folder;
    // The last part is the pattern, so only the parts before it name the folder: two of three for
    // \a\b\*.txt. The check for empty parts above keeps the subtraction from wrapping.
    error = OpenFolder(ce, ce.parts.size() - 1, &folder);
    if (error != ERROR_SUCCESS) return error;
    const std::wstring& last = ce.parts.back();
    WIN32_FIND_DATAW data;
    if (!HasWildcards(last)) {
        Entry entry;
        error = LookUp(folder.get(), last, &entry);
        if (error != ERROR_SUCCESS) return error;
        // An entry asked for by name gets an error here if it is a link or a device, whereas a
        // wildcard search passes over it silently through Record.
        if (entry.exists && !S_ISREG(entry.st.st_mode) && !S_ISDIR(entry.st.st_mode))
            return ERROR_ACCESS_DENIED;
        if (entry.exists && Record(folder.get(), entry.name.c_str(), &data)) found->push_back(data);
    } else {
        error = ListFolder(folder.get(), [&](const char* host) {
            if (MatchesPattern(last, FromUtf8(host)) && Record(folder.get(), host, &data))
                found->push_back(data);
        });
        if (error != ERROR_SUCCESS) return error;
        // The host lists in an order of its own. Names equal without case are then compared
        // exactly, so "A.txt" comes before "a.txt" whatever order the host gave.
        std::sort(found->begin(), found->end(), [](const WIN32_FIND_DATAW& a, const WIN32_FIND_DATAW& b) {
            std::wstring la = LowerCase(a.cFileName), lb = LowerCase(b.cFileName);
            return la != lb ? la < lb : std::wstring_view(a.cFileName) < std::wstring_view(b.cFileName);
        });
    }
    return found->empty() ? ERROR_FILE_NOT_FOUND : ERROR_SUCCESS;
}

}  // namespace

}  // namespace hs::files

extern "C" HANDLE FindFirstFileW(LPCWSTR lpFileName, LPWIN32_FIND_DATAW lpFindFileData) {
    if (!lpFindFileData) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    std::vector<WIN32_FIND_DATAW> found;
    DWORD error = hs::files::Find(lpFileName, &found);
    if (error != ERROR_SUCCESS) {
        SetLastError(error);
        return INVALID_HANDLE_VALUE;
    }
    auto find = std::make_shared<hs::files::FindObject>(std::move(found));
    // Find succeeds only with at least one match, so this cannot fail. It uses up the first
    // record, and FindNextFileW goes on from the second.
    find->Next(lpFindFileData);
    return hs::AddHandle(std::move(find));
}

extern "C" BOOL FindNextFileW(HANDLE hFindFile, LPWIN32_FIND_DATAW lpFindFileData) {
    auto find = hs::LookupHandleAs<hs::files::FindObject>(hFindFile);
    if (!find) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (!lpFindFileData) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (!find->Next(lpFindFileData)) {
        SetLastError(ERROR_NO_MORE_FILES);
        return FALSE;
    }
    return TRUE;
}

extern "C" BOOL FindClose(HANDLE hFindFile) {
    // RemoveHandle is given only the bare handle, so the kind is checked first; otherwise a handle
    // of another kind could be closed here.
    if (!hs::LookupHandleAs<hs::files::FindObject>(hFindFile)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return hs::RemoveHandle(hFindFile) ? TRUE : FALSE;
}
