// The shell's XML helpers on answers shaped like the forecast service's.
#include <gtest/gtest.h>

#include <string>

#include "base/xml_dom.h"

namespace {

// Runs the XML helpers against a small in-memory answer that the fixture loads into a new COM
// document for each test. Queries go by XPath from the document or from a node found before. The
// checks fix a common contract: E_INVALIDARG for a null argument, E_FAIL when a lookup finds
// nothing usable, and an output that keeps its old value in both cases. Nodes and lists handed out
// are references that the caller has to release.
constexpr wchar_t kAnswer[] =
    L"<?xml version=\"1.0\" encoding=\"latin1\" ?>"
    L"<weather><current><temp f=\"72\"/><condition icon=\"03\" note=\"\"/></current>"
    L"<forecast><day number=\"1\"><name>Monday</name><high f=\"80\"/></day>"
    L"<day number=\"2\"><name>Tuesday</name><high f=\"85\"/></day></forecast>"
    L"<empty/></weather>";

// Marker addresses that are only compared, never followed. They are not null, so a helper that
// clears its output on failure is caught too.
IXMLDOMNode* const kUntouched = reinterpret_cast<IXMLDOMNode*>(0x1234);
IXMLDOMNodeList* const kUntouchedList = reinterpret_cast<IXMLDOMNodeList*>(0x5678);

// Takes narrow bytes and writes them unchanged, so a test controls the file's encoding exactly.
// The length is found by the terminator, so the content cannot hold a zero byte.
bool WriteBytes(const wchar_t* path, const char* bytes) {
    HANDLE f = CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (f == INVALID_HANDLE_VALUE) return false;
    DWORD size = static_cast<DWORD>(std::char_traits<char>::length(bytes));
    DWORD done = 0;
    // A short write counts as failure even when WriteFile reports success.
    bool ok = WriteFile(f, bytes, size, &done, nullptr) && done == size;
    CloseHandle(f);
    return ok;
}

class XmlDomTest : public ::testing::Test {
protected:
    // COM has to be up before the document can be created. S_OK is demanded, so COM must not
    // already be initialised on this thread, which would give S_FALSE.
    void SetUp() override {
        ASSERT_EQ(S_OK, CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));
        ASSERT_EQ(S_OK, CreateXmlDocument(FALSE, &doc_));
        BSTR text = SysAllocString(kAnswer);
        VARIANT_BOOL ok = VARIANT_FALSE;
        ASSERT_EQ(S_OK, doc_->loadXML(text, &ok));
        SysFreeString(text);
        // Checked apart from the HRESULT because a parse failure can come back with a success
        // code.
        ASSERT_EQ(VARIANT_TRUE, ok);
    }
    void TearDown() override {
        // The document must go before CoUninitialize ends the COM it lives in. It is null when
        // SetUp stopped early.
        if (doc_) doc_->Release();
        CoUninitialize();
    }

    // Drops the HRESULT and returns the marker text when the helper fails, so one comparison shows
    // both the value and whether there was one.
    std::wstring Text(const wchar_t* xpath, IXMLDOMNode* from = nullptr) {
        CStr value(L"<unchanged>");
        XmlGetSingleNodeText(from ? from : doc_, xpath, value);
        return value.GetBuffer();
    }

    IXMLDOMDocument* doc_ = nullptr;
};

TEST_F(XmlDomTest, CreatesADocumentWithTheShellsSettings) {
    for (BOOL async : {FALSE, TRUE}) {
        IXMLDOMDocument* doc = nullptr;
        ASSERT_EQ(S_OK, CreateXmlDocument(async, &doc));
        VARIANT_BOOL value = VARIANT_TRUE;
        ASSERT_EQ(S_OK, doc->get_async(&value));
        // VARIANT_TRUE is -1 while TRUE is 1, so the two cannot be compared directly.
        EXPECT_EQ(async ? VARIANT_TRUE : VARIANT_FALSE, value);
        ASSERT_EQ(S_OK, doc->get_validateOnParse(&value));
        EXPECT_EQ(VARIANT_FALSE, value);
        ASSERT_EQ(S_OK, doc->get_resolveExternals(&value));
        EXPECT_EQ(VARIANT_FALSE, value);
        // A count of 0 shows that the helper kept no reference of its own.
        EXPECT_EQ(0u, doc->Release());
    }
    EXPECT_EQ(E_INVALIDARG, CreateXmlDocument(FALSE, nullptr));
}

