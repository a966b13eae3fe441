// `handset forecast` and the web stand-in it edits: the places and modes the verbs set are what the
// stand-in answers, reached by the forecast partner's host name through the handset's host table.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <windows.h>

#include <chrono>
#include <string>

#include "handset/host/init.h"
#include "handset/wininet.h"
#include "tool_runner.h"

namespace {

using tool_runner::Result;
using tool_runner::RunTool;

// Changes the forecast settings with RunTool, then requests pages over WinInet as a client would
// and compares status, body and completeness with what was set. WebStandIn starts the server
// process for the length of a scope; Fetch needs it, or a booted handset, to be running.
// HostsEntry reads the registry value that names the address and port behind the partner's host
// name, which the port test expects the server to rewrite. Settings made by the tool reach a
// server that is already running, so one WebStandIn serves several modes in turn.
constexpr char kPartner[] = "http://forecast.qorpartner.example";
// The path stops after "locCode=" so that a test can append a place code. Requests with another
// `ac` value, or with none, are expected to get 403.
constexpr char kForecastPath[] = "/widget/qor/forecast-data_v3.asp?ac=Qm7vXe4L&locCode=";
constexpr char kHeader[] = "<?xml version=\"1.0\" encoding=\"latin1\" ?>";

bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// The defaults are what a request that never opened leaves behind: status 0 matches no expected
// status, so such a test fails at the status check.
struct Answer {
    bool opened = false;
    DWORD status = 0;
    std::string body;
    bool complete = false;  // every read succeeded
};

// A GET as the forecast service sends it: WinInet, the host name of the partner.
Answer Fetch(const std::string& url) {
    Answer answer;
    HINTERNET internet = InternetOpenW(L"NetFetch", INTERNET_OPEN_TYPE_DIRECT, nullptr, nullptr, 0);
    // Widens byte by byte, which is right for ASCII; the URLs here are plain ASCII.
    std::wstring wide(url.begin(), url.end());
    HINTERNET request = InternetOpenUrlW(internet, wide.c_str(), nullptr, 0, INTERNET_FLAG_NO_CACHE_WRITE, 0);
    if (request) {
        answer.opened = true;
        DWORD size = sizeof answer.status;
        HttpQueryInfoW(request, HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, &answer.status, &size,
                       nullptr);
        char chunk[512];
        for (;;) {
            DWORD got = 0;
            // A failed read leaves `complete` false but keeps the bytes already received, which is
            // how a cut answer is told from a whole one. A read that succeeds with 0 bytes is the
            // normal end.
            if (!InternetReadFile(request, chunk, sizeof chunk, &got)) break;
            if (got == 0) {
                answer.complete = true;
                break;
            }
            answer.body.append(chunk, got);
        }
        InternetCloseHandle(request);
    }
    InternetCloseHandle(internet);
    return answer;
}

std::string HostsEntry() {
    HKEY key = nullptr;
    wchar_t target[64] = {};
    // The buffer is zeroed and its last character is held back from the query, so the text ends in
    // a null even if the value was stored without one. With no key or value the result is an empty
    // string.
    DWORD size = sizeof target - sizeof(wchar_t), type = 0;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"Software\\Handset\\Hosts", 0, 0, &key) == ERROR_SUCCESS) {
        RegQueryValueExW(key, L"forecast.qorpartner.example", nullptr, &type, reinterpret_cast<BYTE*>(target),
                         &size);
        RegCloseKey(key);
    }
    std::wstring text(target);
    return std::string(text.begin(), text.end());
}

// The web stand-in of the test's handset, started as the boot starts it and ended with the test.
class WebStandIn {
public:
    WebStandIn() {
        // The event must exist before the process starts, or its signal could come with nobody
        // holding the event. The number 25 in the event's name is also the command line passed to
        // the process.
        HANDLE up = CreateEventW(nullptr, TRUE, FALSE, hs::init::StartedEventName(25).c_str());
        PROCESS_INFORMATION info{};
        wchar_t commandLine[] = L"25";
        EXPECT_TRUE(CreateProcessW(L"\\Windows\\webstandin.exe", commandLine, nullptr, nullptr, FALSE, 0,
                                   nullptr, nullptr, nullptr, &info));
        process_ = info.hProcess;
        if (info.hThread) CloseHandle(info.hThread);
        // Waiting for the process as well ends the wait early if it dies: the result is then
        // WAIT_OBJECT_0 + 1, and the check fails without using up the 10 seconds.
        HANDLE either[] = {up, process_};
        EXPECT_EQ(WAIT_OBJECT_0, WaitForMultipleObjects(2, either, FALSE, 10000))
            << "the stand-in did not start";
        CloseHandle(up);
    }
    ~WebStandIn() {
        // The handle is null if the process was never created, and then there is nothing to end.
        if (!process_) return;
        TerminateProcess(process_, 0);
        // TerminateProcess does not wait for the end, so this wait lets the process go before the
        // test continues.
        WaitForSingleObject(process_, 5000);
        CloseHandle(process_);
    }

private:
    HANDLE process_ = nullptr;
};

