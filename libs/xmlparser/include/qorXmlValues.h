// Value classes of qorXMLParser: the object base, strings, the attribute table and node lists.
//
//   XmlObject          hash, type chain, identity
//   XmlString          heap copy of a wide string (type 5)
//   XmlByteStream      what the attribute table writes to and reads from
//   XmlAttributeTable  an element's attributes in document order, each table locked (type 3)
//   XmlNodeList        singly linked list of node pointers; owns its cells, never the nodes
#pragma once

#include <windows.h>

#include <new>

#if defined(QOR_XML_BUILDING)
#define QOR_XML_API __attribute__((visibility("default")))
#else
#define QOR_XML_API
#endif

class XmlNode;

// Type identifiers pushed on an object's type chain.
enum : DWORD {
    kXmlTypeObject = 0,
    kXmlTypeAttributeTable = 3,
    kXmlTypeString = 5,
};

// ---------------------------------------------------------------------------------------------
class QOR_XML_API XmlObject {
public:
    static constexpr int kMaxTypes = 8;

    XmlObject() { PushType(kXmlTypeObject); }
    virtual ~XmlObject();
    virtual DWORD Hash();
    virtual bool Equals(const XmlObject* other) const;

    DWORD TypeId() const { return m_typeId; }
    bool IsKindOf(DWORD typeId) const;

protected:
    void PushType(DWORD typeId) {
        if (m_typeCount < kMaxTypes) m_types[m_typeCount++] = typeId;
        m_typeId = typeId;
    }

    DWORD m_hash = 0;  // 0 = not computed yet
    DWORD m_types[kMaxTypes] = {};
    DWORD m_typeCount = 0;
    DWORD m_typeId = 0;
};

// ---------------------------------------------------------------------------------------------
class QOR_XML_API XmlString : public XmlObject {
public:
    XmlString();
    explicit XmlString(const wchar_t* text);
    XmlString(const wchar_t* text, size_t length);
    XmlString(const XmlString& other);
    XmlString& operator=(const XmlString& other);
    ~XmlString() override;

    DWORD Hash() override;
    bool Equals(const XmlObject* other) const override;

    // False when memory ran out; the string is then unchanged.
    bool Assign(const wchar_t* text, size_t length);
    const wchar_t* Text() const { return m_text ? m_text : L""; }
    size_t Length() const { return m_length; }

    void TrimLeft();
    void TrimRight();
    void Trim();

private:
    wchar_t* m_text = nullptr;
    size_t m_length = 0;
};

// ---------------------------------------------------------------------------------------------
// A byte stream the attribute table is written to and read from. Each call moves exactly n bytes
// or fails.
class XmlByteStream {
public:
    virtual BOOL Read(void* buffer, DWORD n) = 0;
    virtual BOOL Write(const void* buffer, DWORD n) = 0;

protected:
    ~XmlByteStream() = default;
};

class XmlStreamable {
public:
    virtual BOOL WriteToStream(XmlByteStream* stream) = 0;
    virtual BOOL ReadFromStream(XmlByteStream* stream) = 0;

protected:
    ~XmlStreamable() = default;
};

// ---------------------------------------------------------------------------------------------
struct XmlAttribute {
    wchar_t* name;
    wchar_t* value;  // may be NULL; reads as empty
    DWORD data;
    // The string belongs to the table's block of loaded strings, not to the entry.
    bool nameInBlock;
    bool valueInBlock;
};

class QOR_XML_API XmlAttributeTable : public XmlObject, public XmlStreamable {
public:
    static constexpr DWORD kInitialCapacity = 64;
    // Longest name (and stored string of a stream) the table reads back.
    static constexpr size_t kMaxStreamString = 259;

    XmlAttributeTable() {
        PushType(kXmlTypeAttributeTable);
        InitializeCriticalSection(&m_lock);
    }
    ~XmlAttributeTable() override;
    XmlAttributeTable(const XmlAttributeTable&) = delete;
    XmlAttributeTable& operator=(const XmlAttributeTable&) = delete;

