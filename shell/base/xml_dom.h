// The shell's XML helpers over the platform's DOM: create a document with the shell's parser
// settings, select nodes by XPath (from a document or from a node selected before) and read
// texts and attributes into CStr values; a few writers for building and loading documents.
//
// E_INVALIDARG for a null required argument; E_FAIL when a DOM call fails or finds nothing,
// unless said otherwise. Every failure leaves the out CStr and out pointers untouched. Nodes
// fetched inside a call are released before it returns. COM must be initialised on the thread.
#pragma once

#include <windows.h>

#include "base/cstr.h"

// async set as asked, validate-on-parse and resolve-externals off. On failure the document is
// released and the failing call's code returned; on success *document holds one reference.
HRESULT CreateXmlDocument(BOOL async, IXMLDOMDocument** document);

HRESULT XmlSelectSingleNode(IXMLDOMNode* node, const wchar_t* xpath, IXMLDOMNode** result);
// E_FAIL also when the node has no text.
HRESULT XmlGetSingleNodeText(IXMLDOMNode* node, const wchar_t* xpath, CStr& text);
HRESULT XmlGetSingleNodeAttribute(IXMLDOMNode* node, const wchar_t* xpath, const wchar_t* attribute,
                                  CStr& value);
HRESULT XmlGetAttribute(IXMLDOMNode* node, const wchar_t* attribute, CStr& value);
HRESULT XmlSelectNodes(IXMLDOMNode* node, const wchar_t* xpath, IXMLDOMNodeList** result);
// The DOM's own code on failure.
HRESULT XmlGetChildNodes(IXMLDOMNode* node, IXMLDOMNodeList** result);
HRESULT XmlGetNodeName(IXMLDOMNode* node, CStr& name);
// The DOM's own code.
HRESULT XmlSetNodeText(IXMLDOMNode* node, const wchar_t* text);
// A new element, not yet in the tree.
HRESULT XmlCreateElement(IXMLDOMDocument* document, const wchar_t* name, IXMLDOMNode** result);
// E_FAIL when the node is no element or the call fails.
HRESULT XmlSetAttribute(IXMLDOMNode* node, const wchar_t* name, const wchar_t* value);
// S_OK only when the document loaded the file; a file that does not parse gives E_FAIL.
HRESULT XmlLoadFile(IXMLDOMDocument* document, const wchar_t* path);
