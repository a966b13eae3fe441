// ConnectionMgr: the try order and flags from the weather settings, rounds with 5-second pauses on a
// fake clock, the proxy step, and a connection through the handset's own connection manager.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <deque>
#include <fstream>
#include <string>
#include <vector>

#include "base/connection_mgr.h"
#include "base/reg_helper.h"
#include "handset/host/debuglog.h"
#include "handset/host/phone.h"
#include "base/weather_settings.h"

namespace {

// The fixture clears this key and the helpers below write to it, always under HKEY_LOCAL_MACHINE.
// The tests work only as long as WeatherSettings reads its values from the same place.
constexpr wchar_t kSettings[] = L"\\SOFTWARE\\Qor\\Pelara2D\\Weather\\Settings";

// The debug-log texts this process wrote since the last call.
class LogTail {
public:
    // Rereads the whole log file on each call and returns the records past the count kept from the
    // last call. Calling it and dropping the result sets a mark, so the next call returns only
    // what the step in between wrote.
    std::vector<std::string> Next() {
        std::vector<std::string> texts;
        std::ifstream in(hs::debuglog::Path(), std::ios::binary);
        std::string line;
        size_t index = 0;
        while (std::getline(in, line)) {
            hs::debuglog::Record record;
            // Skipped lines must not advance the index: it counts this process's records alone, so
            // records of other processes in the same log do not shift the position.
            if (!hs::debuglog::ParseRecord(line, &record) || record.pid != long(GetCurrentProcessId()))
                continue;
            if (index++ >= seen_) texts.push_back(record.text);
        }
        // Stores the total seen, not the number just returned, because the next call starts again
        // from the top of the file.
        seen_ = index;
        return texts;
    }

private:
    // Starts at zero, so the first call on a new object also returns what this process logged
    // before the object existed.
    size_t seen_ = 0;
};

// Compares whole texts, not parts of them, so an expected trace has to match to the last
// character.
bool Has(const std::vector<std::string>& lines, const std::string& text) {
    return std::find(lines.begin(), lines.end(), text) != lines.end();
}

// The ASSERT macros need a function returning void, and on failure they leave only this helper;
// the calling test is marked failed but runs on.
void SetSetting(const wchar_t* name, DWORD value) {
    CRegHelper reg;
    ASSERT_TRUE(reg.Open(HKEY_LOCAL_MACHINE, kSettings));
    ASSERT_TRUE(reg.SetDWORD(name, value));
}

// A null text removes the value, while an empty text is stored as an empty string, so a test can
// tell a missing setting from an empty one.
void SetOrder(const wchar_t* text) {
    CRegHelper reg;
    ASSERT_TRUE(reg.Open(HKEY_LOCAL_MACHINE, kSettings));
    if (text) {
        ASSERT_TRUE(reg.SetString(L"ConnectSetOrder", text));
    } else {
        // The result is ignored because deleting a value that is not there already gives the
        // wanted state.
        RegDeleteValueW(reg.GetKey(), L"ConnectSetOrder");
    }
}

// Every case starts without the settings, with the links down and no proxy, also on a handset
// that earlier cases used.
class ConnectionMgrTest : public ::testing::Test {
protected:
    // Deletion results are ignored since the values are often absent, but links and proxy must
    // really change. A link left up could let an attempt connect where the handset tests expect it
    // to fail.
    void SetUp() override {
        CRegHelper reg;
        ASSERT_TRUE(reg.Open(HKEY_LOCAL_MACHINE, kSettings));
        for (const wchar_t* name : {L"UsingProxy", L"UsingSocket", L"ConnectSetOrder"}) {
            RegDeleteValueW(reg.GetKey(), name);
        }
        for (auto link :
             {hs::phone::DataLink::Cellular, hs::phone::DataLink::WiFi, hs::phone::DataLink::Desktop}) {
            ASSERT_TRUE(hs::phone::SetDataLink(link, false));
        }
        ASSERT_TRUE(hs::phone::SetProxyText(std::nullopt));
    }
};
using WeatherSettingsTest = ConnectionMgrTest;

// The connection manager as the tests script it: one answer per establish call (failure when none
// is left), every call and pause recorded, no real waiting.
class FakeApi : public ConnectionApi {
public:
    // The three parts are independent: hr is returned, status goes to the out parameter, and
    // handle says whether a non-null handle comes with it. That allows odd mixes, such as S_OK
    // without a handle.
    struct Answer {
        HRESULT hr;
        DWORD status;
        bool handle;
    };
    std::deque<Answer> answers;
    std::vector<GUID> destinations;
    std::vector<DWORD> flags, timeouts, sleeps;
    std::vector<HANDLE> released;
    std::vector<LONG> releaseCache;
    int providerCalls = 0;
    HRESULT providerResult = S_OK;
    std::u16string providerText = u"10.0.0.172:80";
    // What ConnectionStatus reports for whatever handle it is given. It is separate from the
    // status in an Answer, which only the establish call hands out.
    DWORD status = CONNMGR_STATUS_CONNECTED;

