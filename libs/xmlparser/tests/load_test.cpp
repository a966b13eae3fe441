// LoadFile: encodings, missing files and what a failed load leaves.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "xml_test_support.h"

namespace {

using xmltest::AnsiBytes;
using xmltest::Describe;
using xmltest::Parse;
using xmltest::Utf16Bytes;

const wchar_t kSkin[] =
    L"<?xml version=\"1.0\"?>\r\n"
    L"<Skin name='Caf\u00E9'>\r\n"
    L"    <Scene id=\"1\" title=\"\u20AC price\">\r\n"
    L"        <Static rect=\"0,0,240,20\">Gr\u00FC\u00DFe</Static>\r\n"
    L"    </Scene>\r\n"
    L"</Skin>\r\n";

TEST(XmlLoad, Utf16AndAnsiFilesOfOneTextGiveEqualTrees) {
    std::wstring ansi = Parse(AnsiBytes(kSkin));
    EXPECT_EQ(
        ansi,
        L"Skin[name=Caf\u00E9](Scene[id=1;title=\u20AC price](Static[rect=0,0,240,20]\"Gr\u00FC\u00DFe\"))");
    EXPECT_EQ(Parse(Utf16Bytes(kSkin)), ansi);
}

TEST(XmlLoad, AnsiFilesReadLikeUtf16AtEveryLengthAndPlaceOfAEuroSign) {
    // The bytes of a code-page file are scanned and widened 16 at a time: names, values and texts of
    // every length up to three blocks, with a euro sign first, last or nowhere, and a file
    // that ends right after its root, read as their UTF-16 files do.
    for (size_t length = 1; length <= 48; ++length) {
        for (int accent : {-1, 0, static_cast<int>(length) - 1}) {
            std::wstring word(length, L'w');
            for (size_t i = 0; i < length; ++i) word[i] = static_cast<wchar_t>(L'a' + i % 26);
            if (accent >= 0) word[accent] = L'\u20AC';  // 0x80 in the code page
            std::wstring text = L"<" + word + L" " + word + L"='" + word + L"'><t " + word + L"=\"" + word +
                                L"\">" + word + L"</t></" + word + L">";
            std::wstring wide = Parse(Utf16Bytes(text));
            ASSERT_NE(wide, L"FAIL") << length;
            EXPECT_EQ(Parse(AnsiBytes(text)), wide) << length << " " << accent;
        }
    }
}

TEST(XmlLoad, RepeatedNamesReadBackAsWritten) {
    // A load widens each short name once and reuses it: names that differ only in their last byte,
    // names that begin other names, at lengths around the 8 and 16 bytes the names are told apart
    // by, more names than it keeps, and attribute names that change place from element to element,
    // read as their UTF-16 file.
    std::vector<std::wstring> names;
    for (size_t length = 1; length <= 18; ++length) {
        for (wchar_t last : {L'a', L'b', L'\u20AC'}) {
            std::wstring name;
            for (size_t i = 0; i + 1 < length; ++i) name += static_cast<wchar_t>(L'c' + i % 20);
            names.push_back(name + last);
        }
        if (length > 1) names.push_back(names.back().substr(0, length - 1));
    }
    std::wstring text = L"<root>";
    for (size_t element = 0; element < 3 * names.size(); ++element) {
        text += L"<" + names[element * 5 % names.size()];
        for (size_t j = 0; j < 4; ++j)
            text += L" " + names[(element * 7 + j * (element % 3 + 1)) % names.size()] + L"='v'";
        text += L"/>";
    }
    text += L"</root>";
    std::wstring wide = Parse(Utf16Bytes(text));
    ASSERT_NE(wide, L"FAIL");
    EXPECT_EQ(Parse(AnsiBytes(text)), wide);
}

TEST(XmlLoad, Utf16NeedsBothBytesOfTheByteOrderMark) {
    // A lone FF, or FE as the second byte, is text in the system code page.
    EXPECT_EQ(Parse("\xFF"), L"FAIL");
    EXPECT_EQ(Parse("\xFF<a/>"), L"FAIL");  // U+00FF is no blank
    EXPECT_EQ(Parse("<\xFE/>"), L"\u00FE");
    EXPECT_EQ(Parse("<a \xFE='\xFF'/>"), L"a[\u00FE=\u00FF]");
    EXPECT_EQ(Parse("\xFF\xFE"), L"FAIL");
    // Characters beyond U+FFFF arrive as one character; an odd last byte is dropped.
    EXPECT_EQ(Parse(Utf16Bytes(L"<a x='\U0001F600'/>") + "\x20"), L"a[x=\U0001F600]");
}

TEST(XmlLoad, MissingFileFailsAndStaysMissing) {
    auto parser = xmltest::NewParser();
    const wchar_t* missing = L"\\Windows\\NoSuchSkin.xml";
    ASSERT_FALSE(xmltest::Exists(missing));
    EXPECT_EQ(parser->LoadFile(missing), QORXML_FAILED);
    EXPECT_FALSE(xmltest::Exists(missing));
    EXPECT_EQ(parser->LoadFile(L"\\NoSuchFolder\\skin.xml"), QORXML_FAILED);
}

TEST(XmlLoad, BadPathsAndFailedLoads) {
    auto parser = xmltest::NewParser();
    EXPECT_EQ(parser->LoadFile(nullptr), QORXML_BAD_ARGUMENT);
    EXPECT_EQ(parser->LoadFile(L""), QORXML_BAD_ARGUMENT);

    ASSERT_EQ(xmltest::LoadBytes(parser.get(), "<a><b/></a>"), QORXML_OK);
    XmlNode* node = nullptr;
    EXPECT_EQ(parser->FindNode(L"b", &node, nullptr, nullptr, nullptr), QORXML_OK);
    // A load that fails leaves no tree, not the old one.
    EXPECT_EQ(xmltest::LoadBytes(parser.get(), "<a><b></a>"), QORXML_FAILED);
    EXPECT_EQ(parser->Root(), nullptr);
    EXPECT_EQ(parser->FindNode(L"b", &node, nullptr, nullptr, nullptr), QORXML_FAILED);
    // A good load replaces the tree.
    ASSERT_EQ(xmltest::LoadBytes(parser.get(), "<c/>"), QORXML_OK);
    EXPECT_EQ(Describe(parser->Root()), L"c");
}

TEST(XmlLoad, FileOpenForWritingElsewhereStillLoads) {
    ASSERT_TRUE(xmltest::WriteBytes(L"\\open.xml", "<a/>"));
    HANDLE writer = CreateFileW(L"\\open.xml", GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(writer, INVALID_HANDLE_VALUE);
    auto parser = xmltest::NewParser();
    EXPECT_EQ(parser->LoadFile(L"\\open.xml"), QORXML_OK);
    CloseHandle(writer);
}

}  // namespace
