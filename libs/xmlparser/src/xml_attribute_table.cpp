// XmlAttributeTable: an element's attributes in the order they were added.
//
// A loaded element hands over an entry array and strings that live with its tree; entries added or
// changed later own their strings one by one. Every operation holds the table's lock: an
// in-process critical section, because the handset's events live in one table for the whole
// phone, which a tree with an event per element would soon fill.
#include <cstdlib>
#include <cstring>

#include "xml_internal.h"

namespace {

// Only A to Z are shifted, by 32, so Q (0x51) becomes q (0x71); other characters pass through
// unchanged.
wchar_t AsciiLower(wchar_t c) {
    return c >= L'A' && c <= L'Z' ? c + (L'a' - L'A') : c;
}

// As _wcsicmp() == 0, without the call while both names are ASCII (as skin names are): two ASCII
// characters are equal ignoring case only when their lower-case letters are.
bool SameNameIgnoringCase(const wchar_t* a, const wchar_t* b) {
    for (size_t i = 0;; ++i) {
        wchar_t x = a[i], y = b[i];
        // The characters before i have already matched, so comparing the two tails from i on gives
        // the answer for the whole names.
        if (static_cast<DWORD>(x) >= 0x80 || static_cast<DWORD>(y) >= 0x80)
            return _wcsicmp(a + i, b + i) == 0;
        // When one name ends first, its zero differs from the other's character, so the loop stops
        // here and never reads past the shorter name.
        if (AsciiLower(x) != AsciiLower(y)) return false;
        if (x == 0) return true;
    }
}

// text must not be NULL. The copy comes from the table's virtual AllocString, so it pairs with
// FreeString; NULL means memory ran out.
wchar_t* CopyString(XmlAttributeTable* table, const wchar_t* text) {
    size_t length = std::wcslen(text);
    wchar_t* copy = table->AllocString(length);
    if (copy) std::wmemcpy(copy, text, length + 1);
    return copy;
}

bool WriteUnits(XmlByteStream* stream, const wchar_t* text) {
    // Stored as UTF-16 code units: a count, the units and a terminating zero.
    size_t length = text ? std::wcslen(text) : 0;
    size_t units = 0;
    // The count is written ahead of the units, so it has to be worked out first: "a" followed by
    // U+1F600 counts as 1 + 2 = 3.
    for (size_t i = 0; i < length; ++i) units += static_cast<DWORD>(text[i]) > 0xFFFF ? 2 : 1;
    // The limit leaves room for the terminating zero: even 0xFFFFFFFE units plus one still fit a
    // DWORD.
    if (units > 0xFFFFFFFEu) return false;
    DWORD count = static_cast<DWORD>(units);
    if (!stream->Write(&count, sizeof(count))) return false;
    for (size_t i = 0; i < length; ++i) {
        DWORD c = static_cast<DWORD>(text[i]);
        uint16_t pair[2];
        DWORD n = 1;
        if (c > 0xFFFF) {
            // Splits the character into a surrogate pair. U+1F600 leaves 0xF600; its upper bits,
            // 0x3D, give 0xD83D and its low ten bits, 0x200, give 0xDE00.
            c -= 0x10000;
            pair[0] = static_cast<uint16_t>(0xD800 + (c >> 10));
            pair[1] = static_cast<uint16_t>(0xDC00 + (c & 0x3FF));
            n = 2;
        } else {
            pair[0] = static_cast<uint16_t>(c);
        }
        if (!stream->Write(pair, n * 2)) return false;
    }
    uint16_t zero = 0;
    return stream->Write(&zero, sizeof(zero));
}

// Reads one stored string into out (kMaxStreamString units at most). Longer strings are read
// past and reported through tooLong.
bool ReadUnits(XmlByteStream* stream, wchar_t* out, bool* tooLong) {
    DWORD count = 0;
    if (!stream->Read(&count, sizeof(count))) return false;
    uint16_t units[XmlAttributeTable::kMaxStreamString + 1];
    *tooLong = count > XmlAttributeTable::kMaxStreamString;
    if (*tooLong) {
        // The sum is made in 64 bits because a count of 0xFFFFFFFF plus its terminator would wrap
        // to 0. A count of 600 means 601 units, read as 260, 260 and 81.
        for (uint64_t left = static_cast<uint64_t>(count) + 1; left > 0;) {
            DWORD n = static_cast<DWORD>(left < _countof(units) ? left : _countof(units));
            if (!stream->Read(units, n * 2)) return false;
            left -= n;
        }
        return true;
    }
    if (!stream->Read(units, (count + 1) * 2)) return false;  // with the terminating zero
    size_t length = 0;
    for (DWORD i = 0; i < count; ++i) {
        DWORD c = units[i];
        // Joins a surrogate pair into one character, so 0xD83D 0xDE00 becomes 0x1F600 and ++i
        // consumes the second half. A half without its partner is kept as it stands, and i + 1 <
        // count keeps the terminator out of the test.
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < count && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (units[++i] - 0xDC00u);
        }
        out[length++] = static_cast<wchar_t>(c);
    }
    out[length] = L'\0';
    return true;
}

}  // namespace

