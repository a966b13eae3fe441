/*
 * Reads the city XML file with a SAX parser into a list of records and answers prefix searches
 * over them. Load takes the lock and calls LoadXML, which names the file, runs a collecting
 * handler over it and takes over the handler's records. The searches gather pointers to those
 * records, and the accessors address a hit by its position in results_, so a search has to come
 * first and a new load empties the lists. A record's number is its place among the city elements,
 * which lets the handler's second mode find the same city in the file again when its code is
 * absent from memory.
 */
#include "tabs/weather/city_database.h"

#include <cwchar>
#include <new>

#include "base/trace.h"

namespace {

constexpr wchar_t kCityFolder[] = L"\\Windows\\";
constexpr LANGID kEnglish = 0x0409;
// Attribute names and values are taken up to this many characters.
constexpr int kAttributeChars = 259;
constexpr UINT kUrlChars = 260;

// The result is allocated with new[] and belongs to the caller, who frees it with delete[]. The
// copy of length + 1 characters takes the terminator along.
wchar_t* Duplicate(const wchar_t* text) {
    size_t length = wcslen(text);
    wchar_t* copy = new (std::nothrow) wchar_t[length + 1];
    if (copy != nullptr) wmemcpy(copy, text, length + 1);
    return copy;
}

// The old text is freed before the new one is copied, so `text` must not point into `field`. False
// means either an empty text or a failed allocation; Collect tells the two apart by looking at the
// first character of the text.
bool SetText(wchar_t*& field, const wchar_t* text) {
    delete[] field;
    field = nullptr;
    if (text == nullptr || *text == L'\0') return false;
    field = Duplicate(text);
    return field != nullptr;
}

// `text` is a prefix of `field`, ignoring case; a null field never matches, a null text always.
bool StartsWith(const wchar_t* field, const wchar_t* text) {
    // A null text selects the records that have the field at all, so a null field is refused even
    // here.
    if (text == nullptr) return field != nullptr;
    // Only the length of `text` is compared: "new" against "New York" looks at three characters
    // and matches. An empty text compares none and so matches any field that is not null.
    return field != nullptr && _wcsnicmp(field, text, wcslen(text)) == 0;
}

// Copies at most size - 1 characters and terminates the buffer: "Paris" into a size of 4 gives
// "Par". A null text gives an empty string, so callers can pass a record's null field directly.
void CopyCut(wchar_t* buffer, UINT size, const wchar_t* text) {
    if (buffer == nullptr || size == 0) return;
    UINT n = 0;
    for (; text != nullptr && n + 1 < size && text[n] != L'\0'; ++n) buffer[n] = text[n];
    buffer[n] = L'\0';
}

// A SAX text (pointer and length) as a terminated copy, cut to kAttributeChars.
void TakeText(const wchar_t* text, int length, wchar_t (&out)[kAttributeChars + 1]) {
    if (length < 0) length = 0;
    // The array has one element more than this limit: a value of 300 characters is cut to 259 and
    // its terminator goes to index 259, the last one.
    if (length > kAttributeChars) length = kAttributeChars;
    if (text != nullptr) wmemcpy(out, text, size_t(length));
    out[length] = L'\0';
}

// SAX names come with a length and need not be terminated, so the lengths are compared first;
// "cit" and "city2" both fail against "city". Case counts.
bool IsName(const wchar_t* name, int length, const wchar_t* expected) {
    return name != nullptr && int(wcslen(expected)) == length && wcsncmp(name, expected, size_t(length)) == 0;
}

// The list holds bare pointers and frees only itself, so the records are deleted one by one before
// it is emptied. Use it only on a list that owns its records, not on the result lists.
void DeleteAll(List<CWeaXMLMgr::WeatherCity*>& records) {
    for (int i = 0; i < records.GetCount(); ++i) delete *records.GetAt(i);
    records.RemoveAll();
}

// The city file's SAX handler. Mode 0 collects every city; mode 1 fetches the "loca" of one.
// It keeps no reference count: its owner deletes it after the parse.
class SAXContentHandlerImpl : public ISAXContentHandler {
public:
    // In both modes a "city" element is counted from 0 in file order, so a recordNumber given out
    // by CollectAll is a valid target for FetchLocationCode.
    enum Mode { CollectAll = 0, FetchLocationCode = 1 };

