// SaveToFile: the file's form, and trees that come back unchanged through LoadFile.
#include <gtest/gtest.h>

#include <string>

#include "xml_test_support.h"

namespace {

using xmltest::Describe;

// Loads the bytes, saves the root, loads the saved file: the tree before and after.
struct RoundTrip {
    std::wstring before, after;
};
RoundTrip SaveAndLoad(XmlParserInstance* parser, const wchar_t* path = L"\\saved.xml") {
    // "FAIL" stays in place when saving or loading fails, so the caller's comparison reports it
    // and no missing tree is touched.
    RoundTrip trip{Describe(parser->Root()), L"FAIL"};
    if (!parser->Root()->SaveToFile(path)) return trip;
    // A second parser reads the file, so nothing can be left over from the tree that was saved.
    auto reader = xmltest::NewParser();
    if (reader->LoadFile(path) == QORXML_OK) trip.after = Describe(reader->Root());
    return trip;
}

TEST(XmlSave, WritesUtf16LinesIndentedByFour) {
    auto parser = xmltest::NewParser();
    ASSERT_EQ(
        xmltest::LoadBytes(parser.get(), "<skin v='1'><scene id='a' x=''><t>Hi there</t><e/></scene></skin>"),
        QORXML_OK);
    ASSERT_TRUE(parser->Root()->SaveToFile(L"\\saved.xml"));
    // Depth sets the indent: scene at depth 1 gets 4 blanks, t at depth 2 gets 8. Text stands on
    // its own line at the indent of its element, not deeper, and the empty x is still written.
    // Utf16Bytes puts the byte-order mark in front.
    EXPECT_EQ(xmltest::ReadBytes(L"\\saved.xml"), xmltest::Utf16Bytes(L"<?xml version=\"1.0\"?>\r\n"
                                                                      L"<skin v=\"1\">\r\n"
                                                                      L"    <scene id=\"a\" x=\"\">\r\n"
                                                                      L"        <t>\r\n"
                                                                      L"        Hi there\r\n"
                                                                      L"        </t>\r\n"
                                                                      L"        <e />\r\n"
                                                                      L"    </scene>\r\n"
                                                                      L"</skin>\r\n"));
}

TEST(XmlSave, TreesComeBackUnchanged) {
    const char* documents[] = {
        "<a/>",
        "<a>text only</a>",
        "<a x='1' y='two words' x='dup'><b><c z='\xE9\x80'/></b><d>d text</d><b/></a>",
        "<?xml version='1.0'?><!-- c --><Skin><Scene id='1'><Button rect='1,2,3,4' "
        "color='255,0,0'/></Scene></Skin>",
    };
    for (const char* document : documents) {
        auto parser = xmltest::NewParser();
        ASSERT_EQ(xmltest::LoadBytes(parser.get(), document), QORXML_OK) << document;
        // Both sides describe parsed trees, so the test does not fix what the loader makes of the
        // repeated x or the comment, just that saving preserves it.
        RoundTrip trip = SaveAndLoad(parser.get());
        EXPECT_EQ(trip.after, trip.before) << document;
    }
}

TEST(XmlSave, LinesLongerThan2048CharactersAreWrittenWhole) {
    auto parser = xmltest::NewParser();
    ASSERT_EQ(xmltest::LoadBytes(parser.get(), "<skin><scene/></skin>"), QORXML_OK);
    XmlNode* scene = nullptr;
    ASSERT_TRUE(parser->Root()->FindFirstChild(L"scene", &scene));
    // 60 values of 40 characters make 2400, past 2048 even before the long value is added. The
    // letter changes from one attribute to the next, so swapped or repeated pieces show up.
    for (int i = 0; i < 60; ++i) {
        std::wstring name = L"attribute" + std::to_wstring(i);
        ASSERT_TRUE(
            scene->SetAttribute(name.c_str(), std::wstring(40, static_cast<wchar_t>(L'a' + i % 26)).c_str()));
    }
    ASSERT_TRUE(scene->SetAttribute(L"long", std::wstring(5000, L'z').c_str()));
    // This character lies outside the 16-bit range and takes two UTF-16 units in the file.
    ASSERT_TRUE(scene->SetAttribute(L"emoji", L"\U0001F600"));
    RoundTrip trip = SaveAndLoad(parser.get());
    // Proves that the attributes arrived before the trees are compared: the values alone make 2400
    // + 5000 = 7400 characters, and names and separators add over 700.
    EXPECT_GT(trip.before.size(), 8000u);
    EXPECT_EQ(trip.after, trip.before);
}

TEST(XmlSave, BuiltTreesComeBack) {
    auto parser = xmltest::NewParser();
    ASSERT_EQ(xmltest::LoadBytes(parser.get(), "<settings/>"), QORXML_OK);
    XmlNode* root = parser->Root();
    XmlNode* sound = nullptr;
    XmlNode* volume = nullptr;
    ASSERT_TRUE(root->FindOrAddChild(L"Sound", &sound));
    ASSERT_TRUE(sound->FindOrAddChild(L"Volume", &volume));
    volume->SetAttributeInt(L"level", 4);
    // COLORREF keeps red in the low byte, so 0x00FF00 is stored as "0,255,0".
    volume->SetAttributeColor(L"color", 0x00FF00);
    sound->SetAttribute(L"name", nullptr);
    RoundTrip trip = SaveAndLoad(parser.get());
    // The literal is needed because the round trip alone would also pass if the setters had stored
    // nothing.
    EXPECT_EQ(trip.before, L"settings(Sound[name=](Volume[level=4;color=0,255,0]))");
    EXPECT_EQ(trip.after, trip.before);
}

TEST(XmlSave, ReplacesOldFilesAndReportsFailures) {
    // The old file is far longer than the new one, so without truncation its x bytes would remain
    // behind the saved text.
    ASSERT_TRUE(xmltest::WriteBytes(L"\\saved.xml", std::string(100000, 'x')));
    auto parser = xmltest::NewParser();
    ASSERT_EQ(xmltest::LoadBytes(parser.get(), "<a/>"), QORXML_OK);
    ASSERT_TRUE(parser->Root()->SaveToFile(L"\\saved.xml"));
    EXPECT_EQ(xmltest::ReadBytes(L"\\saved.xml"),
              xmltest::Utf16Bytes(L"<?xml version=\"1.0\"?>\r\n<a />\r\n"));

    // Saving does not create missing folders.
    EXPECT_FALSE(parser->Root()->SaveToFile(L"\\NoSuchFolder\\saved.xml"));
    EXPECT_FALSE(parser->Root()->SaveToFile(nullptr));
    EXPECT_FALSE(parser->Root()->SaveToFile(L""));
}

}  // namespace