TEST_F(XmlDomTest, SynchronousDocumentHasTheFileWhenLoadReturns) {
    // The byte E9 is an e with acute accent in Latin-1 but not valid UTF-8 here, so the text comes
    // out right only if the declared encoding is followed. The file is then loaded under a
    // lower-case name, as file names ignore case.
    ASSERT_TRUE(
        WriteBytes(L"\\Forecast.xml", "<?xml version=\"1.0\" encoding=\"latin1\" ?><w><n>caf\xe9</n></w>"));
    ASSERT_EQ(S_OK, XmlLoadFile(doc_, L"\\forecast.xml"));
    EXPECT_EQ(L"caf\u00e9", Text(L"w/n"));
}

TEST_F(XmlDomTest, LoadFileFailsForFilesThatDoNotLoad) {
    ASSERT_TRUE(WriteBytes(L"\\broken.xml", "<weather><current></weather>"));
    // The DOM answers S_FALSE, a success code, with the document not loaded.
    BSTR path = SysAllocString(L"\\broken.xml");
    VARIANT source;
    VariantInit(&source);
    source.vt = VT_BSTR;
    source.bstrVal = path;
    // Starts as true so that the false below must come from load.
    VARIANT_BOOL loaded = VARIANT_TRUE;
    EXPECT_TRUE(SUCCEEDED(doc_->load(source, &loaded)));
    EXPECT_EQ(VARIANT_FALSE, loaded);
    // The variant owns the string by now, so this frees it and path must not be freed as well.
    VariantClear(&source);

    // The helper turns the success code for an unloaded document into a real failure, so callers
    // can rely on the HRESULT alone.
    EXPECT_EQ(E_FAIL, XmlLoadFile(doc_, L"\\broken.xml"));
    EXPECT_EQ(E_FAIL, XmlLoadFile(doc_, L"\\missing.xml"));
    EXPECT_EQ(E_INVALIDARG, XmlLoadFile(doc_, nullptr));
    EXPECT_EQ(E_INVALIDARG, XmlLoadFile(nullptr, L"\\broken.xml"));
    EXPECT_EQ(L"Monday", Text(L"weather/forecast/day[@number='1']/name"));  // the old content stays
}

TEST_F(XmlDomTest, SelectSingleNode) {
    IXMLDOMNode* node = kUntouched;
    EXPECT_EQ(E_FAIL, XmlSelectSingleNode(doc_, L"weather/forecast/day[@number='9']", &node));
    EXPECT_EQ(kUntouched, node);
    // A malformed expression gives the same E_FAIL as one that matches nothing.
    EXPECT_EQ(E_FAIL, XmlSelectSingleNode(doc_, L"weather[", &node));
    EXPECT_EQ(kUntouched, node);
    EXPECT_EQ(E_INVALIDARG, XmlSelectSingleNode(nullptr, L"weather", &node));
    EXPECT_EQ(E_INVALIDARG, XmlSelectSingleNode(doc_, nullptr, &node));
    EXPECT_EQ(E_INVALIDARG, XmlSelectSingleNode(doc_, L"weather", nullptr));
    EXPECT_EQ(kUntouched, node);

    ASSERT_EQ(S_OK, XmlSelectSingleNode(doc_, L"weather/forecast/day[@number='2']", &node));
    // The path starts at the found node, so "name" means this day's child and not the first one in
    // the document.
    EXPECT_EQ(L"Tuesday", Text(L"name", node));  // relative to the day
    CStr high;
    EXPECT_EQ(S_OK, XmlGetSingleNodeAttribute(node, L"high", L"f", high));
    EXPECT_STREQ(L"85", high.GetBuffer());
    node->Release();
}

