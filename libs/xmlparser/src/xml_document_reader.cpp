// The skins' permissive XML: an optional declaration, then one root element.
//
// An element: at most one comment, "<", a name, attributes (name, "=", a quoted value), then "/>"
// or ">" with children, text or nothing, then "</", the name again (ignoring case) and ">". There
// are no entity references, CDATA sections or processing instructions. A child that fails at its
// start tag ends its parent's child list; the reader goes back to where that child began.
//
// A file in the system code page is read byte by byte as it stands; UTF-16 and other code pages
// are decoded first. A loaded tree's nodes, names, texts and attribute tables live in one arena with
// the file.
#include "xml_document_reader.h"

#include <cstdlib>
#include <cstring>

#include "xml_arena.h"
#include "xml_text_file.h"
#include "xml_text_reader.h"

namespace qorxml {

namespace {

// Deeper documents fail to load rather than run the stack out.
constexpr int kMaxDepth = 256;

template <class Charset>
class DocumentReader {
public:
    using Char = typename Charset::Char;
    using Span = TextSpan<Char>;

    DocumentReader(const Char* text, size_t length, const Charset& charset, XmlArena* arena)
        : m_reader(text, length, charset), m_arena(arena) {}

    XmlNode* Read() {
        m_reader.SkipSpace();
        if (!m_reader.Take('<')) return nullptr;
        m_reader.SkipSpace();
        if (m_reader.At('?')) {
            m_reader.Skip(1);
            if (!ReadDeclaration()) return nullptr;
        } else {
            m_reader.SetPosition(0);
        }
        XmlNode* root = nullptr;
        return ReadElement(1, &root) == Outcome::kRead ? root : nullptr;
    }

private:
    enum class Outcome { kRead, kFailedAtStart, kFailed };

    struct AttributeSpan {
        Span name;
        Span value;
    };

    bool ReadDeclaration() {
        Span name;
        if (!m_reader.TakeName(&name) || !SameName(name, L"xml")) return false;
        AttributeSpan attribute;
        while (ReadAttribute(&attribute)) {
        }
        return m_reader.Take("?>", 2);
    }

    // Name, "=", a quote (either closes either), the value trimmed, a quote; white space may come
    // before each. The reader moves past it only when it is complete.
    bool ReadAttribute(AttributeSpan* attribute) {
        const XmlTextReader<Charset>& r = m_reader;
        size_t name = r.PastSpace(r.Position());
        size_t nameEnd = r.NameEnd(name);
        if (nameEnd == name || nameEnd - name > kXmlMaxName) return false;
        size_t equals = r.PastSpace(nameEnd);
        if (!r.IsAt(equals, '=')) return false;
        size_t open = r.PastSpace(equals + 1);
        if (!r.IsQuoteAt(open)) return false;
        size_t value = r.PastSpace(open + 1);
        size_t valueEnd = r.ValueEnd(value);  // stops at the closing quote, if there is one
        if (!r.IsQuoteAt(valueEnd)) return false;
        attribute->name = r.SpanOf(name, nameEnd);
        attribute->value = r.SpanOf(value, r.TrimmedEnd(value, valueEnd));
        m_reader.SetPosition(valueEnd + 1);
        return true;
    }

    // Names compare ignoring case.
    bool SameName(const Span& a, const Span& b) const {
        if (a.length != b.length) return false;
        size_t same = 0;
        while (same < a.length && a.begin[same] == b.begin[same]) ++same;
        if (same == a.length) return true;
        wchar_t wideA[kXmlMaxName + 1 + kWidenSlack], wideB[kXmlMaxName + 1 + kWidenSlack];
        m_reader.Copy(a, wideA);
        m_reader.Copy(b, wideB);
        return _wcsnicmp(wideA, wideB, a.length) == 0;
    }
    bool SameName(const Span& a, const wchar_t* other) const {
        wchar_t wide[kXmlMaxName + 1 + kWidenSlack];
        if (a.length != std::wcslen(other)) return false;
        m_reader.Copy(a, wide);
        return _wcsnicmp(wide, other, a.length) == 0;
    }

