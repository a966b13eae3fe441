#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "NetFetch.h"
#include "ciq_agent.h"
#include "handset/host/root.h"
#include "handset/testing/http_server.h"

namespace {

using netfetch::CIQAgent;

// Creates the key or opens the one already there, so a second call replaces the value. A failed
// ASSERT here leaves only this helper: the test is marked failed but runs on.
void SetDword(const wchar_t* path, const wchar_t* name, DWORD value) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, path, 0, nullptr, 0, 0, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value),
              ERROR_SUCCESS);
    RegCloseKey(key);
}

// The stand-in's lines: "<call> ...".
std::vector<std::string> ClientLog() {
    // When no call was logged and the file does not exist, the stream reads nothing and the list
    // is empty.
    std::ifstream in(hs::RootPath("standins/CIQClient.log"));
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// The record bytes of a logged IQ_SubmitMetric line.
std::vector<unsigned> RecordOf(const std::string& line) {
    // The hex text is the fourth field: "0A00" gives 10 and 0. A line without that field, such as
    // "IQ_InitClient -> 0", gives an empty record.
    std::istringstream fields(line);
    std::string call, metric, size, hex;
    fields >> call >> metric >> size >> hex;
    std::vector<unsigned> bytes;
    for (size_t i = 0; i + 1 < hex.size(); i += 2) bytes.push_back(std::stoul(hex.substr(i, 2), nullptr, 16));
    return bytes;
}

TEST(CIQAgent, BearerFollowsTheSystemStateInOrder) {
    struct Case {
        DWORD cradled, wlan, cellular;
        uint8_t bearer;
    };
    // The first row sets both Cradled and WlanStatus and expects 6, the second sets WlanStatus
    // beside a cellular value and expects 4, which pins the order of the checks. The rest leave
    // only the cellular value to decide; 0x24 has two bits set, 0x20 and 0x04, and must still give
    // 3.
    for (Case c : {Case{1, 1, 0, 6}, Case{0, 1, 0x08, 4}, Case{0, 0, 0x02, 3}, Case{0, 0, 0x10, 6},
                   Case{0, 0, 0x40, 6}, Case{0, 0, 0x01, 6}, Case{0, 0, 0x24, 3}}) {
        // All three values are written for each row, so none is left over from the row before.
        SetDword(L"System\\State\\Hardware", L"Cradled", c.cradled);
        SetDword(L"Software\\Drivers\\WLAN", L"WlanStatus", c.wlan);
        SetDword(L"System\\State\\Phone", L"Cellular System Connected", c.cellular);
        EXPECT_EQ(CIQAgent::Bearer(), c.bearer) << c.cradled << " " << c.wlan << " " << c.cellular;
    }
}

TEST(CIQAgent, OnlyADwordOfOneEnables) {
    // This needs a registry in which EnableCIQ has not been set to 1 yet.
    EXPECT_FALSE(CIQAgent::IsEnabled());
    SetDword(L"Software\\Qor\\CIQAgent", L"EnableCIQ", 2);
    EXPECT_FALSE(CIQAgent::IsEnabled());
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, L"Software\\Qor\\CIQAgent", 0, nullptr, 0, 0, nullptr, &key,
                              nullptr),
              ERROR_SUCCESS);
    // Four bytes is also the size of a DWORD, so only the value's type tells this one from a
    // number.
    ASSERT_EQ(RegSetValueExW(key, L"EnableCIQ", 0, REG_SZ, reinterpret_cast<const BYTE*>(L"1"), 4),
              ERROR_SUCCESS);
    RegCloseKey(key);
    EXPECT_FALSE(CIQAgent::IsEnabled());
    SetDword(L"Software\\Qor\\CIQAgent", L"EnableCIQ", 1);
    EXPECT_TRUE(CIQAgent::IsEnabled());
}

TEST(CIQAgent, DisabledOrMissingClientSkipsEveryReport) {
    // The first two checks run while the agent is disabled, the later ones with it enabled but no
    // library to load. Submits return false in both states, and Deinit still succeeds because
    // nothing was started.
    CIQAgent missing(L"NoSuchMetricsClient.dll");
    EXPECT_FALSE(missing.Load());
    EXPECT_FALSE(missing.SubmitRequestMetrics(L"/", 10, 1, 0, 22));
    SetDword(L"Software\\Qor\\CIQAgent", L"EnableCIQ", 1);
    EXPECT_TRUE(missing.Load());  // a failed load still succeeds and is tried again later
    EXPECT_FALSE(missing.Init());
    EXPECT_FALSE(missing.SubmitResponseMetrics(L"/", 10, 1, 200, 22));
    EXPECT_TRUE(missing.Deinit());
}

