/*
 * Turns documents and trees into forms that a test can compare directly. Bytes are written to a
 * fixed file and loaded through the parser, and the resulting tree is flattened into one string,
 * so a single comparison checks a whole document. Other helpers encode a text in the code page or
 * as UTF-16, to match against a file's bytes or to serve as input. Parsers come back in a smart
 * pointer that releases them through the library's export, so nodes must not be used after it is
 * gone.
 */
#include "xml_test_support.h"

#include <windows.h>

namespace xmltest {

Parser NewParser() {
    XmlParserInstance* parser = nullptr;
    if (qorCreateXmlParserInstance(&parser) != QORXML_OK) return nullptr;
    return Parser(parser);
}

bool WriteBytes(const wchar_t* path, const std::string& bytes) {
    HANDLE file = CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    DWORD written = 0;
    BOOL ok = WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    CloseHandle(file);
    return ok && written == bytes.size();
}

std::string ReadBytes(const wchar_t* path) {
    HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    // A missing file gives the same empty string as an empty one; Exists tells them apart.
    if (file == INVALID_HANDLE_VALUE) return {};
    std::string bytes(GetFileSize(file, nullptr), '\0');
    DWORD read = 0;
    if (!bytes.empty()) ReadFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &read, nullptr);
    CloseHandle(file);
    // A failed read leaves the count at 0, so the result is empty and not a run of zero bytes.
    bytes.resize(read);
    return bytes;
}

bool Exists(const wchar_t* path) {
    return GetFileAttributesW(path) != INVALID_FILE_ATTRIBUTES;
}

std::string AnsiBytes(const std::wstring& text) {
    std::string bytes;
    for (wchar_t c : text) {
        // Just ASCII is copied directly. From 0x80 on, each wchar_t is converted on its own, and
        // one that yields no bytes is left out.
        if (static_cast<unsigned>(c) < 0x80) {
            bytes += static_cast<char>(c);
            continue;
        }
        char converted[8] = {};
        int n = WideCharToMultiByte(CP_ACP, 0, &c, 1, converted, sizeof(converted), nullptr, nullptr);
        bytes.append(converted, n > 0 ? n : 0);
    }
    return bytes;
}

std::string Utf16Bytes(const std::wstring& text) {
    std::string bytes = "\xFF\xFE";
    auto unit = [&bytes](unsigned u) {
        bytes += static_cast<char>(u & 0xFF);
        bytes += static_cast<char>(u >> 8);
    };
    for (wchar_t c : text) {
        auto code = static_cast<unsigned>(c);
        // Taken where wchar_t is wider than 16 bits. U+1F600 less 0x10000 is 0xF600, which gives
        // the units 0xD83D and 0xDE00.
        if (code > 0xFFFF) {
            code -= 0x10000;
            unit(0xD800 + (code >> 10));
            unit(0xDC00 + (code & 0x3FF));
        } else {
            unit(code);
        }
    }
    return bytes;
}

DWORD LoadBytes(XmlParserInstance* parser, const std::string& bytes) {
    const wchar_t* path = L"\\test.xml";
    // This value lies outside the result codes 0 to 2, so a file that could not be written is not
    // taken for an answer of the parser.
    if (!WriteBytes(path, bytes)) return 0xFFFFFFFF;
    return parser->LoadFile(path);
}

std::wstring Describe(XmlNode* node) {
    std::wstring out = node->GetName();
    XmlAttributeTable& attributes = node->Attributes();
    if (attributes.Count() > 0) {
        out += L'[';
        const wchar_t* name = nullptr;
        const wchar_t* value = nullptr;
        for (DWORD i = 0; attributes.GetAt(i, &name, &value); ++i) {
            if (i) out += L';';
            out += name;
            out += L'=';
            out += value ? value : L"";
        }
        out += L']';
    }
    if (node->GetText()) {
        out += L'"';
        out += node->GetText();
        out += L'"';
    }
    if (node->Children().Count() > 0) {
        out += L'(';
        for (XmlNodeListCell* cell = node->Children().Head(); cell; cell = cell->next) {
            // A blank goes before each child but the first: "<a x='1'><b/><c/></a>" becomes
            // a[x=1](b c).
            if (cell != node->Children().Head()) out += L' ';
            out += Describe(cell->node);
        }
        out += L')';
    }
    return out;
}

std::wstring Parse(const std::string& bytes) {
    Parser parser = NewParser();
    if (!parser || LoadBytes(parser.get(), bytes) != QORXML_OK) return L"FAIL";
    return Describe(parser->Root());
}

}  // namespace xmltest