    SAXContentHandlerImpl(Mode mode, int target) : mode_(mode), target_(target) {}
    // Deletes whatever records are still in the list. Code that takes the records over must empty
    // the list before the handler goes.
    virtual ~SAXContentHandlerImpl() { DeleteAll(records_); }

    // The pointer is handed out without counting a reference, because AddRef and Release do
    // nothing; a Release by the reader can therefore never free the handler.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
        if (object == nullptr) return E_POINTER;
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_ISAXContentHandler)) {
            *object = static_cast<ISAXContentHandler*>(this);
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return 0; }
    ULONG STDMETHODCALLTYPE Release() override { return 0; }

    HRESULT STDMETHODCALLTYPE putDocumentLocator(ISAXLocator*) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE startDocument() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE endDocument() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE startPrefixMapping(const wchar_t*, int, const wchar_t*, int) override {
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE endPrefixMapping(const wchar_t*, int) override { return S_OK; }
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

    HRESULT STDMETHODCALLTYPE startElement(const wchar_t*, int, const wchar_t* localName, int localNameLength,
                                           const wchar_t*, int, ISAXAttributes* attributes) override {
        // Other elements are passed over with success, since a failure code from a handler ends
        // the parse.
        if (!IsName(localName, localNameLength, L"city")) return S_OK;
        if (attributes == nullptr) return E_FAIL;
        return mode_ == CollectAll ? Collect(attributes) : Fetch(attributes);
    }

    List<CWeaXMLMgr::WeatherCity*>& Records() { return records_; }
    const wchar_t* Result() const { return result_; }

private:
    // Drops the record in progress, which is not in the list yet, and all those collected before
    // it. The E_FAIL it returns stops the reader, so a load yields the whole file or nothing. A
    // null record is fine, as delete ignores it.
    HRESULT Fail(CWeaXMLMgr::WeatherCity* record) {
        delete record;
        DeleteAll(records_);
        return E_FAIL;
    }

    HRESULT Collect(ISAXAttributes* attributes) {
        int count = 0;
        if (FAILED(attributes->getLength(&count))) return Fail(nullptr);
        CWeaXMLMgr::WeatherCity* record = CWeaXMLMgr::WeatherCity::Create();
        if (record == nullptr) return Fail(nullptr);
        // Taken before the record is added, so the first city gets 0 and the number equals the
        // record's index in the list. GetSearchStr uses it as an index into records_.
        record->recordNumber = records_.GetCount();
        for (int i = 0; i < count; ++i) {
            const wchar_t* name = nullptr;
            const wchar_t* value = nullptr;
            int nameLength = 0, valueLength = 0;
            if (FAILED(attributes->getLocalName(i, &name, &nameLength)) ||
                FAILED(attributes->getValue(i, &value, &valueLength)))
                return Fail(record);
            wchar_t key[kAttributeChars + 1], text[kAttributeChars + 1];
            TakeText(name, nameLength, key);
            TakeText(value, valueLength, text);
            // An empty value leaves the field null; only a failed copy is a failure.
            bool copied = true;
            // The setters return false for an empty value too, so the test on text[0] keeps an
            // empty attribute from ending the load. "land" goes into the country field, and
            // attributes with other names are ignored.
            if (wcscmp(key, L"name") == 0)
                copied = record->SetName(text) || text[0] == L'\0';
            else if (wcscmp(key, L"land") == 0)
                copied = record->SetCountry(text) || text[0] == L'\0';
            else if (wcscmp(key, L"loca") == 0)
                copied = record->SetLocationCode(text) || text[0] == L'\0';
            if (!copied) return Fail(record);
        }
        // The list owns the record only once Add succeeds; until then it is passed to Fail for
        // deletion.
        if (!records_.Add(record)) return Fail(record);
        return S_OK;
    }

    HRESULT Fetch(ISAXAttributes* attributes) {
        // counter_ starts at -1 and is raised before the comparison, so the first city counts as
        // 0; a target of 2 picks the third city element.
        if (++counter_ != target_) return S_OK;
        int count = 0;
        if (FAILED(attributes->getLength(&count))) return E_FAIL;
        for (int i = 0; i < count; ++i) {
            const wchar_t* name = nullptr;
            const wchar_t* value = nullptr;
            int nameLength = 0, valueLength = 0;
            if (FAILED(attributes->getLocalName(i, &name, &nameLength))) return E_FAIL;
            if (!IsName(name, nameLength, L"loca")) continue;
            if (FAILED(attributes->getValue(i, &value, &valueLength))) return E_FAIL;
            // A city without "loca" leaves result_ empty, which GetCityLocationFromFile takes as
            // not found.
            TakeText(value, valueLength, result_);
            break;
        }
        // Success is returned after the hit as well, so the parse runs on to the end of the file.
        // A failure code here would stop it sooner but make parseURL fail, and the caller would
        // then discard the result.
        return S_OK;
    }

    Mode mode_;
    int target_;
    int counter_ = -1;
    List<CWeaXMLMgr::WeatherCity*> records_;
    wchar_t result_[kAttributeChars + 1] = {};
};

