// XmlObject and XmlString.
#include <cstdlib>
#include <cstring>

#include "xml_internal.h"

// ---- XmlObject ----------------------------------------------------------------------------------

XmlObject::~XmlObject() = default;

// Computed at first use and kept; 0 stands for not computed yet.
DWORD XmlObject::Hash() {
    if (m_hash == 0) {
        auto address = reinterpret_cast<uintptr_t>(this);
        // Folds the upper half of a 64-bit address into the lower: 0x00007FF612345678 gives
        // 0x1234298E. The address is widened first because shifting a 32-bit value by 32 is
        // undefined.
        m_hash = static_cast<DWORD>(address ^ (static_cast<uint64_t>(address) >> 32));
    }
    return m_hash;
}

// A plain object equals only itself; XmlString compares its text instead.
bool XmlObject::Equals(const XmlObject* other) const {
    return other == this;
}

bool XmlObject::IsKindOf(DWORD typeId) const {
    for (DWORD i = 0; i < m_typeCount; ++i) {
        if (m_types[i] == typeId) return true;
    }
    return false;
}

// ---- XmlString ----------------------------------------------------------------------------------

XmlString::XmlString() {
    PushType(kXmlTypeString);
}

XmlString::XmlString(const wchar_t* text) : XmlString() {
    if (text) Assign(text, std::wcslen(text));
}

XmlString::XmlString(const wchar_t* text, size_t length) : XmlString() {
    // A failed allocation cannot be reported from a constructor; the object then stays as the
    // default constructor left it.
    Assign(text, length);
}

XmlString::XmlString(const XmlString& other) : XmlString() {
    Assign(other.m_text, other.m_length);
}

XmlString& XmlString::operator=(const XmlString& other) {
    if (this != &other) Assign(other.m_text, other.m_length);
    return *this;
}

XmlString::~XmlString() {
    qorxml::Free(m_text);
}

// Each character is added to 31 times the sum so far, wrapping at 32 bits: "ab" gives 31 * 97 + 98
// = 3105. The result is kept until the text changes, so whatever changes the text must set m_hash
// back to 0.
DWORD XmlString::Hash() {
    if (m_hash == 0) {
        DWORD h = 0;
        for (size_t i = 0; i < m_length; ++i) h = 31 * h + static_cast<DWORD>(m_text[i]);
        m_hash = h;
    }
    return m_hash;
}

bool XmlString::Equals(const XmlObject* other) const {
    if (!other || other->TypeId() != kXmlTypeString) return false;
    auto* text = static_cast<const XmlString*>(other);
    // The lengths are compared first, and empty strings never reach wmemcmp, as their pointers may
    // be null.
    return text->m_length == m_length && (m_length == 0 || std::wmemcmp(text->m_text, m_text, m_length) == 0);
}

// The copy is made before the old text is freed. So a failed allocation leaves the string as it
// was, and text may point into this same string. Null gives an empty string.
bool XmlString::Assign(const wchar_t* text, size_t length) {
    if (!text) length = 0;
    auto* copy = static_cast<wchar_t*>(qorxml::Allocate((length + 1) * sizeof(wchar_t)));
    if (!copy) return false;
    if (length) std::wmemcpy(copy, text, length);
    copy[length] = L'\0';
    qorxml::Free(m_text);
    m_text = copy;
    m_length = length;
    m_hash = 0;
    return true;
}

void XmlString::TrimLeft() {
    size_t skip = 0;
    while (skip < m_length && qorxml::IsSpace(m_text[skip])) ++skip;
    if (skip == 0) return;
    // The extra character is the terminator: for two spaces and "ab", three characters move and
    // the length becomes 2.
    std::wmemmove(m_text, m_text + skip, m_length - skip + 1);
    m_length -= skip;
    m_hash = 0;
}

void XmlString::TrimRight() {
    size_t length = m_length;
    while (length > 0 && qorxml::IsSpace(m_text[length - 1])) --length;
    if (length == m_length) return;
    m_text[length] = L'\0';
    m_length = length;
    m_hash = 0;
}

void XmlString::Trim() {
    // The right end goes first, so that TrimLeft has fewer characters to move.
    TrimRight();
    TrimLeft();
}
