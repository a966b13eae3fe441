// XmlNode: children and the child cursor, attributes, names and texts.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "xml_test_support.h"

namespace {

using xmltest::Describe;

// Gives each test a parser of its own and the root of the tree it loaded. The tree belongs to the
// parser, so root and the nodes found under it are good only until the next load.
class XmlNodeTest : public ::testing::Test {
protected:
    // Replaces the parser too, so a second call within a test drops the earlier tree. The ASSERT
    // leaves only this helper, not the test that called it.
    void Load(const char* xml) {
        parser = xmltest::NewParser();
        ASSERT_EQ(xmltest::LoadBytes(parser.get(), xml), QORXML_OK) << xml;
        root = parser->Root();
    }
    // Joins the children's names in order. It walks with the node's own cursor, so any walk the
    // caller had under way is lost.
    std::wstring Names(XmlNode* node) {
        std::wstring names;
        XmlNode* child = nullptr;
        for (BOOL more = node->GetFirstChild(&child); more; more = node->GetNextChild(&child))
            names += child->GetName();
        return names;
    }

    xmltest::Parser parser;
    XmlNode* root = nullptr;
};

TEST_F(XmlNodeTest, ChildCursorWalksAndFindsByExactName) {
    Load("<r><a/><b/><a x='2'/><A/></r>");
    XmlNode* child = nullptr;
    EXPECT_EQ(Names(root), L"abaA");
    // Names has run the cursor past the last child, so there is nothing more to give, and child is
    // set to null.
    EXPECT_FALSE(root->GetNextChild(&child));
    EXPECT_EQ(child, nullptr);

    ASSERT_TRUE(root->FindFirstChild(L"a", &child));
    // The first "a" has no x, so the default comes back; the second one has x='2'. That tells
    // which of the two was found.
    EXPECT_EQ(child->GetAttribute(L"x", L"none"), std::wstring(L"none"));
    ASSERT_TRUE(root->FindNextChild(L"a", &child));
    EXPECT_EQ(child->GetAttribute(L"x", nullptr), std::wstring(L"2"));
    EXPECT_FALSE(root->FindNextChild(L"a", &child));
    EXPECT_FALSE(root->FindFirstChild(L"c", &child));
    EXPECT_FALSE(root->FindFirstChild(nullptr, &child));
    EXPECT_FALSE(root->GetFirstChild(nullptr));

    XmlNode* leaf = nullptr;
    ASSERT_TRUE(root->FindFirstChild(L"b", &leaf));
    EXPECT_FALSE(leaf->GetFirstChild(&child));
}

TEST_F(XmlNodeTest, FindOrAddChildAddsOnceAndOnlyStorableNames) {
    Load("<r><a/></r>");
    XmlNode* found = nullptr;
    XmlNode* added = nullptr;
    ASSERT_TRUE(root->FindOrAddChild(L"a", &found));
    EXPECT_EQ(root->Children().Count(), 1u);
    ASSERT_TRUE(root->FindOrAddChild(L"b", &added));
    ASSERT_TRUE(root->FindOrAddChild(L"b", &found));
    EXPECT_EQ(found, added);
    EXPECT_EQ(Describe(root), L"r(a b)");
    // Each of these would break the tag when read back: no name at all, or a blank, slash, quote
    // or bracket that ends the name early.
    for (const wchar_t* bad : {L"", L"two words", L"a/b", L"q\"", L"x>"}) {
        EXPECT_FALSE(root->FindOrAddChild(bad, &found)) << bad;
    }
    EXPECT_FALSE(root->FindOrAddChild(std::wstring(260, L'n').c_str(), &found));
    EXPECT_TRUE(root->FindOrAddChild(std::wstring(259, L'n').c_str(), &found));
    // The children are a, b and the name of 259 characters; the refused names added nothing.
    EXPECT_EQ(root->Children().Count(), 3u);
}

TEST_F(XmlNodeTest, AppendAndRemoveChildren) {
    Load("<r><a><x/></a><b/><t>text</t></r>");
    XmlNode* a = nullptr;
    XmlNode* b = nullptr;
    XmlNode* t = nullptr;
    XmlNode* x = nullptr;
    ASSERT_TRUE(root->FindFirstChild(L"a", &a));
    ASSERT_TRUE(root->FindFirstChild(L"b", &b));
    ASSERT_TRUE(root->FindFirstChild(L"t", &t));
    ASSERT_TRUE(a->FindFirstChild(L"x", &x));

    EXPECT_TRUE(root->RemoveChild(b));
    // The node is no longer a child of root, so a second removal finds nothing.
    EXPECT_FALSE(root->RemoveChild(b));
    EXPECT_TRUE(a->AppendChild(b));  // the removed node lives on and moves
    EXPECT_EQ(Describe(root), L"r(a(x b) t\"text\")");

    // Refused: nothing, itself, an ancestor (a loop), a child twice, an element with text.
    EXPECT_FALSE(root->AppendChild(nullptr));
    EXPECT_FALSE(a->AppendChild(a));
    // The tree is root, a, x from the top down, so putting root under x would close a circle.
    EXPECT_FALSE(x->AppendChild(root));
    EXPECT_FALSE(a->AppendChild(b));
    // With b taken out of a, the text in t is what remains to refuse it.
    ASSERT_TRUE(a->RemoveChild(b));
    EXPECT_FALSE(t->AppendChild(b));
    // The refusal left b outside the tree; this gives it an owner again, so the test need not
    // delete it.
    EXPECT_TRUE(root->AppendChild(b));
    EXPECT_EQ(Describe(root), L"r(a(x) t\"text\" b)");
}

TEST_F(XmlNodeTest, RemovingTheChildUnderTheCursorMovesTheCursorOn) {
    Load("<r><a/><b/><c/></r>");
    XmlNode* child = nullptr;
    ASSERT_TRUE(root->GetFirstChild(&child));  // the cursor is now on b
    XmlNode* b = nullptr;
    ASSERT_TRUE(root->FindFirstChild(L"b", &b));
    // The search for b used the same cursor, so the walk starts over to put it back on b.
    ASSERT_TRUE(root->GetFirstChild(&child));
    ASSERT_TRUE(root->RemoveChild(b));
    // The removal moved the cursor from b to c, so the walk goes on with c and does not touch the
    // cell taken out.
    ASSERT_TRUE(root->GetNextChild(&child));
    EXPECT_EQ(std::wstring(child->GetName()), L"c");
    // The last child too: the cursor runs out, and appending works at the new end.
    XmlNode* c = child;
    ASSERT_TRUE(root->RemoveChild(c));
    EXPECT_FALSE(root->GetNextChild(&child));
    // b goes back into the tree and is freed with it, while c stays outside and needs the delete
    // below.
    ASSERT_TRUE(root->AppendChild(b));
    EXPECT_EQ(Names(root), L"ab");
    delete c;  // removed nodes are the caller's
}

// A loaded tree that was only read goes without a visit to its nodes; one that changed must
// still free what its nodes gained and keep the nodes taken out of it.
TEST_F(XmlNodeTest, ChangedTreesFreeWhatTheyGainedAndKeepRemovedNodes) {
    const char* xml = "<r><c a='1'><d/></c></r>";
    // Each entry changes a loaded element in a different way: replacing a value, adding a name,
    // appending a duplicate name, merging another table and adding a child. The lambdas capture
    // nothing, so they convert to plain function pointers.
    void (*const changes[])(XmlNode*) = {
        [](XmlNode* c) { EXPECT_TRUE(c->SetAttribute(L"a", L"changed")); },
        [](XmlNode* c) { EXPECT_TRUE(c->SetAttribute(L"new", L"1")); },
        [](XmlNode* c) { EXPECT_TRUE(c->Attributes().Append(L"a", L"2")); },
        [](XmlNode* c) {
            // This table is gone when the lambda returns, while c keeps the merged entry until its
            // tree is freed.
            XmlAttributeTable other;
            ASSERT_TRUE(other.Set(L"m", L"3"));
            EXPECT_TRUE(c->Attributes().Merge(&other));
        },
        [](XmlNode* c) {
            XmlNode* added = nullptr;
            EXPECT_TRUE(c->FindOrAddChild(L"added", &added));
        },
    };
    for (auto change : changes) {
        Load(xml);
        XmlNode* c = nullptr;
        ASSERT_TRUE(root->FindFirstChild(L"c", &c));
        change(c);
        // Loading again with the same parser frees the changed tree, so c must not be used after
        // this.
        ASSERT_EQ(xmltest::LoadBytes(parser.get(), xml), QORXML_OK);  // the changed tree goes
    }

    Load(xml);
    XmlNode* c = nullptr;
    ASSERT_TRUE(root->FindFirstChild(L"c", &c));
    ASSERT_TRUE(root->RemoveChild(c));
    // c is out of the tree by now, so replacing the tree must leave its name, its attribute and
    // its child d readable.
    ASSERT_EQ(xmltest::LoadBytes(parser.get(), xml), QORXML_OK);
    EXPECT_EQ(Describe(c), L"c[a=1](d)");  // the removed node outlives its tree
    delete c;
}

// Setting and removing match a name exactly, while reading ignores case and takes the first match.
// An element can therefore hold both "width" and "Width".
TEST_F(XmlNodeTest, AttributesSetCaseSensitivelyAndReadIgnoringCase) {
    Load("<r width='10' Name='x'/>");
    EXPECT_EQ(root->GetAttributeInt(L"Width", 0), 10);
    EXPECT_EQ(root->GetAttribute(L"NAME", nullptr), std::wstring(L"x"));
    EXPECT_TRUE(root->SetAttribute(L"Width", L"20"));  // a second attribute beside "width"
    // Both names match here; "width" stands first, so the answer is 10 and not 20.
    EXPECT_EQ(root->GetAttributeInt(L"WIDTH", 0), 10);
    EXPECT_TRUE(root->SetAttribute(L"width", L"30"));  // replaces the first
    EXPECT_EQ(Describe(root), L"r[width=30;Name=x;Width=20]");

    EXPECT_FALSE(root->RemoveAttribute(L"name"));
    EXPECT_TRUE(root->RemoveAttribute(L"Name"));
    EXPECT_FALSE(root->RemoveAttribute(L"Name"));
    EXPECT_FALSE(root->RemoveAttribute(nullptr));

    // A COLORREF holds red in its lowest byte: 0x0080FF is red 255, green 128, blue 0, stored as
    // the text "255,128,0".
    EXPECT_TRUE(root->SetAttributeColor(L"color", COLORREF{0x0080FF}));
    EXPECT_TRUE(root->SetAttributeInt(L"count", -42));
    // A null value is stored as an empty one. The attribute exists, so reading it below gives ""
    // and not the default.
    EXPECT_TRUE(root->SetAttribute(L"empty", nullptr));
    EXPECT_EQ(Describe(root), L"r[width=30;Width=20;color=255,128,0;count=-42;empty=]");
    EXPECT_EQ(root->GetAttributeColor(L"COLOR", 7), COLORREF{0x0080FF});
    EXPECT_EQ(root->GetAttribute(L"empty", L"default"), std::wstring(L""));

    // What a file could not hold back is refused and changes nothing.
    for (const wchar_t* bad : {L"", L"a b", L"a=b", L"a'", L"a?", L"a/"}) {
        EXPECT_FALSE(root->SetAttribute(bad, L"1")) << bad;
    }
    EXPECT_FALSE(root->SetAttribute(nullptr, L"1"));
    EXPECT_FALSE(root->SetAttribute(std::wstring(260, L'n').c_str(), L"1"));
    // Either kind of quote ends a value when it is read, and a "<" inside one fails the load, so
    // neither can be stored.
    EXPECT_FALSE(root->SetAttribute(L"width", L"say \"hi\""));
    EXPECT_FALSE(root->SetAttribute(L"width", L"a<b"));
    EXPECT_EQ(root->GetAttributeInt(L"width", 0), 30);
}

TEST_F(XmlNodeTest, LoadedAttributesReadSafelyFromManyThreads) {
    // Every read takes the element's table lock.
    std::string xml = "<r>";
    for (int i = 0; i < 300; ++i)
        xml += "<e i='" + std::to_string(i) + "' name='n" + std::to_string(i) + "'/>";
    Load((xml + "</r>").c_str());
    auto readAll = [this] {
        int i = 0;
        // Goes through the cells directly, because GetFirstChild and GetNextChild move a cursor
        // kept in the node, which the four threads would share.
        for (XmlNodeListCell* cell = root->Children().Head(); cell; cell = cell->next, ++i) {
            EXPECT_EQ(cell->node->GetAttributeInt(L"I", -1), i);
            EXPECT_EQ(std::wstring(cell->node->GetAttribute(L"name", L"")), L"n" + std::to_wstring(i));
        }
    };
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) threads.emplace_back(readAll);
    // The threads read the fixture's tree, so they must end before the test does.
    for (auto& thread : threads) thread.join();
}

TEST_F(XmlNodeTest, NameAndText) {
    Load("<r><t>hello</t><e/></r>");
    XmlNode* t = nullptr;
    XmlNode* e = nullptr;
    ASSERT_TRUE(root->FindFirstChild(L"t", &t));
    ASSERT_TRUE(root->FindFirstChild(L"e", &e));
    EXPECT_EQ(std::wstring(t->GetName()), L"t");
    EXPECT_EQ(std::wstring(t->GetText()), L"hello");
    // An element without text answers null, not an empty string, whether it is empty or, like
    // root, has children.
    EXPECT_EQ(e->GetText(), nullptr);
    EXPECT_EQ(root->GetText(), nullptr);
}

}  // namespace