TEST_F(XmlDomTest, SingleNodeText) {
    EXPECT_EQ(L"Monday", Text(L"weather/forecast/day[@number='1']/name"));
    // Empty and missing nodes both fail and keep the old string.
    EXPECT_EQ(L"<unchanged>", Text(L"weather/empty"));
    // This element has an attribute but no text, so it counts as empty.
    EXPECT_EQ(L"<unchanged>", Text(L"weather/current/temp"));
    EXPECT_EQ(L"<unchanged>", Text(L"weather/none"));
    CStr value(L"old");
    EXPECT_EQ(E_FAIL, XmlGetSingleNodeText(doc_, L"weather/empty", value));
    EXPECT_STREQ(L"old", value.GetBuffer());
    EXPECT_EQ(E_INVALIDARG, XmlGetSingleNodeText(doc_, nullptr, value));
    EXPECT_EQ(E_INVALIDARG, XmlGetSingleNodeText(nullptr, L"weather", value));
    EXPECT_STREQ(L"old", value.GetBuffer());
}

TEST_F(XmlDomTest, Attributes) {
    struct Case {
        const wchar_t* xpath;
        const wchar_t* attribute;
        HRESULT hr;
        // The string expected afterwards: the attribute's value on success, the earlier "old" on
        // failure.
        const wchar_t* value;
    };
    // An empty attribute succeeds with "", unlike an empty element, whose text fails. Attribute
    // names are case-sensitive, so "ICON" does not find "icon".
    const Case cases[] = {
        {L"weather/current/temp", L"f", S_OK, L"72"},
        {L"weather/current/condition", L"icon", S_OK, L"03"},
        {L"weather/current/condition", L"note", S_OK, L""},  // present but empty
        {L"weather/current/condition", L"f", E_FAIL, L"old"},
        {L"weather/current/condition", L"ICON", E_FAIL, L"old"},
        {L"weather/current/none", L"f", E_FAIL, L"old"},
        {L"weather/current/temp/@f", L"f", E_FAIL, L"old"},  // an attribute has no attributes
        {L"weather/current/temp", nullptr, E_INVALIDARG, L"old"},
    };
    for (const Case& c : cases) {
        CStr value(L"old");
        EXPECT_EQ(c.hr, XmlGetSingleNodeAttribute(doc_, c.xpath, c.attribute, value)) << c.xpath;
        EXPECT_STREQ(c.value, value.GetBuffer()) << c.xpath;
    }
    CStr value(L"old");
    EXPECT_EQ(E_INVALIDARG, XmlGetAttribute(nullptr, L"f", value));
    EXPECT_EQ(E_INVALIDARG, XmlGetAttribute(doc_, nullptr, value));
    // The document node itself has no attributes, so a valid call on it finds nothing.
    EXPECT_EQ(E_FAIL, XmlGetAttribute(doc_, L"f", value));
    EXPECT_STREQ(L"old", value.GetBuffer());
}