// Runs one parse of the city file with the handler; COM is initialised for the time of it.
HRESULT ParseCityFile(const wchar_t* url, SAXContentHandlerImpl& handler) {
    HRESULT com = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    ISAXXMLReader* reader = nullptr;
    HRESULT hr = CoCreateInstance(CLSID_SAXXMLReader, nullptr, CLSCTX_ALL, IID_ISAXXMLReader,
                                  reinterpret_cast<void**>(&reader));
    // Each step runs only if the one before succeeded, so hr keeps the first failure. A handler's
    // E_FAIL also surfaces here, through parseURL.
    if (SUCCEEDED(hr)) hr = reader->putContentHandler(&handler);
    if (SUCCEEDED(hr)) hr = reader->parseURL(url);
    if (reader != nullptr) {
        // The handler is detached before the reader is released, because the caller deletes it
        // soon after and no reference count keeps it alive.
        reader->putContentHandler(nullptr);
        reader->Release();
    }
    // Only a successful CoInitializeEx may be balanced, and S_FALSE, for a thread already
    // initialised, counts as one. When the thread already has another apartment model the call
    // fails, and uninitialising would undo someone else's initialisation.
    if (SUCCEEDED(com)) CoUninitialize();
    return hr;
}

CWeaXMLMgr g_cityDatabase;

}  // namespace

// ---------------------------------------------------------------------------------------------
// Records

CWeaXMLMgr::WeatherCity::~WeatherCity() {
    // These match the new[] in Duplicate; fields that were never set are null, which delete[]
    // accepts.
    delete[] name;
    delete[] locationCode;
    delete[] country;
    delete[] extra;
}

CWeaXMLMgr::WeatherCity* CWeaXMLMgr::WeatherCity::Create() {
    return new (std::nothrow) WeatherCity;
}

bool CWeaXMLMgr::WeatherCity::SetName(const wchar_t* text) {
    return SetText(name, text);
}

bool CWeaXMLMgr::WeatherCity::SetCountry(const wchar_t* text) {
    return SetText(country, text);
}

bool CWeaXMLMgr::WeatherCity::SetLocationCode(const wchar_t* text) {
    return SetText(locationCode, text);
}

// ---------------------------------------------------------------------------------------------
// Loading

CWeaXMLMgr& CWeaXMLMgr::GetInstance() {
    return g_cityDatabase;
}

CWeaXMLMgr::CWeaXMLMgr() = default;

CWeaXMLMgr::~CWeaXMLMgr() {
    // Forced, because LoadXML can leave records behind while loaded_ is still 0.
    Clear(true);
}

bool CWeaXMLMgr::Load() {
    lock_.Enter();
    try {
        // LoadXML does not set the flag itself; it is set here from the result. After a failed
        // load it stays 0, so the next Load tries the file again.
        if (!Loaded()) loaded_ = LoadXML() ? 1 : 0;
    } catch (...) {
        // The exception is swallowed here so that control reaches Leave; otherwise the lock would
        // stay held.
        DebugTrace(L"Pelara2D CWeaXMLMgr::Load exception");
    }
    lock_.Leave();
    return Loaded();
}

