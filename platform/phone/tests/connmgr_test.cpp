// The connection manager over the phone's data links.
#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <cstring>
#include <thread>

#include "handset/host/phone.h"

namespace {

using hs::phone::DataLink;

// Every case starts with the links down and no proxy, also when cases share a process.
class ConnMgr : public ::testing::Test {
protected:
    // A fatal failure in SetUp keeps the test body from running, so no case goes on from links in
    // an unknown state.
    void SetUp() override {
        for (DataLink link : {DataLink::Cellular, DataLink::WiFi, DataLink::Desktop}) {
            ASSERT_TRUE(hs::phone::SetDataLink(link, false));
        }
        ASSERT_TRUE(hs::phone::SetProxyText(std::nullopt));
    }
};

// Builds a request that is accepted as it stands. cbSize and the GUIDDESTNET bit are both needed;
// BadRequestsAreRefused copies this request and spoils one field at a time.
CONNMGR_CONNECTIONINFO Request(const GUID& destination) {
    CONNMGR_CONNECTIONINFO info{};
    info.cbSize = sizeof info;
    info.dwParams = CONNMGR_PARAM_GUIDDESTNET;
    info.dwFlags = CONNMGR_FLAG_PROXY_HTTP;
    info.dwPriority = CONNMGR_PRIORITY_USERINTERACTIVE;
    info.guidDestNet = destination;
    return info;
}

struct Attempt {
    HRESULT hr;
    HANDLE connection;
    DWORD status;
};

Attempt Establish(const GUID& destination, DWORD timeout) {
    CONNMGR_CONNECTIONINFO info = Request(destination);
    // The start values are ones the cases do not expect back: a later check for a null connection
    // or a given status passes only if the call wrote its outputs.
    Attempt a{E_UNEXPECTED, reinterpret_cast<HANDLE>(1), 0xFFFF};
    a.hr = ConnMgrEstablishConnectionSync(&info, &a.connection, timeout, &a.status);
    return a;
}

// The order must match the columns of Case::reaches below, which are looked up with the same
// index.
const GUID* const kDestinations[] = {&IID_DestNetInternet, &IID_DestNetCorp, &IID_DestNetWAP,
                                     &IID_DestNetSecureWAP};

TEST_F(ConnMgr, EachLinkReachesItsDestinations) {
    struct Case {
        DataLink link;
        bool reaches[4];  // Internet, Work, WAP, Secure WAP
    } cases[] = {
        {DataLink::Cellular, {true, true, true, true}},
        {DataLink::WiFi, {true, true, false, false}},
        {DataLink::Desktop, {true, true, false, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(hs::phone::DataLinkName(c.link));
        // SetUp took the links down and the end of this loop takes this one down again, so a
        // single link is up while its row is checked.
        ASSERT_TRUE(hs::phone::SetDataLink(c.link, true));
        for (int i = 0; i < 4; ++i) {
            SCOPED_TRACE(i);
            // With a time-out of 0 an unreachable destination answers without waiting for another
            // link.
            Attempt a = Establish(*kDestinations[i], 0);
            if (c.reaches[i]) {
                EXPECT_EQ(a.hr, S_OK);
                EXPECT_EQ(a.status, DWORD(CONNMGR_STATUS_CONNECTED));
                // Fatal, so that a null handle is not passed on to the release.
                ASSERT_NE(a.connection, nullptr);
                EXPECT_EQ(ConnMgrReleaseConnection(a.connection, 1), S_OK);
            } else {
                // HRESULT is signed and failures are negative; the test leaves the exact code
                // open.
                EXPECT_LT(a.hr, 0);
                EXPECT_EQ(a.status, DWORD(CONNMGR_STATUS_NOPATHTODESTINATION));
                EXPECT_EQ(a.connection, nullptr);
            }
        }
        ASSERT_TRUE(hs::phone::SetDataLink(c.link, false));
    }
}

TEST_F(ConnMgr, WithoutALinkFailsAfterTheTimeOut) {
    auto start = std::chrono::steady_clock::now();
    Attempt a = Establish(IID_DestNetInternet, 200);
    auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(a.hr, HRESULT_FROM_WIN32(ERROR_TIMEOUT));
    // With no link up the status is CONNECTIONFAILED. NOPATHTODESTINATION, in the case above, is
    // for a link that is up but does not lead there.
    EXPECT_EQ(a.status, DWORD(CONNMGR_STATUS_CONNECTIONFAILED));
    EXPECT_EQ(a.connection, nullptr);
    // The lower bound is 10 ms under the time-out to leave room for timer rounding; the upper one
    // is wide so that a busy machine does not fail the case.
    EXPECT_GE(waited, std::chrono::milliseconds(190));
    EXPECT_LT(waited, std::chrono::seconds(5));
}

TEST_F(ConnMgr, ALinkComingUpEndsTheWait) {
    auto start = std::chrono::steady_clock::now();
    Attempt a{};
    // The thread may reach its call before or after the links come up. Both orders must end in a
    // connection, so the case needs no sleep to line the threads up.
    std::thread waiter([&] { a = Establish(IID_DestNetWAP, 60000); });
    // Wi-Fi does not reach WAP: the waiter wakes, looks and goes on waiting for cellular.
    ASSERT_TRUE(hs::phone::SetDataLink(DataLink::WiFi, true));
    ASSERT_TRUE(hs::phone::SetDataLink(DataLink::Cellular, true));
    // The waiter writes the result without a lock, so it may be read only after the join.
    waiter.join();
    EXPECT_EQ(a.hr, S_OK);
    EXPECT_EQ(a.status, DWORD(CONNMGR_STATUS_CONNECTED));
    // The bound is half the 60 second time-out, so passing shows that the link ended the wait and
    // not the clock.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
    EXPECT_EQ(ConnMgrReleaseConnection(a.connection, 0), S_OK);
}

TEST_F(ConnMgr, StatusFollowsTheLinkAndReleaseEndsTheHandle) {
    ASSERT_TRUE(hs::phone::SetDataLink(DataLink::Desktop, true));
    Attempt a = Establish(IID_DestNetCorp, 0);
    ASSERT_EQ(a.hr, S_OK);
    DWORD status = 0;
    EXPECT_EQ(ConnMgrConnectionStatus(a.connection, &status), S_OK);
    EXPECT_EQ(status, DWORD(CONNMGR_STATUS_CONNECTED));
    ASSERT_TRUE(hs::phone::SetDataLink(DataLink::Desktop, false));
    // The handle outlives its link: the query still succeeds, and just the status it reports
    // changes.
    EXPECT_EQ(ConnMgrConnectionStatus(a.connection, &status), S_OK);
    EXPECT_EQ(status, DWORD(CONNMGR_STATUS_DISCONNECTED));

    EXPECT_EQ(ConnMgrReleaseConnection(a.connection, 1), S_OK);
    // The first release ended the handle, so a second one is a bad argument, and so is a status
    // query.
    EXPECT_EQ(ConnMgrReleaseConnection(a.connection, 1), E_INVALIDARG);
    status = 0x1234;
    EXPECT_EQ(ConnMgrConnectionStatus(a.connection, &status), E_INVALIDARG);
    // A refused query leaves the caller's variable as it was.
    EXPECT_EQ(status, 0x1234u);
}

TEST_F(ConnMgr, BadRequestsAreRefused) {
    // Cellular reaches the four destinations, so the refusals below come from the arguments and
    // not from a missing link.
    ASSERT_TRUE(hs::phone::SetDataLink(DataLink::Cellular, true));
    HANDLE connection = nullptr;
    DWORD status = 0;
    CONNMGR_CONNECTIONINFO info = Request(IID_DestNetInternet);
    EXPECT_EQ(ConnMgrEstablishConnectionSync(nullptr, &connection, 0, &status), E_INVALIDARG);
    EXPECT_EQ(ConnMgrEstablishConnectionSync(&info, nullptr, 0, &status), E_INVALIDARG);
    EXPECT_EQ(ConnMgrEstablishConnectionSync(&info, &connection, 0, nullptr), E_INVALIDARG);
    // This and the copies below differ from the good request in one field, so a refusal has one
    // possible cause.
    CONNMGR_CONNECTIONINFO shortInfo = info;
    shortInfo.cbSize = 64;
    EXPECT_EQ(ConnMgrEstablishConnectionSync(&shortInfo, &connection, 0, &status), E_INVALIDARG);
    CONNMGR_CONNECTIONINFO noDestination = info;
    // The GUID is still filled in, but without its bit in dwParams it does not count as given.
    noDestination.dwParams = 0;
    EXPECT_EQ(ConnMgrEstablishConnectionSync(&noDestination, &connection, 0, &status), E_INVALIDARG);
    CONNMGR_CONNECTIONINFO unknown = info;
    // A well-formed GUID that names no destination. The call is refused as a bad argument, yet it
    // still reports a status.
    unknown.guidDestNet = IID_IUnknown;
    EXPECT_EQ(ConnMgrEstablishConnectionSync(&unknown, &connection, 0, &status), E_INVALIDARG);
    EXPECT_EQ(status, DWORD(CONNMGR_STATUS_NOPATHTODESTINATION));
    EXPECT_EQ(connection, nullptr);
    EXPECT_EQ(ConnMgrReleaseConnection(nullptr, 0), E_INVALIDARG);
    // An address that no establish call returned must be refused just like null.
    int notAConnection = 0;
    EXPECT_EQ(ConnMgrReleaseConnection(&notAConnection, 0), E_INVALIDARG);
}

TEST_F(ConnMgr, TheProxyExtensionAnswersWithThePhonesProxy) {
    ASSERT_TRUE(hs::phone::SetDataLink(DataLink::Cellular, true));
    Attempt a = Establish(IID_DestNetWAP, 0);
    ASSERT_EQ(a.hr, S_OK);

    PROXY_CONFIG config{};
    // The calls share one config through the reference, so the checks below see what the latest
    // successful call wrote.
    auto ask = [&](const GUID& provider, ULONG size) {
        return ConnMgrProviderMessage(a.connection, &provider, nullptr, 0, 0,
                                      reinterpret_cast<BYTE*>(&config), size);
    };
    EXPECT_EQ(ask(IID_ConnPrv_IProxyExtension, sizeof config), E_FAIL);  // the phone has none

    ASSERT_TRUE(hs::phone::SetProxyText(std::wstring(L"wap.operator.example:9201")));
    // A proxy is set by now, so this refusal comes from the provider's GUID and the next from a
    // buffer one byte short.
    EXPECT_EQ(ask(IID_DestNetInternet, sizeof config), E_INVALIDARG);
    EXPECT_EQ(ask(IID_ConnPrv_IProxyExtension, sizeof config - 1), E_INVALIDARG);
    // The size is written as a number to hold the struct to a fixed layout: if it grew, 1288 bytes
    // would be too few and the call would fail.
    ASSERT_EQ(ask(IID_ConnPrv_IProxyExtension, 1288), S_OK);
    // The server text is the third field, after two 32-bit words, in UTF-16.
    const auto* bytes = reinterpret_cast<const BYTE*>(&config);
    // Reading at byte 8, after 4 + 4 bytes, checks the layout itself and not just the field's
    // name.
    std::u16string server(reinterpret_cast<const char16_t*>(bytes + 8));
    EXPECT_EQ(server, u"wap.operator.example:9201");
    EXPECT_EQ(config.dwEnable, 1u);

    // The longest text outside the basic plane is cut whole, never half a pair.
    ASSERT_TRUE(hs::phone::SetProxyText(std::wstring(255, L'\x1F600')));
    ASSERT_EQ(ask(IID_ConnPrv_IProxyExtension, 1288), S_OK);
    server = config.szProxyServer;
    // The field has 255 units and a terminator, while 255 such characters need 510. 127 whole
    // pairs take 254 units; the one left over could hold just half a pair and stays unused.
    EXPECT_EQ(server.size(), 254u);
    EXPECT_EQ(config.szProxyServer[255], u'\0');

    EXPECT_EQ(ConnMgrReleaseConnection(a.connection, 1), S_OK);
    // The proxy is still set, so the refusal is due to the released handle.
    EXPECT_EQ(ask(IID_ConnPrv_IProxyExtension, 1288), E_INVALIDARG);
}

TEST_F(ConnMgr, AProgramCallsCellcoreByOrdinal) {
    HMODULE cellcore = LoadLibraryW(L"cellcore.dll");
    ASSERT_NE(cellcore, nullptr);
    // As a program calls it: by ordinal, through the pointer (the table itself is checked with
    // every other one, in the modules' tests).
    using Establish = HRESULT (*)(CONNMGR_CONNECTIONINFO*, HANDLE*, DWORD, DWORD*);
    // MAKEINTRESOURCE passes the ordinal where a name would go. The cast is not checked by the
    // compiler, so the alias above must match the function's real signature.
    auto establish = reinterpret_cast<Establish>(GetProcAddressW(cellcore, MAKEINTRESOURCE(130)));
    ASSERT_NE(establish, nullptr);
    ASSERT_TRUE(hs::phone::SetDataLink(DataLink::WiFi, true));
    CONNMGR_CONNECTIONINFO info = Request(IID_DestNetInternet);
    HANDLE connection = nullptr;
    DWORD status = 0;
    EXPECT_EQ(establish(&info, &connection, 1000, &status), S_OK);
    EXPECT_EQ(status, DWORD(CONNMGR_STATUS_CONNECTED));
    // A connection made through the pointer is released through the linked function, so both must
    // work on the same set of handles.
    EXPECT_EQ(ConnMgrReleaseConnection(connection, 1), S_OK);
    // The library goes last because the pointer leads into it.
    EXPECT_TRUE(FreeLibrary(cellcore));
}

}  // namespace
