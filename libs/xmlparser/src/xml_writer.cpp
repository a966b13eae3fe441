// Writing an element and its subtree as a UTF-16 file that reads back into the same tree.
#include "xml_writer.h"

#include <cstdlib>
#include <cstring>

namespace qorxml {

namespace {

// The children's indent grows by this many blanks per level: the root's tags start at 0, its
// children at 4, theirs at 8.
constexpr size_t kIndentStep = 4;

// The file's bytes, little-endian UTF-16, built in memory and written at once.
class Utf16Output {
public:
    // Frees the buffer on every way out of WriteTree, the early returns included.
    ~Utf16Output() { qorxml::Free(m_bytes); }

    // Appends one code unit, low byte first. When the buffer cannot grow the unit is dropped and
    // m_size stays put, so callers write on without checking and ask Failed() once at the end.
    void Unit(uint16_t unit) {
        if (m_size + 2 > m_capacity && !Grow(2)) return;
        m_bytes[m_size++] = static_cast<BYTE>(unit & 0xFF);
        m_bytes[m_size++] = static_cast<BYTE>(unit >> 8);
    }
    // A character beyond U+FFFF becomes a surrogate pair. U+1F600 less 0x10000 is 0xF600; its
    // upper bits (0x3D) give D83D, its lower ten (0x200) give DE00.
    void Char(wchar_t c) {
        auto code = static_cast<DWORD>(c);
        if (code > 0xFFFF && code <= 0x10FFFF) {
            code -= 0x10000;
            Unit(static_cast<uint16_t>(0xD800 + (code >> 10)));
            Unit(static_cast<uint16_t>(0xDC00 + (code & 0x3FF)));
        } else {
            Unit(static_cast<uint16_t>(code));
        }
    }
    void Text(const wchar_t* text) {
        if (!text) return;
        for (; *text; ++text) Char(*text);
    }
    void Blanks(size_t count) {
        for (size_t i = 0; i < count; ++i) Unit(L' ');
    }
    void LineEnd() {
        Unit(L'\r');
        Unit(L'\n');
    }

    bool Failed() const { return m_failed; }
    const BYTE* Bytes() const { return m_bytes; }
    size_t Size() const { return m_size; }

private:
    // Starts at 64 KiB and doubles. The old bytes are released only after the copy, and a failure
    // is remembered, so no later call tries again and leaves a gap in the output.
    bool Grow(size_t more) {
        if (m_failed) return false;
        size_t capacity = m_capacity ? m_capacity * 2 : 64 * 1024;
        while (capacity < m_size + more) capacity *= 2;
        auto* bytes = static_cast<BYTE*>(qorxml::Allocate(capacity));
        if (!bytes) {
            m_failed = true;
            return false;
        }
        if (m_size) std::memcpy(bytes, m_bytes, m_size);
        qorxml::Free(m_bytes);
        m_bytes = bytes;
        m_capacity = capacity;
        return true;
    }

    BYTE* m_bytes = nullptr;
    size_t m_size = 0;
    size_t m_capacity = 0;
    bool m_failed = false;
};

// Decides both whether a start tag stays open and whether WriteTree pushes a frame that later
// writes the end tag. The two must agree, or tags would not pair up.
bool HasContent(XmlNode* node) {
    return node->Children().Count() > 0 || node->GetText();
}

// Called by Visit for an attribute, with the output as context. The value goes out as stored,
// without escaping: the dialect reads &amp; as five plain characters, so escaping would change it
// on the way back.
void WriteAttribute(void* context, const XmlAttribute& entry) {
    auto* out = static_cast<Utf16Output*>(context);
    out->Unit(L' ');
    out->Text(entry.name);
    out->Unit(L'=');
    out->Unit(L'"');
    out->Text(entry.value);
    out->Unit(L'"');
}

void WriteStart(Utf16Output* out, XmlNode* node, size_t indent) {
    out->Blanks(indent);
    out->Unit(L'<');
    out->Text(node->GetName());
    node->Attributes().Visit(WriteAttribute, out);
    if (HasContent(node)) {
        out->Unit(L'>');
    } else {
        out->Text(L" />");
    }
    out->LineEnd();
    // Text gets a line of its own at the tag's indent. The line ends and blanks around it are
    // trimmed on loading, so they do not become part of the text.
    if (node->GetText()) {
        out->Blanks(indent);
        out->Text(node->GetText());
        out->LineEnd();
    }
}

void WriteEnd(Utf16Output* out, XmlNode* node, size_t indent) {
    out->Blanks(indent);
    out->Text(L"</");
    out->Text(node->GetName());
    out->Unit(L'>');
    out->LineEnd();
}

bool WriteFileBytes(const wchar_t* path, const BYTE* bytes, size_t size) {
    HANDLE file = CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    bool written = true;
    while (written && size > 0) {
        // WriteFile counts in a DWORD, so a larger buffer goes out in pieces of at most 1 GiB. A
        // short write counts as a failure.
        DWORD chunk = size > 0x40000000u ? 0x40000000u : static_cast<DWORD>(size);
        DWORD done = 0;
        written = WriteFile(file, bytes, chunk, &done, nullptr) && done == chunk;
        bytes += chunk;
        size -= chunk;
    }
    // CloseHandle comes first so that the handle is closed even when a write failed.
    return CloseHandle(file) && written;
}

}  // namespace

bool WriteTree(XmlNode* root, const wchar_t* path) {
    Utf16Output out;
    // Comes out as the bytes FF FE, by which LoadFile tells UTF-16 from the system code page.
    out.Unit(0xFEFF);
    out.Text(L"<?xml version=\"1.0\"?>");
    out.LineEnd();

    // An element whose end tag is still due, with the next child to write. The explicit stack
    // replaces recursion, so deep trees do not use up the call stack.
    struct Frame {
        XmlNode* node;
        XmlNodeListCell* next;
        size_t indent;
    };
    PodStack<Frame> open;
    WriteStart(&out, root, 0);
    if (HasContent(root) && !open.Push(Frame{root, root->Children().Head(), 0})) return false;
    while (!open.Empty()) {
        Frame& frame = open.Top();
        // No child is left. An element with text alone starts out this way and gets its end tag on
        // the next turn.
        if (!frame.next) {
            WriteEnd(&out, frame.node, frame.indent);
            open.Pop();
            continue;
        }
        XmlNode* child = frame.next->node;
        size_t indent = frame.indent + kIndentStep;
        // Moves on before the push below, after which frame is not used again.
        frame.next = frame.next->next;
        WriteStart(&out, child, indent);
        if (HasContent(child) && !open.Push(Frame{child, child->Children().Head(), indent})) return false;
    }
    // Checked before the file is created, so running out of memory leaves an existing file as it
    // was.
    if (out.Failed()) return false;
    return WriteFileBytes(path, out.Bytes(), out.Size());
}

}  // namespace qorxml