    Outcome ReadElement(int depth, XmlNode** out) {
        size_t begin = m_reader.Position();
        if (depth > kMaxDepth) return Outcome::kFailedAtStart;

        // Start tag, with at most one comment before it.
        m_reader.SkipSpace();
        if (m_reader.LookingAt("<!--", 4)) {
            m_reader.Skip(4);
            if (!m_reader.SkipPast("-->", 3)) return FailAtStart(begin);
        }
        Span name;
        if (!m_reader.Take('<') || !m_reader.TakeName(&name)) return FailAtStart(begin);
        size_t firstAttribute = m_attributes.Size();
        for (;;) {
            AttributeSpan* attribute = m_attributes.Slot();
            if (!attribute) return OutOfMemory(firstAttribute);
            if (!ReadAttribute(attribute)) break;
            m_attributes.Commit();
        }
        bool empty = m_reader.Take("/>", 2);
        if (!empty && !m_reader.Take('>')) {
            m_attributes.Truncate(firstAttribute);
            return FailAtStart(begin);
        }
        XmlNode* node = MakeNode(name, firstAttribute);
        m_attributes.Truncate(firstAttribute);
        if (!node) return OutOfMemory(firstAttribute);
        if (empty) {
            *out = node;
            return Outcome::kRead;
        }

        // Content: nothing when the end tag follows at once, else children or text.
        if (!m_reader.LookingAt("</", 2)) {
            m_reader.SkipSpace();
            bool read = m_reader.At('<') ? ReadChildren(depth, node) : ReadText(node);
            if (!read) {
                delete node;
                return Outcome::kFailed;
            }
        }

        // End tag.
        size_t endTag = m_reader.Position();
        Span endName;
        if (!m_reader.Take("</", 2) || !m_reader.TakeName(&endName) || !SameName(name, endName) ||
            !m_reader.Take('>')) {
            m_reader.SetPosition(endTag);
            delete node;
            return Outcome::kFailed;
        }
        *out = node;
        return Outcome::kRead;
    }

    bool ReadChildren(int depth, XmlNode* node) {
        XmlNodeList& children = XmlNodeAccess::ChildList(node);
        for (;;) {
            size_t begin = m_reader.Position();
            XmlNode* child = nullptr;
            Outcome outcome = ReadElement(depth + 1, &child);
            if (outcome == Outcome::kRead) {
                XmlNodeAccess::AppendLoaded(node, child);
                continue;
            }
            if (m_outOfMemory) return false;
            if (outcome == Outcome::kFailedAtStart) m_reader.SetPosition(begin);
            break;
        }
        return children.Count() > 0;
    }

    bool ReadText(XmlNode* node) {
        size_t begin = m_reader.Position();
        Span text;
        m_reader.TakeDelimited(&text);
        if (text.length == 0 || text.length > kXmlMaxText) {
            m_reader.SetPosition(begin);
            return false;
        }
        auto* copy = static_cast<wchar_t*>(
            m_arena->Allocate((text.length + 1 + kWidenSlack) * sizeof(wchar_t), XmlArena::Use::kNodes));
        if (!copy) {
            m_outOfMemory = true;
            return false;
        }
        m_reader.Copy(text, copy);
        XmlNodeAccess::SetText(node, copy);
        return true;
    }

