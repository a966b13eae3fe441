// Attribute texts read as rectangles, colours and integers, and the value classes beneath them.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "xml_test_support.h"

namespace {

// One element whose attribute "v" holds the given text.
class AttributeText {
public:
    // The text is pasted between single quotes as it is, so a case must not contain a single
    // quote. The outcome goes into a field because ASSERT macros cannot be used in a constructor.
    explicit AttributeText(const std::string& text) {
        parser = xmltest::NewParser();
        loaded = xmltest::LoadBytes(parser.get(), "<a v='" + text + "'/>") == QORXML_OK;
    }
    XmlNode* Node() const { return parser->Root(); }

    xmltest::Parser parser;
    bool loaded = false;
};

struct RectCase {
    const char* text;
    DWORD result;
    RECT rect;
};

TEST(XmlAttributeValues, Rectangles) {
    // No expected rectangle contains -9, so it tells a result that was left alone from one that
    // was set to zeros.
    const RECT untouched{-9, -9, -9, -9};
    // Runs of commas, blanks and tabs count as one separator, so "-5,+6,,7,8" has four parts. A
    // part that is no number reads as 0, a fifth part is ignored, and fewer than four parts fail
    // with a zeroed rectangle.
    const RectCase cases[] = {
        {"1,2,3,4", QORXML_OK, {1, 2, 3, 4}},
        {"1 2 3 4", QORXML_OK, {1, 2, 3, 4}},
        {"10, 20,\t30 ,40", QORXML_OK, {10, 20, 30, 40}},
        {"-5,+6,,7,8", QORXML_OK, {-5, 6, 7, 8}},
        {"1,2,3,4,5", QORXML_OK, {1, 2, 3, 4}},
        {"1,2,x,4", QORXML_OK, {1, 2, 0, 4}},
        {"1,2,3", QORXML_FAILED, {0, 0, 0, 0}},
        {"7", QORXML_FAILED, {0, 0, 0, 0}},
        {",,,", QORXML_FAILED, {0, 0, 0, 0}},
        {"", QORXML_FAILED, {0, 0, 0, 0}},
    };
    for (const RectCase& c : cases) {
        AttributeText element(c.text);
        ASSERT_TRUE(element.loaded) << c.text;
        RECT rect = untouched;
        EXPECT_EQ(element.parser->GetAttributeRect(L"V", element.Node(), &rect), c.result) << c.text;
        EXPECT_EQ(std::memcmp(&rect, &c.rect, sizeof(RECT)), 0)
            << c.text << " gave " << rect.left << "," << rect.top << "," << rect.right << "," << rect.bottom;
    }
    AttributeText element("1,2,3,4");
    RECT rect = untouched;
    // An absent attribute fails with the same code as too few numbers, but leaves the caller's
    // rectangle alone.
    EXPECT_EQ(element.parser->GetAttributeRect(L"missing", element.Node(), &rect), QORXML_FAILED);
    EXPECT_EQ(std::memcmp(&rect, &untouched, sizeof(RECT)), 0);
    // Reading a rectangle leaves its text as it was.
    EXPECT_EQ(std::wstring(element.Node()->GetAttribute(L"v", nullptr)), L"1,2,3,4");
}

TEST(XmlAttributeValues, Colours) {
    // Red goes to the low byte, so "1,2,3" gives 0x030201. Parts keep just their low eight bits:
    // 256, -1 and 511 become 0, 255 and 255, hence 0xFFFF00. Fewer than three parts give 0x010101,
    // while three parts that are no numbers give 0.
    const struct {
        const char* text;
        COLORREF color;
    } cases[] = {
        {"255,0,0", 0x0000FF},    {"0,255,0", 0x00FF00},
        {"1,2,3", 0x030201},      {" 16 , 32 , 64 ", 0x402010},
        {"256,-1,511", 0xFFFF00}, {"255,0,0,9", 0x0000FF},
        {"255", 0x010101},        {"255,0", 0x010101},
        {"5", 0x010101},          {"", 0x010101},
        {"#FF0000", 0x010101},    {"x,y,z", 0x000000},
    };
    for (const auto& c : cases) {
        AttributeText element(c.text);
        ASSERT_TRUE(element.loaded) << c.text;
        EXPECT_EQ(element.Node()->GetAttributeColor(L"v", 0xABCDEF), c.color) << c.text;
        COLORREF color = 0xABCDEF;
        EXPECT_EQ(element.parser->GetAttributeColor(L"v", element.Node(), &color), QORXML_OK);
        EXPECT_EQ(color, c.color) << c.text;
    }
    AttributeText element("1,2,3");
    EXPECT_EQ(element.Node()->GetAttributeColor(L"missing", 0xABCDEF), 0xABCDEFu);
}

TEST(XmlAttributeValues, Integers) {
    // Reading skips leading blanks, takes a sign and stops at the first character that is no
    // digit: "3.9" gives 3, "0x1F" gives 0, and "- 5" gives 0 because a blank follows the sign.
    // Values beyond int stop at its limits.
    const struct {
        const char* text;
        int value;
    } cases[] = {
        {"42", 42},
        {"-17", -17},
        {"+8", 8},
        {"  12", 12},
        {"12px", 12},
        {"3.9", 3},
        {"abc", 0},
        {"", 0},
        {"0x1F", 0},
        {"- 5", 0},
        {"99999999999", 2147483647},
        {"-99999999999", -2147483647 - 1},
    };
    for (const auto& c : cases) {
        AttributeText element(c.text);
        ASSERT_TRUE(element.loaded) << c.text;
        // The default -77 is for a missing attribute; a text that is there but unreadable gives 0.
        EXPECT_EQ(element.Node()->GetAttributeInt(L"v", -77), c.value) << c.text;
        int value = -77;
        EXPECT_EQ(element.parser->GetAttributeInt(L"v", element.Node(), &value), QORXML_OK);
        EXPECT_EQ(value, c.value) << c.text;
    }
    AttributeText element("1");
    EXPECT_EQ(element.Node()->GetAttributeInt(L"missing", -77), -77);
}

TEST(XmlValueClasses, StringsHashCompareAndTrim) {
    XmlString text(L"  ab c \t");
    XmlString same(L"  ab c \t");
    XmlString other(L"  AB c \t");
    EXPECT_TRUE(text.Equals(&same));
    EXPECT_FALSE(text.Equals(&other));
    EXPECT_FALSE(text.Equals(nullptr));
    EXPECT_EQ(text.Hash(), same.Hash());
    XmlString ab(L"ab");
    // The hash is multiplied by 31 before the next character is added: 31 * 97 + 98 = 3105 for
    // "ab".
    EXPECT_EQ(ab.Hash(), 31u * L'a' + L'b');
    EXPECT_TRUE(ab.IsKindOf(kXmlTypeString));
    EXPECT_TRUE(ab.IsKindOf(kXmlTypeObject));
    EXPECT_EQ(ab.TypeId(), kXmlTypeString);

    // The three objects are trimmed in different ways, so a buffer shared between the copies would
    // show in the texts below.
    XmlString left = text, right = text;
    left.TrimLeft();
    right.TrimRight();
    text.Trim();
    EXPECT_EQ(std::wstring(left.Text()), L"ab c \t");
    EXPECT_EQ(std::wstring(right.Text()), L"  ab c");
    EXPECT_EQ(std::wstring(text.Text()), L"ab c");
    EXPECT_EQ(text.Length(), 4u);
    XmlString blanks(L"   ");
    blanks.Trim();
    EXPECT_EQ(blanks.Length(), 0u);

    XmlAttributeTable table;
    EXPECT_FALSE(table.Equals(&ab));
    EXPECT_TRUE(table.Equals(&table));
    EXPECT_TRUE(table.IsKindOf(kXmlTypeAttributeTable));
}

TEST(XmlValueClasses, AttributeTableKeepsOrderGrowsAndMerges) {
    XmlAttributeTable table;
    for (int i = 0; i < 200; ++i) {
        std::wstring name = L"n" + std::to_wstring(i);
        ASSERT_TRUE(table.Append(name.c_str(), std::to_wstring(i).c_str()));
    }
    EXPECT_EQ(table.Count(), 200u);
    const wchar_t* name = nullptr;
    const wchar_t* value = nullptr;
    int seen = 0;
    // The calls pass no position, so the walk's place is state kept behind them, and a second walk
    // started inside this loop would disturb it.
    for (BOOL more = table.GetFirst(&name, &value); more; more = table.GetNext(&name, &value)) {
        EXPECT_EQ(std::wstring(value), std::to_wstring(seen++));
    }
    EXPECT_EQ(seen, 200);
    EXPECT_EQ(std::wstring(table.Find(L"N150")), L"150");

    // "n5" replaces a value and "extra" is new, so the merge takes the count from 200 to 201. The
    // data 77 must travel with its entry.
    XmlAttributeTable other;
    other.Append(L"n5", L"five");
    other.Append(L"extra", nullptr);
    other.SetData(L"extra", 77);
    ASSERT_TRUE(table.Merge(&other));
    EXPECT_TRUE(table.Merge(&table));
    XmlString notATable(L"x");
    EXPECT_FALSE(table.Merge(&notATable));
    EXPECT_EQ(table.Count(), 201u);
    EXPECT_EQ(std::wstring(table.Find(L"n5")), L"five");
    DWORD data = 0;
    EXPECT_TRUE(table.GetData(L"extra", &data));
    EXPECT_EQ(data, 77u);
    EXPECT_EQ(std::wstring(table.Find(L"extra")), L"");

    table.Clear();
    EXPECT_EQ(table.Count(), 0u);
    EXPECT_EQ(table.Find(L"n5"), nullptr);
}

// A byte stream over a string, failing reads past its end.
class StringStream : public XmlByteStream {
public:
    BOOL Read(void* buffer, DWORD n) override {
        // A read is all or nothing: one that asks for too much moves nothing. The position does
        // not pass the size, so the subtraction cannot wrap.
        if (bytes.size() - position < n) return FALSE;
        std::memcpy(buffer, bytes.data() + position, n);
        position += n;
        return TRUE;
    }
    BOOL Write(const void* buffer, DWORD n) override {
        bytes.append(static_cast<const char*>(buffer), n);
        return TRUE;
    }
    std::string bytes;
    size_t position = 0;
};

TEST(XmlValueClasses, AttributeTableStreamsOutAndBack) {
    XmlAttributeTable table;
    table.Append(L"a", L"x\U0001F600");
    table.Append(L"long", std::wstring(260, L'v').c_str());
    table.Append(L"b", nullptr);
    table.SetData(L"b", 0x12345678);
    StringStream stream;
    ASSERT_TRUE(table.WriteToStream(&stream));
    // Count, then name, value (UTF-16 units with a count and a zero) and data per entry.
    EXPECT_EQ(stream.bytes.substr(0, 4), std::string("\x03\0\0\0", 4));
    // The name's count of 1 fills four bytes, lowest first, and leaves out the closing zero; "a"
    // and that zero take two bytes each. The explicit length 8 is needed because the literal
    // contains zero bytes.
    EXPECT_EQ(stream.bytes.substr(4, 8), std::string("\x01\0\0\0a\0\0\0", 8));

    XmlAttributeTable read;
    read.Append(L"old", L"gone");
    ASSERT_TRUE(read.ReadFromStream(&stream));
    // Strings longer than 259 characters are skipped with their entry.
    EXPECT_EQ(read.Count(), 2u);
    EXPECT_EQ(std::wstring(read.Find(L"a")), L"x\U0001F600");
    DWORD data = 0;
    // "b" was written after the skipped entry, so its correct data shows that the bytes of the
    // long string were consumed.
    EXPECT_TRUE(read.GetData(L"b", &data));
    EXPECT_EQ(data, 0x12345678u);

    // A cut stream fails and leaves the table as it was.
    StringStream cut;
    // Dropping two bytes cuts into the data of the last entry, so the failure comes after "a" has
    // been read. The count below shows that no partial result is kept.
    cut.bytes = stream.bytes.substr(0, stream.bytes.size() - 2);
    EXPECT_FALSE(read.ReadFromStream(&cut));
    EXPECT_EQ(read.Count(), 2u);
    StringStream huge;
    // One entry whose name claims 0x7FFFFFFF units, with no bytes behind the claim.
    huge.bytes = std::string("\x01\0\0\0\xFF\xFF\xFF\x7F", 8);
    EXPECT_FALSE(read.ReadFromStream(&huge));
}

TEST(XmlValueClasses, AttributeTableIsSafeAcrossThreads) {
    XmlAttributeTable table;
    table.Append(L"shared", L"0");
    auto work = [&table](int id) {
        for (int i = 0; i < 2000; ++i) {
            // Each thread has 50 names of its own, so none removes another's, and 4 * 50 plus
            // "shared" gives the bound of 201 below. Removals can leave fewer.
            std::wstring name = L"t" + std::to_wstring(id) + L"_" + std::to_wstring(i % 50);
            table.Set(name.c_str(), L"v");
            table.Set(L"shared", std::to_wstring(i).c_str());
            // No thread removes "shared", so it must be found at any moment. The pointer is
            // compared but not read, as another thread may be replacing the value.
            EXPECT_NE(table.Find(L"SHARED"), nullptr);
            if (i % 7 == 0) table.Remove(name.c_str());
        }
    };
    std::vector<std::thread> threads;
    for (int id = 0; id < 4; ++id) threads.emplace_back(work, id);
    // The lambda holds the table by reference, so the threads must end before it is counted and
    // goes out of scope.
    for (auto& thread : threads) thread.join();
    EXPECT_LE(table.Count(), 201u);
}

}  // namespace