bool CWeaXMLMgr::Unload() {
    lock_.Enter();
    bool result = true;
    try {
        if (Loaded()) {
            Clear(true);
            loaded_ = 0;
        }
    } catch (...) {
        result = false;
    }
    lock_.Leave();
    return result;
}

void CWeaXMLMgr::Clear(bool force) {
    if (!Loaded() && !force) return;
    // Both result lists point into records_, so they are emptied before the records are deleted.
    // Pointers obtained earlier through GetCityAttr end here too.
    results_.RemoveAll();
    countryResults_.RemoveAll();
    DeleteAll(records_);
    loaded_ = 0;
}

bool CWeaXMLMgr::GetXmlFileName(wchar_t* buffer, UINT size) {
    if (buffer == nullptr || size == 0) return false;
    wchar_t path[MAX_PATH];
    // The language id is written as four lower-case hex digits: 0x0409 gives
    // "\Windows\QH_0409_WeatherCities.xml".
    StringCchPrintfW(path, MAX_PATH, L"%sQH_%04x_WeatherCities.xml", kCityFolder,
                     unsigned(GetUserDefaultUILanguage()));
    WIN32_FIND_DATAW found;
    HANDLE find = FindFirstFileW(path, &found);
    // The file is only looked up, not opened. The English name is used without a lookup of its
    // own, so if that file is absent too, it shows as a failed parse.
    if (find == INVALID_HANDLE_VALUE) {
        StringCchPrintfW(path, MAX_PATH, L"%sQH_%04x_WeatherCities.xml", kCityFolder, unsigned(kEnglish));
    } else {
        FindClose(find);
    }
    wchar_t url[kUrlChars];
    StringCchPrintfW(url, kUrlChars, L"file://%s", path);
    CopyCut(buffer, size, url);
    return true;
}

bool CWeaXMLMgr::LoadXML() {
    DebugTrace(L"Pelara2D CWeaXMLMgr::LoadXML Start\n");
    // Starts from an empty database even if the parse then fails; this also sets loaded_ to 0.
    Clear(true);
    wchar_t url[kUrlChars];
    GetXmlFileName(url, kUrlChars);
    bool result = false;
    SAXContentHandlerImpl* handler =
        new (std::nothrow) SAXContentHandlerImpl(SAXContentHandlerImpl::CollectAll, 0);
    if (handler != nullptr) {
        HRESULT hr = ParseCityFile(url, *handler);
        if (SUCCEEDED(hr) && handler->Records().GetCount() > 0) {
            records_.CopyFrom(handler->Records());
            result = records_.GetCount() == handler->Records().GetCount();
            // CopyFrom copies pointers, so both lists now name the same records. Emptying the
            // handler's list makes records_ the sole owner; without it, deleting the handler would
            // free the records just loaded.
            if (result) handler->Records().RemoveAll();
        } else {
            DebugTrace(L"Pelara2D CWeaXMLMgr::LoadXML %s: not loaded (0x%x, %d cities)", url, unsigned(hr),
                       handler->Records().GetCount());
        }
        delete handler;
    }
    // If the copy came out short, the handler still owned the records and has deleted them by now.
    // The pointers are therefore only dropped, since DeleteAll would free them twice.
    if (!result) records_.RemoveAll();
    DebugTrace(L"Pelara2D CWeaXMLMgr::LoadXML End\n");
    return result;
}

// Needs nothing from the loaded records, only a record number, but it reads the file through to
// the end each time.
bool CWeaXMLMgr::GetCityLocationFromFile(int record, wchar_t* buffer, UINT size) {
    wchar_t url[kUrlChars];
    GetXmlFileName(url, kUrlChars);
    SAXContentHandlerImpl* handler =
        new (std::nothrow) SAXContentHandlerImpl(SAXContentHandlerImpl::FetchLocationCode, record);
    if (handler == nullptr) return false;
    bool found = false;
    if (SUCCEEDED(ParseCityFile(url, *handler)) && handler->Result()[0] != L'\0') {
        CopyCut(buffer, size, handler->Result());
        found = buffer != nullptr && size > 0;
    }
    delete handler;
    return found;
}

