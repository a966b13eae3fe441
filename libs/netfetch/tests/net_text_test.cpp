/*
 * Checks the helpers that prepare and read the text of a request: splitting a URL, encoding a form
 * body, splitting a header block and translating error numbers. Each test calls its helper
 * directly on literal input and shares no state with the others.
 */
#include <gtest/gtest.h>

#include "net_text.h"

namespace netfetch {
namespace {

TEST(NetFetchText, SplitsUrls) {
    // Parts keep the spelling given: HTTPS stays in capitals yet still selects port 443. ftp
    // without a port gets 80, and a URL without a path gives an empty path, not a slash.
    struct Case {
        const wchar_t* url;
        const wchar_t* protocol;
        const wchar_t* host;
        unsigned port;
        const wchar_t* path;
    } cases[] = {
        {L"www.example.com/pics/map.jpg", L"http", L"www.example.com", 80, L"/pics/map.jpg"},
        {L"HTTPS://secure.example.com/a?b=c", L"HTTPS", L"secure.example.com", 443, L"/a?b=c"},
        {L"example.com:8080", L"http", L"example.com", 8080, L""},
        {L"ftp://files.example.com/x", L"ftp", L"files.example.com", 80, L"/x"},
        {L"http://127.0.0.1:5000/p:q", L"http", L"127.0.0.1", 5000, L"/p:q"},
    };
    for (const Case& c : cases) {
        UrlParts parts;
        ASSERT_TRUE(SplitUrl(c.url, &parts)) << c.url;
        EXPECT_EQ(parts.protocol, c.protocol) << c.url;
        EXPECT_EQ(parts.host, c.host) << c.url;
        EXPECT_EQ(parts.port, c.port) << c.url;
        EXPECT_EQ(parts.path, c.path) << c.url;
    }
    UrlParts parts;
    EXPECT_FALSE(SplitUrl(L"http://" + std::wstring(256, L'h') + L"/", &parts));
    // The slash counts too, so this path has 1024 characters.
    EXPECT_FALSE(SplitUrl(L"http://h/" + std::wstring(1023, L'p'), &parts));
    // 99999 is above 65535, the largest port; below, 8x fails for its trailing letter.
    EXPECT_FALSE(SplitUrl(L"http://h:99999/", &parts));
    EXPECT_FALSE(SplitUrl(L"http://h:8x/", &parts));
}

TEST(NetFetchText, EncodesFormBodies) {
    using Args = std::vector<std::pair<std::wstring, std::wstring>>;
    EXPECT_EQ(FormBody(Args{{L"a", L"1"}, {L"b", L"2"}}), "a=1&b=2");
    EXPECT_EQ(FormBody(Args{{L"q", L"x&y=z"}, {L"q", L"a b-._~"}}), "q=x%26y%3Dz&q=a%20b-._~");
    // U+00E9 becomes the single byte E9, where UTF-8 would give %C3%A9.
    EXPECT_EQ(FormBody(Args{{L"n\u00e9", L""}}), "n%E9=");
    EXPECT_EQ(FormBody(Args{}), "");
}

TEST(NetFetchText, SplitsHeadersKeepingTheCarriageReturn) {
    std::vector<std::pair<std::wstring, std::wstring>> headers;
    // The status line has no colon and ":bad" has no name, so only two headers remain.
    SplitHeaders(L"HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\nX-Ten: 123456789\r\n:bad\r\n\r\n", &headers);
    ASSERT_EQ(headers.size(), 2u);
    EXPECT_EQ(headers[0].first, L"Content-Type");
    EXPECT_EQ(headers[0].second, L"text/xml\r");
    // Nine digits and the kept carriage return make 10.
    EXPECT_EQ(headers[1].second.size(), 10u);
}

TEST(NetFetchText, MapsWinInetErrors) {
    struct Case {
        DWORD error, client;
    } cases[] = {{12002, 9},  {12029, 14}, {12152, 19}, {997, 19}, {12044, 20}, {12045, 21},
                 {12007, 25}, {6, 31},     {12003, 32}, {1, 32},   {12174, 15}};
    for (const Case& c : cases) EXPECT_EQ(MapWinInetError(c.error), c.client) << c.error;
}

}  // namespace
}  // namespace netfetch
