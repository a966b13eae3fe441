// qorXMLParser: reads the skins' restricted XML into a tree of element nodes, answers lookups on
// it and writes a tree back to a file.
//
//   Result codes     of the parser instance and the exports
//   IXmlNode         element node interface (18 operations, in slot order)
//   XmlNode          the element node
//   IXmlParser       parser instance interface (9 operations, in slot order)
//   XmlParserInstance
//   Exports          qorCreateXmlParserInstance, qorReleaseXmlParserInstance
//
// Attribute lookups for reading ignore case; setting and removing attributes and finding
// elements by name compare case-sensitively. Nodes handed out belong to the tree and stay valid
// until the next load or the release of the instance.
#pragma once

#include <windows.h>

#include "qorXmlValues.h"

// ---------------------------------------------------------------------------------------------
// Result codes
enum : DWORD {
    QORXML_OK = 0,
    QORXML_FAILED = 1,  // not found, or the operation failed
    QORXML_BAD_ARGUMENT = 2,
    QORXML_OUT_OF_MEMORY = 3,
};

// Longest element or attribute name, and longest element text, in characters.
constexpr size_t kXmlMaxName = 259;
constexpr size_t kXmlMaxText = 259;

// ---------------------------------------------------------------------------------------------
class IXmlNode {
public:
    virtual ~IXmlNode() = default;
    virtual BOOL AppendChild(XmlNode* node) = 0;
    virtual BOOL RemoveChild(XmlNode* node) = 0;
    virtual BOOL SetAttributeColor(const wchar_t* name, COLORREF color) = 0;
    virtual BOOL SetAttributeInt(const wchar_t* name, int value) = 0;
    virtual BOOL SetAttribute(const wchar_t* name, const wchar_t* text) = 0;
    virtual BOOL RemoveAttribute(const wchar_t* name) = 0;
    virtual BOOL GetFirstChild(XmlNode** out) = 0;
    virtual BOOL FindFirstChild(const wchar_t* name, XmlNode** out) = 0;
    virtual BOOL FindOrAddChild(const wchar_t* name, XmlNode** out) = 0;
    virtual BOOL GetNextChild(XmlNode** out) = 0;
    virtual BOOL FindNextChild(const wchar_t* name, XmlNode** out) = 0;
    virtual int GetAttributeInt(const wchar_t* name, int defaultValue) = 0;
    virtual COLORREF GetAttributeColor(const wchar_t* name, COLORREF defaultValue) = 0;
    virtual const wchar_t* GetAttribute(const wchar_t* name, const wchar_t* defaultText) = 0;
    virtual const wchar_t* GetName() = 0;
    virtual BOOL SaveToFile(const wchar_t* path) = 0;
    virtual const wchar_t* GetText() = 0;
};

class QOR_XML_API XmlNode final : public IXmlNode {
public:
    ~XmlNode() override;
    XmlNode(const XmlNode&) = delete;
    XmlNode& operator=(const XmlNode&) = delete;

    // Takes ownership of node, which must be in no tree (RemoveChild takes it out of one). Refused
    // (0) for NULL, for a child already here, for this node or one of its ancestors, and on an
    // element that holds text.
    BOOL AppendChild(XmlNode* node) override;
    BOOL RemoveChild(XmlNode* node) override;
    BOOL SetAttributeColor(const wchar_t* name, COLORREF color) override;
    BOOL SetAttributeInt(const wchar_t* name, int value) override;
    // Refused (0) when the name could not be read back from a file (empty, longer than
    // kXmlMaxName, blanks or markup characters) or the text holds a quote, "<" or ">".
    BOOL SetAttribute(const wchar_t* name, const wchar_t* text) override;
    BOOL RemoveAttribute(const wchar_t* name) override;
    BOOL GetFirstChild(XmlNode** out) override;
    BOOL FindFirstChild(const wchar_t* name, XmlNode** out) override;
    BOOL FindOrAddChild(const wchar_t* name, XmlNode** out) override;
    BOOL GetNextChild(XmlNode** out) override;
    BOOL FindNextChild(const wchar_t* name, XmlNode** out) override;
    int GetAttributeInt(const wchar_t* name, int defaultValue) override;
    COLORREF GetAttributeColor(const wchar_t* name, COLORREF defaultValue) override;
    const wchar_t* GetAttribute(const wchar_t* name, const wchar_t* defaultText) override;
    const wchar_t* GetName() override { return m_name; }
    BOOL SaveToFile(const wchar_t* path) override;
    const wchar_t* GetText() override { return m_text; }