// ---------------------------------------------------------------------------------------------
// Searches

CWeaXMLMgr::WeatherCity* CWeaXMLMgr::Result(int i) const {
    // Yields null for a bad index or an unloaded database, so GetCityIndex and the hint search
    // need no range checks of their own.
    if (!Loaded() || i < 0 || i >= results_.GetCount()) return nullptr;
    return *results_.GetAt(i);
}

// Does not empty results_ first: searching "New" twice lists each match twice. ResetSearch
// beforehand gives a fresh list.
int CWeaXMLMgr::SearchCity(const wchar_t* text) {
    int added = 0;
    for (int i = 0; i < records_.GetCount(); ++i) {
        WeatherCity* city = *records_.GetAt(i);
        if (StartsWith(city->name, text) && results_.Add(city)) ++added;
    }
    return added;
}

// Matches go to countryResults_, so this search leaves results_ and the count from GetSearchCount
// as they were.
int CWeaXMLMgr::SearchCountry(const wchar_t* text) {
    int added = 0;
    for (int i = 0; i < records_.GetCount(); ++i) {
        WeatherCity* city = *records_.GetAt(i);
        if (StartsWith(city->country, text) && countryResults_.Add(city)) ++added;
    }
    return added;
}

int CWeaXMLMgr::SearchCityCountryCode(const wchar_t* text) {
    results_.RemoveAll();
    if (text == nullptr) {
        for (int i = 0; i < records_.GetCount(); ++i) results_.Add(*records_.GetAt(i));
        // With 500 records this returns 499, the index of the last result; with none it returns
        // -1, the same as no match.
        return results_.GetCount() - 1;
    }
    for (int i = 0; i < records_.GetCount(); ++i) {
        WeatherCity* city = *records_.GetAt(i);
        if (StartsWith(city->locationCode, text)) return results_.Add(city) ? results_.GetCount() : -1;
    }
    return -1;
}

int CWeaXMLMgr::SearchCityCountry(const wchar_t* text) {
    results_.RemoveAll();
    for (int i = 0; i < records_.GetCount(); ++i) {
        WeatherCity* city = *records_.GetAt(i);
        // A record is added once even when both its name and its country match.
        if (text == nullptr || StartsWith(city->name, text) || StartsWith(city->country, text))
            results_.Add(city);
    }
    return results_.GetCount();
}

int CWeaXMLMgr::SearchCityCountry(const wchar_t* text, int hint) {
    if (!Loaded() || text == nullptr) return 0;
    // Trying the hint first keeps the current selection while it still fits the typed text and
    // spares the scan. A hint out of range gives a null city and falls through to the loop.
    if (WeatherCity* city = Result(hint); city != nullptr && StartsWith(city->name, text)) return hint;
    for (int i = 0; i < results_.GetCount(); ++i) {
        if (StartsWith((*results_.GetAt(i))->name, text)) return i;
    }
    return 0;
}

int CWeaXMLMgr::Search(const wchar_t* text, int mode) {
    results_.RemoveAll();
    for (int i = 0; i < records_.GetCount(); ++i) {
        WeatherCity* city = *records_.GetAt(i);
        bool match = false;
        if (mode == 0) {
            // A null name is let through before StartsWith, which would refuse it.
            match = city->name == nullptr || StartsWith(city->name, text);
        } else if (mode == 1 && city->country != nullptr) {
            if (text != nullptr) {
                match = StartsWith(city->country, text);
            } else {
                // The first record of each country, countries compared in any case.
                match = true;
                // Compares with the countries already kept: "France", "FRANCE", "Spain" leaves two
                // records, the first and the third. The null check on country above keeps null out
                // of results_ in this mode, which _wcsicmp depends on. The work grows with records
                // times countries.
                for (int j = 0; match && j < results_.GetCount(); ++j)
                    match = _wcsicmp((*results_.GetAt(j))->country, city->country) != 0;
            }
        }
        if (match) results_.Add(city);
    }
    return results_.GetCount();
}

int CWeaXMLMgr::GetSearchCount() const {
    return Loaded() ? results_.GetCount() : 0;
}

