/*
 * Walks a parsed path down from the root folder, opening one part at a time relative to the
 * descriptor of the folder before it. Resolve opens all parts but the last with OpenFolder and
 * then has LookUp describe the last one. LookUp tries the spelling given and falls back to
 * scanning the folder through ListFolder. A missing final entry is a success with exists false, so
 * a caller can tell it from a missing folder. The only state shared between calls is the
 * descriptor held by KeptRoot.
 */
#include "resolver.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <optional>

#include "handset/errors.h"
#include "handset/host/root.h"
#include "handset/host/text.h"
#include "host_error.h"

namespace hs::files {

namespace {
// O_NOFOLLOW covers the gap between LookUp and openat: a folder replaced by a link in that moment
// fails to open instead of being followed.
constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

DWORD OpenChildFolder(int parent, const std::wstring& name, UniqueFd* child, std::string* hostName) {
    Entry entry;
    DWORD error = LookUp(parent, name, &entry);
    if (error != ERROR_SUCCESS) return error == ERROR_FILE_NOT_FOUND ? ERROR_PATH_NOT_FOUND : error;
    if (!entry.exists) return ERROR_PATH_NOT_FOUND;
    // LookUp does not follow links, so the mode is the link's own. It is tested before S_ISDIR,
    // which would otherwise report a link as a missing path.
    if (S_ISLNK(entry.st.st_mode)) return ERROR_ACCESS_DENIED;
    if (!S_ISDIR(entry.st.st_mode)) return ERROR_PATH_NOT_FOUND;
    int fd = ::openat(parent, entry.name.c_str(), kFolderFlags);
    if (fd < 0) return ErrorFromErrno(errno, ERROR_PATH_NOT_FOUND);
    child->reset(fd);
    *hostName = entry.name;
    return ERROR_SUCCESS;
}
}  // namespace

DWORD OpenRoot(UniqueFd* root) {
    std::string path = RootPath("fs");
    int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0 && errno == ENOENT && ::mkdir(path.c_str(), 0777) == 0) {
        fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    }
    if (fd < 0) return ERROR_PATH_NOT_FOUND;
    root->reset(fd);
    return ERROR_SUCCESS;
}

int KeptRoot() {
    // The initialiser runs once even with several threads, and a failure is kept as -1 too.
    // release() stops UniqueFd from closing the descriptor on return.
    static const int root = [] {
        UniqueFd fd;
        return OpenRoot(&fd) == ERROR_SUCCESS ? fd.release() : -1;
    }();
    return root;
}

DWORD ListFolder(int folder, const std::function<void(const char* name)>& visit) {
    // Opening "." gives a new description with its own read position, which closedir can close
    // without touching the caller's folder.
    int fd = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return ErrorFromErrno(errno, ERROR_PATH_NOT_FOUND);
    DIR* dir = ::fdopendir(fd);
    if (!dir) {
        ::close(fd);
        return ErrorFromErrno(errno, ERROR_PATH_NOT_FOUND);
    }
    while (struct dirent* d = ::readdir(dir)) {
        std::string_view name(d->d_name);
        if (name == "." || name == "..") continue;
        visit(d->d_name);
    }
    ::closedir(dir);
    return ERROR_SUCCESS;
}

DWORD LookUp(int folder, const std::wstring& name, Entry* entry) {
    *entry = Entry{};
    if (name.empty() || name == L"." || name == L"..")
        return ERROR_ACCESS_DENIED;  // never climb, whoever asks
    entry->requested = ToUtf8(name);
    entry->name = entry->requested;
    if (::fstatat(folder, entry->name.c_str(), &entry->st, AT_SYMLINK_NOFOLLOW) == 0) {
        entry->exists = true;
        return ERROR_SUCCESS;
    }
    if (errno != ENOENT) return ErrorFromErrno(errno);

    std::optional<std::string> best;
    DWORD error = ListFolder(folder, [&](const char* host) {
        std::string_view candidate(host);
        // Keeps the smallest match by bytes, whatever order the folder is read in: for
        // "readme.txt", "README.TXT" beats "Readme.txt" because 'E' (0x45) sorts before 'e'
        // (0x65).
        if (best && candidate >= *best) return;
        if (EqualsNoCase(FromUtf8(candidate), name)) best = std::string(candidate);
    });
    if (error != ERROR_SUCCESS) return error;
    if (best && ::fstatat(folder, best->c_str(), &entry->st, AT_SYMLINK_NOFOLLOW) == 0) {
        entry->name = *best;
        entry->exists = true;
    }
    return ERROR_SUCCESS;
}

DWORD OpenFolder(const CePath& path, size_t count, UniqueFd* folder, std::vector<std::string>* hostNames) {
    int root = KeptRoot();
    if (root < 0) return ERROR_PATH_NOT_FOUND;
    if (count == 0) {
        // The caller owns and closes what it gets, so it receives a duplicate and the kept root
        // stays open.
        int fd = ::fcntl(root, F_DUPFD_CLOEXEC, 0);
        if (fd < 0) return ErrorFromErrno(errno, ERROR_PATH_NOT_FOUND);
        folder->reset(fd);
        return ERROR_SUCCESS;
    }
    UniqueFd current;
    for (size_t i = 0; i < count; ++i) {
        UniqueFd child;
        std::string name;
        DWORD error = OpenChildFolder(i == 0 ? root : current.get(), path.parts[i], &child, &name);
        if (error != ERROR_SUCCESS) return error;
        if (hostNames) hostNames->push_back(std::move(name));
        current = std::move(child);
    }
    *folder = std::move(current);
    return ERROR_SUCCESS;
}

DWORD Resolve(const CePath& path, Resolved* out) {
    *out = Resolved{};
    if (path.parts.empty()) {
        DWORD error = OpenRoot(&out->folder);
        if (error != ERROR_SUCCESS) return error;
        out->isRoot = true;
        out->entry.exists = true;
        if (::fstat(out->folder.get(), &out->entry.st) != 0) return ErrorFromErrno(errno);
        return ERROR_SUCCESS;
    }
    // For \Windows\Sub\a.txt the count is 2: Windows and Sub are opened, and a.txt is only looked
    // up.
    DWORD error = OpenFolder(path, path.parts.size() - 1, &out->folder, &out->folderNames);
    if (error != ERROR_SUCCESS) return error;
    error = LookUp(out->folder.get(), path.parts.back(), &out->entry);
    if (error != ERROR_SUCCESS) return error;
    if (out->entry.exists) {
        mode_t mode = out->entry.st.st_mode;
        if (!S_ISREG(mode) && !S_ISDIR(mode)) return ERROR_ACCESS_DENIED;
    }
    return ERROR_SUCCESS;
}

}  // namespace hs::files
