// BSTR lengths and layout, and what VARIANT copies and frees.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "handset/com.h"
#include "handset/host/com.h"

namespace {

DWORD LengthPrefix(BSTR text) {
    DWORD bytes = 0;
    std::memcpy(&bytes, reinterpret_cast<const uint8_t*>(text) - sizeof(DWORD), sizeof bytes);
    return bytes;
}

TEST(Bstr, LengthsCountEmbeddedZerosAndTheLayoutIsThePlatforms) {
    struct Case {
        const wchar_t* text;
        UINT length;
    };
    const Case cases[] = {{L"abc", 3}, {L"a\0b", 3}, {L"\0\0", 2}, {L"", 0}};
    for (const Case& c : cases) {
        BSTR b = SysAllocStringLen(c.text, c.length);
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(SysStringLen(b), c.length);
        EXPECT_EQ(SysStringByteLen(b), c.length * sizeof(WCHAR));
        EXPECT_EQ(LengthPrefix(b), c.length * sizeof(WCHAR));
        EXPECT_EQ(std::wstring(b, c.length), std::wstring(c.text, c.length));
        EXPECT_EQ(b[c.length], L'\0');
        SysFreeString(b);
    }

    BSTR plain = SysAllocString(L"a\0b");  // a C string ends at its first zero
    EXPECT_EQ(SysStringLen(plain), 1u);
    SysFreeString(plain);
    EXPECT_EQ(SysAllocString(nullptr), nullptr);
    EXPECT_EQ(SysStringLen(nullptr), 0u);
    SysFreeString(nullptr);

    BSTR zeros = SysAllocStringLen(nullptr, 4);
    ASSERT_NE(zeros, nullptr);
    EXPECT_EQ(SysStringLen(zeros), 4u);
    for (int i = 0; i <= 4; ++i) EXPECT_EQ(zeros[i], L'\0');
    SysFreeString(zeros);

    // A byte length that is no whole number of characters: the length keeps the bytes, and the
    // text is still terminated.
    BSTR bytes = SysAllocStringByteLen("hello", 5);
    ASSERT_NE(bytes, nullptr);
    EXPECT_EQ(SysStringByteLen(bytes), 5u);
    EXPECT_EQ(SysStringLen(bytes), 1u);
    EXPECT_EQ(std::memcmp(bytes, "hello", 5), 0);
    EXPECT_EQ(bytes[2], L'\0');
    SysFreeString(bytes);

    EXPECT_EQ(SysAllocStringLen(L"x", 0x7FFFFFFF), nullptr);  // more than a length can count
}

TEST(Bstr, ReallocationMayTakeTextFromTheOldString) {
    BSTR b = SysAllocString(L"weather");
    ASSERT_TRUE(SysReAllocString(&b, b + 3));
    EXPECT_STREQ(b, L"ther");
    ASSERT_TRUE(SysReAllocStringLen(&b, b, 2));
    EXPECT_STREQ(b, L"th");
    EXPECT_EQ(SysStringLen(b), 2u);
    ASSERT_TRUE(SysReAllocString(&b, nullptr));
    EXPECT_EQ(b, nullptr);
}

class Counted final : public hs::com::Object<IUnknown> {};

TEST(Variant, CopyAndClearOwnWhatTheyShould) {
    VARIANT a;
    VariantInit(&a);
    EXPECT_EQ(V_VT(&a), VT_EMPTY);
    a.vt = VT_BSTR;
    a.bstrVal = SysAllocStringLen(L"x\0y", 3);

    VARIANT b;
    VariantInit(&b);
    b.vt = VT_BSTR;
    b.bstrVal = SysAllocString(L"old");  // freed by the copy into b
    ASSERT_EQ(VariantCopy(&b, &a), S_OK);
    EXPECT_EQ(V_VT(&b), VT_BSTR);
    EXPECT_NE(b.bstrVal, a.bstrVal);
    EXPECT_EQ(SysStringLen(b.bstrVal), 3u);
    EXPECT_EQ(std::wstring(b.bstrVal, 3), std::wstring(L"x\0y", 3));
    EXPECT_EQ(VariantClear(&a), S_OK);
    EXPECT_EQ(V_VT(&a), VT_EMPTY);
    EXPECT_EQ(VariantClear(&b), S_OK);

    auto* object = new Counted;
    VARIANT u;
    VariantInit(&u);
    u.vt = VT_UNKNOWN;
    u.punkVal = object;  // the variant takes the object's first reference
    VARIANT v;
    VariantInit(&v);
    ASSERT_EQ(VariantCopy(&v, &u), S_OK);
    EXPECT_EQ(v.punkVal, object);
    EXPECT_EQ(object->AddRef(), 3u);
    object->Release();
    EXPECT_EQ(VariantClear(&u), S_OK);
    EXPECT_EQ(VariantClear(&v), S_OK);  // the last reference: the object is gone (asan checks)

    // By reference: the pointer is copied, nothing is owned.
    LONG value = 7;
    VARIANT r;
    VariantInit(&r);
    r.vt = VT_BYREF | VT_I4;
    r.plVal = &value;
    VARIANT s;
    VariantInit(&s);
    ASSERT_EQ(VariantCopy(&s, &r), S_OK);
    EXPECT_EQ(s.plVal, &value);
    EXPECT_EQ(VariantClear(&s), S_OK);
    EXPECT_EQ(value, 7);

    // A type it does not know changes nothing.
    VARIANT bad;
    VariantInit(&bad);
    bad.vt = VT_ARRAY | VT_I4;
    VARIANT keep;
    VariantInit(&keep);
    keep.vt = VT_I4;
    keep.lVal = 42;
    EXPECT_EQ(VariantCopy(&keep, &bad), DISP_E_BADVARTYPE);
    EXPECT_EQ(keep.vt, VT_I4);
    EXPECT_EQ(keep.lVal, 42);
    EXPECT_EQ(VariantClear(&bad), DISP_E_BADVARTYPE);
    EXPECT_EQ(bad.vt, VT_ARRAY | VT_I4);
}

TEST(Variant, SelfCopyKeepsTheString) {
    VARIANT a;
    VariantInit(&a);
    a.vt = VT_BSTR;
    a.bstrVal = SysAllocString(L"same");
    EXPECT_EQ(VariantCopy(&a, &a), S_OK);
    EXPECT_STREQ(a.bstrVal, L"same");
    VariantClear(&a);
}

}  // namespace