    virtual void Clear();
    // Sets every attribute of another table here (replacing same-named ones); false when
    // other is not an attribute table or memory ran out.
    virtual BOOL Merge(const XmlObject* other);
    virtual wchar_t* AllocString(size_t length);
    virtual void FreeString(wchar_t* text);

    BOOL WriteToStream(XmlByteStream* stream) override;
    BOOL ReadFromStream(XmlByteStream* stream) override;

    // Lookups by name: Find* compare ignoring case, the others case-sensitively. The returned
    // text belongs to the table (empty for a NULL value).
    const wchar_t* Find(const wchar_t* name);
    // Replaces the value of the first entry of that name, else appends; false on no memory.
    BOOL Set(const wchar_t* name, const wchar_t* value);
    BOOL Append(const wchar_t* name, const wchar_t* value);
    BOOL Remove(const wchar_t* name);

    DWORD Count();
    // Copies of one entry's name and value pointers by position (false past the end).
    BOOL GetAt(DWORD index, const wchar_t** name, const wchar_t** value);
    // Iteration with the table's cursor.
    BOOL GetFirst(const wchar_t** name, const wchar_t** value);
    BOOL GetNext(const wchar_t** name, const wchar_t** value);
    BOOL SetData(const wchar_t* name, DWORD data);
    BOOL GetData(const wchar_t* name, DWORD* data);
    // Calls visit for every entry in order, holding the table's lock.
    void Visit(void (*visit)(void* context, const XmlAttribute& entry), void* context);

private:
    friend struct XmlNodeAccess;
    // Loading: the entries of a freshly read element, whose array and strings live as long as its
    // tree. The table must be empty and not yet shared.
    void AdoptLoaded(XmlAttribute* entries, DWORD count) {
        m_entries = entries;
        m_capacity = m_count = count;
    }

    class Lock;
    void ClearLocked();
    BOOL NextLocked(const wchar_t** name, const wchar_t** value);
    bool GrowLocked();
    int IndexLocked(const wchar_t* name, bool ignoreCase) const;
    bool AppendLocked(const wchar_t* name, const wchar_t* value, DWORD data);
    bool SetLocked(const wchar_t* name, const wchar_t* value);
    void FreeEntry(XmlAttribute& entry);
    // Called when the table takes memory of its own.
    void NoteOwnMemory();

    XmlAttribute* m_entries = nullptr;
    DWORD m_capacity = 0;
    DWORD m_count = 0;
    DWORD m_cursor = 0;
    bool m_ownsEntries = false;  // false while m_entries lies in the loaded tree's memory
    bool m_ownsStrings = false;  // some entry has strings of its own
    bool m_inTree = false;       // the table of a loaded node: changes that take memory mark its tree
    CRITICAL_SECTION m_lock;
};

// ---------------------------------------------------------------------------------------------
struct QOR_XML_API XmlNodeListCell {
    XmlNodeListCell* next;
    XmlNode* node;

    // Cells come from the library: the heap, or the memory of a loaded tree.
    static void* operator new(size_t size, const std::nothrow_t&) noexcept;
    static void operator delete(void* cell) noexcept;
};

class QOR_XML_API XmlNodeList {
public:
    XmlNodeList() = default;
    ~XmlNodeList();
    XmlNodeList(const XmlNodeList&) = delete;
    XmlNodeList& operator=(const XmlNodeList&) = delete;

    // False when memory ran out (the list is unchanged).
    BOOL Append(XmlNode* node);
    // Unlinks and frees the first cell holding node (the node stays).
    BOOL Remove(XmlNode* node);
    // Moves every cell of other to the end (or the front) of this list.
    void Splice(XmlNodeList* other);
    void SpliceFront(XmlNodeList* other);
    void Clear();

    DWORD Count() const { return m_count; }
    XmlNodeListCell* Head() const { return m_head; }
    XmlNodeListCell* Tail() const { return m_tail; }

private:
    friend struct XmlNodeAccess;
    void AppendCell(XmlNodeListCell* cell) {
        if (m_tail) {
            m_tail->next = cell;
        } else {
            m_head = cell;
        }
        m_tail = cell;
        ++m_count;
    }

    DWORD m_count = 0;
    XmlNodeListCell* m_head = nullptr;
    XmlNodeListCell* m_tail = nullptr;
};
