// CStr, List, CStrList and CPosRect: null versus empty, exact growth, the format limit and the
// index edges of the editing operations.
#include <gtest/gtest.h>

#include <string>

#include "base/cstr.h"
#include "base/layout_records.h"
#include "base/list.h"
#include "base/str_list.h"

namespace {

// Runs the string class, the growable list, the string list and the position rectangle through
// their public calls, mostly from tables of cases. Capacity is checked beside content because it
// shows how storage was sized: a string owns its length plus one unit for the terminator, and a
// list filled by Add owns a multiple of eight elements. Text turns a null string into a visible
// marker, so a comparison can tell null from empty. Most tables build a new object for each row,
// but the growth test for strings and the SetAt table carry one object through, so their order
// matters.
constexpr UINT kShortResource = 100;
constexpr UINT kLongResource = 101;
constexpr UINT kMissingResource = 999;

// Null is tested first because building a std::wstring from a null pointer is undefined.
std::wstring Text(const CStr& s) {
    return s.IsNull() ? std::wstring(L"<null>") : std::wstring(s.GetBuffer());
}

// ---- CStr --------------------------------------------------------------------------------------

struct NullOrEmptyCase {
    const char* name;
    // The lambdas in the table capture nothing, which lets them convert to this plain function
    // pointer.
    void (*make)(CStr&);
    bool isNull;
    // Counts the terminator: an empty string owns 1 unit, a null string owns 0.
    UINT capacity;
    bool equalsEmpty;
    bool equalsNull;
};

// Each row brings a new string into its state by another route. Empty() gives up the buffer and
// leaves null, while Truncate(0) keeps a one-unit buffer and leaves an empty string.
TEST(CStrTest, NullAndEmptyAreTold) {
    const NullOrEmptyCase cases[] = {
        {"never set", [](CStr&) {}, true, 0, false, true},
        {"assigned empty", [](CStr& s) { s = L""; }, false, 1, true, false},
        {"assigned null after text", [](CStr& s) { s = L"abc", s = static_cast<const wchar_t*>(nullptr); },
         true, 0, false, true},
        {"emptied", [](CStr& s) { s = L"abc", s.Empty(); }, true, 0, false, true},
        {"copy of empty", [](CStr& s) { s = CStr(L""); }, false, 1, true, false},
        {"copy of null", [](CStr& s) { s = L"abc", s = CStr(); }, true, 0, false, true},
        {"truncated to zero", [](CStr& s) { s = L"abc", s.Truncate(0); }, false, 1, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CStr s;
        c.make(s);
        EXPECT_EQ(s.IsNull(), c.isNull);
        // These three answer the same for null and for empty, so they need no column in the table.
        // Code that must tell the two apart has to use IsNull, GetCapacity or Equals.
        EXPECT_TRUE(s.IsEmpty());
        EXPECT_TRUE(s.IsZeroLength());
        EXPECT_EQ(s.GetLength(), 0u);
        EXPECT_EQ(s.GetCapacity(), c.capacity);
        // The comparison is strict: a null string equals only a null pointer, and an empty string
        // equals only "".
        EXPECT_EQ(bool(s.Equals(L"", FALSE)), c.equalsEmpty);
        EXPECT_EQ(bool(s.Equals(nullptr, FALSE)), c.equalsNull);
    }
}

// One string takes all the texts in turn, so each assignment meets the buffer of the one before.
// The capacities run 4, 2, 31, 3, and the last step shows that a long buffer is not kept for a
// short text.
TEST(CStrTest, GrowthIsExactAndShrinks) {
    CStr s;
    const wchar_t* texts[] = {L"abc", L"a", L"a much longer text than before", L"xy"};
    for (const wchar_t* text : texts) {
        ASSERT_TRUE(s.Assign(text));
        EXPECT_EQ(Text(s), text);
        EXPECT_EQ(s.GetLength(), wcslen(text));
        EXPECT_EQ(s.GetCapacity(), wcslen(text) + 1);
    }
    CStr copy(s);
    EXPECT_EQ(Text(copy), L"xy");
    EXPECT_EQ(copy.GetCapacity(), 3u);
    // Different addresses show that the copy owns its own buffer, so changing one string cannot
    // reach the other.
    EXPECT_NE(copy.GetBuffer(), s.GetBuffer());
}

TEST(CStrTest, AssigningOwnTextKeepsIt) {
    CStr s(L"hello world");
    wchar_t* before = s.GetBuffer();
    EXPECT_TRUE(s.Assign(s.GetBuffer()));
    // Assigning the start of the own buffer succeeds without reallocating: the address stays the
    // same.
    EXPECT_EQ(s.GetBuffer(), before);
    EXPECT_TRUE(s.Assign(s));
    EXPECT_EQ(Text(s), L"hello world");

    // A tail of the own buffer survives the reallocation.
    EXPECT_TRUE(s.Assign(s.GetBuffer() + 6));
    EXPECT_EQ(Text(s), L"world");
    // Offset 6 skips "hello " and leaves five letters, so the capacity drops from 12 to 5 + 1 = 6.
    // The source lies inside the buffer being replaced, so it must be copied before that buffer
    // goes.
    EXPECT_EQ(s.GetCapacity(), 6u);

    // Formatting from the own text goes through the local buffer.
    EXPECT_TRUE(s.Format(L"%s-%s", s.GetBuffer(), s.GetBuffer()));
    EXPECT_EQ(Text(s), L"world-world");
}

TEST(CStrTest, FormatLimitIs4095Characters) {
    struct Case {
        size_t length;
        bool fits;
    };
    // The limit applies to the formatted result, since the format itself is only "%s". 4095
    // characters and a terminator make 4096 units; one more character is refused, not cut.
    for (const Case& c : {Case{0, true}, Case{4095, true}, Case{4096, false}, Case{10000, false}}) {
        SCOPED_TRACE(c.length);
        CStr s(L"old");
        std::wstring text(c.length, L'x');
        EXPECT_EQ(bool(s.Format(L"%s", text.c_str())), c.fits);
        // A refused format leaves both the text and its capacity as they were: "old" still takes 3
        // + 1 = 4 units.
        EXPECT_EQ(Text(s), c.fits ? text : L"old");
        EXPECT_EQ(s.GetCapacity(), c.fits ? c.length + 1 : 4);
    }
    CStr s(L"old");
    EXPECT_FALSE(s.Format(nullptr));
    EXPECT_EQ(Text(s), L"old");
    EXPECT_TRUE(s.Format(L"%d:%s", 42, L"x"));
    EXPECT_EQ(Text(s), L"42:x");
}

TEST(CStrTest, Equals) {
    struct Case {
        const wchar_t* value;
        const wchar_t* other;
        BOOL ignoreCase;
        bool equal;
    };
    // The abc and abcd rows run both ways round, so a comparison that stops at the end of the
    // shorter text fails in one of them.
    const Case cases[] = {
        {L"Weather", L"weather", TRUE, true},
        {L"Weather", L"weather", FALSE, false},
        {L"Weather", L"Weather", FALSE, true},
        {L"abc", L"abcd", TRUE, false},
        {L"abcd", L"abc", TRUE, false},
        {L"", L"", FALSE, true},
        {L"", L"a", FALSE, false},
        {L"a", L"", TRUE, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.value << " / " << c.other << " / " << c.ignoreCase);
        EXPECT_EQ(bool(CStr(c.value).Equals(c.other, c.ignoreCase)), c.equal);
    }
    EXPECT_FALSE(CStr(L"a").Equals(nullptr, TRUE));
    EXPECT_FALSE(CStr().Equals(L"a", TRUE));
    EXPECT_TRUE(CStr().Equals(nullptr, TRUE));
}

TEST(CStrTest, ToInt) {
    struct Case {
        const wchar_t* text;
        int value;
    };
    // Leading blanks and a sign are accepted and parsing stops at the first other character, so
    // "42abc" gives 42 and "abc" gives 0. Values outside int are clamped: 99999999999 becomes
    // 2147483647. The lowest int is written as a subtraction because 2147483648 does not fit an
    // int literal.
    const Case cases[] = {{L"42abc", 42},
                          {L"", 0},
                          {L"-7", -7},
                          {L"  12", 12},
                          {L"abc", 0},
                          {L"+3", 3},
                          {L"2147483647", 2147483647},
                          {L"99999999999", 2147483647},
                          {L"-99999999999", -2147483647 - 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.text);
        // Starts at -1 so that an expected 0 proves the call wrote the value.
        int value = -1;
        EXPECT_TRUE(CStr(c.text).ToInt(&value));
        EXPECT_EQ(value, c.value);
    }
    // Only the null string fails, and then the output is left alone; text without digits still
    // succeeds with 0.
    int untouched = 77;
    EXPECT_FALSE(CStr().ToInt(&untouched));
    EXPECT_EQ(untouched, 77);
}

TEST(CStrTest, ReverseFind) {
    // The path has backslashes at 0 and 8, so a search from the front would give 0 here.
    EXPECT_EQ(CStr(L"\\Windows\\a.png").ReverseFind(L'\\'), 8);
    EXPECT_EQ(CStr(L"\\Windows\\a.png").ReverseFind(L'.'), 10);
    EXPECT_EQ(CStr(L"a").ReverseFind(L'a'), 0);
    EXPECT_EQ(CStr(L"abc").ReverseFind(L'x'), -1);
    EXPECT_EQ(CStr(L"").ReverseFind(L'x'), -1);
    EXPECT_EQ(CStr().ReverseFind(L'x'), -1);
}

TEST(CStrTest, DeleteAndTruncateAtTheEdges) {
    struct Case {
        const char* name;
        const wchar_t* text;
        // Chooses the call: Truncate(index) when true, otherwise Delete(index, count). The
        // truncate rows carry a count of 0 that is not used.
        bool truncate;
        UINT index;
        UINT count;
        bool result;
        const wchar_t* after;
    };
    // The two calls treat the end differently. Delete accepts an index equal to the length and
    // returns true though nothing goes, but refuses a count of 0; Truncate returns false when
    // there is nothing to cut. In the huge row, 1 + 0xFFFFFFFF wraps to 0 in 32 bits, so the count
    // has to be limited to the 5 characters left.
    const Case cases[] = {
        {"delete inside", L"abcdef", false, 1, 2, true, L"adef"},
        {"delete to the end", L"abcdef", false, 4, 2, true, L"abcd"},
        {"delete count cut at the end", L"abcdef", false, 4, 100, true, L"abcd"},
        {"delete huge count", L"abcdef", false, 1, 0xFFFFFFFFu, true, L"a"},
        {"delete all", L"abc", false, 0, 3, true, L""},
        {"delete nothing", L"abc", false, 1, 0, false, L"abc"},
        {"delete past the length", L"abc", false, 4, 1, false, L"abc"},
        {"delete at the length", L"abc", false, 3, 1, true, L"abc"},
        {"truncate at the length", L"abc", true, 3, 0, false, L"abc"},
        {"truncate past the length", L"abc", true, 4, 0, false, L"abc"},
        {"truncate inside", L"abc", true, 1, 0, true, L"a"},
        {"truncate at 0", L"abc", true, 0, 0, true, L""},
        {"truncate empty", L"", true, 0, 0, false, L""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CStr s(c.text);
        BOOL result = c.truncate ? s.Truncate(c.index) : s.Delete(c.index, c.count);
        EXPECT_EQ(bool(result), c.result);
        EXPECT_EQ(Text(s), c.after);
        EXPECT_EQ(s.GetLength(), wcslen(c.after));
        // Shortening also gives exact capacity: "abcdef" with two characters deleted ends at 5
        // units, not 7.
        EXPECT_EQ(s.GetCapacity(), wcslen(c.after) + 1);
    }
    // A null string refuses both edits and stays null; it does not turn into an empty one.
    CStr null;
    EXPECT_FALSE(null.Delete(0, 1));
    EXPECT_FALSE(null.Truncate(0));
    EXPECT_TRUE(null.IsNull());
}

TEST(CStrTest, LoadsStringResources) {
    // The constant is a UINT, which picks the constructor that loads a string resource over the
    // one that takes text.
    CStr weather(kShortResource);
    EXPECT_EQ(Text(weather), L"Weather");
    EXPECT_EQ(weather.GetCapacity(), 8u);

    CStr cut(kLongResource);
    ASSERT_FALSE(cut.IsNull());
    // 1023 characters and the terminator together take 1024 units.
    EXPECT_EQ(cut.GetLength(), 1023u);
    EXPECT_EQ(std::wstring(cut.GetBuffer(), 12), L"012345678901");

    // An identifier without a string gives null, not empty, so a caller can notice it.
    EXPECT_TRUE(CStr(kMissingResource).IsNull());
}

// ---- List ----------------------------------------------------------------------------------------

TEST(ListTest, GrowsLinearlyByEight) {
    struct Case {
        int adds;
        int capacity;
    };
    // The counts sit on both sides of a step: 8 elements still fit in 8, the ninth makes 16. 17
    // and 33 tell linear growth from doubling, which would give 32 and 64 instead of 24 and 40.
    for (const Case& c : {Case{0, 0}, Case{1, 8}, Case{8, 8}, Case{9, 16}, Case{17, 24}, Case{33, 40}}) {
        SCOPED_TRACE(c.adds);
        List<int> list;
        for (int i = 0; i < c.adds; ++i) ASSERT_TRUE(list.Add(i * 3));
        EXPECT_EQ(list.GetCount(), c.adds);
        EXPECT_EQ(list.GetCapacity(), c.capacity);
        for (int i = 0; i < c.adds; ++i) EXPECT_EQ(*list.GetAt(i), i * 3);
        // End points past the last used element, not past the capacity.
        EXPECT_EQ(list.End() - list.GetData(), c.adds);
        list.RemoveAll();
        EXPECT_EQ(list.GetCount(), 0);
        // RemoveAll gives the storage back as well as the elements, but the growth step of 8 stays
        // for later adds.
        EXPECT_EQ(list.GetCapacity(), 0);
        EXPECT_EQ(list.GetData(), nullptr);
        EXPECT_EQ(list.GetGrowBy(), 8);
    }
}

TEST(ListTest, CopyFromIsShallowAndHoldsRectsByValue) {
    List<RECT> rects;
    for (int i = 0; i < 10; ++i) ASSERT_TRUE(rects.Add(RECT{i, i + 1, i + 2, i + 3}));
    List<RECT> copy;
    // The target already holds an element, so the count of 10 below shows that CopyFrom replaces
    // the content and does not append.
    copy.Add(RECT{9, 9, 9, 9});
    copy.CopyFrom(rects);
    EXPECT_EQ(copy.GetCount(), 10);
    // The copy does not take over the source's capacity, which is 16 after ten adds.
    EXPECT_EQ(copy.GetCapacity(), 11);
    EXPECT_NE(copy.GetData(), rects.GetData());
    // Element 7 was added as {7, 8, 9, 10}, so its bottom is 10.
    EXPECT_EQ(copy.GetAt(7)->bottom, 10);

    int a = 1;
    List<int*> pointers;
    pointers.Add(&a);
    List<int*> pointersCopy;
    pointersCopy.CopyFrom(pointers);
    // Only the pointer is copied; both lists now refer to the same int.
    EXPECT_EQ(*pointersCopy.GetAt(0), &a);
}

TEST(ListTest, GrowRefusesSizesPast32Bits) {
    List<RECT> rects;
    // A RECT takes 16 bytes, so this count needs 0x7FFFFFFF0 bytes. Cut to 32 bits that would be
    // 0xFFFFFFF0, a size that no longer matches the count.
    EXPECT_FALSE(rects.Grow(0x7FFFFFFF));
    EXPECT_EQ(rects.GetCapacity(), 0);
    // A refused growth leaves the list usable.
    EXPECT_TRUE(rects.Add(RECT{1, 2, 3, 4}));
}

// ---- CStrList ------------------------------------------------------------------------------------

TEST(CStrListTest, AddRefusesEmptyTextsAndKeepsNulls) {
    CStrList list;
    EXPECT_FALSE(list.Add(L""));
    EXPECT_EQ(list.GetCount(), 0);
    EXPECT_TRUE(list.Add(nullptr));
    EXPECT_EQ(list.GetCount(), 1);
    // GetAt also returns null for an index out of range, as the loop below shows, so only the
    // count tells a stored null from a missing element.
    EXPECT_EQ(list.GetAt(0), nullptr);

    wchar_t source[] = L"mail";
    EXPECT_TRUE(list.Add(source));
    // Changing the source after Add shows that the list holds its own copy of the text.
    source[0] = L'n';
    ASSERT_NE(list.GetAt(1), nullptr);
    EXPECT_STREQ(list.GetAt(1), L"mail");
    EXPECT_NE(list.GetAt(1), source);

    for (int index : {-1, 2, 100}) EXPECT_EQ(list.GetAt(index), nullptr) << index;
}

TEST(CStrListTest, SetAt) {
    CStrList list;
    ASSERT_TRUE(list.Add(L"one"));
    ASSERT_TRUE(list.Add(L"two"));
    struct Case {
        const char* name;
        int index;
        const wchar_t* text;
        bool result;
        const wchar_t* first;
        const wchar_t* second;
    };
    // The rows build on each other: first and second are the whole list after the row, so "null"
    // still expects the "uno" set before it.
    const Case cases[] = {
        {"negative index", -1, L"x", false, L"one", L"two"},
        {"index at the count", 2, L"x", false, L"one", L"two"},
        {"empty text", 0, L"", false, L"one", L"two"},
        {"replace", 0, L"uno", true, L"uno", L"two"},
        {"null", 1, nullptr, true, L"uno", nullptr},
        {"set a null element", 1, L"dos", true, L"uno", L"dos"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(bool(list.SetAt(c.index, c.text)), c.result);
        // SetAt does not append, even at index 2, which equals the count.
        EXPECT_EQ(list.GetCount(), 2);
        // EXPECT_STREQ treats two null pointers as equal and null against text as different, so
        // null elements need no special case.
        EXPECT_STREQ(list.GetAt(0), c.first);
        EXPECT_STREQ(list.GetAt(1), c.second);
    }
    // The element's own text: copied before the old one goes.
    EXPECT_TRUE(list.SetAt(0, list.GetAt(0)));
    EXPECT_STREQ(list.GetAt(0), L"uno");

    list.RemoveAll();
    EXPECT_EQ(list.GetCount(), 0);
    // A second RemoveAll on the list that is already empty must do no harm, and the list must
    // still take new texts.
    list.RemoveAll();
    EXPECT_TRUE(list.Add(L"again"));
    EXPECT_STREQ(list.GetAt(0), L"again");
}

// ---- CPosRect ------------------------------------------------------------------------------------

TEST(CPosRectTest, RoundTripsThroughRECT) {
    // The last rectangle is inverted: its width is 50 - 100 = -50 and its height 40 - 100 = -60.
    // Sizes stay signed and are not normalised, otherwise the way back would not give the same
    // corners.
    const RECT rects[] = {{0, 0, 0, 0}, {10, 20, 110, 70}, {-5, -7, 3, 2}, {100, 100, 50, 40}};
    for (const RECT& in : rects) {
        SCOPED_TRACE(testing::Message() << in.left << "," << in.top << "," << in.right << "," << in.bottom);
        CPosRect pos;
        pos.SetFromRECT(in);
        EXPECT_EQ(pos.width, in.right - in.left);
        EXPECT_EQ(pos.height, in.bottom - in.top);
        EXPECT_EQ(pos.GetRight(), in.right);
        EXPECT_EQ(pos.GetBottom(), in.bottom);
        // Filled with ones so that the all-zero rectangle passes only if ToRECT writes each field.
        RECT out{1, 1, 1, 1};
        pos.ToRECT(&out);
        EXPECT_EQ(out.left, in.left);
        EXPECT_EQ(out.top, in.top);
        EXPECT_EQ(out.right, in.right);
        EXPECT_EQ(out.bottom, in.bottom);
    }
    CPosRect zero;
    // The OR of the four fields is 0 only when each of them is 0.
    EXPECT_EQ(zero.x | zero.y | zero.width | zero.height, 0);
    CPosRect set(1, 2, 3, 4);
    set.Set(5, 6, 7, 8);
    // The last two arguments are sizes, not corners: 5 + 7 = 12 and 6 + 8 = 14.
    EXPECT_EQ(set.GetRight(), 12);
    EXPECT_EQ(set.GetBottom(), 14);
}

}  // namespace
