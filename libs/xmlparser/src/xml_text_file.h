// Skin files: reading them, and decoding the text the reader cannot read as bytes.
#pragma once

#include <cstddef>

#include <windows.h>

#include "xml_arena.h"

namespace qorxml {

// An existing file opened for reading (shared for reading and writing), closed with the object.
class SkinFile {
public:
    explicit SkinFile(const wchar_t* path);
    ~SkinFile();
    SkinFile(const SkinFile&) = delete;
    SkinFile& operator=(const SkinFile&) = delete;

    bool IsOpen() const { return m_file != INVALID_HANDLE_VALUE; }
    // The size; false for files of 4 GB or more or when it cannot be told.
    bool Size(size_t* size) const;
    // Reads up to size bytes from the start; false when reading fails. A file that became shorter
    // gives fewer bytes.
    bool Read(BYTE* bytes, size_t size, size_t* read) const;

private:
    HANDLE m_file;
};

// Decoded text in the arena: UTF-16 little-endian after the bytes FF FE, else the system code
// page through MultiByteToWideChar. NULL when memory ran out or the bytes cannot be converted.
const wchar_t* DecodeText(XmlArena* arena, const BYTE* bytes, size_t size, size_t* length);

}  // namespace qorxml