    // Checks the fields that must be the same in every request, then records those that vary,
    // before choosing the answer. Failed attempts are therefore recorded too, and the size of
    // destinations is the number of attempts.
    HRESULT EstablishConnectionSync(CONNMGR_CONNECTIONINFO* info, HANDLE* connection, DWORD timeoutMs,
                                    DWORD* out) override {
        EXPECT_EQ(info->cbSize, sizeof(CONNMGR_CONNECTIONINFO));
        EXPECT_EQ(info->dwParams, DWORD(CONNMGR_PARAM_GUIDDESTNET));
        EXPECT_EQ(info->dwPriority, DWORD(CONNMGR_PRIORITY_USERINTERACTIVE));
        EXPECT_EQ(*connection, nullptr) << "a held handle would be overwritten";
        destinations.push_back(info->guidDestNet);
        flags.push_back(info->dwFlags);
        timeouts.push_back(timeoutMs);
        Answer a = {E_FAIL, CONNMGR_STATUS_CONNECTIONFAILED, false};
        if (!answers.empty()) {
            a = answers.front();
            answers.pop_front();
        }
        *out = a.status;
        *connection = a.handle ? reinterpret_cast<HANDLE>(++handles_) : nullptr;
        return a.hr;
    }
    HRESULT ConnectionStatus(HANDLE, DWORD* out) override {
        *out = status;
        return S_OK;
    }
    HRESULT ReleaseConnection(HANDLE connection, LONG cache) override {
        released.push_back(connection);
        releaseCache.push_back(cache);
        return S_OK;
    }
    // Plays the proxy provider: the caller passes a zeroed request type in a PROXY_CONFIG and gets
    // the server text back in the same buffer. When providerResult is a failure the buffer stays
    // untouched.
    HRESULT ProviderMessage(HANDLE, const GUID* provider, DWORD*, DWORD, DWORD, BYTE* params,
                            ULONG size) override {
        ++providerCalls;
        EXPECT_TRUE(IsEqualGUID(*provider, IID_ConnPrv_IProxyExtension));
        EXPECT_EQ(size, 1288u);
        auto* config = reinterpret_cast<PROXY_CONFIG*>(params);
        EXPECT_EQ(config->dwType, 0u);
        if (SUCCEEDED(providerResult)) {
            // Copies the characters without a terminator, so a short text ends only where the
            // caller's buffer was already zero.
            std::copy(providerText.begin(), providerText.end(), config->szProxyServer);
        }
        return providerResult;
    }
    void Sleep(DWORD milliseconds) override { sleeps.push_back(milliseconds); }

private:
    // Raised before use and only for answers that carry a handle, so the first handle is 1 and
    // null still means none.
    INT_PTR handles_ = 0;
};

// The numbers 1 to 4 in ConnectSetOrder select these destinations in this sequence; without the
// setting they are tried as 1,2,3,4.
const GUID kInternet = IID_DestNetInternet, kWork = IID_DestNetCorp, kWap = IID_DestNetWAP,
           kSecureWap = IID_DestNetSecureWAP;

// Missing values and values of the wrong registry type must both give the defaults: proxy on,
// socket 0. Only a DWORD changes either one, and UsingSocket is then returned as stored, here 7.
TEST_F(WeatherSettingsTest, ReadersKeepTheirDefaultsForMissingValuesAndOtherTypes) {
    EXPECT_TRUE(WeatherSettings::IsUsingProxyByReg());
    EXPECT_EQ(WeatherSettings::IsUsingSocketByReg(), 0u);
    {
        CRegHelper reg;
        ASSERT_TRUE(reg.Open(HKEY_LOCAL_MACHINE, kSettings));
        ASSERT_TRUE(reg.SetString(L"UsingProxy", L"0"));
        ASSERT_TRUE(reg.SetString(L"UsingSocket", L"1"));
        ASSERT_TRUE(reg.SetDWORD(L"ConnectSetOrder", 3));
    }
    EXPECT_TRUE(WeatherSettings::IsUsingProxyByReg());
    EXPECT_EQ(WeatherSettings::IsUsingSocketByReg(), 0u);
    // The caller fills the array with its defaults first. A DWORD in place of the text still
    // returns true and leaves all four entries as they were.
    int order[4] = {1, 2, 3, 4};
    EXPECT_TRUE(WeatherSettings::GetConnectSetOrder(order, 4));
    EXPECT_EQ(std::vector<int>(order, order + 4), (std::vector<int>{1, 2, 3, 4}));

    SetSetting(L"UsingProxy", 0);
    SetSetting(L"UsingSocket", 7);
    EXPECT_FALSE(WeatherSettings::IsUsingProxyByReg());
    EXPECT_EQ(WeatherSettings::IsUsingSocketByReg(), 7u);
    // Never more pieces than the caller's array holds; the 127 characters read end the text.
    SetOrder((L"2,3,4,1,2," + std::wstring(200, L'9')).c_str());
    // The third entry lies past the count of 2 passed in, so -5 must survive even though the text
    // has more pieces.
    int two[3] = {0, 0, -5};
    EXPECT_TRUE(WeatherSettings::GetConnectSetOrder(two, 2));
    EXPECT_EQ(std::vector<int>(two, two + 3), (std::vector<int>{2, 3, -5}));
    // This text has 128 characters, 126 zeros and then 12. Reading 127 drops the final 2, so the
    // only piece is worth 1 and the second entry keeps its 6.
    SetOrder((std::wstring(126, L'0') + L"12").c_str());
    int cut[2] = {5, 6};
    EXPECT_TRUE(WeatherSettings::GetConnectSetOrder(cut, 2));
    EXPECT_EQ(std::vector<int>(cut, cut + 2), (std::vector<int>{1, 6}));
}

// Pieces fill the four slots from the left and the remaining slots keep their defaults, so 3,1
// becomes 3,1,3,4. Empty pieces are skipped and take no slot: 4,,2 becomes 4,2,3,4, with the 2 in
// the second slot. Repeated destinations are tried again.
TEST_F(ConnectionMgrTest, TheOrderSettingChoosesTheDestinations) {
    struct Case {
        const wchar_t* order;  // null: missing
        std::vector<GUID> tried;
        // Texts that must be among those logged during the Connect call; other lines may appear
        // too. For 0,9,1,1 the first two slots name no destination and are traced as such, leaving
        // only the two Internet attempts.
        std::vector<std::string> traces;
    } cases[] = {
        {L"3,1", {kWap, kInternet, kWap, kSecureWap}, {"ConnectionMgr::ConnectOrder(3,1,3,4)"}},
        {nullptr, {kInternet, kWork, kWap, kSecureWap}, {"ConnectionMgr::ConnectOrder(1,2,3,4)"}},
        {L"", {kInternet, kWork, kWap, kSecureWap}, {"ConnectionMgr::ConnectOrder(1,2,3,4)"}},
        {L"0,9,1,1",
         {kInternet, kInternet},
         {"ConnectionMgr::ConnectOrder(0,9,1,1)", "ConnectionMgr::DestNetArr[0]==0",
          "ConnectionMgr::DestNetArr[1]==0",
          "QorHome ConnMgrEstablishConnectionSync function failed try another GUID cnt = 2 !!!",
          "QorHome ConnMgrEstablishConnectionSync function failed try another GUID cnt = 3 !!!",
          "QorHome ConnMgrProviderMessage(0,4) Start"}},
        {L"4,,2", {kSecureWap, kWork, kWap, kSecureWap}, {"ConnectionMgr::ConnectOrder(4,2,3,4)"}},
    };
    LogTail log;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.order ? testing::PrintToString(std::wstring(c.order)) : "missing");
        SetOrder(c.order);
        // No answers are scripted, so each attempt gets the fake's default failure and the walk
        // goes through all the slots.
        FakeApi api;
        ConnectionMgr mgr(api);
        log.Next();
        // Every attempt fails: the last failure is the answer, after one round without a pause.
        EXPECT_EQ(mgr.Connect(30, 1), E_FAIL);
        EXPECT_FALSE(mgr.IsConnected());
        ASSERT_EQ(api.destinations.size(), c.tried.size());
        for (size_t i = 0; i < c.tried.size(); ++i)
            EXPECT_TRUE(IsEqualGUID(api.destinations[i], c.tried[i])) << i;
        // Connect takes its timeout in seconds and passes milliseconds, and every attempt gets the
        // full 30000 rather than a share of it.
        EXPECT_EQ(api.timeouts, std::vector<DWORD>(c.tried.size(), 30000));
        EXPECT_TRUE(api.sleeps.empty());
        std::vector<std::string> lines = log.Next();
        for (const std::string& trace : c.traces) EXPECT_TRUE(Has(lines, trace)) << trace;
    }
}