    // The node's cell, the node, its name and its attributes m_attributes[first...] with their names
    // and values in one block of the arena: a walk through the tree reads its memory front to back.
    XmlNode* MakeNode(const Span& name, size_t first) {
        size_t count = m_attributes.Size() - first;
        size_t characters = 0;
        for (size_t i = first; i < m_attributes.Size(); ++i)
            characters += m_attributes[i].name.length + m_attributes[i].value.length + 2;
        size_t nodeBytes = XmlNodeAccess::BlockSize(name.length);
        auto* block = static_cast<unsigned char*>(
            m_arena->Allocate(XmlNodeAccess::kLoadedCell + nodeBytes + count * sizeof(XmlAttribute) +
                                  (characters + kWidenSlack) * sizeof(wchar_t),
                              XmlArena::Use::kNodes));
        if (!block) return nullptr;
        auto* entries = reinterpret_cast<XmlAttribute*>(block + XmlNodeAccess::kLoadedCell + nodeBytes);
        XmlNode* node = XmlNodeAccess::ConstructLoaded(block, m_arena, name.length);
        m_arena->AddRefUnshared();
        m_reader.Copy(name, XmlNodeAccess::NameBuffer(node));
        if (count == 0) return node;

        auto* strings = reinterpret_cast<wchar_t*>(entries + count);
        for (size_t i = 0; i < count; ++i) {
            const AttributeSpan& span = m_attributes[first + i];
            XmlAttribute& entry = entries[i];
            entry = XmlAttribute{strings, nullptr, 0, true, true};
            m_reader.Copy(span.name, strings);
            strings += span.name.length + 1;
            entry.value = strings;
            m_reader.Copy(span.value, strings);
            strings += span.value.length + 1;
        }
        XmlNodeAccess::AdoptLoaded(node, entries, static_cast<DWORD>(count));
        return node;
    }

    Outcome FailAtStart(size_t begin) {
        m_reader.SetPosition(begin);
        return Outcome::kFailedAtStart;
    }

    Outcome OutOfMemory(size_t firstAttribute) {
        m_attributes.Truncate(firstAttribute);
        m_outOfMemory = true;
        return Outcome::kFailed;
    }

    XmlTextReader<Charset> m_reader;
    XmlArena* m_arena;
    PodStack<AttributeSpan> m_attributes;  // of the start tags being read
    bool m_outOfMemory = false;
};

// Reads the text of a source that the arena keeps.
template <class Charset>
XmlNode* Read(const typename Charset::Char* text, size_t length, const Charset& charset, XmlArena* arena) {
    return DocumentReader<Charset>(text, length, charset, arena).Read();
}

// Reads a file's bytes, which lie in the arena.
XmlNode* ReadBytes(XmlArena* arena, const BYTE* bytes, size_t size) {
    bool utf16 = size >= 2 && bytes[0] == 0xFF && bytes[1] == 0xFE;
    const AnsiCharset* ansi = AnsiCharset::System();
    if (!utf16 && ansi) {
        return Read(bytes, size, *ansi, arena);
    }
    size_t length = 0;
    const wchar_t* text = DecodeText(arena, bytes, size, &length);
    if (!text) return nullptr;
    return Read(text, length, WideCharset(), arena);
}

// The arena of a file of this size: the file and its characters widened, with room for the nodes.
XmlArena* ArenaFor(size_t size) {
    return XmlArena::Create(size * 8);
}

}  // namespace

XmlNode* ReadDocument(const BYTE* bytes, size_t size) {
    if (size > 0xFFFFFFFFu) return nullptr;  // offsets into the file are 32 bits
    XmlArena* arena = ArenaFor(size);
    if (!arena) return nullptr;
    XmlNode* root = nullptr;
    if (auto* copy = static_cast<BYTE*>(arena->Allocate(size + kTextPadding, XmlArena::Use::kData))) {
        if (size) std::memcpy(copy, bytes, size);
        std::memset(copy + size, 0, kTextPadding);
        root = ReadBytes(arena, copy, size);
    }
    arena->SetRoot(root);
    arena->Release();  // the nodes keep it now
    return root;
}

XmlNode* ReadDocumentFile(const wchar_t* path) {
    XmlArena* arena = nullptr;
    BYTE* bytes = nullptr;
    size_t size = 0;
    {
        SkinFile file(path);
        if (!file.IsOpen() || !file.Size(&size) || !(arena = ArenaFor(size))) return nullptr;
        bytes = static_cast<BYTE*>(arena->Allocate(size + kTextPadding, XmlArena::Use::kData));
        if (!bytes || !file.Read(bytes, size, &size)) {
            arena->Release();
            return nullptr;
        }
        std::memset(bytes + size, 0, kTextPadding);
    }
    XmlNode* root = ReadBytes(arena, bytes, size);
    arena->SetRoot(root);
    arena->Release();
    return root;
}

}  // namespace qorxml