TEST_F(XmlDomTest, ListsAndNames) {
    IXMLDOMNodeList* list = kUntouchedList;
    // This expression yields a number and not a set of nodes, so there is no list to return.
    EXPECT_EQ(E_FAIL, XmlSelectNodes(doc_, L"count(//day)", &list));
    EXPECT_EQ(kUntouchedList, list);
    ASSERT_EQ(S_OK, XmlSelectNodes(doc_, L"//day", &list));
    LONG length = 0;
    ASSERT_EQ(S_OK, list->get_length(&length));
    EXPECT_EQ(2, length);
    IXMLDOMNode* day = nullptr;
    ASSERT_EQ(S_OK, list->get_item(0, &day));
    // The day holds its own reference and stays valid without the list. The variable is then used
    // again for the children.
    list->Release();

    ASSERT_EQ(S_OK, XmlGetChildNodes(day, &list));
    ASSERT_EQ(S_OK, list->get_length(&length));
    EXPECT_EQ(2, length);
    IXMLDOMNode* child = nullptr;
    // Items count from 0, so this is the second child, after "name".
    ASSERT_EQ(S_OK, list->get_item(1, &child));
    CStr name;
    EXPECT_EQ(S_OK, XmlGetNodeName(child, name));
    EXPECT_STREQ(L"high", name.GetBuffer());
    child->Release();
    list->Release();
    day->Release();
    EXPECT_EQ(E_INVALIDARG, XmlGetNodeName(nullptr, name));
    EXPECT_EQ(E_INVALIDARG, XmlGetChildNodes(doc_, nullptr));
}

TEST_F(XmlDomTest, BuildsADocument) {
    IXMLDOMDocument* doc = nullptr;
    ASSERT_EQ(S_OK, CreateXmlDocument(FALSE, &doc));
    IXMLDOMNode* root = nullptr;
    // A created element belongs to the document but has no place in its tree until it is appended.
    ASSERT_EQ(S_OK, XmlCreateElement(doc, L"cities", &root));
    // Null says that the returned node is not wanted; root still holds the reference from its
    // creation.
    ASSERT_EQ(S_OK, doc->appendChild(root, nullptr));
    IXMLDOMNode* city = nullptr;
    ASSERT_EQ(S_OK, XmlCreateElement(doc, L"city", &city));
    EXPECT_EQ(S_OK, XmlSetAttribute(city, L"code", L"TW01"));
    EXPECT_EQ(S_OK, XmlSetNodeText(city, L"Taipei"));
    ASSERT_EQ(S_OK, root->appendChild(city, nullptr));

    CStr value;
    // Reads back through the document, which works only if both elements were really attached.
    EXPECT_EQ(S_OK, XmlGetSingleNodeAttribute(doc, L"cities/city", L"code", value));
    EXPECT_STREQ(L"TW01", value.GetBuffer());
    EXPECT_EQ(S_OK, XmlGetSingleNodeText(doc, L"cities/city", value));
    EXPECT_STREQ(L"Taipei", value.GetBuffer());

    // Only elements take attributes; a null value is no value.
    IXMLDOMNode* text = nullptr;
    // Selects the text node inside the city, which is a node but not an element.
    ASSERT_EQ(S_OK, XmlSelectSingleNode(doc, L"cities/city/text()", &text));
    EXPECT_EQ(E_FAIL, XmlSetAttribute(text, L"code", L"x"));
    EXPECT_EQ(E_FAIL, XmlSetAttribute(city, L"code", nullptr));
    EXPECT_EQ(E_FAIL, XmlSetAttribute(city, L"not a name", L"x"));
    EXPECT_EQ(E_INVALIDARG, XmlSetAttribute(city, nullptr, L"x"));
    // None of the refused calls may have changed the attribute set earlier.
    EXPECT_EQ(S_OK, XmlGetSingleNodeAttribute(doc, L"cities/city", L"code", value));
    EXPECT_STREQ(L"TW01", value.GetBuffer());

    IXMLDOMNode* unchanged = kUntouched;
    // An XML name must not begin with a digit.
    EXPECT_EQ(E_FAIL, XmlCreateElement(doc, L"1bad", &unchanged));
    EXPECT_EQ(kUntouched, unchanged);
    EXPECT_EQ(E_INVALIDARG, XmlCreateElement(doc, nullptr, &unchanged));
    EXPECT_EQ(E_INVALIDARG, XmlSetNodeText(nullptr, L"x"));

    text->Release();
    city->Release();
    root->Release();
    doc->Release();
}

}  // namespace
