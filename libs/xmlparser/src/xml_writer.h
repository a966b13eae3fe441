// Writing a tree to a file.
#pragma once

#include "xml_internal.h"

namespace qorxml {

// Creates (or replaces) the file: a byte-order mark, the declaration line, then root and its
// subtree, one line per start tag, text and end tag, children indented by four blanks. Lines
// have any length. False when the file cannot be created or written, or memory ran out.
bool WriteTree(XmlNode* root, const wchar_t* path);

}  // namespace qorxml
