// MSXML's SAX reader as the system's code calls it: the reader, the content handler it calls and
// the attributes of an element. parseURL takes "file://" paths of the handset's file system;
// nothing is fetched from the network, no DTD or external entity is read and only the
// predefined entities are known (a document using others does not parse). A handler operation
// that answers a failure stops the parse, and parseURL answers that failure.
#pragma once

#include "handset/com.h"

DEFINE_GUID(CLSID_SAXXMLReader, 0x079AA557, 0x4A18, 0x424A, 0x8E, 0xEE, 0xE3, 0x9F, 0x0A, 0x8D, 0x41, 0xB9);
DEFINE_GUID(IID_ISAXXMLReader, 0xA4F96ED0, 0xF829, 0x476E, 0x81, 0xC0, 0xCD, 0xC7, 0xBD, 0x2A, 0x08, 0x02);
DEFINE_GUID(IID_ISAXContentHandler, 0x1545CDFA, 0x9E4E, 0x4497, 0xA8, 0xA4, 0x2B, 0xF7, 0xD0, 0x11, 0x2C,
            0x44);
DEFINE_GUID(IID_ISAXAttributes, 0xF078ABE1, 0x45D2, 0x4832, 0x91, 0xEA, 0x44, 0x66, 0xCE, 0x2F, 0x25, 0xC9);

#define SAXXMLREADER_PROGID L"Msxml2.SAXXMLReader"

struct ISAXLocator;

// Texts are given as pointer and length; they are not terminated and live only for the call.
struct ISAXAttributes : public IUnknown {
    virtual HRESULT STDMETHODCALLTYPE getLength(int* length) = 0;
    virtual HRESULT STDMETHODCALLTYPE getURI(int index, const wchar_t** uri, int* uriLength) = 0;
    virtual HRESULT STDMETHODCALLTYPE getLocalName(int index, const wchar_t** name, int* nameLength) = 0;
    virtual HRESULT STDMETHODCALLTYPE getQName(int index, const wchar_t** name, int* nameLength) = 0;
    virtual HRESULT STDMETHODCALLTYPE getName(int index, const wchar_t** uri, int* uriLength,
                                              const wchar_t** localName, int* localNameLength,
                                              const wchar_t** qName, int* qNameLength) = 0;
    virtual HRESULT STDMETHODCALLTYPE getIndexFromName(const wchar_t* uri, int uriLength,
                                                       const wchar_t* localName, int localNameLength,
                                                       int* index) = 0;
    virtual HRESULT STDMETHODCALLTYPE getIndexFromQName(const wchar_t* qName, int qNameLength,
                                                        int* index) = 0;
    virtual HRESULT STDMETHODCALLTYPE getType(int index, const wchar_t** type, int* typeLength) = 0;
    virtual HRESULT STDMETHODCALLTYPE getTypeFromName(const wchar_t* uri, int uriLength,
                                                      const wchar_t* localName, int localNameLength,
                                                      const wchar_t** type, int* typeLength) = 0;
    virtual HRESULT STDMETHODCALLTYPE getTypeFromQName(const wchar_t* qName, int qNameLength,
                                                       const wchar_t** type, int* typeLength) = 0;
    virtual HRESULT STDMETHODCALLTYPE getValue(int index, const wchar_t** value, int* valueLength) = 0;
    virtual HRESULT STDMETHODCALLTYPE getValueFromName(const wchar_t* uri, int uriLength,
                                                       const wchar_t* localName, int localNameLength,
                                                       const wchar_t** value, int* valueLength) = 0;
    // E_INVALIDARG when the element has no attribute of that name.
    virtual HRESULT STDMETHODCALLTYPE getValueFromQName(const wchar_t* qName, int qNameLength,
                                                        const wchar_t** value, int* valueLength) = 0;
};

struct ISAXContentHandler : public IUnknown {
    virtual HRESULT STDMETHODCALLTYPE putDocumentLocator(ISAXLocator* locator) = 0;
    virtual HRESULT STDMETHODCALLTYPE startDocument() = 0;
    virtual HRESULT STDMETHODCALLTYPE endDocument() = 0;
    virtual HRESULT STDMETHODCALLTYPE startPrefixMapping(const wchar_t* prefix, int prefixLength,
                                                         const wchar_t* uri, int uriLength) = 0;
    virtual HRESULT STDMETHODCALLTYPE endPrefixMapping(const wchar_t* prefix, int prefixLength) = 0;
    virtual HRESULT STDMETHODCALLTYPE startElement(const wchar_t* namespaceUri, int namespaceUriLength,
                                                   const wchar_t* localName, int localNameLength,
                                                   const wchar_t* qName, int qNameLength,
                                                   ISAXAttributes* attributes) = 0;
    virtual HRESULT STDMETHODCALLTYPE endElement(const wchar_t* namespaceUri, int namespaceUriLength,
                                                 const wchar_t* localName, int localNameLength,
                                                 const wchar_t* qName, int qNameLength) = 0;
    virtual HRESULT STDMETHODCALLTYPE characters(const wchar_t* chars, int length) = 0;
    virtual HRESULT STDMETHODCALLTYPE ignorableWhitespace(const wchar_t* chars, int length) = 0;
    virtual HRESULT STDMETHODCALLTYPE processingInstruction(const wchar_t* target, int targetLength,
                                                            const wchar_t* data, int dataLength) = 0;
    virtual HRESULT STDMETHODCALLTYPE skippedEntity(const wchar_t* name, int nameLength) = 0;
};

struct ISAXXMLReader : public IUnknown {
    // The handler is held (AddRef) until another is put or the reader is released.
    virtual HRESULT STDMETHODCALLTYPE putContentHandler(ISAXContentHandler* handler) = 0;
    virtual HRESULT STDMETHODCALLTYPE getContentHandler(ISAXContentHandler** handler) = 0;
    // A document in memory: VT_BSTR text.
    virtual HRESULT STDMETHODCALLTYPE parse(VARIANT input) = 0;
    // "file://" followed by a path of the handset (backslashes or slashes); E_INVALIDARG for any
    // other scheme, the file error when it cannot be read, E_FAIL for XML that is not well formed.
    virtual HRESULT STDMETHODCALLTYPE parseURL(const wchar_t* url) = 0;
};
