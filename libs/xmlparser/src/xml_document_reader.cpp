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

#include <bit>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <type_traits>

#include "xml_arena.h"
#include "xml_text_file.h"
#include "xml_text_reader.h"

namespace qorxml {

namespace {

// Copies into blocks of nodes write past their ends into the arena's overrun.
static_assert(kWidenSlack * sizeof(wchar_t) <= XmlArena::kNodeOverrun);

// Deeper documents fail to load rather than run the stack out.
constexpr int kMaxDepth = 256;

// The names of one load, each widened once: a skin repeats a handful of element and attribute names
// thousands of times. Names of up to 16 bytes are looked up by their bytes (the text is padded, so
// 16 can always be read); longer ones, and new ones once the table is three quarters full, are
// left to the caller to copy.
class NameTable {
public:
    NameTable(XmlArena* arena, const AnsiCharset& charset) : m_arena(arena), m_charset(charset) {}

    // The widened name, NULL when it is not kept here; false when memory ran out. after is what
    // Find gave for the name before this one in the element (0 for an element's name) and becomes
    // this name's: elements of one kind name their attributes in the same order, so the name that
    // followed the last time is tried first.
    [[gnu::always_inline]] bool Find(const unsigned char* bytes, size_t length, uint32_t* after,
                                     const wchar_t** wide) {
        uint32_t previous = *after;
        if (previous) {
            uint32_t guess = m_slots[previous - 1].next;
            const Slot& slot = m_slots[guess ? guess - 1 : 0];
            if (guess && slot.length == length && m_charset.Same(slot.bytes, bytes, length)) {
                *wide = slot.wide;
                *after = guess;
                return true;
            }
        }
        return FindInTable(bytes, length, after, wide);
    }

    static constexpr size_t kKeyBytes = 16;

private:
    // Find's look into the table when the guess was wrong.
    [[gnu::noinline]] bool FindInTable(const unsigned char* bytes, size_t length, uint32_t* after,
                                       const wchar_t** wide) {
        *wide = nullptr;
        uint32_t previous = *after;
        *after = 0;
        if (length > kKeyBytes) return true;
        uint32_t found = 0;
        if (!Look(bytes, length, &found)) return false;
        if (!found) return true;
        if (previous) m_slots[previous - 1].next = found;
        *wide = m_slots[found - 1].wide;
        *after = found;
        return true;
    }

    // The name's place in the table plus one, 0 when it is full; false when memory ran out.
    bool Look(const unsigned char* bytes, size_t length, uint32_t* found) {
        uint64_t low, high;
        std::memcpy(&low, bytes, 8);
        std::memcpy(&high, bytes + 8, 8);
        low &= KeepFirst(length);
        high &= length > 8 ? KeepFirst(length - 8) : 0;
        uint64_t hash = (low ^ std::rotl(high, 29) ^ length) * 0x9E3779B97F4A7C15ull;
        for (size_t i = hash >> (64 - kSlotBits);; i = (i + 1) & (kSlots - 1)) {
            Slot& slot = m_slots[i];
            if (slot.length == 0) {
                if (m_used >= kSlots / 4 * 3) return true;
                auto* copy = static_cast<wchar_t*>(
                    m_arena->Allocate((length + 1 + kWidenSlack) * sizeof(wchar_t), XmlArena::Use::kData));
                if (!copy) return false;
                m_charset.Widen(bytes, length, copy);
                copy[length] = L'\0';
                slot = Slot{low, high, bytes, copy, static_cast<uint32_t>(length), 0};
                ++m_used;
                *found = static_cast<uint32_t>(i + 1);
                return true;
            }
            if (slot.length == length && slot.low == low && slot.high == high) {
                *found = static_cast<uint32_t>(i + 1);
                return true;
            }
        }
    }

    static constexpr int kSlotBits = 7;
    static constexpr size_t kSlots = size_t{1} << kSlotBits;
    struct Slot {
        uint64_t low, high;          // the name's bytes, zero after its end
        const unsigned char* bytes;  // the name in the text
        const wchar_t* wide;
        uint32_t length;  // 0: free
        uint32_t next;    // the place (plus one) of the name that followed it the last time, or 0
    };

    // A mask of the first n (1 to 8) bytes of a word loaded from memory.
    static uint64_t KeepFirst(size_t n) {
        uint64_t bits = n >= 8 ? ~uint64_t{0} : (uint64_t{1} << (8 * n)) - 1;
        if constexpr (std::endian::native == std::endian::big)
            bits = n >= 8 ? bits : ~(~uint64_t{0} >> (8 * n));
        return bits;
    }

    XmlArena* m_arena;
    const AnsiCharset& m_charset;
    Slot m_slots[kSlots] = {};
    size_t m_used = 0;
};

// Wide text has no table: its names are copied where they are used.
struct NoNameTable {
    NoNameTable(XmlArena*, const WideCharset&) {}
    bool Find(const wchar_t*, size_t, uint32_t*, const wchar_t** wide) {
        *wide = nullptr;
        return true;
    }
};

template <class Charset>
class DocumentReader {
public:
    using Char = typename Charset::Char;
    using Span = TextSpan<Char>;

    DocumentReader(const Char* text, size_t length, const Charset& charset, XmlArena* arena)
        : m_reader(text, length, charset), m_arena(arena), m_names(arena, charset) {}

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
        const wchar_t* wideName;  // set when the name table has it
    };

