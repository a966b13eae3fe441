// XmlParserInstance and the exports: result codes 0 to 2 of every operation and FindNode's order.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "xml_test_support.h"

namespace {

// The n values are unique, so a test can name the element it got, while id 3 occurs three times in
// different places and shows which match comes first.
const char kTree[] =
    "<root>"
    "<item id='1' n='outer'><item id='3' n='inner'/></item>"
    "<item id='3' n='second'/>"
    "<group><item id='3' n='deep'/><item id='abc' n='word'/></group>"
    "<text>hello</text>"
    "</root>";

// A new fixture object is built for each test, so no test sees a tree that another one changed. A
// failed ASSERT in SetUp keeps the test body from running.
class XmlParserInstanceTest : public ::testing::Test {
protected:
    void SetUp() override {
        parser = xmltest::NewParser();
        ASSERT_EQ(xmltest::LoadBytes(parser.get(), kTree), QORXML_OK);
    }
    // The "n" attribute of what FindNode answers, or the result code when it is not 0.
    std::wstring Find(const wchar_t* name, const wchar_t* attribute = nullptr, const wchar_t* text = nullptr,
                      const int* number = nullptr) {
        XmlNode* node = nullptr;
        DWORD result = parser->FindNode(name, &node, attribute, text, number);
        if (result != QORXML_OK) return L"result " + std::to_wstring(result);
        // The group and text elements have no n attribute, so the fallback argument supplies their
        // element name: Find(L"group") returns "group".
        return node->GetAttribute(L"n", node->GetName());
    }
    // Looks up an item by its unique n. The result code is dropped, so a value that kTree lacks
    // comes back as null. The node belongs to the parser's tree and must not be used once the
    // parser is released.
    XmlNode* Node(const wchar_t* n) {
        XmlNode* node = nullptr;
        parser->FindNode(L"item", &node, L"n", n, nullptr);
        return node;
    }

