// The permissive dialect: what each input loads into, or that it fails.
#include <gtest/gtest.h>

#include <string>

#include "xml_test_support.h"

namespace {

using xmltest::Parse;

struct GrammarCase {
    const char* input;
    const wchar_t* tree;  // xmltest::Describe of the root, or L"FAIL"
};

const GrammarCase kCases[] = {
    // Root element and declaration.
    {"<a/>", L"a"},
    {"  \r\n\t<a />  ", L"a"},
    {"<a></a>", L"a"},
    {"<?xml version=\"1.0\"?><a/>", L"a"},
    {"<?XML version='1.0' encoding=\"utf-8\" ?>\r\n<a/>", L"a"},
    {"< ?xml?><a/>", L"a"},
    {"<?xmlx?><a/>", L"FAIL"},
    {"<?xml version=\"1.0\"><a/>", L"FAIL"},
    {"<?xml", L"FAIL"},
    {"", L"FAIL"},
    {"   ", L"FAIL"},
    {"x<a/>", L"FAIL"},
    {"<a/><b/>", L"a"},
    {"<a x='1'/>trailing <<< junk", L"a[x=1]"},
    {"<a", L"FAIL"},
    {"<a>", L"FAIL"},
    {"<>", L"FAIL"},
    // Attributes: either quote closes either, values trimmed, duplicates kept in order.
    {"<a x='1' y=\"2\"/>", L"a[x=1;y=2]"},
    {"<a x=\"1'/>", L"a[x=1]"},
    {"<a x = \"  1 2  \" />", L"a[x=1 2]"},
    {"<a x=\" 1\" y=\"2 \" z=\" \" w=\"\t\"/>", L"a[x=1;y=2;z=;w=]"},
    {"<a x=\"\"/>", L"a[x=]"},
    {"<a x=\"1\" x=\"2\"/>", L"a[x=1;x=2]"},
    {"<a x=\"1\" y/>", L"FAIL"},
    {"<a x=1/>", L"FAIL"},
    {"<a x=\"a>b\"/>", L"FAIL"},
    {"<a x=\"a<b\"/>", L"FAIL"},
    {"<a x=\"&amp;\"/>", L"a[x=&amp;]"},
    {"<a b=\"1\"></a>", L"a[b=1]"},
    {"<a\tb='1'\r\nc='2'/>", L"a[b=1;c=2]"},
    // Content: nothing, text or children, never both; blanks alone are no content.
    {"<a>text</a>", L"a\"text\""},
    {"<a>\r\n    some text  \r\n</a>", L"a\"some text\""},
    {"<a>  </a>", L"FAIL"},
    {"<a>x\"y</a>", L"FAIL"},
    {"<a>x<b/></a>", L"FAIL"},
    {"<a><b/>text</a>", L"FAIL"},
    {"<a><b/><c>t</c></a>", L"a(b c\"t\")"},
    {"<a><b><c/></b></a>", L"a(b(c))"},
    {"< a >x</ a >", L"a\"x\""},
    // End tags match ignoring case.
    {"<Skin></skin>", L"Skin"},
    {"<a></b>", L"FAIL"},
    {"<a></ab>", L"FAIL"},
    {"<ab></a>", L"FAIL"},
    {"<a>t</a", L"FAIL"},
    // A child that fails after its start tag: its parent still ends when its own end tag follows.
    {"<a><b>t</a>", L"FAIL"},
    {"<a><c/><b>t</a>", L"a(c)"},
    {"<a><c/><b>t</x></a>", L"FAIL"},
    // One comment before an element, no more.
    {"<!-- c --><a/>", L"a"},
    {"<!-- c -->\r\n  <a>\r\n  <!-- d -->\r\n  <b/></a>", L"a(b)"},
    {"<?xml version=\"1.0\"?><!-- c --><a/>", L"a"},
    {"<!-- c --><!-- d --><a/>", L"FAIL"},
    {"<!-- never closed <a/>", L"FAIL"},
    {"<a><!-- c --><b/><!-- d --><c/></a>", L"a(b c)"},
    {"<a><b/><!-- before the end tag --></a>", L"FAIL"},
    {"<a><!-- c -->text</a>", L"FAIL"},
    // Characters the dialect gives no meaning keep theirs.
    {"<a:b x.y='1'/>", L"a:b[x.y=1]"},
    {"<!DOCTYPE skin><a/>", L"FAIL"},
};

TEST(XmlGrammar, InputsLoadIntoTheirTrees) {
    for (const GrammarCase& c : kCases) {
        EXPECT_EQ(Parse(c.input), c.tree) << "input: " << c.input;
    }
}

TEST(XmlGrammar, EveryTreeComesBackThroughSaveToFile) {
    for (const GrammarCase& c : kCases) {
        auto parser = xmltest::NewParser();
        if (xmltest::LoadBytes(parser.get(), c.input) != QORXML_OK) continue;
        ASSERT_TRUE(parser->Root()->SaveToFile(L"\\saved.xml")) << c.input;
        auto reader = xmltest::NewParser();
        ASSERT_EQ(reader->LoadFile(L"\\saved.xml"), QORXML_OK) << c.input;
        EXPECT_EQ(xmltest::Describe(reader->Root()), c.tree) << c.input;
    }
}

TEST(XmlGrammar, NulCharactersFailTheElementTheyStandIn) {
    // A NUL would cut the text a caller sees and what SaveToFile writes.
    using namespace std::string_literals;
    EXPECT_EQ(Parse("<a x='1\0'/>"s), L"FAIL");
    EXPECT_EQ(Parse("<a>t\0t</a>"s), L"FAIL");
    EXPECT_EQ(Parse("<a\0/>"s), L"FAIL");
    EXPECT_EQ(Parse("<a><b/>\0</a>"s), L"FAIL");
    EXPECT_EQ(Parse("<a><!-- \0 --><b/></a>\0"s), L"a(b)");
}

TEST(XmlGrammar, NamesAndTextsHoldAtMost259Characters) {
    const std::string name259(259, 'n'), name260(260, 'n');
    const std::wstring wide259(259, L'n');
    EXPECT_EQ(Parse("<" + name259 + "/>"), wide259);
    EXPECT_EQ(Parse("<" + name260 + "/>"), L"FAIL");
    EXPECT_EQ(Parse("<a><" + name259 + "></" + name259 + "></a>"), L"a(" + wide259 + L")");
    EXPECT_EQ(Parse("<a " + name259 + "='1'/>"), L"a[" + wide259 + L"=1]");
    EXPECT_EQ(Parse("<a " + name260 + "='1'/>"), L"FAIL");

    const std::string text259(259, 't');
    EXPECT_EQ(Parse("<a>" + text259 + "\r\n        </a>"), L"a\"" + std::wstring(259, L't') + L"\"");
    EXPECT_EQ(Parse("<a>" + text259 + "t</a>"), L"FAIL");
}

TEST(XmlGrammar, AttributeValuesHaveNoLengthLimit) {
    // Values live on the heap, so whatever SaveToFile writes reads back.
    const std::string value(5000, 'v');
    EXPECT_EQ(Parse("<a x='" + value + "'/>"), L"a[x=" + std::wstring(5000, L'v') + L"]");
}

TEST(XmlGrammar, NestingDeeperThan256LevelsFailsInsteadOfRunningTheStackOut) {
    auto nested = [](int depth) {
        std::string open, close;
        for (int i = 0; i < depth; ++i) {
            open += "<e>";
            close += "</e>";
        }
        return open.substr(0, open.size() - 3) + "<e/>" + close.substr(4);
    };
    EXPECT_NE(Parse(nested(256)), L"FAIL");
    EXPECT_EQ(Parse(nested(257)), L"FAIL");
    EXPECT_EQ(Parse(nested(100000)), L"FAIL");
}

}  // namespace
