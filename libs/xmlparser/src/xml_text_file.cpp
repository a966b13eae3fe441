// Reading and decoding skin files.
#include "xml_text_file.h"

#include <climits>
#include <cstdint>

namespace qorxml {

namespace {

// Reads a file's bytes and turns them into wide text. A SkinFile is opened by its constructor; the
// caller checks IsOpen, asks for the size and reads into a buffer of its own. DecodeText then
// picks the decoder from the first two bytes. Decoded text is allocated in the arena passed in and
// is not freed here.
wchar_t* AllocateText(XmlArena* arena, size_t length) {
    // Keeps (length + 1) * sizeof(wchar_t) from overflowing into a block that is too small.
    if (length > SIZE_MAX / sizeof(wchar_t) - 1) return nullptr;
    return static_cast<wchar_t*>(arena->Allocate((length + 1) * sizeof(wchar_t), XmlArena::Use::kData));
}

const wchar_t* DecodeUtf16(XmlArena* arena, const BYTE* bytes, size_t size, size_t* length) {
    size_t units = size / 2;  // an odd last byte is no character
    wchar_t* text = AllocateText(arena, units);
    if (!text) return nullptr;
    size_t n = 0;
    for (size_t i = 0; i < units; ++i) {
        // The low byte comes first: 41 00 is 0x0041.
        DWORD c = bytes[2 * i] | (static_cast<DWORD>(bytes[2 * i + 1]) << 8);
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < units) {
            DWORD low = bytes[2 * i + 2] | (static_cast<DWORD>(bytes[2 * i + 3]) << 8);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
                ++i;
            }
        }
        text[n++] = static_cast<wchar_t>(c);
    }
    *length = n;
    return text;
}

const wchar_t* DecodeAnsi(XmlArena* arena, const BYTE* bytes, size_t size, size_t* length) {
    // MultiByteToWideChar takes its lengths as int.
    if (size > static_cast<size_t>(INT_MAX)) return nullptr;
    *length = 0;
    // MultiByteToWideChar fails on a length of 0, so an empty file is answered here with an empty
    // text instead of null.
    if (size == 0) return AllocateText(arena, 0);
    auto* source = reinterpret_cast<const char*>(bytes);
    // The first call only counts the characters; the second converts into a block of that size. As
    // the length is given, no terminator is counted.
    int needed = MultiByteToWideChar(CP_ACP, 0, source, static_cast<int>(size), nullptr, 0);
    wchar_t* text = needed > 0 ? AllocateText(arena, static_cast<size_t>(needed)) : nullptr;
    if (!text) return nullptr;
    int converted = MultiByteToWideChar(CP_ACP, 0, source, static_cast<int>(size), text, needed);
    if (converted <= 0) return nullptr;
    *length = static_cast<size_t>(converted);
    return text;
}

}  // namespace

// A failed open is not reported here; the handle is then INVALID_HANDLE_VALUE, which IsOpen tests.
SkinFile::SkinFile(const wchar_t* path)
    // An existing file only: loading a missing skin must not leave an empty file behind.
    : m_file(CreateFileW(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL, nullptr)) {}

SkinFile::~SkinFile() {
    if (IsOpen()) CloseHandle(m_file);
}

bool SkinFile::Size(size_t* size) const {
    DWORD high = 0;
    // INVALID_FILE_SIZE is also the low half of a real size, so only the last error tells the two
    // apart. It is cleared first, so that an older error is not taken for this call's.
    SetLastError(NO_ERROR);
    DWORD low = GetFileSize(m_file, &high);
    if ((low == INVALID_FILE_SIZE && GetLastError() != NO_ERROR) || high != 0) return false;
    *size = low;
    return true;
}

bool SkinFile::Read(BYTE* bytes, size_t size, size_t* read) const {
    size_t total = 0;
    while (total < size) {
        DWORD chunk = 0;
        // The cast loses nothing for a size that came from Size, which refuses 4 GB or more. Each
        // call goes on from the handle's own position.
        if (!ReadFile(m_file, bytes + total, static_cast<DWORD>(size - total), &chunk, nullptr)) return false;
        // A successful read of no bytes is the end of the file.
        if (chunk == 0) break;
        total += chunk;
    }
    *read = total;
    return true;
}

const wchar_t* DecodeText(XmlArena* arena, const BYTE* bytes, size_t size, size_t* length) {
    // The two mark bytes are dropped: FF FE 41 00 passes two bytes on and gives one character. A
    // file of only FF FE gives an empty text.
    if (size >= 2 && bytes[0] == 0xFF && bytes[1] == 0xFE)
        return DecodeUtf16(arena, bytes + 2, size - 2, length);
    return DecodeAnsi(arena, bytes, size, length);
}

}  // namespace qorxml
