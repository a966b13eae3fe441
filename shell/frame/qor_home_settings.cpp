/*
 * Reads the home screen's XML settings with a SAX reader and keeps the tabs, image names, frame
 * rectangles and widget properties. Load resets the parse state and starts the reader, which calls
 * back startElement and endElement. A stack of element names tells startElement where it is and
 * which OnNode method takes the attributes; a failure returned there ends the parse, and Load then
 * discards tabs and properties. Property blocks are matched to tabs by name, so Tabs must come
 * before WidgetProperty in the file. ApplyProperties later hands the stored values to a widget.
 */
#include "frame/qor_home_settings.h"

#include <cwchar>
#include <iterator>
#include <new>

#include "base/property_values.h"
#include "base/reg_helper.h"
#include "base/trace.h"
#include "frame/widget.h"

namespace {

// The parse stack stores pointers to these arrays and startElement compares addresses, not text,
// so an element must be pushed under the same constant that its children are tested against.
constexpr wchar_t kQorHome[] = L"QorHome";
constexpr wchar_t kImageList[] = L"ImageList";
constexpr wchar_t kImage[] = L"Image";
constexpr wchar_t kTabs[] = L"Tabs";
constexpr wchar_t kWidgetProperty[] = L"WidgetProperty";
constexpr wchar_t kTab[] = L"Tab";
constexpr wchar_t kWidget[] = L"Widget";
constexpr wchar_t kProperty[] = L"Property";
constexpr wchar_t kTabStrip[] = L"TabWidget";

typedef void(WINAPI* GetIDColorProc)(wchar_t* buffer, int size);

// SAX names come with a length and need not be terminated. The length test also keeps a prefix
// from matching: "Tab" has 3 characters, "Tabs" has 4.
bool SameName(const wchar_t* name, int length, const wchar_t* expected) {
    return int(wcslen(expected)) == length && wcsncmp(name, expected, size_t(length)) == 0;
}

// The element is not the one expected here: the file is invalid.
HRESULT UnknownNode() {
    DebugTrace(L"XML Unknow node FAILED");
    return E_FAIL;
}

// A required attribute as a terminated copy; E_FAIL (traced) when missing or too long.
HRESULT GetAttribute(ISAXAttributes* attributes, const wchar_t* name, wchar_t* buffer, size_t size) {
    const wchar_t* value = nullptr;
    int length = 0;
    HRESULT hr = attributes->getValueFromQName(name, int(wcslen(name)), &value, &length);
    if (FAILED(hr)) {
        DebugTrace(L"getValueFromQName FAIL, hr=0x%x", unsigned(hr));
        return hr;
    }
    if (length < 0 || size_t(length) >= size) {
        DebugTrace(L"StringCchCopy FAIL, hr=0x%x", unsigned(STRSAFE_E_INSUFFICIENT_BUFFER));
        return E_FAIL;
    }
    wmemcpy(buffer, value, size_t(length));
    buffer[length] = 0;
    return S_OK;
}

// count may be at most 4, the size of numbers; the callers ask for 1, 2 or 4. Numbers parsed
// beyond count are dropped.
HRESULT GetIntList(ISAXAttributes* attributes, const wchar_t* name, int* values, int count) {
    wchar_t text[MAX_PATH];
    HRESULT hr = GetAttribute(attributes, name, text, MAX_PATH);
    if (FAILED(hr)) return hr;
    int numbers[4] = {};
    ParseIntList(numbers, 4, text, L", ");
    for (int i = 0; i < count; ++i) values[i] = numbers[i];
    return S_OK;
}

HRESULT GetRect(ISAXAttributes* attributes, const wchar_t* name, CPosRect* rect) {
    int values[4] = {};
    HRESULT hr = GetIntList(attributes, name, values, 4);
    if (SUCCEEDED(hr)) rect->Set(values[0], values[1], values[2], values[3]);
    return hr;
}

void DeleteProperties(List<PROPERTY*>& properties) {
    for (int i = 0; i < properties.GetCount(); ++i) delete *properties.GetAt(i);
    properties.RemoveAll();
}

// The device colour that picks the image list; stays empty without the library.
void ReadDeviceColor(wchar_t* buffer, int size) {
    HMODULE library = LoadLibraryW(L"QorGetIDColor.dll");
    if (library == nullptr) return;
    // The function is fetched by ordinal: a name pointer whose value is just 1 means export number
    // 1.
    auto getColor = reinterpret_cast<GetIDColorProc>(GetProcAddressW(library, reinterpret_cast<LPCWSTR>(1)));
    if (getColor != nullptr) {
        getColor(buffer, size);
        buffer[size - 1] = 0;
    }
    FreeLibrary(library);
}

}  // namespace