TEST(CIQAgent, AFailedInitIsTriedAgainAndShutdownClearsIt) {
    SetDword(L"Software\\Qor\\CIQAgent", L"EnableCIQ", 1);
    // A value named after a client function sets what that function returns. With 5 here the
    // submit below fails at the initialisation, and no IQ_SubmitMetric line is logged for it.
    SetDword(L"Software\\Handset\\StandIns\\CIQClient", L"IQ_InitClient", 5);
    CIQAgent agent;
    EXPECT_FALSE(agent.SubmitRequestMetrics(L"/", 10, 1, 0, 22));
    SetDword(L"Software\\Handset\\StandIns\\CIQClient", L"IQ_InitClient", 0);
    // A submit initialises the client itself when that has not succeeded yet, which gives the
    // second IQ_InitClient line. The failing submit after it adds no third: a refused metric does
    // not undo the initialisation.
    EXPECT_TRUE(agent.SubmitRequestMetrics(L"/", 10, 1, 2, 22));
    SetDword(L"Software\\Handset\\StandIns\\CIQClient", L"IQ_SubmitMetric", 3);
    EXPECT_FALSE(agent.SubmitRequestMetrics(L"/", 10, 1, 0, 22));
    SetDword(L"Software\\Handset\\StandIns\\CIQClient", L"IQ_Shutdown", 1);
    EXPECT_FALSE(agent.Deinit());  // the flag stays set: the next try shuts down again
    SetDword(L"Software\\Handset\\StandIns\\CIQClient", L"IQ_Shutdown", 0);
    EXPECT_TRUE(agent.Deinit());
    EXPECT_TRUE(agent.Deinit());  // nothing left to shut down
    agent.Unload();
    auto log = ClientLog();
    std::vector<std::string> calls;
    for (auto& line : log) calls.push_back(line.substr(0, line.find(' ')));
    // The third Deinit leaves no line, since the second one's success cleared the flag.
    EXPECT_EQ(calls, (std::vector<std::string>{"IQ_InitClient", "IQ_InitClient", "IQ_SubmitMetric",
                                               "IQ_SubmitMetric", "IQ_Shutdown", "IQ_Shutdown"}));
    // The first submit that got through: size 10 and connection 1 take four bytes each, low byte
    // first, then comes 1 for the method value 2, two zero bytes, the application type 22 and the
    // bearer.
    EXPECT_EQ(RecordOf(log[2]), (std::vector<unsigned>{10, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 22, 3}));
}

// Lets a test sleep until the client reports its worker's end. The client keeps a pointer to this
// object as its callback context, so the client has to be released before the object goes out of
// scope.
struct Ended {
    std::mutex lock;
    std::condition_variable changed;
    bool done = false;
    static void Callback(IAsyncNetFetch*, void* context, DWORD status, DWORD) {
        auto* self = static_cast<Ended*>(context);
        std::lock_guard guard(self->lock);
        if (status == NETFETCH_STATUS_WORKER_ENDED) self->done = true;
        self->changed.notify_all();
    }
    bool Wait() {
        std::unique_lock guard(lock);
        // The condition is tested before sleeping, so an end reported before this call is not
        // missed. After 20 seconds the wait gives up and returns false.
        return changed.wait_for(guard, std::chrono::seconds(20), [&] { return done; });
    }
};

TEST(CIQAgent, ADownloadReportsItsRequestAndResponseRecords) {
    SetDword(L"Software\\Qor\\CIQAgent", L"EnableCIQ", 1);
    SetDword(L"Software\\Drivers\\WLAN", L"WlanStatus", 1);
    hs::testing::HttpTestServer server;
    server.Answer("/m.xml", {.body = std::string(100, 'm')});
    IAsyncNetFetch* client = nullptr;
    ASSERT_EQ(CreateAsyncNetFetch(&client), 0u);
    Ended ended;
    client->SetStatusCallback(Ended::Callback, &ended);
    // The 7 set here must come back as the application type in both records, next to the bearer 4
    // that WlanStatus 1 gives.
    EXPECT_EQ(qorSetCiqInfo(client, 7, 0), 0u);
    std::string url = server.Url("/m.xml");
    ASSERT_EQ(
        client->SendRequest(std::wstring(url.begin(), url.end()).c_str(), L"\\m.xml", 2, L"NetFetch", FALSE),
        0u);
    ASSERT_TRUE(ended.Wait());
    EXPECT_EQ(ReleaseAsyncNetFetch(client), 0u);

    auto log = ClientLog();
    // One initialisation and two submits: releasing a client does not shut the metrics client
    // down, which would log a fourth line.
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(log[0], "IQ_InitClient -> 0");
    // The 30 characters compared end after the size field, just before the record's hex text.
    EXPECT_EQ(log[1].substr(0, 30), "IQ_SubmitMetric 0x4E543046 13 ");
    EXPECT_EQ(log[2].substr(0, 30), "IQ_SubmitMetric 0x4E543130 14 ");
    auto request = RecordOf(log[1]);
    auto response = RecordOf(log[2]);
    ASSERT_EQ(request.size(), 13u);
    // The response record is one byte longer: four bytes starting with the status stand before the
    // application type, where the request has three starting with the method.
    ASSERT_EQ(response.size(), 14u);
    // Default headers count 13, "/m.xml" 6, GET 3, "HTTP/1.1" 8, the accept type 40.
    EXPECT_EQ(request[0] | request[1] << 8, 13u + 6 + 3 + 8 + 40);
    // A method value of 2 is no POST but counts as one for the metrics.
    EXPECT_EQ(std::vector<unsigned>(request.begin() + 8, request.end()),
              (std::vector<unsigned>{1, 0, 0, 7, 4}));
    EXPECT_EQ(std::vector<unsigned>(request.begin() + 4, request.begin() + 8),
              std::vector<unsigned>(response.begin() + 4, response.begin() + 8));  // one connection
    // Only a lower bound, as the test does not fix which headers the server adds.
    EXPECT_GT(response[0] | response[1] << 8, 100u + 17);                          // body and headers
    EXPECT_EQ(std::vector<unsigned>(response.begin() + 8, response.end()),
              (std::vector<unsigned>{200, 0, 0, 0, 7, 4}));
}

}  // namespace
