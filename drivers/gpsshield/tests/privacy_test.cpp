// GpsShield's decisions by the settings and the request's type, and the names its prompts show.
#include <gtest/gtest.h>

#include <cstring>
#include <optional>

#include "name_decoding.h"
#include "privacy_driver.h"

namespace gpsshield {
namespace {

// An empty `value` deletes the setting, so a test can tell an absent value from 0. Settings
// outlast a test, so each one must set whatever it depends on.
void SetSetting(const wchar_t* name, std::optional<DWORD> value) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, L"Software\\Qor\\SUPL ZUZU", 0, nullptr, 0, 0, nullptr,
                              &key, nullptr),
              ERROR_SUCCESS);
    if (value) {
        RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&*value), sizeof(DWORD));
    } else {
        RegDeleteValueW(key, name);
    }
    RegCloseKey(key);
}

// The type goes into the first four bytes of the information block; everything else stays zero,
// including the lengths of the names.
GPS_READ_NOTIFY_VERIFY RequestOfType(uint32_t type, uint32_t event = GPS_NOTIFY_VERIFY_EVENT_SUPL_REQ) {
    GPS_READ_NOTIFY_VERIFY request{};
    request.Event = event;
    std::memcpy(request.NotifyVerifyInfo, &type, 4);
    return request;
}

// With EnabledPrivacyMethod absent, 0 or 2, the type decides: 1, 2 and 3 ask, while 0, 4 and 5 are
// accepted. With it at 1, an absent or zero EnableLocInfo denies whatever PrivacyMethod says. With
// both at 1, PrivacyMethod 3 accepts and 0, 2 or an absent value asks.
TEST(PrivacyTest, TheDecisionTable) {
    using S = std::optional<DWORD>;
    struct Case {
        S enabledMethod, enableLocInfo, privacyMethod;
        uint32_t type;
        Decision expected;
    } cases[] = {
        {S(), S(), S(), 0, Decision::kAccept},    {S(), S(), S(), 2, Decision::kAsk},
        {S(0), S(0), S(3), 1, Decision::kAsk},    {S(2), S(), S(), 3, Decision::kAsk},
        {S(), S(), S(), 4, Decision::kAccept},    {S(), S(), S(), 5, Decision::kAccept},
        {S(1), S(), S(), 0, Decision::kDeny},     {S(1), S(0), S(3), 2, Decision::kDeny},
        {S(1), S(1), S(3), 1, Decision::kAccept}, {S(1), S(1), S(0), 0, Decision::kAsk},
        {S(1), S(1), S(), 5, Decision::kAsk},     {S(1), S(1), S(2), 3, Decision::kAsk},
    };
    for (const Case& c : cases) {
        SetSetting(L"EnabledPrivacyMethod", c.enabledMethod);
        SetSetting(L"EnableLocInfo", c.enableLocInfo);
        SetSetting(L"PrivacyMethod", c.privacyMethod);
        // Decide works from the settings last read, so the refresh has to follow all three
        // changes.
        ReadRegistry();
        // In the failure text 99 stands for an absent setting.
        EXPECT_EQ(Decide(RequestOfType(c.type)), c.expected)
            << c.enabledMethod.value_or(99) << " " << c.enableLocInfo.value_or(99) << " "
            << c.privacyMethod.value_or(99) << " type " << c.type;
    }
}

TEST(PrivacyTest, AnOddEnableLocInfoKeepsTheModeAndTheTimeOut) {
    SetSetting(L"EnabledPrivacyMethod", 1);
    SetSetting(L"EnableLocInfo", 1);
    SetSetting(L"PrivacyMethod", 3);
    SetSetting(L"CloseConfirmMsgTime", 5);
    ReadRegistry();
    EXPECT_EQ(PromptTimeoutMs(), 5000u);
    // With 7 here the refresh must leave both earlier results alone: the time-out stays at 5000
    // instead of becoming 9000, and type 2 is still accepted through the earlier PrivacyMethod of
    // 3.
    SetSetting(L"EnableLocInfo", 7);
    SetSetting(L"CloseConfirmMsgTime", 9);
    ReadRegistry();
    EXPECT_EQ(PromptTimeoutMs(), 5000u);
    EXPECT_EQ(Decide(RequestOfType(2)), Decision::kAccept);
}