HRESULT STDMETHODCALLTYPE SAXContentHandlerImpl::QueryInterface(REFIID iid, void** object) {
    if (object == nullptr) return E_POINTER;
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_ISAXContentHandler)) {
        *object = static_cast<ISAXContentHandler*>(this);
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

CQorHomeSettings::CQorHomeSettings() = default;

CQorHomeSettings::~CQorHomeSettings() {
    DiscardTabs();
}

void CQorHomeSettings::DiscardTabs() {
    for (int i = 0; i < tabs_.GetCount(); ++i) {
        TAB_INFO* tab = *tabs_.GetAt(i);
        DeleteProperties(tab->properties);
        delete tab;
    }
    tabs_.RemoveAll();
    DeleteProperties(stripProperties_);
}

bool CQorHomeSettings::Load(const wchar_t* path) {
    DiscardTabs();
    // The object can load again, so no parse state may remain: an empty stack makes startElement
    // expect the root, and widget index -2 means that properties have no target.
    top_ = -1;
    skip_ = false;
    widgetIndex_ = -2;
    deviceColor_[0] = 0;
    ReadDeviceColor(deviceColor_, MAX_PATH);

    // The prefix takes 7 characters and the terminator 1, so the 8 extra places let a path of
    // MAX_PATH characters fit.
    wchar_t url[MAX_PATH + 8];
    StringCchPrintfW(url, std::size(url), L"file://%s", path);
    ISAXXMLReader* reader = nullptr;
    // COM must already be initialised on the calling thread. Each later step runs only if the one
    // before succeeded, so hr ends up with the first failure.
    HRESULT hr = CoCreateInstance(CLSID_SAXXMLReader, nullptr, CLSCTX_INPROC_SERVER, IID_ISAXXMLReader,
                                  reinterpret_cast<void**>(&reader));
    if (FAILED(hr)) {
        DebugTrace(L"CoCreateInstance ISAXXMLReader FAIL, hr=0x%x", unsigned(hr));
    } else if (FAILED(hr = reader->putContentHandler(this))) {
        DebugTrace(L"ISAXXMLReader putContentHandler FAIL, hr=0x%x", unsigned(hr));
    } else if (FAILED(hr = reader->parseURL(url))) {
        DebugTrace(L"ISAXXMLReader parseURL FAIL, hr=0x%x", unsigned(hr));
    }
    if (reader != nullptr) {
        reader->putContentHandler(nullptr);
        reader->Release();
    }
    if (FAILED(hr)) DiscardTabs();
    return SUCCEEDED(hr);
}

// Index -1 selects the tab strip, 0 upwards the tabs in stored order, which leaves out disabled
// ones. Properties are applied in file order; true means that the set was found, even if it is
// empty.
bool CQorHomeSettings::ApplyProperties(int widgetIndex, Widget* widget) const {
    if (widget == nullptr || widgetIndex < -1 || widgetIndex >= tabs_.GetCount()) return false;
    const List<PROPERTY*>* properties = &stripProperties_;
    if (widgetIndex >= 0) {
        TAB_INFO* tab = *tabs_.GetAt(widgetIndex);
        if (tab == nullptr) return false;
        properties = &tab->properties;
    }
    for (int i = 0; i < properties->GetCount(); ++i) {
        const PROPERTY* property = *properties->GetAt(i);
        widget->SetProperty(property->id, property->value.GetBuffer());
    }
    return true;
}

void CQorHomeSettings::GetFrameRect(int orientation, CPosRect* rect) const {
    if (rect != nullptr) *rect = orientation == 1 ? landscape_ : portrait_;
}

// The tab stays owned by this object, and the next Load deletes it.
TAB_INFO* CQorHomeSettings::GetTab(int index) const {
    if (index < 0 || index >= tabs_.GetCount()) return nullptr;
    return *tabs_.GetAt(index);
}

void CQorHomeSettings::Push(const wchar_t* name) {
    // kStackDepth must be at least 4: the deepest accepted nesting is QorHome, WidgetProperty, a
    // widget and Property, and endElement pops for each element whether or not it was pushed.
    if (top_ + 1 < kStackDepth) stack_[++top_] = name;
}

// An accepted element is pushed before its OnNode method runs, and the top then decides what may
// follow. For a Property in the TabWidget block, the tops seen on the way are none, QorHome,
// WidgetProperty and Widget. Elements inside Image, Tab or Property are refused, because no branch
// takes those as parent.
HRESULT STDMETHODCALLTYPE CQorHomeSettings::startElement(const wchar_t*, int, const wchar_t*, int,
                                                         const wchar_t* qName, int qNameLength,
                                                         ISAXAttributes* attributes) {
    if (qName == nullptr || attributes == nullptr) return E_FAIL;
    const wchar_t* top = top_ >= 0 ? stack_[top_] : nullptr;
    if (top == nullptr) {
        if (!SameName(qName, qNameLength, kQorHome)) return UnknownNode();
        Push(kQorHome);
        return OnNodeQorHome(attributes);
    }
    if (top == kQorHome) {
        if (SameName(qName, qNameLength, kImageList)) {
            Push(kImageList);
            return OnNodeImageList(attributes);
        }
        if (SameName(qName, qNameLength, kTabs)) {
            Push(kTabs);
            return S_OK;
        }
        if (SameName(qName, qNameLength, kWidgetProperty)) {
            Push(kWidgetProperty);
            return S_OK;
        }
        return UnknownNode();
    }
    if (top == kImageList) {
        if (!SameName(qName, qNameLength, kImage)) return UnknownNode();
        Push(kImage);
        return OnNodeImage(attributes);
    }
    // Names longer than a path can hold are no tab's.
    wchar_t name[MAX_PATH];
    if (qNameLength <= 0 || qNameLength >= MAX_PATH) return UnknownNode();
    wmemcpy(name, qName, size_t(qNameLength));
    name[qNameLength] = 0;
    if (top == kTabs) {
        // The element's own name is the tab's name, so there is no fixed text to check; the stack
        // gets the general kTab instead.
        Push(kTab);
        return OnNodeTab(name, attributes);
    }
    if (top == kWidgetProperty) {
        Push(kWidget);
        return OnNodeWidget(name);
    }
    if (top == kWidget) {
        if (!SameName(qName, qNameLength, kProperty)) return UnknownNode();
        Push(kProperty);
        return OnNodeProperty(attributes);
    }
    return UnknownNode();
}

HRESULT STDMETHODCALLTYPE CQorHomeSettings::endElement(const wchar_t*, int, const wchar_t*, int,
                                                       const wchar_t*, int) {
    if (top_ >= 0) --top_;
    return S_OK;
}

HRESULT CQorHomeSettings::OnNodeQorHome(ISAXAttributes* attributes) {
    if (FAILED(GetRect(attributes, L"portrait", &portrait_)) ||
        FAILED(GetRect(attributes, L"landscape", &landscape_))) {
        DebugTrace(L"OnNodeQorHome FAILED");
        return E_FAIL;
    }
    return S_OK;
}

HRESULT CQorHomeSettings::OnNodeImageList(ISAXAttributes* attributes) {
    skip_ = false;
    const wchar_t* colour = nullptr;
    int colourLength = 0;
    // The attribute is optional: a list without it applies whatever the device colour is. With it,
    // the list is read only if it equals deviceColor_; if that stayed empty, the lengths differ
    // and the list is skipped. The path below is required even then.
    if (SUCCEEDED(attributes->getValueFromQName(L"device_color", 12, &colour, &colourLength)) &&
        colourLength > 0) {
        skip_ = !SameName(colour, colourLength, deviceColor_);
    }
    if (FAILED(GetAttribute(attributes, L"path", imageFolder_, MAX_PATH))) {
        DebugTrace(L"OnNodeImageList FAILED");
        return E_FAIL;
    }
    return S_OK;
}

HRESULT CQorHomeSettings::OnNodeImage(ISAXAttributes* attributes) {
    if (skip_) return S_OK;
    wchar_t indexText[32];
    wchar_t name[MAX_PATH];
    wchar_t file[MAX_PATH];
    if (FAILED(GetAttribute(attributes, L"index", indexText, std::size(indexText))) ||
        FAILED(GetAttribute(attributes, L"name", name, MAX_PATH))) {
        DebugTrace(L"OnNodeImage FAILED");
        return E_FAIL;
    }
    HRESULT hr = StringCchPrintfW(file, MAX_PATH, L"%s\\%s", imageFolder_, name);
    if (FAILED(hr)) {
        DebugTrace(L"StringCchPrintf FAIL 0x%x", unsigned(hr));
        DebugTrace(L"OnNodeImage FAILED");
        return E_FAIL;
    }
    int index = 0;
    ParseIntList(&index, 1, indexText, L", ");
    // The position in the list serves as the image's index, so a later image can replace an
    // earlier one. With three names stored, index 1 replaces the second and index 3 appends a
    // fourth. An index further on also takes the next free place, so new indices have to come in
    // order without gaps.
    BOOL stored =
        index >= 0 && index < imageNames_.GetCount() ? imageNames_.SetAt(index, file) : imageNames_.Add(file);
    if (!stored) {
        DebugTrace(L"OnNodeImage FAILED");
        return E_FAIL;
    }
    return S_OK;
}

HRESULT CQorHomeSettings::OnNodeTab(const wchar_t* name, ISAXAttributes* attributes) {
    DWORD enabled = 0;
    CRegHelper reg;
    // A registry value named after the tab takes precedence over the file; the enable attribute is
    // then not read and may be absent. A value of 0 drops a tab that the file enables.
    bool overridden =
        reg.Open(HKEY_LOCAL_MACHINE, L"\\SOFTWARE\\Qor\\Pelara2D") && reg.QueryDWORD(name, &enabled);
    if (!overridden) {
        int value = 0;
        if (FAILED(GetIntList(attributes, L"enable", &value, 1))) {
            DebugTrace(L"OnNodeTab FAILED");
            return E_FAIL;
        }
        enabled = DWORD(value);
    }
    // A disabled tab is no error but gets no entry, so the tabs after it move down one index and
    // its property block finds no match.
    if (enabled == 0) return S_OK;

    TAB_INFO* tab = new (std::nothrow) TAB_INFO();
    if (tab == nullptr || !tab->name.Assign(name)) {
        delete tab;
        DebugTrace(L"new TAB_INFO FAIL");
        DebugTrace(L"OnNodeTab FAILED");
        return E_FAIL;
    }
    // Add stands last: the list holds the tab only when everything before has succeeded, and until
    // then a failure deletes it here.
    if (FAILED(GetIntList(attributes, L"tab_bg_icon", tab->tabBgIcon, 2)) ||
        FAILED(GetIntList(attributes, L"tab_icon", tab->tabIcon, 2)) ||
        FAILED(GetIntList(attributes, L"big_icon", tab->bigIcon, 2)) || !tabs_.Add(tab)) {
        delete tab;
        DebugTrace(L"OnNodeTab FAILED");
        return E_FAIL;
    }
    return S_OK;
}

HRESULT CQorHomeSettings::OnNodeWidget(const wchar_t* name) {
    // An image list for another device colour may have left this set.
    skip_ = false;
    if (wcscmp(name, kTabStrip) == 0) {
        widgetIndex_ = -1;
        return S_OK;
    }
    // The first tab of that name wins; with duplicates, the later ones get no properties.
    for (int i = 0; i < tabs_.GetCount(); ++i) {
        if (wcscmp((*tabs_.GetAt(i))->name.GetBuffer(), name) == 0) {
            widgetIndex_ = i;
            return S_OK;
        }
    }
    // A disabled or unknown tab's properties are skipped without a trace.
    widgetIndex_ = -2;
    skip_ = true;
    return S_OK;
}

HRESULT CQorHomeSettings::OnNodeProperty(ISAXAttributes* attributes) {
    if (skip_) return S_OK;
    wchar_t idText[32];
    // A value of more than 1023 characters fails the whole load instead of being cut.
    wchar_t value[1024];
    if (FAILED(GetAttribute(attributes, L"id", idText, std::size(idText))) ||
        FAILED(GetAttribute(attributes, L"value", value, std::size(value)))) {
        DebugTrace(L"OnNodeProperty FAILED");
        return E_FAIL;
    }
    PROPERTY* property = new (std::nothrow) PROPERTY();
    if (property == nullptr || !property->value.Assign(value)) {
        delete property;
        DebugTrace(L"new PROPERTY FAIL");
        DebugTrace(L"OnNodeProperty FAILED");
        return E_FAIL;
    }
    ParseIntList(&property->id, 1, idText, L", ");
    List<PROPERTY*>* target = nullptr;
    if (widgetIndex_ == -1) target = &stripProperties_;
    if (widgetIndex_ >= 0 && widgetIndex_ < tabs_.GetCount())
        target = &(*tabs_.GetAt(widgetIndex_))->properties;
    if (target == nullptr || !target->Add(property)) {
        delete property;
        DebugTrace(L"OnNodeProperty FAILED");
        return E_FAIL;
    }
    return S_OK;
}
