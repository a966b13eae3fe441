// The SAX reader: what the content handler is told, in order, and how parse and parseURL answer.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dom_support.h"
#include "handset/host/files.h"

namespace {

using msxml_test::Ptr;

// Records every call as one line; answers failWith on the element named failAt.
class Recorder : public ISAXContentHandler {
public:
    // Tests compare this whole list, so it pins the order of the events as well as their content.
    std::vector<std::wstring> lines;
    // Empty by default, which matches no element, since an element name has at least one
    // character.
    std::wstring failAt;
    HRESULT failWith = E_FAIL;
    // Starts at 1 for the owner's own reference. Once the reader has gone the count must be back
    // at 1.
    ULONG refs = 1;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++refs; }
    // Counts down without deleting, because the recorder is a fixture member or a local and not a
    // heap object.
    ULONG STDMETHODCALLTYPE Release() override { return --refs; }
    HRESULT STDMETHODCALLTYPE putDocumentLocator(ISAXLocator*) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE startDocument() override {
        lines.push_back(L"start");
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE endDocument() override {
        lines.push_back(L"end");
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE startPrefixMapping(const wchar_t*, int, const wchar_t*, int) override {
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE endPrefixMapping(const wchar_t*, int) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE startElement(const wchar_t*, int, const wchar_t* local, int localLength,
                                           const wchar_t* qName, int qNameLength,
                                           ISAXAttributes* attributes) override {
        // The strings arrive as pointer and length, so they are copied by length without relying
        // on a terminator. An element <Home enable="1"/> becomes the line "<Home|Home enable=1".
        std::wstring line =
            L"<" + std::wstring(qName, size_t(qNameLength)) + L"|" + std::wstring(local, size_t(localLength));
        int count = 0;
        attributes->getLength(&count);
        for (int i = 0; i < count; ++i) {
            const wchar_t* name = nullptr;
            const wchar_t* value = nullptr;
            int nameLength = 0, valueLength = 0;
            attributes->getQName(i, &name, &nameLength);
            attributes->getValue(i, &value, &valueLength);
            line += L" " + std::wstring(name, size_t(nameLength)) + L"=" +
                    std::wstring(value, size_t(valueLength));
        }
        lines.push_back(line);
        // The line is recorded before the failure is returned, so the failing element is still the
        // last entry in the list.
        return std::wstring(qName, size_t(qNameLength)) == failAt ? failWith : S_OK;
    }
    HRESULT STDMETHODCALLTYPE endElement(const wchar_t*, int, const wchar_t*, int, const wchar_t* qName,
                                         int qNameLength) override {
        lines.push_back(L">" + std::wstring(qName, size_t(qNameLength)));
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE characters(const wchar_t* chars, int length) override {
        std::wstring text(chars, size_t(length));
        // Text made up of whitespace alone is dropped, so indentation between elements does not
        // clutter the expected lists; other text is kept whole, with its surrounding blanks.
        if (text.find_first_not_of(L" \r\n\t") != std::wstring::npos) lines.push_back(L"#" + text);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE ignorableWhitespace(const wchar_t*, int) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE processingInstruction(const wchar_t*, int, const wchar_t*, int) override {
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE skippedEntity(const wchar_t*, int) override { return S_OK; }
};

class SaxReaderTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(S_OK, CoInitializeEx(nullptr, COINIT_MULTITHREADED));
        ASSERT_EQ(S_OK, CoCreateInstance(CLSID_SAXXMLReader, nullptr, CLSCTX_INPROC_SERVER, IID_ISAXXMLReader,
                                         reader_.OutVoid()));
        // The reader is handed the address of a fixture member, so it must let go of it before the
        // fixture is destroyed.
        ASSERT_EQ(S_OK, reader_->putContentHandler(&handler_));
    }
    void TearDown() override {
        // The reader goes first: its release is what brings the handler's count back to 1, and a
        // COM object must be released before CoUninitialize.
        reader_.Reset();
        EXPECT_EQ(1u, handler_.refs) << "the reader let its handler go";
        CoUninitialize();
    }
    // Writes to the same path on each call, so a test can parse the last content again by calling
    // parseURL directly.
    HRESULT ParseFile(const std::string& bytes) {
        EXPECT_TRUE(msxml_test::WriteFileBytes(L"\\windows\\layout.xml", bytes));
        return reader_->parseURL(L"file://\\windows\\layout.xml");
    }

    // Declared before the reader, so it is destroyed after it.
    Recorder handler_;
    Ptr<ISAXXMLReader> reader_;
};

TEST_F(SaxReaderTest, ElementsAttributesAndTextReachTheHandlerInDocumentOrder) {
    ASSERT_EQ(S_OK, ParseFile("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
                              "<QorHome portrait=\"0,0,480,640\" x:y=\"&amp;\xC3\xA9\" xmlns:x=\"urn:x\">\n"
                              "  <Tabs><Home enable=\"1\"/></Tabs>text</QorHome>"));
    // The entity &amp; arrives as a plain ampersand and the UTF-8 bytes C3 A9 as the one character
    // U+00E9. The xmlns:x declaration is not among the attributes, while x:y keeps its prefix.
    std::vector<std::wstring> expected = {L"start",      L"<QorHome|QorHome portrait=0,0,480,640 x:y=&\u00E9",
                                          L"<Tabs|Tabs", L"<Home|Home enable=1",
                                          L">Home",      L">Tabs",
                                          L"#text",      L">QorHome",
                                          L"end"};
    EXPECT_EQ(expected, handler_.lines);
}

TEST_F(SaxReaderTest, AttributesAreFoundByQualifiedNameAndAMissingOneIsRefused) {
    class Lookup : public Recorder {
    public:
        // Both start at a code that neither check expects, so a startElement that was not called
        // cannot pass for a result.
        HRESULT found = E_UNEXPECTED, missing = E_UNEXPECTED;
        std::wstring value;
        HRESULT STDMETHODCALLTYPE startElement(const wchar_t*, int, const wchar_t*, int, const wchar_t*, int,
                                               ISAXAttributes* attributes) override {
            const wchar_t* text = nullptr;
            int length = 0;
            found = attributes->getValueFromQName(L"value", 5, &text, &length);
            if (SUCCEEDED(found)) value.assign(text, size_t(length));
            // "valu" is a prefix of the real name, so a lookup that compared just the 4 characters
            // given would find "value" by mistake. The lengths have to match too.
            missing = attributes->getValueFromQName(L"valu", 4, &text, &length);
            return S_OK;
        }
    } lookup;
    ASSERT_EQ(S_OK, reader_->putContentHandler(&lookup));
    ASSERT_EQ(S_OK, ParseFile("<Property id=\"3\" value=\"12, 34\"/>"));
    EXPECT_EQ(S_OK, lookup.found);
    EXPECT_EQ(L"12, 34", lookup.value);
    EXPECT_EQ(E_INVALIDARG, lookup.missing);
    // The lookup handler is a local that ends with this body, before TearDown releases the reader,
    // so the fixture's handler is put back first.
    ASSERT_EQ(S_OK, reader_->putContentHandler(&handler_));
}

TEST_F(SaxReaderTest, AFailureFromTheHandlerStopsTheParseAndIsTheAnswer) {
    handler_.failAt = L"b";
    EXPECT_EQ(E_FAIL, ParseFile("<a><b/><c/></a>"));
    // There is no ">b" and no "end": after a failure the handler gets neither the closing calls
    // nor the end of the document.
    std::vector<std::wstring> expected = {L"start", L"<a|a", L"<b|b"};
    EXPECT_EQ(expected, handler_.lines) << "nothing after the failing element";

    handler_.lines.clear();
    handler_.failWith = E_OUTOFMEMORY;
    // Parses the file left by ParseFile once more. A second code shows that the handler's own
    // answer is passed on rather than a fixed E_FAIL, and that the reader can be used again after
    // a failure.
    EXPECT_EQ(E_OUTOFMEMORY, reader_->parseURL(L"file://\\windows\\layout.xml"));
}

TEST_F(SaxReaderTest, UrlsFilesAndBrokenDocumentsAreRefused) {
    ASSERT_TRUE(msxml_test::WriteFileBytes(L"\\windows\\ok.xml", "<a/>"));
    EXPECT_EQ(S_OK, reader_->parseURL(L"file:///windows/ok.xml")) << "slashes are the same path";
    EXPECT_EQ(E_INVALIDARG, reader_->parseURL(L"http://example.com/a.xml"));
    // A bare path is refused even though the file exists; the file: prefix is required.
    EXPECT_EQ(E_INVALIDARG, reader_->parseURL(L"\\windows\\ok.xml"));
    EXPECT_EQ(E_INVALIDARG, reader_->parseURL(nullptr));
    // Any failure code will do for a missing file; the exact one is not pinned.
    EXPECT_TRUE(FAILED(reader_->parseURL(L"file://\\windows\\missing.xml")));
    EXPECT_EQ(E_FAIL, ParseFile("<a><b></a>"));
    // An empty file has no root element, so it is a parse failure and not an empty success.
    EXPECT_EQ(E_FAIL, ParseFile(""));
}

TEST_F(SaxReaderTest, ExternalEntitiesAreNeverRead) {
    // The entity names the secret by its real path on the host, the way an attacker would.
    ASSERT_TRUE(msxml_test::WriteFileBytes(L"\\secret.txt", "TOPSECRET"));
    std::string host;
    DWORD error = 0;
    ASSERT_TRUE(hs::files::ToHostPath(L"\\secret.txt", &host, &error));
    // The reference is tried in content and in an attribute value, since a parser expands these at
    // different points.
    for (const std::string& use : {std::string("<a>&s;</a>"), std::string("<a k=\"&s;\"/>")}) {
        handler_.lines.clear();
        // The result is ignored, because refusing the document is as good as skipping the entity.
        // What counts is that the word reaches no recorded line.
        ParseFile("<!DOCTYPE a [<!ENTITY s SYSTEM \"file://" + host + "\">]>" + use);
        for (const std::wstring& line : handler_.lines)
            EXPECT_EQ(std::wstring::npos, line.find(L"TOPSECRET")) << std::string(line.begin(), line.end());
    }
    // Here the secret is named as the external subset, which a parser would fetch before it
    // reaches the root element.
    ParseFile("<!DOCTYPE a SYSTEM \"file://" + host + "\"><a/>");
    for (const std::wstring& line : handler_.lines)
        EXPECT_EQ(std::wstring::npos, line.find(L"TOPSECRET")) << std::string(line.begin(), line.end());
}

TEST_F(SaxReaderTest, ADocumentInMemoryParsesFromItsText) {
    msxml_test::TextVariant text(L"<a k=\"\u00E9\"/>");
    ASSERT_EQ(S_OK, reader_->parse(text.v));
    EXPECT_EQ(L"<a|a k=\u00E9", handler_.lines[1]);
}

}  // namespace