// Holds the table's lock.
class XmlAttributeTable::Lock {
public:
    explicit Lock(XmlAttributeTable& table) : m_lock(&table.m_lock) { EnterCriticalSection(m_lock); }
    ~Lock() { LeaveCriticalSection(m_lock); }
    Lock(const Lock&) = delete;
    Lock& operator=(const Lock&) = delete;

private:
    CRITICAL_SECTION* m_lock;
};

// No lock is taken, so no other thread may still be using the table. Virtual calls made here reach
// this class's FreeString, not an override; a derived table with its own allocation has to call
// Clear in its own destructor.
XmlAttributeTable::~XmlAttributeTable() {
    ClearLocked();
    DeleteCriticalSection(&m_lock);
}

wchar_t* XmlAttributeTable::AllocString(size_t length) {
    // Keeps (length + 1) * sizeof(wchar_t) from wrapping round to a block that is too small.
    if (length >= (SIZE_MAX / sizeof(wchar_t)) - 1) return nullptr;
    auto* text = static_cast<wchar_t*>(qorxml::Allocate((length + 1) * sizeof(wchar_t)));
    if (text) text[length] = L'\0';
    return text;
}

// An override must accept NULL, which AppendLocked passes when a copy failed.
void XmlAttributeTable::FreeString(wchar_t* text) {
    qorxml::Free(text);
}

void XmlAttributeTable::FreeEntry(XmlAttribute& entry) {
    if (!entry.nameInBlock) FreeString(entry.name);
    if (!entry.valueInBlock) FreeString(entry.value);
}

// Callers hold the lock, except the destructor. An array or strings that live with the loaded tree
// are only forgotten, not freed, and the capacity of 0 makes the next append allocate a fresh
// array.
void XmlAttributeTable::ClearLocked() {
    if (m_ownsStrings) {
        for (DWORD i = 0; i < m_count; ++i) FreeEntry(m_entries[i]);
    }
    if (m_ownsEntries) qorxml::Free(m_entries);
    m_entries = nullptr;
    m_ownsEntries = m_ownsStrings = false;
    m_capacity = 0;
    m_count = 0;
    m_cursor = 0;
}

void XmlAttributeTable::Clear() {
    Lock lock(*this);
    ClearLocked();
}

// Without the mark, XmlArena::ReleaseTree could drop the whole tree without visiting its nodes,
// and the memory this table owns would leak. Clearing m_inTree makes the report happen once.
void XmlAttributeTable::NoteOwnMemory() {
    if (!m_inTree) return;
    XmlNodeAccess::TableChanged(this);
    m_inTree = false;
}

bool XmlAttributeTable::GrowLocked() {
    // A loaded table is full from the start, so its first append moves, say, 3 entries into an
    // array of 64; after that the size doubles to 128, 256 and so on.
    DWORD capacity = m_capacity < kInitialCapacity ? kInitialCapacity : m_capacity * 2;
    // Doubling 0x80000000 wraps to 0, which this catches.
    if (capacity <= m_capacity) return false;
    auto* entries = static_cast<XmlAttribute*>(qorxml::Allocate(sizeof(XmlAttribute) * capacity));
    if (!entries) return false;
    // Entries move as they are, string pointers and block flags included, so no string is copied
    // and borrowed ones stay borrowed.
    if (m_count) std::memcpy(entries, m_entries, sizeof(XmlAttribute) * m_count);
    if (m_ownsEntries) qorxml::Free(m_entries);
    m_entries = entries;
    m_ownsEntries = true;
    m_capacity = capacity;
    NoteOwnMemory();
    return true;
}

// The caller holds the lock. Returns the first match in document order, or -1 for no match or a
// NULL name.
int XmlAttributeTable::IndexLocked(const wchar_t* name, bool ignoreCase) const {
    if (!name) return -1;
    if (!ignoreCase) {
        for (DWORD i = 0; i < m_count; ++i) {
            if (std::wcscmp(m_entries[i].name, name) == 0) return static_cast<int>(i);
        }
        return -1;
    }
    for (DWORD i = 0; i < m_count; ++i) {
        if (SameNameIgnoringCase(m_entries[i].name, name)) return static_cast<int>(i);
    }
    return -1;
}