    const XmlNodeList& Children() const { return m_children; }
    XmlAttributeTable& Attributes() { return m_attributes; }

    // Nodes are made by the library only (loading, FindOrAddChild); whoever owns one may delete it.
    static void operator delete(void* node) noexcept;

private:
    friend struct XmlNodeAccess;
    XmlNode() = default;

    XmlNodeList m_children;
    XmlNodeListCell* m_cursor = nullptr;  // the next cell to visit
    XmlAttributeTable m_attributes;
    const wchar_t* m_name = nullptr;  // at most kXmlMaxName characters, stored with the node
    wchar_t* m_text = nullptr;        // at most kXmlMaxText characters, lives with the tree
};

// ---------------------------------------------------------------------------------------------
class IXmlParser {
public:
    virtual ~IXmlParser() = default;
    virtual DWORD LoadFile(const wchar_t* path) = 0;
    virtual DWORD FindNode(const wchar_t* name, XmlNode** out, const wchar_t* attributeName,
                           const wchar_t* attributeText, const int* attributeNumber) = 0;
    virtual DWORD GetChildNodes(XmlNode* node, XmlNodeList* list) = 0;
    virtual DWORD GetAttributeRect(const wchar_t* attributeName, XmlNode* node, RECT* out) = 0;
    virtual DWORD GetAttributeColor(const wchar_t* attributeName, XmlNode* node, COLORREF* out) = 0;
    virtual DWORD GetAttributeInt(const wchar_t* attributeName, XmlNode* node, int* out) = 0;
    virtual DWORD GetAttributeString(const wchar_t* attributeName, XmlNode* node, const wchar_t** out) = 0;
    virtual DWORD GetNodeText(XmlNode* node, const wchar_t** out) = 0;
};

class QOR_XML_API XmlParserInstance final : public IXmlParser {
public:
    ~XmlParserInstance() override;
    XmlParserInstance(const XmlParserInstance&) = delete;
    XmlParserInstance& operator=(const XmlParserInstance&) = delete;

    // An existing file only; the old tree goes first, also when the load fails.
    DWORD LoadFile(const wchar_t* path) override;
    // Searches below the root, each child's subtree before the child itself. 1 (and *out NULL)
    // when nothing matches or nothing is loaded; the root itself is never compared (see Root()).
    DWORD FindNode(const wchar_t* name, XmlNode** out, const wchar_t* attributeName,
                   const wchar_t* attributeText, const int* attributeNumber) override;
    DWORD GetChildNodes(XmlNode* node, XmlNodeList* list) override;
    DWORD GetAttributeRect(const wchar_t* attributeName, XmlNode* node, RECT* out) override;
    DWORD GetAttributeColor(const wchar_t* attributeName, XmlNode* node, COLORREF* out) override;
    DWORD GetAttributeInt(const wchar_t* attributeName, XmlNode* node, int* out) override;
    DWORD GetAttributeString(const wchar_t* attributeName, XmlNode* node, const wchar_t** out) override;
    DWORD GetNodeText(XmlNode* node, const wchar_t** out) override;

    // The root element, NULL when nothing is loaded.
    XmlNode* Root() const { return m_root; }

private:
    friend struct XmlNodeAccess;
    XmlParserInstance() = default;

    XmlNode* m_root = nullptr;
};

// ---------------------------------------------------------------------------------------------
// Exports
extern "C" {
// Releases an instance already in *out, then stores a new one without a tree: 0, or 3 when
// memory ran out (*out is then NULL); 2 when out is NULL.
QOR_XML_API DWORD qorCreateXmlParserInstance(XmlParserInstance** out);
// Deletes the instance and its tree; NULL is ignored. Returns 0.
QOR_XML_API DWORD qorReleaseXmlParserInstance(XmlParserInstance* instance);
}