TEST(ForecastVerb, ListsSetsAndRefusesBadForms) {
    Result list = RunTool({"forecast"});
    ASSERT_EQ(list.exit, 0) << list.err;
    // rfind with position 0 can match only at the start of the text, so a result of 0 means
    // "begins with" and a mode line further down would not count.
    EXPECT_EQ(list.out.rfind("mode normal\n", 0), 0u) << list.out;
    EXPECT_TRUE(Contains(list.out, "\nUS1007 ")) << list.out;
    EXPECT_TRUE(Contains(list.out, " New York\n")) << list.out;

    Result set = RunTool({"forecast", "set", "US1007", "-4", "22"});
    ASSERT_EQ(set.exit, 0) << set.err;
    EXPECT_EQ(set.out, "");
    // "normal" comes last because the check at the end of the test expects that mode. The shown
    // line joins the mode and its argument: {"slow", "20"} gives "mode slow 20" and {"cut"} gives
    // "mode cut".
    for (const auto& mode : std::vector<std::vector<std::string>>{
             {"slow", "20"}, {"error", "503"}, {"cut"}, {"badheader"}, {"normal"}}) {
        std::vector<std::string> args = {"forecast", "mode"};
        args.insert(args.end(), mode.begin(), mode.end());
        Result r = RunTool(args);
        ASSERT_EQ(r.exit, 0) << r.err;
        std::string shown = mode[0] + (mode.size() > 1 ? " " + mode[1] : "");
        EXPECT_EQ(RunTool({"forecast"}).out.rfind("mode " + shown + "\n", 0), 0u) << shown;
    }
    EXPECT_TRUE(Contains(RunTool({"forecast"}).out, "\nUS1007 -4 22 New York\n"));

    // Exit 1 is for a well-formed command that names an unknown place; exit 2 is for a wrong form,
    // such as a word for a number, a value out of range, or a missing or extra argument.
    struct Bad {
        std::vector<std::string> args;
        int exit;
    } bad[] = {
        {{"forecast", "set", "XX0000", "50", "1"}, 1},  // no such place
        {{"forecast", "set", "US1007", "hot", "1"}, 2},
        {{"forecast", "set", "US1007", "500", "1"}, 2},
        {{"forecast", "set", "US1007", "50", "0"}, 2},
        {{"forecast", "set", "US1007", "50"}, 2},
        {{"forecast", "mode", "slow"}, 2},
        {{"forecast", "mode", "slow", "0"}, 2},
        {{"forecast", "mode", "error", "99"}, 2},
        {{"forecast", "mode", "cut", "now"}, 2},
        {{"forecast", "mode", "sunny"}, 2},
        {{"forecast", "sunny"}, 2},
    };
    for (const Bad& b : bad) {
        Result r = RunTool(b.args);
        EXPECT_EQ(r.exit, b.exit) << b.args[2] << " " << (b.args.size() > 3 ? b.args[3] : "") << ": "
                                  << r.err;
    }
    // Nothing a refused form asked for was kept.
    EXPECT_TRUE(Contains(RunTool({"forecast"}).out, "\nUS1007 -4 22 New York\n"));
    EXPECT_EQ(RunTool({"forecast"}).out.rfind("mode normal\n", 0), 0u);
}

