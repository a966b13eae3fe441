// The C runtime's wide calls the system makes on streams: _wfopen, and wide text out with the
// platform's format meaning.
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "handset/host/not_supported.h"
#include "handset/errors.h"
#include "handset/files.h"
#include "handset/strings.h"
#include "handset/host/format.h"
#include "handset/host/kernel.h"
#include "handset/host/text.h"
#include "host_error.h"
#include "regular_file.h"

namespace {

struct StreamMode {
    hs::files::OpenRequest request;
    const char* hostMode = nullptr;
};

// "r", "w", "a", each with "+", then "b" or "t" in any order. Streams are binary either way.
bool ParseMode(const wchar_t* mode, StreamMode* out) {
    const wchar_t* at = mode;
    while (*at == L' ') ++at;
    bool plus = false;
    wchar_t kind = *at;
    if (!kind) return false;
    ++at;
    for (; *at && *at != L','; ++at) {
        if (*at == L'+') {
            plus = true;
        } else if (*at != L'b' && *at != L't' && *at != L' ') {
            return false;
        }
    }
    if (*at == L',') {
        hs::NotSupported("_wfopen of an encoded stream (\"" + hs::ToUtf8(mode) + "\")");
        return false;
    }
    auto& r = out->request;
    r.share = FILE_SHARE_READ | FILE_SHARE_WRITE;
    switch (kind) {
        case L'r':
            r.access = plus ? GENERIC_READ | GENERIC_WRITE : GENERIC_READ;
            r.disposition = OPEN_EXISTING;
            out->hostMode = plus ? "r+" : "r";
            return true;
        case L'w':
            r.access = plus ? GENERIC_READ | GENERIC_WRITE : GENERIC_WRITE;
            r.disposition = CREATE_ALWAYS;
            out->hostMode = plus ? "w+" : "w";
            return true;
        case L'a':
            r.access = plus ? GENERIC_READ | GENERIC_WRITE : GENERIC_WRITE;
            r.disposition = OPEN_ALWAYS;
            r.append = true;
            out->hostMode = plus ? "a+" : "a";
            return true;
        default:
            return false;
    }
}

// A read-only stream of a small file works through these calls on its descriptor, with a buffer
// at least one byte over the file's size: a read of the whole file takes one read and one more
// that finds the end, as the host's stream reading straight into the caller's buffer does, and the
// stream needs neither the descriptor's flags (fdopen asks for them) nor its block size (the
// host's first read asks). Over the limit a buffer would cost more to copy through than the two
// calls; such files, and every stream that writes, are the host's own streams over the descriptor.
constexpr int64_t kSmallFileLimit = 16 * 1024;

struct SmallFileStream {
    int fd;
    char buffer[];  // kept until the stream is closed
};

ssize_t SmallFileRead(void* cookie, char* into, size_t size) {
    for (;;) {
        ssize_t n = ::read(static_cast<SmallFileStream*>(cookie)->fd, into, size);
        if (n >= 0 || errno != EINTR) return n;
    }
}

int SmallFileSeek(void* cookie, off64_t* offset, int whence) {
    off64_t at = ::lseek64(static_cast<SmallFileStream*>(cookie)->fd, *offset, whence);
    if (at < 0) return -1;
    *offset = at;
    return 0;
}

int SmallFileClose(void* cookie) {
    auto* stream = static_cast<SmallFileStream*>(cookie);
    int closed = ::close(stream->fd);
    std::free(stream);
    return closed == 0 ? 0 : EOF;
}

// Null when the host cannot make the stream; fd then stays the caller's.
FILE* OpenSmallFileStream(int fd, int64_t size) {
    // Never so small that a file which grows is then read a few bytes a call.
    size_t capacity = std::max<size_t>(static_cast<size_t>(size) + 1, BUFSIZ);
    auto* cookie = static_cast<SmallFileStream*>(std::malloc(sizeof(SmallFileStream) + capacity));
    if (!cookie) return nullptr;
    cookie->fd = fd;
    FILE* stream = ::fopencookie(cookie, "r", {SmallFileRead, nullptr, SmallFileSeek, SmallFileClose});
    if (!stream) {
        std::free(cookie);
        return nullptr;
    }
    std::setvbuf(stream, cookie->buffer, _IOFBF, capacity);
    return stream;
}

// The platform's one narrow encoding, as wcstombs has it.
int WriteText(FILE* stream, const std::wstring& text) {
    std::string bytes;
    if (!text.empty()) {
        const int size = static_cast<int>(text.size());
        bytes.resize(text.size());
        int n = WideCharToMultiByte(CP_ACP, 0, text.data(), size, bytes.data(), size, "?", nullptr);
        if (n != size) return -1;
    }
    if (std::fwrite(bytes.data(), 1, bytes.size(), stream) != bytes.size()) return -1;
    return static_cast<int>(text.size());
}

}  // namespace

extern "C" FILE* _wfopen(const wchar_t* filename, const wchar_t* mode) {
    hs::kernel::CheckTerminated();
    StreamMode parsed;
    if (!filename || !mode || !ParseMode(mode, &parsed)) {
        errno = EINVAL;
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    hs::files::OpenedFile opened;
    DWORD error = hs::files::OpenCeFile(filename, parsed.request, &opened);
    if (error != ERROR_SUCCESS) {
        errno = hs::files::ErrnoFromError(error);
        SetLastError(error);
        return nullptr;
    }
    // The stream takes over the descriptor, and with it the file's sharing marks.
    bool small = parsed.request.access == GENERIC_READ && opened.openedSize >= 0 &&
                 opened.openedSize < kSmallFileLimit;
    FILE* stream = small ? OpenSmallFileStream(opened.fd.get(), opened.openedSize)
                         : ::fdopen(opened.fd.get(), parsed.hostMode);
    if (!stream) return nullptr;
    opened.fd.release();
    return stream;
}

extern "C" int hs_platform_vfwprintf(FILE* stream, const wchar_t* format, va_list args) {
    hs::kernel::CheckTerminated();
    if (!stream || !format) {
        errno = EINVAL;
        return -1;
    }
    return WriteText(stream, hs::format::VFormat(format, args));
}

extern "C" int hs_platform_fwprintf(FILE* stream, const wchar_t* format, ...) {
    va_list args;
    va_start(args, format);
    int written = hs_platform_vfwprintf(stream, format, args);
    va_end(args);
    return written;
}

extern "C" int hs_platform_fputws(const wchar_t* text, FILE* stream) {
    hs::kernel::CheckTerminated();
    if (!stream || !text) {
        errno = EINVAL;
        return -1;
    }
    return WriteText(stream, text) < 0 ? -1 : 0;
}