int CWeaXMLMgr::GetCityIndex(int i) const {
    WeatherCity* city = Result(i);
    return city != nullptr ? city->recordNumber : -1;
}

// Returns true for a known field even when its text is null, so check *out before use. The pointer
// belongs to the record and lasts until the text is replaced or the database is cleared.
bool CWeaXMLMgr::GetCityAttr(int field, int i, const wchar_t** out) const {
    if (!Loaded() || i < 0 || i >= results_.GetCount() || out == nullptr) return false;
    WeatherCity* city = *results_.GetAt(i);
    if (city == nullptr) return false;
    switch (field) {
        case FieldName:
            *out = city->name;
            return true;
        case FieldCountry:
            *out = city->country;
            return true;
        case FieldExtra:
            *out = city->extra;
            return true;
        case FieldLocationCode:
            *out = city->locationCode;
            return true;
        default:
            return false;
    }
}

bool CWeaXMLMgr::GetSearchStr(int field, int i, wchar_t* buffer, UINT size) {
    if (!Loaded()) {
        DebugTrace(L"Pelara2D CWeaXMLMgr::GetSearchStr err1\n");
        return false;
    }
    if (i < 0 || i >= results_.GetCount()) {
        DebugTrace(L"Pelara2D CWeaXMLMgr::GetSearchStr err2\n");
        return false;
    }
    WeatherCity* city = *results_.GetAt(i);
    if (city == nullptr) {
        DebugTrace(L"Pelara2D CWeaXMLMgr::GetSearchStr err3\n");
        return false;
    }
    // The number is checked against records_ before it serves as an index there. The err1 to err5
    // traces tell which check refused the call.
    if (city->recordNumber < 0 || city->recordNumber >= records_.GetCount()) {
        DebugTrace(L"Pelara2D CWeaXMLMgr::GetSearchStr err4\n");
        return false;
    }
    if (*records_.GetAt(city->recordNumber) == nullptr) {
        DebugTrace(L"Pelara2D CWeaXMLMgr::GetSearchStr err5\n");
        return false;
    }
    switch (field) {
        case FieldName:
            CopyCut(buffer, size, city->name);
            return true;
        case FieldCountry:
            CopyCut(buffer, size, city->country);
            return true;
        case FieldExtra:
            return true;
        case FieldLocationCode:
            if (city->locationCode != nullptr) {
                CopyCut(buffer, size, city->locationCode);
                return true;
            }
            // recordNumber is the target here; it works because both handler modes count cities
            // alike.
            if (!GetCityLocationFromFile(city->recordNumber, buffer, size)) return false;
            city->SetLocationCode(buffer);
            return true;
        default:
            return false;
    }
}

int CWeaXMLMgr::ResetSearch() {
    results_.RemoveAll();
    countryResults_.RemoveAll();
    return 0;
}

// ---------------------------------------------------------------------------------------------
// Comparisons

namespace {
// wcscmp orders by character code, so "Zurich" comes before "aachen", unlike the searches, which
// ignore case.
int CompareTexts(const wchar_t* a, const wchar_t* b) {
    if (a == nullptr || b == nullptr) return -1;
    return wcscmp(a, b);
}
// A qsort callback gets the address of an element, and the elements are themselves pointers, hence
// the one dereference.
const CWeaXMLMgr::WeatherCity* City(const void* element) {
    return *static_cast<CWeaXMLMgr::WeatherCity* const*>(element);
}
}  // namespace

int CompareCityAscending(const void* a, const void* b) {
    return CompareTexts(City(a)->name, City(b)->name);
}

// Swaps the operands instead of negating the result: for "Berlin" and "Paris" the ascending form
// is negative and this one positive.
int CompareCityDescending(const void* a, const void* b) {
    return CompareTexts(City(b)->name, City(a)->name);
}

// Cities of the same country compare equal, and qsort promises no particular order among equal
// elements.
int CompareCountryAscending(const void* a, const void* b) {
    return CompareTexts(City(a)->country, City(b)->country);
}

int CompareCountryDescending(const void* a, const void* b) {
    return CompareTexts(City(b)->country, City(a)->country);
}
