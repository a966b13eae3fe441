// CQorHomeSettings: the reader of the layout file "\windows\QorHomeSettings.xml". It reads the
// file once with the SAX reader and keeps the tabs, the image names, the frame rectangles and the
// widgets' properties as plain records, then applies the properties to the widgets.
#pragma once

#include <windows.h>

#include "base/layout_records.h"
#include "base/list.h"
#include "base/str_list.h"

class Widget;

// The content handler's base: every operation answers S_OK and does nothing. The handler is not
// reference counted; its owner deletes it.
class SAXContentHandlerImpl : public ISAXContentHandler {
public:
    SAXContentHandlerImpl() = default;
    virtual ~SAXContentHandlerImpl() = default;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override;
    ULONG STDMETHODCALLTYPE AddRef() override { return 0; }
    ULONG STDMETHODCALLTYPE Release() override { return 0; }
    HRESULT STDMETHODCALLTYPE putDocumentLocator(ISAXLocator*) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE startDocument() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE endDocument() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE startPrefixMapping(const wchar_t*, int, const wchar_t*, int) override {
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE endPrefixMapping(const wchar_t*, int) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE startElement(const wchar_t*, int, const wchar_t*, int, const wchar_t*, int,
                                           ISAXAttributes*) override {
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE endElement(const wchar_t*, int, const wchar_t*, int, const wchar_t*,
                                         int) override {
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE characters(const wchar_t*, int) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE ignorableWhitespace(const wchar_t*, int) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE processingInstruction(const wchar_t*, int, const wchar_t*, int) override {
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE skippedEntity(const wchar_t*, int) override { return S_OK; }
};

class CQorHomeSettings : public SAXContentHandlerImpl {
public:
    static constexpr const wchar_t* kLayoutFile = L"\\windows\\QorHomeSettings.xml";

    CQorHomeSettings();
    ~CQorHomeSettings() override;

    // Reads the layout file (or another, for tests); on failure no tab records or properties stay.
    bool Load(const wchar_t* path = kLayoutFile);
    // -1: the tab strip's properties; 0 and above: that tab's. SetProperty's answers are ignored.
    bool ApplyProperties(int widgetIndex, Widget* widget) const;
    // 0 portrait, 1 landscape.
    void GetFrameRect(int orientation, CPosRect* rect) const;
    int GetTabCount() const { return tabs_.GetCount(); }
    TAB_INFO* GetTab(int index) const;
    // Handed over to the image factory; position = image index.
    CStrList* GetImageNames() { return &imageNames_; }
    const List<PROPERTY*>& GetTabStripProperties() const { return stripProperties_; }
    const wchar_t* GetDeviceColor() const { return deviceColor_; }

    HRESULT STDMETHODCALLTYPE startElement(const wchar_t* namespaceUri, int namespaceUriLength,
                                           const wchar_t* localName, int localNameLength,
                                           const wchar_t* qName, int qNameLength,
                                           ISAXAttributes* attributes) override;
    HRESULT STDMETHODCALLTYPE endElement(const wchar_t* namespaceUri, int namespaceUriLength,
                                         const wchar_t* localName, int localNameLength, const wchar_t* qName,
                                         int qNameLength) override;

private:
    static constexpr int kStackDepth = 8;

    void DiscardTabs();
    void Push(const wchar_t* name);
    HRESULT OnNodeQorHome(ISAXAttributes* attributes);
    HRESULT OnNodeImageList(ISAXAttributes* attributes);
    HRESULT OnNodeImage(ISAXAttributes* attributes);
    HRESULT OnNodeTab(const wchar_t* name, ISAXAttributes* attributes);
    HRESULT OnNodeWidget(const wchar_t* name);
    HRESULT OnNodeProperty(ISAXAttributes* attributes);

    List<TAB_INFO*> tabs_;
    List<PROPERTY*> stripProperties_;
    CStrList imageNames_;
    CPosRect portrait_;
    CPosRect landscape_;
    const wchar_t* stack_[kStackDepth] = {};
    int top_ = -1;
    wchar_t imageFolder_[MAX_PATH] = {};
    wchar_t deviceColor_[MAX_PATH] = {};
    bool skip_ = false;
    int widgetIndex_ = -2;
};