    // What a start tag's node takes: its name when the name table has it, and the characters of the
    // strings it copies.
    struct NodeSize {
        const wchar_t* name = nullptr;
        size_t characters = 0;
        uint32_t after = 0;  // for the name table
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
    [[gnu::always_inline]] bool ReadAttribute(AttributeSpan* attribute) {
        const XmlTextReader<Charset>& r = m_reader;
        size_t name = r.PastSpace(r.Position());
        if constexpr (std::is_same_v<Charset, AnsiCharset>) {
            // Mostly written name="value": read that in one step.
            size_t nameEnd, value, valueEnd;
            if (r.FindPlainAttribute(name, &nameEnd, &value, &valueEnd)) {
                // White space lies below 0x21 (the plain reading rules out code pages with more).
                bool trimmed = valueEnd == value || (r.ByteAt(value) > ' ' && r.ByteAt(valueEnd - 1) > ' ');
                if (trimmed && r.IsQuoteAt(valueEnd)) {
                    attribute->name = r.SpanOf(name, nameEnd);
                    attribute->value = r.SpanOf(value, valueEnd);
                    m_reader.SetPosition(valueEnd + 1);
                    return true;
                }
            }
        }
        if (r.IsAt(name, '>') || r.IsAt(name, '/')) return false;  // the end of the start tag: no name
        return ReadAttributeCarefully(name, attribute);
    }

    // ReadAttribute's general case, from the attribute's first character on.
    [[gnu::noinline]] bool ReadAttributeCarefully(size_t name, AttributeSpan* attribute) {
        const XmlTextReader<Charset>& r = m_reader;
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

        // Start tag, with at most one comment before it. Mostly "</" here is the parent's end tag.
        m_reader.SkipSpace();
        if (m_reader.LookingAt("</", 2)) return FailAtStart(begin);
        if (m_reader.LookingAt("<!--", 4)) {
            m_reader.Skip(4);
            if (!m_reader.SkipPast("-->", 3)) return FailAtStart(begin);
            m_reader.SkipSpace();
        }
        Span name;
        if (!m_reader.At('<')) return FailAtStart(begin);
        m_reader.Skip(1);
        if (!m_reader.TakeName(&name)) return FailAtStart(begin);

        // Attributes, each name looked up as it is read; then "/>" or ">".
        size_t firstAttribute = m_attributes.Size();
        NodeSize size;
        if (!m_names.Find(name.begin, name.length, &size.after, &size.name))
            return OutOfMemory(firstAttribute);
        size.characters = size.name ? 0 : name.length + 1;
        for (;;) {
            AttributeSpan* attribute = m_attributes.Slot();
            if (!attribute) return OutOfMemory(firstAttribute);
            if (!ReadAttribute(attribute)) break;
            if (!m_names.Find(attribute->name.begin, attribute->name.length, &size.after,
                              &attribute->wideName))
                return OutOfMemory(firstAttribute);
            size.characters +=
                attribute->value.length + 1 + (attribute->wideName ? 0 : attribute->name.length + 1);
            m_attributes.Commit();
        }
        size_t close = m_reader.PastSpace(m_reader.Position());
        bool empty = m_reader.IsAt(close, '/') && m_reader.IsAt(close + 1, '>');
        if (!empty && !m_reader.IsAt(close, '>')) {
            m_attributes.Truncate(firstAttribute);
            return FailAtStart(begin);
        }
        m_reader.SetPosition(close + (empty ? 2 : 1));
        XmlNode* node = MakeNode(name, size, firstAttribute);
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

        // End tag, mostly the start tag's name as it stands right here.
        size_t endTag = m_reader.Position();
        if (m_reader.TakeEndTagOf(name)) {
            *out = node;
            return Outcome::kRead;
        }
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
            m_arena->Allocate((text.length + 1) * sizeof(wchar_t), XmlArena::Use::kNodes));
        if (!copy) {
            m_outOfMemory = true;
            return false;
        }
        m_reader.Copy(text, copy);
        XmlNodeAccess::SetText(node, copy);
        return true;
    }

    // The node's cell, the node and its attributes m_attributes[first...] with their values (and the
    // names the name table does not keep) in one block of the arena: a walk through the tree reads
    // its memory front to back.
    XmlNode* MakeNode(const Span& name, const NodeSize& size, size_t first) {
        size_t count = m_attributes.Size() - first;
        const wchar_t* wideName = size.name;
        size_t characters = size.characters;
        auto* block = static_cast<unsigned char*>(m_arena->Allocate(
            XmlNodeAccess::kLoadedNode + count * sizeof(XmlAttribute) + characters * sizeof(wchar_t),
            XmlArena::Use::kNodes));
        if (!block) return nullptr;
        auto* entries = reinterpret_cast<XmlAttribute*>(block + XmlNodeAccess::kLoadedNode);
        auto* strings = reinterpret_cast<wchar_t*>(entries + count);
        if (!wideName) {
            m_reader.Copy(name, strings);
            wideName = strings;
            strings += name.length + 1;
        }
        XmlNode* node = XmlNodeAccess::ConstructLoaded(block, m_arena, wideName);
        m_arena->AddRefUnshared();
        if (count == 0) return node;

        for (size_t i = 0; i < count; ++i) {
            const AttributeSpan& span = m_attributes[first + i];
            auto* attributeName = const_cast<wchar_t*>(span.wideName);
            if (!attributeName) {
                m_reader.Copy(span.name, strings);
                attributeName = strings;
                strings += span.name.length + 1;
            }
            entries[i] = XmlAttribute{attributeName, strings, 0, true, true};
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
    std::conditional_t<std::is_same_v<Charset, AnsiCharset>, NameTable, NoNameTable> m_names;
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