    xmltest::Parser parser;
};

// The order shows in the first item: "outer" opens first in the document, but its child "inner" is
// compared before it. Of the three items with id 3, "inner" lies in the first subtree and
// therefore answers.
TEST_F(XmlParserInstanceTest, FindNodeSearchesDescendantsBeforeTheirAncestors) {
    const int three = 3, one = 1, zero = 0, minusOne = -1;
    EXPECT_EQ(Find(L"item"), L"inner");
    EXPECT_EQ(Find(L"item", L"id", nullptr, &three), L"inner");
    EXPECT_EQ(Find(L"item", L"id", nullptr, &one), L"outer");
    EXPECT_EQ(Find(L"item", L"ID", L"3"), L"inner");  // attribute names ignore case ...
    EXPECT_EQ(Find(L"item", L"n", L"deep"), L"deep");
    EXPECT_EQ(Find(L"item", L"n", L"Deep"), L"result 1");  // ... values do not
    EXPECT_EQ(Find(L"Item"), L"result 1");                 // nor do element names
    EXPECT_EQ(Find(L"group"), L"group");
    EXPECT_EQ(Find(L"text"), L"text");
    // The text wins over the number; an empty text is no text.
    EXPECT_EQ(Find(L"item", L"id", L"1", &three), L"outer");
    // Were the empty text compared, no id would equal it and the answer would be "result 1";
    // instead the number 1 finds "outer".
    EXPECT_EQ(Find(L"item", L"id", L"", &one), L"outer");
    // A number matches only an attribute that is there ("abc" reads as 0).
    EXPECT_EQ(Find(L"item", L"id", nullptr, &zero), L"word");
    // Reading the absent attribute with a default of -1 would turn this into a match.
    EXPECT_EQ(Find(L"item", L"missing", nullptr, &minusOne), L"result 1");
    // An attribute name without text or number matches nothing; the root is never compared.
    EXPECT_EQ(Find(L"item", L"id"), L"result 1");
    EXPECT_EQ(Find(L"root"), L"result 1");
    EXPECT_EQ(Find(L"nothing"), L"result 1");
}

TEST_F(XmlParserInstanceTest, FindNodeResults) {
    // Starting at the root lets the test tell an untouched pointer from a cleared one: a bad
    // argument leaves it alone, a search that finds nothing sets it to null.
    XmlNode* node = parser->Root();
    EXPECT_EQ(parser->FindNode(nullptr, &node, nullptr, nullptr, nullptr), QORXML_BAD_ARGUMENT);
    EXPECT_EQ(parser->FindNode(L"", &node, nullptr, nullptr, nullptr), QORXML_BAD_ARGUMENT);
    EXPECT_EQ(parser->FindNode(L"item", nullptr, nullptr, nullptr, nullptr), QORXML_BAD_ARGUMENT);
    EXPECT_EQ(node, parser->Root());  // a bad call changes nothing
    EXPECT_EQ(parser->FindNode(L"nothing", &node, nullptr, nullptr, nullptr), QORXML_FAILED);
    EXPECT_EQ(node, nullptr);

    // Nothing was loaded into this parser, so there is no tree to search. That counts as not
    // found, not as a bad argument.
    auto empty = xmltest::NewParser();
    EXPECT_EQ(empty->FindNode(L"item", &node, nullptr, nullptr, nullptr), QORXML_FAILED);
}

TEST_F(XmlParserInstanceTest, GetChildNodesAppendsToTheCallersList) {
    XmlNode* group = nullptr;
    ASSERT_EQ(parser->FindNode(L"group", &group, nullptr, nullptr, nullptr), QORXML_OK);
    XmlNodeList list;
    EXPECT_EQ(parser->GetChildNodes(nullptr, &list), QORXML_BAD_ARGUMENT);
    EXPECT_EQ(parser->GetChildNodes(group, nullptr), QORXML_BAD_ARGUMENT);
    EXPECT_EQ(parser->GetChildNodes(Node(L"deep"), &list), QORXML_FAILED);  // no children, empty list
    EXPECT_EQ(parser->GetChildNodes(group, &list), QORXML_OK);
    ASSERT_EQ(list.Count(), 2u);
    EXPECT_EQ(list.Head()->node, Node(L"deep"));
    EXPECT_EQ(list.Tail()->node, Node(L"word"));
    // Once the list holds nodes, a childless node still answers 0.
    EXPECT_EQ(parser->GetChildNodes(Node(L"deep"), &list), QORXML_OK);
    // The root adds its four direct children (two items, group and text) to the two already
    // listed: 2 + 0 + 4 = 6. "inner" is a grandchild and is not counted.
    EXPECT_EQ(parser->GetChildNodes(parser->Root(), &list), QORXML_OK);
    EXPECT_EQ(list.Count(), 6u);
}

// In each call just one argument is wrong, so the result code can be put down to that argument.
TEST_F(XmlParserInstanceTest, AttributeAndTextReadersRejectBadArguments) {
    XmlNode* node = Node(L"deep");
    RECT rect{};
    COLORREF color = 0;
    int number = 0;
    const wchar_t* text = nullptr;
    // The cast gives both entries one type; with a bare nullptr beside L"" the element type of the
    // list could not be deduced.
    for (const wchar_t* name : {static_cast<const wchar_t*>(nullptr), L""}) {
        EXPECT_EQ(parser->GetAttributeRect(name, node, &rect), QORXML_BAD_ARGUMENT);
        EXPECT_EQ(parser->GetAttributeColor(name, node, &color), QORXML_BAD_ARGUMENT);
        EXPECT_EQ(parser->GetAttributeInt(name, node, &number), QORXML_BAD_ARGUMENT);
        EXPECT_EQ(parser->GetAttributeString(name, node, &text), QORXML_BAD_ARGUMENT);
    }
    EXPECT_EQ(parser->GetAttributeRect(L"id", nullptr, &rect), QORXML_BAD_ARGUMENT);
    EXPECT_EQ(parser->GetAttributeColor(L"id", nullptr, &color), QORXML_BAD_ARGUMENT);
    EXPECT_EQ(parser->GetAttributeInt(L"id", nullptr, &number), QORXML_BAD_ARGUMENT);
    EXPECT_EQ(parser->GetAttributeString(L"id", nullptr, &text), QORXML_BAD_ARGUMENT);
    EXPECT_EQ(parser->GetNodeText(nullptr, &text), QORXML_BAD_ARGUMENT);
    EXPECT_EQ(parser->GetAttributeRect(L"id", node, nullptr), QORXML_BAD_ARGUMENT);
    EXPECT_EQ(parser->GetAttributeColor(L"id", node, nullptr), QORXML_BAD_ARGUMENT);
    EXPECT_EQ(parser->GetAttributeInt(L"id", node, nullptr), QORXML_BAD_ARGUMENT);
    EXPECT_EQ(parser->GetAttributeString(L"id", node, nullptr), QORXML_BAD_ARGUMENT);
    EXPECT_EQ(parser->GetNodeText(node, nullptr), QORXML_BAD_ARGUMENT);
}

TEST_F(XmlParserInstanceTest, AttributeAndTextReaders) {
    XmlNode* node = Node(L"deep");
    // The start value differs from both expected values, so the reads must really write. A missing
    // attribute is no failure here: it gives code 0 and the value 0.
    int number = 7;
    EXPECT_EQ(parser->GetAttributeInt(L"ID", node, &number), QORXML_OK);
    EXPECT_EQ(number, 3);
    EXPECT_EQ(parser->GetAttributeInt(L"missing", node, &number), QORXML_OK);
    EXPECT_EQ(number, 0);

    const wchar_t* text = nullptr;
    EXPECT_EQ(parser->GetAttributeString(L"N", node, &text), QORXML_OK);
    EXPECT_EQ(std::wstring(text), L"deep");
    EXPECT_EQ(parser->GetAttributeString(L"missing", node, &text), QORXML_OK);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(std::wstring(text), L"");

    COLORREF color = 5;
    EXPECT_EQ(parser->GetAttributeColor(L"missing", node, &color), QORXML_OK);
    EXPECT_EQ(color, 0u);

    XmlNode* textNode = nullptr;
    ASSERT_EQ(parser->FindNode(L"text", &textNode, nullptr, nullptr, nullptr), QORXML_OK);
    EXPECT_EQ(parser->GetNodeText(textNode, &text), QORXML_OK);
    EXPECT_EQ(std::wstring(text), L"hello");
    // "deep" has no text, and that is a failure, unlike a missing attribute. The pointer still
    // aims at "hello" before the call, so the null below proves that it was reset.
    EXPECT_EQ(parser->GetNodeText(node, &text), QORXML_FAILED);
    EXPECT_EQ(text, nullptr);
}

TEST(XmlParserExports, CreateReplacesAndReleaseIgnoresNull) {
    EXPECT_EQ(qorCreateXmlParserInstance(nullptr), QORXML_BAD_ARGUMENT);
    // The pointer must be null before the first call, because create releases an instance it finds
    // there.
    XmlParserInstance* parser = nullptr;
    ASSERT_EQ(qorCreateXmlParserInstance(&parser), QORXML_OK);
    ASSERT_NE(parser, nullptr);
    EXPECT_EQ(parser->Root(), nullptr);
    ASSERT_EQ(xmltest::LoadBytes(parser, "<a/>"), QORXML_OK);
    // The instance already there is released (its tree with it) and a new, empty one stored.
    ASSERT_EQ(qorCreateXmlParserInstance(&parser), QORXML_OK);
    EXPECT_EQ(parser->Root(), nullptr);
    // Two creates need one release here, since the second create has already released the first
    // instance.
    EXPECT_EQ(qorReleaseXmlParserInstance(parser), QORXML_OK);
    EXPECT_EQ(qorReleaseXmlParserInstance(nullptr), QORXML_OK);
}

TEST(XmlParserExports, ModuleLoadsByItsNameAndExportsByName) {
    HMODULE module = LoadLibraryW(L"qorXMLParser.dll");
    ASSERT_NE(module, nullptr);
    // The compiler cannot check the signature in this cast, so it must be kept equal to the
    // declaration of the export.
    auto create = reinterpret_cast<DWORD (*)(XmlParserInstance**)>(
        GetProcAddress(module, "qorCreateXmlParserInstance"));
    auto release = reinterpret_cast<DWORD (*)(XmlParserInstance*)>(
        GetProcAddress(module, "qorReleaseXmlParserInstance"));
    ASSERT_NE(create, nullptr);
    ASSERT_NE(release, nullptr);
    XmlParserInstance* parser = nullptr;
    EXPECT_EQ(create(&parser), QORXML_OK);
    EXPECT_EQ(release(parser), QORXML_OK);
    // The parser is released before this, because the code behind it may be unmapped once the
    // module's last reference is gone.
    FreeLibrary(module);
}

}  // namespace