TEST(ForecastVerb, TheStandInAnswersWhatTheVerbsSet) {
    // The temperature and icon are stored before the server starts, so it has to take them from
    // the handset's stored state.
    ASSERT_EQ(RunTool({"forecast", "set", "SE1007", "-4", "22"}).exit, 0);
    WebStandIn standIn;

    Answer a = Fetch(std::string(kPartner) + kForecastPath + "SE1007");
    ASSERT_TRUE(a.opened);
    EXPECT_EQ(a.status, 200u);
    // kHeader is exactly 40 characters long, so this compares the whole XML declaration.
    EXPECT_EQ(a.body.compare(0, 40, kHeader), 0) << a.body;
    for (const char* part : {"<location name=\"Stockholm\"", "<temp f=\"-4\"/>", "<condition icon=\"22\"/>",
                             "<day number=\"5\"><name>", "</weather>"}) {
        EXPECT_TRUE(Contains(a.body, part)) << part << " missing from\n" << a.body;
    }
    // By position: the nearest place.
    Answer near = Fetch(std::string(kPartner) +
                        "/widget/qor/lat-lon-search.asp?ac=Qm7vXe4L&lat=59.329444&lon=18.068611");
    EXPECT_EQ(near.status, 200u);
    EXPECT_TRUE(Contains(near.body, "<location name=\"Stockholm\"")) << near.body;

    // 403 stands for a wrong or absent access code, 404 for an unknown place or page, and 400 for
    // a missing or unusable argument: "north" is no number, and latitude 91 lies past the pole at
    // 90.
    struct Refused {
        std::string target;
        DWORD status;
    } refused[] = {
        {"/widget/qor/forecast-data_v3.asp?ac=wrong&locCode=SE1007", 403},
        {"/widget/qor/forecast-data_v3.asp?locCode=SE1007", 403},
        {"/widget/qor/forecast-data_v3.asp?ac=Qm7vXe4L&locCode=XX0000", 404},
        {"/widget/qor/forecast-data_v3.asp?ac=Qm7vXe4L", 400},
        {"/widget/qor/lat-lon-search.asp?ac=Qm7vXe4L&lat=north&lon=18", 400},
        {"/widget/qor/lat-lon-search.asp?ac=Qm7vXe4L&lat=91&lon=18", 400},
        {"/no/such/page", 404},
    };
    for (const Refused& r : refused) {
        EXPECT_EQ(Fetch(std::string(kPartner) + r.target).status, r.status) << r.target;
    }

    ASSERT_EQ(RunTool({"forecast", "mode", "error", "503"}).exit, 0);
    EXPECT_EQ(Fetch(std::string(kPartner) + kForecastPath + "SE1007").status, 503u);

    ASSERT_EQ(RunTool({"forecast", "mode", "badheader"}).exit, 0);
    // This mode spoils just the start of the answer: the status stays 200 and the closing tag
    // still arrives, so a client can notice it only by looking at the declaration.
    Answer bad = Fetch(std::string(kPartner) + kForecastPath + "SE1007");
    EXPECT_EQ(bad.status, 200u);
    EXPECT_NE(bad.body.compare(0, 40, kHeader), 0) << bad.body;
    EXPECT_TRUE(Contains(bad.body, "</weather>"));

    ASSERT_EQ(RunTool({"forecast", "mode", "cut"}).exit, 0);
    // The status is 200 here too, and part of the body arrives. The failed read and the missing
    // closing tag are what show the cut.
    Answer cut = Fetch(std::string(kPartner) + kForecastPath + "SE1007");
    EXPECT_EQ(cut.status, 200u);
    EXPECT_FALSE(cut.complete);
    EXPECT_FALSE(cut.body.empty());
    EXPECT_FALSE(Contains(cut.body, "</weather>")) << cut.body;

    // The argument counts seconds: 1 must delay the whole fetch by at least 1000 ms. There is no
    // upper bound, so a loaded machine does not fail the test.
    ASSERT_EQ(RunTool({"forecast", "mode", "slow", "1"}).exit, 0);
    auto start = std::chrono::steady_clock::now();
    Answer slow = Fetch(std::string(kPartner) + kForecastPath + "SE1007");
    auto took =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    EXPECT_EQ(slow.status, 200u);
    EXPECT_TRUE(Contains(slow.body, "</weather>"));
    EXPECT_GE(took.count(), 1000);

    ASSERT_EQ(RunTool({"forecast", "mode", "normal"}).exit, 0);
    EXPECT_TRUE(Fetch(std::string(kPartner) + kForecastPath + "SE1007").complete);
}

TEST(ForecastVerb, TheStandInMovesToAFreePortAndTheHostTableFollows) {
    // A port of the test's own is what the host table names: the stand-in cannot have it.
    int taken = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    ASSERT_EQ(0, ::bind(taken, reinterpret_cast<sockaddr*>(&address), size));
    ASSERT_EQ(0, ::listen(taken, 1));
    ASSERT_EQ(0, ::getsockname(taken, reinterpret_cast<sockaddr*>(&address), &size));
    std::string occupied = "127.0.0.1:" + std::to_string(ntohs(address.sin_port));
    ASSERT_EQ(RunTool({"reg", "set", "HKEY_LOCAL_MACHINE\\Software\\Handset\\Hosts",
                       "forecast.qorpartner.example", "sz", occupied})
                  .exit,
              0);
    {
        // The inner scope ends the server before the port is released. The fetch goes by host
        // name, so a 200 shows that the new entry is in use: the listening socket of the test
        // accepts nothing and would never answer.
        WebStandIn standIn;
        EXPECT_NE(HostsEntry(), occupied);
        EXPECT_EQ(HostsEntry().rfind("127.0.0.1:", 0), 0u) << HostsEntry();
        EXPECT_EQ(Fetch(std::string(kPartner) + kForecastPath + "US1007").status, 200u);
    }
    ::close(taken);
}

TEST(ForecastVerb, BootStartsTheStandInAndStopEndsIt) {
    Result boot = RunTool({"boot"});
    EXPECT_TRUE(Contains(boot.out, " \\Windows\\webstandin.exe\n")) << boot.out << boot.err;
    // The fetch follows boot with no wait between, so the server must be answering by the time
    // boot returns.
    EXPECT_EQ(Fetch(std::string(kPartner) + kForecastPath + "TW1007").status, 200u);
    Result stop = RunTool({"stop"});
    EXPECT_TRUE(Contains(stop.out, " \\Windows\\webstandin.exe\n")) << stop.out;
}

}  // namespace