// A missing value and 0 both give flags of 3; any other value tested is passed through unchanged,
// so 1 gives 1 and 8 gives 8.
TEST_F(ConnectionMgrTest, UsingSocketGivesTheFlags) {
    struct Case {
        // False leaves the value missing. That row has to come first, because later rows write the
        // setting and nothing removes it between rows.
        bool set;
        DWORD usingSocket;
        DWORD flags;
    } cases[] = {{false, 0, 3}, {true, 0, 3}, {true, 1, 1}, {true, 8, 8}};
    LogTail log;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.usingSocket);
        if (c.set) SetSetting(L"UsingSocket", c.usingSocket);
        FakeApi api;
        api.answers = {{S_OK, CONNMGR_STATUS_CONNECTED, true}};
        ConnectionMgr mgr(api);
        log.Next();
        EXPECT_EQ(mgr.Connect(30, 2), S_OK);
        ASSERT_EQ(api.flags.size(), 1u);
        EXPECT_EQ(api.flags[0], c.flags);
        char trace[64];
        std::snprintf(trace, sizeof trace, "ConnectionMgr::ConnInfo.dwFlags=%x", unsigned(c.flags));
        std::vector<std::string> lines = log.Next();
        EXPECT_TRUE(Has(lines, trace)) << trace;
        EXPECT_TRUE(Has(lines, "QorHome ConnectionMgr::Connect() Successed !!!"));
    }
}

