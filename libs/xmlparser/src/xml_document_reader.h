// Reading a document into a tree.
#pragma once

#include <cstddef>

#include "xml_internal.h"

namespace qorxml {

// The root element of a file's bytes: UTF-16 after the byte-order mark FF FE, else text in the
// system code page. NULL when no root element could be read (or memory ran out); the partial tree
// is deleted then. The tree keeps a copy of the bytes.
XmlNode* ReadDocument(const BYTE* bytes, size_t size);
// The same for an existing file; NULL also when it is missing or cannot be read.
XmlNode* ReadDocumentFile(const wchar_t* path);

}  // namespace qorxml