TEST(PrivacyTest, Decoders) {
    // "hellohel" packed into seven bytes: eight characters.
    const uint8_t packed[] = {0xE8, 0x32, 0x9B, 0xFD, 0x46, 0x97, 0xD9};
    wchar_t text[70] = {};
    // Eight septets are 56 bits, exactly the seven bytes given. The low seven bits of 0xE8 are
    // 0x68, "h"; its top bit becomes the lowest bit of the next character, which with the low six
    // bits of 0x32 makes 0x65, "e".
    ASSERT_TRUE(DecodeAlphabet7(text, 70, packed, 63, 8));
    EXPECT_EQ(std::wstring(text), L"hellohel");
    EXPECT_FALSE(DecodeAlphabet7(text, 8, packed, 63, 8));  // no room for the terminator

    wchar_t escaped[] = {L'a', 0x00A0, L'=', L'b', 0};
    DecodeAlphabet7_HotFix(escaped);
    EXPECT_EQ(std::wstring(escaped), L"a~b");

    struct Ucs2 {
        std::vector<uint8_t> bytes;
        std::wstring text;
    } ucs2[] = {
        {{0xFE, 0xFF, 0x00, 0x41, 0x00, 0x42},
         L"\xFEFF"
         L"AB"},
        {{0x41, 0x00, 0x42, 0x00}, L"AB"},
        {{0xFE, 0xFF, 0x00, 0x41, 0x42},
         L"\xFEFF"
         L"AB"},  // an odd byte is a character of its own
        {{0x41, 0x00, 0x42}, L"A\x4200"},
    };
    // The two odd lengths differ by byte order: a lone last 0x42 is U+0042 after the mark, but
    // without the mark it fills the high half and gives U+4200.
    for (const Ucs2& c : ucs2) {
        ASSERT_TRUE(DecodeUCS2(text, 70, c.bytes.data(), int(c.bytes.size())));
        EXPECT_EQ(std::wstring(text), c.text);
    }
    const uint8_t digits[] = {0x21, 0x43, 0xF5};
    ASSERT_TRUE(DecodeSemiOctet(text, 70, digits, 3));
    // Each byte gives two characters, so 0xF5 ends the text as "5F". Six characters need a
    // capacity of seven, which is why six fails below.
    EXPECT_EQ(std::wstring(text), L"12345F");
    EXPECT_FALSE(DecodeSemiOctet(text, 6, digits, 3));
}

// `length` is separate from the size of `bytes` so that a test can claim more than it stores.
// Offsets count from the start of the record, and the caller must keep the bytes inside it.
void PutName(GPS_READ_NOTIFY_VERIFY* request, size_t offset, size_t lengthOffset,
             const std::vector<uint8_t>& bytes, uint8_t length) {
    auto* record = reinterpret_cast<uint8_t*>(request);
    std::memcpy(record + offset, bytes.data(), bytes.size());
    record[lengthOffset] = length;
}

void SetCoding(GPS_READ_NOTIFY_VERIFY* request, size_t offset, uint32_t coding) {
    std::memcpy(reinterpret_cast<uint8_t*>(request) + offset, &coding, 4);
}

TEST(PrivacyTest, NamesAreReadWithinTheirFieldsAndEnterTheHtmlEscaped) {
    GPS_READ_NOTIFY_VERIFY supl = RequestOfType(2);
    SetCoding(&supl, kSuplDataCodingSchema, 29);
    PutName(&supl, kSuplRequestorId, kSuplRequestorIdLength, {0xFE, 0xFF, 0x00, 0x41, 0x00, 0x42}, 6);
    RequestNames names = DecodeNames(supl);
    // The six bytes hold the byte-order mark and two letters. DecodeUCS2 keeps the mark, yet the
    // name must come out without it.
    EXPECT_EQ(names.requestor, L"AB");
    // A requestor of 63 bytes, or one whose length byte says more than its field: empty.
    for (uint8_t length : {uint8_t(63), uint8_t(200)}) {
        // Only the length byte changes; the stored name stays, so the empty result comes from the
        // length alone.
        reinterpret_cast<uint8_t*>(&supl)[kSuplRequestorIdLength] = length;
        EXPECT_EQ(DecodeNames(supl).requestor, L"") << int(length);
    }

    // Code-page names stop at their field, whatever the length says, and "<b>" shows as text.
    GPS_READ_NOTIFY_VERIFY umts = RequestOfType(3, GPS_NOTIFY_VERIFY_EVENT_UMTS_CP_REQ);
    SetCoding(&umts, kUmtsDataCodingSchema, 4);
    const std::string client = "<b>Yes</b>\x01&\"";
    PutName(&umts, kUmtsClientName, kUmtsClientNameLength, std::vector<uint8_t>(client.begin(), client.end()),
            uint8_t(client.size()));
    std::vector<uint8_t> long_requestor(63, 'R');
    PutName(&umts, kUmtsRequestorId, kUmtsRequestorIdLength, long_requestor, 255);
    PutName(&umts, kUmtsExtClientAddress, kUmtsExtClientAddressLength, {0x21, 0x43}, 200);
    names = DecodeNames(umts);
    EXPECT_EQ(names.requestor, std::wstring(63, L'R'));
    // At two characters a byte, the claimed 200 bytes would have given 400.
    EXPECT_EQ(names.externalAddress.size(), 40u);
    // The client comes before the requestor, the control character 0x01 vanishes, and single
    // spaces separate the parts.
    EXPECT_EQ(PromptHtml(names, L"", L"body"), L"<html><body>&lt;b&gt;Yes&lt;/b&gt;&amp;&quot; " +
                                                   std::wstring(63, L'R') + L" body</body></html>");

    RequestNames none;
    EXPECT_EQ(PromptHtml(none, L"The <net>", L"asks."), L"<html><body>The &lt;net&gt; asks.</body></html>");
    // With no names and no substitute text, no leading space may remain before the body.
    EXPECT_EQ(PromptHtml(none, L"", L"asks."), L"<html><body>asks.</body></html>");
    // A nonzero length is enough to choose the names over the substitute text.
    none.clientLength = 1;
    none.client = std::wstring(400, L'x');
    // The name alone passes the limit, so the size shows where the cut falls; size() does not
    // count a terminator.
    EXPECT_EQ(PromptHtml(none, L"", L"asks.").size(), 259u);
}

}  // namespace
}  // namespace gpsshield