TEST_F(ConnectionMgrTest, NothingToTryFailsAndHoldsNothing) {
    // All four slots are filled with numbers that name no destination. A shorter text would leave
    // defaults in the remaining slots, and those would be tried.
    SetOrder(L"0,5,6,-1");
    FakeApi api;
    ConnectionMgr mgr(api);
    HRESULT hr = mgr.Connect(30, 2);
    EXPECT_TRUE(FAILED(hr)) << std::hex << hr;
    EXPECT_FALSE(mgr.IsConnected());
    EXPECT_EQ(mgr.GetStatus(), 0u);
    EXPECT_TRUE(api.destinations.empty());
    EXPECT_TRUE(api.sleeps.empty());

    FakeApi none;
    ConnectionMgr noRounds(none);
    EXPECT_TRUE(FAILED(noRounds.Connect(30, 0)));
    EXPECT_TRUE(none.destinations.empty());
}

TEST_F(ConnectionMgrTest, ConnectWhileHeldCallsNothingAndDisconnectReleasesOnce) {
    FakeApi api;
    api.answers = {{S_OK, CONNMGR_STATUS_CONNECTED, true}};
    ConnectionMgr mgr(api);
    ASSERT_EQ(mgr.Connect(30, 2), S_OK);
    EXPECT_TRUE(mgr.IsConnected());
    EXPECT_EQ(mgr.GetStatus(), DWORD(CONNMGR_STATUS_CONNECTED));
    // A held handle makes Connect return S_OK at once; the count of destinations staying at 1
    // shows that no second request was made.
    EXPECT_EQ(mgr.Connect(30, 2), S_OK);
    EXPECT_EQ(api.destinations.size(), 1u);

    LogTail log;
    log.Next();
    mgr.Disconnect();
    EXPECT_EQ(api.released, std::vector<HANDLE>{reinterpret_cast<HANDLE>(1)});
    EXPECT_EQ(api.releaseCache, std::vector<LONG>{1});
    EXPECT_FALSE(mgr.IsConnected());
    // The fake would still report a connected status, so the 0 shows that GetStatus does not pass
    // on an API status once the handle is gone.
    EXPECT_EQ(mgr.GetStatus(), 0u);

    // Without a handle Disconnect only traces.
    mgr.Disconnect();
    EXPECT_EQ(api.released.size(), 1u);
    std::vector<std::string> lines = log.Next();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "QorHome ConnectionMgr::Disconnect()"), 2);
}