// Does not look for an existing entry, so a name can occur twice. m_count rises only once both
// copies exist; a failure may leave a larger array but the same entries.
bool XmlAttributeTable::AppendLocked(const wchar_t* name, const wchar_t* value, DWORD data) {
    if (m_count == m_capacity && !GrowLocked()) return false;
    wchar_t* nameCopy = CopyString(this, name);
    wchar_t* valueCopy = value ? CopyString(this, value) : nullptr;
    if (!nameCopy || (value && !valueCopy)) {
        FreeString(nameCopy);
        FreeString(valueCopy);
        return false;
    }
    m_entries[m_count++] = XmlAttribute{nameCopy, valueCopy, data, false, false};
    m_ownsStrings = true;
    NoteOwnMemory();
    return true;
}

bool XmlAttributeTable::SetLocked(const wchar_t* name, const wchar_t* value) {
    int index = IndexLocked(name, false);
    if (index < 0) return AppendLocked(name, value, 0);
    XmlAttribute& entry = m_entries[index];
    wchar_t* valueCopy = nullptr;
    // The new value is copied before the old one is freed: running out of memory keeps the old
    // value, and value may point into the very text being replaced.
    if (value && !(valueCopy = CopyString(this, value))) return false;
    if (!entry.valueInBlock) FreeString(entry.value);
    entry.value = valueCopy;
    entry.valueInBlock = false;
    m_ownsStrings = true;
    NoteOwnMemory();
    return true;
}

// NULL means there is no such attribute, while an empty text means it has no value. The pointer
// outlasts the lock, so it holds only until the entry is changed or removed or the table is
// cleared.
const wchar_t* XmlAttributeTable::Find(const wchar_t* name) {
    Lock lock(*this);
    int index = IndexLocked(name, true);
    if (index < 0) return nullptr;
    const wchar_t* value = m_entries[index].value;
    return value ? value : L"";
}

BOOL XmlAttributeTable::Set(const wchar_t* name, const wchar_t* value) {
    if (!name) return FALSE;
    Lock lock(*this);
    return SetLocked(name, value);
}

BOOL XmlAttributeTable::Append(const wchar_t* name, const wchar_t* value) {
    if (!name) return FALSE;
    Lock lock(*this);
    return AppendLocked(name, value, 0);
}

BOOL XmlAttributeTable::Remove(const wchar_t* name) {
    Lock lock(*this);
    int index = IndexLocked(name, false);
    if (index < 0) return FALSE;
    FreeEntry(m_entries[index]);
    // Closes the gap so that document order is kept; for the last entry the size is 0.
    std::memmove(m_entries + index, m_entries + index + 1, sizeof(XmlAttribute) * (m_count - index - 1));
    --m_count;
    // Keeps a running iteration in step. With the cursor at 3, removing entry 1 moves it to 2, the
    // same next entry as before; removing entry 3 itself leaves it on the entry that slid into
    // place.
    if (m_cursor > static_cast<DWORD>(index)) --m_cursor;
    return TRUE;
}

DWORD XmlAttributeTable::Count() {
    Lock lock(*this);
    return m_count;
}

BOOL XmlAttributeTable::GetAt(DWORD index, const wchar_t** name, const wchar_t** value) {
    Lock lock(*this);
    if (index >= m_count) return FALSE;
    if (name) *name = m_entries[index].name;
    // Unlike Find, this hands out NULL for an entry without a value.
    if (value) *value = m_entries[index].value;
    return TRUE;
}

// The cursor is shared by everyone using the table and the lock covers single steps only, so two
// iterations at once disturb each other; Visit or GetAt avoid the cursor.
BOOL XmlAttributeTable::GetFirst(const wchar_t** name, const wchar_t** value) {
    Lock lock(*this);
    m_cursor = 0;
    return NextLocked(name, value);
}

BOOL XmlAttributeTable::GetNext(const wchar_t** name, const wchar_t** value) {
    Lock lock(*this);
    return NextLocked(name, value);
}

BOOL XmlAttributeTable::NextLocked(const wchar_t** name, const wchar_t** value) {
    if (m_cursor >= m_count) return FALSE;
    const XmlAttribute& entry = m_entries[m_cursor++];
    if (name) *name = entry.name;
    if (value) *value = entry.value;
    return TRUE;
}

