// Shared helpers of the parser's tests: files on the test's handset and trees as short texts.
#pragma once

#include <memory>
#include <string>

#include "qorXMLParser.h"

namespace xmltest {

struct ParserRelease {
    void operator()(XmlParserInstance* parser) const { qorReleaseXmlParserInstance(parser); }
};
using Parser = std::unique_ptr<XmlParserInstance, ParserRelease>;
Parser NewParser();

// Bytes of a file of the handset's file system (CE paths).
bool WriteBytes(const wchar_t* path, const std::string& bytes);
std::string ReadBytes(const wchar_t* path);
bool Exists(const wchar_t* path);

// The text in the system code page (characters up to U+00FF taken as Latin-1 bytes, the rest
// through the platform) and as UTF-16 with its byte-order mark.
std::string AnsiBytes(const std::wstring& text);
std::string Utf16Bytes(const std::wstring& text);

// Writes the bytes to a file and loads it; the result code of LoadFile.
DWORD LoadBytes(XmlParserInstance* parser, const std::string& bytes);

// A tree as text: name, [attributes as name=value;...], "text", (children separated by blanks).
std::wstring Describe(XmlNode* node);
// Describe of what the bytes load into, or "FAIL".
std::wstring Parse(const std::string& bytes);

}  // namespace xmltest