// A waiting status ends the walk through the slots for that round: the manager pauses, and gives
// up the handle if another round follows. With two rounds of 0x40 that makes two pauses but one
// release, because the last handle is kept. A round in which every slot fails adds no pause.
TEST_F(ConnectionMgrTest, WaitingStatusesPauseFiveSecondsARound) {
    using Answers = std::deque<FakeApi::Answer>;
    // Four of these fill one whole round, one for each slot of the default order.
    const FakeApi::Answer failed = {E_FAIL, CONNMGR_STATUS_CONNECTIONFAILED, false};
    struct Case {
        const char* name;
        DWORD rounds;
        Answers answers;
        HRESULT result;
        // Connected means only that a handle is held. It is therefore true for a connection still
        // waiting after the last round, and for one whose status is disconnected.
        bool connected;
        size_t pauses;
        size_t released;  // waiting handles given up before the next round
    } cases[] = {
        {"waiting to the end keeps the handle",
         2,
         {{S_OK, 0x40, true}, {S_OK, 0x40, true}},
         S_OK,
         true,
         2,
         1},
        {"each waiting status, then connected",
         4,
         {{S_OK, 0x40, true}, {S_OK, 0x41, true}, {S_OK, 0x42, true}, {S_OK, 0x10, true}},
         S_OK,
         true,
         3,
         3},
        {"waiting, then every slot fails",
         2,
         {{S_OK, 0x42, true}, failed, failed, failed, failed},
         E_FAIL,
         false,
         1,
         1},
        {"another status ends at once",
         3,
         {{S_FALSE, CONNMGR_STATUS_DISCONNECTED, true}},
         S_FALSE,
         true,
         0,
         0},
        {"success without a handle is a failure", 2, {{S_OK, 0x10, false}}, E_FAIL, false, 0, 0},
        {"waiting without a handle is a failure", 2, {{S_OK, 0x40, false}}, E_FAIL, false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeApi api;
        api.answers = c.answers;
        ConnectionMgr mgr(api);
        EXPECT_EQ(mgr.Connect(30, c.rounds), c.result);
        EXPECT_EQ(bool(mgr.IsConnected()), c.connected);
        EXPECT_EQ(api.sleeps, std::vector<DWORD>(c.pauses, 5000));
        EXPECT_EQ(api.released.size(), c.released);
    }
}

// The proxy state is 0 when the setting turns the step off, 3 when a server text was obtained, and
// 1 when the step ran without getting one. GetProxyText is null in the first and last case.
TEST_F(ConnectionMgrTest, TheProviderStepFollowsUsingProxy) {
    {
        SetSetting(L"UsingProxy", 0);
        FakeApi api;
        api.answers = {{S_OK, CONNMGR_STATUS_CONNECTED, true}};
        ConnectionMgr mgr(api);
        ASSERT_EQ(mgr.Connect(30, 2), S_OK);
        EXPECT_EQ(api.providerCalls, 0);
        EXPECT_EQ(mgr.GetProxyState(), 0u);
        EXPECT_EQ(mgr.GetProxyText(), nullptr);
    }
    SetSetting(L"UsingProxy", 1);
    LogTail log;
    {
        FakeApi api;
        api.answers = {{S_OK, CONNMGR_STATUS_CONNECTED, true}};
        ConnectionMgr mgr(api);
        log.Next();
        ASSERT_EQ(mgr.Connect(30, 2), S_OK);
        EXPECT_EQ(api.providerCalls, 1);
        EXPECT_EQ(mgr.GetProxyState(), 3u);
        ASSERT_NE(mgr.GetProxyString(), nullptr);
        EXPECT_STREQ(mgr.GetProxyText(), L"10.0.0.172:80");
        wchar_t copy[8];
        // The text has 13 characters and needs 14 with its terminator, so it cannot fit in 8.
        EXPECT_FALSE(mgr.CopyProxyText(copy, 8));  // too small: cut, and said so
        wchar_t whole[256];
        EXPECT_TRUE(mgr.CopyProxyText(whole, 256));
        EXPECT_STREQ(whole, L"10.0.0.172:80");
        std::vector<std::string> lines = log.Next();
        EXPECT_TRUE(Has(lines, "QorHome doConnMgrProviderMessage(1) START"));
        EXPECT_TRUE(Has(lines, "QorHome doConnMgrProviderMessage()0,10.0.0.172:80"));
        EXPECT_TRUE(Has(lines, "QorHome ConnMgrProviderMessage(0,0) Start"));
    }
    {
        // No proxy from the provider, or no connection to ask about: state 1, no text.
        FakeApi api;
        api.answers = {{S_OK, CONNMGR_STATUS_CONNECTED, true}};
        api.providerResult = E_FAIL;
        ConnectionMgr mgr(api);
        ASSERT_EQ(mgr.Connect(30, 2), S_OK);
        EXPECT_EQ(mgr.GetProxyState(), 1u);
        EXPECT_EQ(mgr.GetProxyText(), nullptr);

        FakeApi down;
        ConnectionMgr failed(down);
        EXPECT_EQ(failed.Connect(30, 1), E_FAIL);
        // Without a handle the provider is not asked, yet the state still becomes 1 and not 0,
        // because the setting has the step turned on.
        EXPECT_EQ(down.providerCalls, 0);
        EXPECT_EQ(failed.GetProxyState(), 1u);
    }
    {
        // A server text filling the whole field is cut to 255 characters.
        FakeApi api;
        api.answers = {{S_OK, CONNMGR_STATUS_CONNECTED, true}};
        // The fake copies all 256 characters with no zero after them, so the manager has to limit
        // its own reading and keep one place for the terminator.
        api.providerText = std::u16string(256, u'x');
        ConnectionMgr mgr(api);
        log.Next();
        ASSERT_EQ(mgr.Connect(30, 2), S_OK);
        ASSERT_NE(mgr.GetProxyText(), nullptr);
        EXPECT_EQ(wcslen(mgr.GetProxyText()), 255u);
        // The part before the comma is the result of taking over the text: 0 when it fitted whole,
        // as above, and 8007007a when it was cut. The cut text is still kept and used.
        EXPECT_TRUE(Has(log.Next(), "QorHome doConnMgrProviderMessage()8007007a," + std::string(255, 'x')));
    }
}

// ---------------------------------------------------------------------------------------------
// Against the handset's connection manager

// The platform's calls with the pauses recorded instead of slept.
class HandsetApiWithFakeClock : public ConnectionApi {
public:
    // Passes everything through unchanged, so the outcome depends on the data links the test has
    // set on the handset.
    HRESULT EstablishConnectionSync(CONNMGR_CONNECTIONINFO* info, HANDLE* connection, DWORD timeoutMs,
                                    DWORD* status) override {
        return ConnMgrEstablishConnectionSync(info, connection, timeoutMs, status);
    }
    HRESULT ConnectionStatus(HANDLE connection, DWORD* status) override {
        return ConnMgrConnectionStatus(connection, status);
    }
    HRESULT ReleaseConnection(HANDLE connection, LONG cache) override {
        return ConnMgrReleaseConnection(connection, cache);
    }
    HRESULT ProviderMessage(HANDLE connection, const GUID* provider, DWORD* index, DWORD msg1, DWORD msg2,
                            BYTE* params, ULONG size) override {
        return ConnMgrProviderMessage(connection, provider, index, msg1, msg2, params, size);
    }
    void Sleep(DWORD milliseconds) override { sleeps.push_back(milliseconds); }
    std::vector<DWORD> sleeps;
};

TEST_F(ConnectionMgrTest, ConnectsThroughTheHandsetWhenTheDataLinkIsOn) {
    // Proxy and link have to be in place before Connect, because the proxy step runs as part of
    // it.
    ASSERT_TRUE(hs::phone::SetProxyText(std::wstring(L"proxy.operator.example:8080")));
    ASSERT_TRUE(hs::phone::SetDataLink(hs::phone::DataLink::WiFi, true));
    SetOrder(L"3,1");  // WAP first: Wi-Fi does not reach it, Internet then connects

    // Instance is shared by the whole process, unlike the local managers elsewhere, so the
    // Disconnect at the end keeps its handle from reaching a later test.
    ConnectionMgr& mgr = ConnectionMgr::Instance();
    ASSERT_EQ(mgr.Connect(1, 2), S_OK);
    EXPECT_TRUE(mgr.IsConnected());
    EXPECT_EQ(mgr.GetStatus(), DWORD(CONNMGR_STATUS_CONNECTED));
    EXPECT_EQ(mgr.GetProxyState(), 3u);
    EXPECT_STREQ(mgr.GetProxyText(), L"proxy.operator.example:8080");

    ASSERT_TRUE(hs::phone::SetDataLink(hs::phone::DataLink::WiFi, false));
    // The status follows the link while the handle is still held: it turns to disconnected by
    // itself, and becomes 0 only after Disconnect.
    EXPECT_EQ(mgr.GetStatus(), DWORD(CONNMGR_STATUS_DISCONNECTED));
    mgr.Disconnect();
    EXPECT_FALSE(mgr.IsConnected());
    EXPECT_EQ(mgr.GetStatus(), 0u);
}

TEST_F(ConnectionMgrTest, AttachGprsBringsCellularUpAndConnects) {
    SetOrder(L"3");  // WAP: only cellular reaches it
    HandsetApiWithFakeClock api;
    LogTail log;
    {
        ConnectionMgr mgr(api);
        // The fixture left cellular down, so Connect can succeed here only if the attach step
        // raises the link first.
        ASSERT_EQ(mgr.AttachGprsAndConnect(30, 2), S_OK);
        EXPECT_EQ(mgr.GetStatus(), DWORD(CONNMGR_STATUS_CONNECTED));
        // The single pause of 2000 belongs to the attach step. No 5000 follows it, so the
        // connection came up without a waiting round.
        EXPECT_EQ(api.sleeps, std::vector<DWORD>{2000});
    }
    // Reads the links back from the handset, to show that the attach changed the phone's own state
    // and not just the manager's.
    hs::phone::DataLinks links;
    ASSERT_TRUE(hs::phone::ReadDataLinks(&links));
    EXPECT_TRUE(links.cellular);
    std::vector<std::string> lines = log.Next();
    EXPECT_TRUE(Has(lines, "QorHome ConnectionMgr Ril Attach GPRS completed"));
    EXPECT_TRUE(Has(lines, "QorHome ConnectionMgr::Connect() Successed !!!"));
}

}  // namespace