// Changes the entry in place and takes no memory, so the tree needs no mark.
BOOL XmlAttributeTable::SetData(const wchar_t* name, DWORD data) {
    Lock lock(*this);
    int index = IndexLocked(name, false);
    if (index < 0) return FALSE;
    m_entries[index].data = data;
    return TRUE;
}

BOOL XmlAttributeTable::GetData(const wchar_t* name, DWORD* data) {
    Lock lock(*this);
    int index = IndexLocked(name, false);
    if (index < 0 || !data) return FALSE;
    *data = m_entries[index].data;
    return TRUE;
}

// visit gets the stored entry itself, whose value may be NULL, and should not keep the reference
// after it returns.
void XmlAttributeTable::Visit(void (*visit)(void* context, const XmlAttribute& entry), void* context) {
    Lock lock(*this);
    for (DWORD i = 0; i < m_count; ++i) visit(context, m_entries[i]);
}

BOOL XmlAttributeTable::Merge(const XmlObject* other) {
    if (!other || !other->IsKindOf(kXmlTypeAttributeTable)) return FALSE;
    if (other == this) return TRUE;
    // Copy the other table out under its own lock first, so that two tables merging into each
    // other never wait on each other.
    XmlAttributeTable copy;
    {
        // The const has to go because taking the lock changes the source's critical section.
        auto* source = const_cast<XmlAttributeTable*>(static_cast<const XmlAttributeTable*>(other));
        Lock lock(*source);
        for (DWORD i = 0; i < source->m_count; ++i) {
            const XmlAttribute& entry = source->m_entries[i];
            if (!copy.AppendLocked(entry.name, entry.value, entry.data)) return FALSE;
        }
    }
    Lock lock(*this);
    for (DWORD i = 0; i < copy.m_count; ++i) {
        const XmlAttribute& entry = copy.m_entries[i];
        // Running out of memory here leaves the attributes merged so far in place. If the source
        // holds a name twice, its later value wins.
        if (!SetLocked(entry.name, entry.value)) return FALSE;
        // SetLocked leaves the data of an existing entry alone, so it is carried over here; the
        // index is valid because the name was just set.
        m_entries[IndexLocked(entry.name, false)].data = entry.data;
    }
    return TRUE;
}

// The layout is the entry count, then name, value and data for each entry, which ReadFromStream
// expects in that order. A NULL value is stored with length 0 and so comes back as an empty text.
BOOL XmlAttributeTable::WriteToStream(XmlByteStream* stream) {
    if (!stream) return FALSE;
    Lock lock(*this);
    DWORD count = m_count;
    if (!stream->Write(&count, sizeof(count))) return FALSE;
    for (DWORD i = 0; i < m_count; ++i) {
        const XmlAttribute& entry = m_entries[i];
        if (!WriteUnits(stream, entry.name) || !WriteUnits(stream, entry.value)) return FALSE;
        if (!stream->Write(&entry.data, sizeof(entry.data))) return FALSE;
    }
    return TRUE;
}

BOOL XmlAttributeTable::ReadFromStream(XmlByteStream* stream) {
    if (!stream) return FALSE;
    // Read into a table of our own and take its entries only when the whole stream was good.
    XmlAttributeTable read;
    DWORD count = 0;
    if (!stream->Read(&count, sizeof(count))) return FALSE;
    wchar_t name[kMaxStreamString + 1];
    wchar_t value[kMaxStreamString + 1];
    for (DWORD i = 0; i < count; ++i) {
        bool nameTooLong = false, valueTooLong = false;
        DWORD data = 0;
        if (!ReadUnits(stream, name, &nameTooLong) || !ReadUnits(stream, value, &valueTooLong) ||
            !stream->Read(&data, sizeof(data))) {
            return FALSE;
        }
        // The entry is skipped only after its three parts were read, so the stream already stands
        // at the next one.
        if (nameTooLong || valueTooLong) continue;
        if (!read.AppendLocked(name, value, data)) return FALSE;
    }
    // The lock is taken only now, so other threads can use the old attributes while the stream is
    // read.
    Lock lock(*this);
    ClearLocked();
    m_entries = read.m_entries;
    m_capacity = read.m_capacity;
    m_count = read.m_count;
    m_ownsEntries = read.m_ownsEntries;
    m_ownsStrings = read.m_ownsStrings;
    // The entries now belong to this table; read has to forget them, or its destructor would free
    // them a second time.
    read.m_entries = nullptr;
    read.m_capacity = read.m_count = 0;
    read.m_ownsEntries = read.m_ownsStrings = false;
    NoteOwnMemory();
    return TRUE;
}
