// The forecast service against a partner on the loopback address: which slots download, the
// request, the cache it rewrites with "Status" last, the per-city failures, no data connection,
// the time-out, and the readers of the cache.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>

#include "base/connection_mgr.h"
#include "handset/host/root.h"
#include "tabs/weather/accuweather.h"
#include "weather_test_support.h"

namespace {

using namespace weather_test;
using hs::testing::HttpReply;
using hs::testing::HttpRequestSeen;
using hs::testing::HttpTestServer;

// These paths are spelled out for reading the cache back, while MakeSlot takes its path from
// CityWeatherCache::SlotPath. A change of the key layout has to be made in both places.
constexpr wchar_t kSlot0[] = L"\\SOFTWARE\\Qor\\Pelara2D\\Weather\\0";
constexpr wchar_t kSlot1[] = L"\\SOFTWARE\\Qor\\Pelara2D\\Weather\\1";
constexpr wchar_t kSlot2[] = L"\\SOFTWARE\\Qor\\Pelara2D\\Weather\\2";
// An upper bound only: WaitForQueryEnd returns as soon as the query has ended, so the 30 seconds
// are spent only when a download hangs. It has to stay above the query's own time-out.
constexpr DWORD kWaitMs = 30000;

// `position` is the city's place in the user's list, independent of the slot number; 255 marks a
// slot that is not in use. A null `code` leaves "LocationCode" as it is and does not delete an
// older one. The ASSERTs end only this helper when they fail, and the calling test goes on.
void MakeSlot(int slot, DWORD position, const wchar_t* code) {
    CStr path;
    ASSERT_TRUE(CityWeatherCache::SlotPath(slot, path));
    CRegHelper key;
    ASSERT_TRUE(key.Open(HKEY_LOCAL_MACHINE, path.GetBuffer()));
    ASSERT_TRUE(key.SetDWORD(L"CurrentCountryIndex", position));
    if (code != nullptr) {
        ASSERT_TRUE(key.SetString(L"LocationCode", code));
    }
}

// The image's provisioned cities and settings are replaced by each test's own.
class AccuweatherTest : public ::testing::Test {
protected:
    // The weather key goes before a test writes its slots, so no city, time or status of an
    // earlier test can be read as a result of this one.
    void SetUp() override {
        CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        RegDeleteKeyW(HKEY_LOCAL_MACHINE, weather::kWeatherKey);
        UsePartner(server);
        SetDataLink(true);
        service.SetNotifyWindow(sink.Window());
    }

    // Answers by location code; codes without an answer get 404.
    void Serve(std::map<std::string, HttpReply> replies) {
        // The replies are captured by value because the server calls the handler after Serve has
        // returned. `codes` keeps growing over several downloads until a test clears it.
        server.SetHandler([this, replies](const HttpRequestSeen& request) {
            // The code is compared in its escaped form, so the keys of `replies` must be written
            // that way too: "%7C" for a bar and "%20" for a space.
            std::string code = QueryValue(request.target, "locCode");
            {
                std::lock_guard<std::mutex> hold(lock);
                codes.push_back(code);
            }
            auto found = replies.find(code);
            if (found != replies.end()) return found->second;
            HttpReply missing;
            missing.status = 404;
            missing.reason = "Not Found";
            return missing;
        });
    }

    // Runs one download to its end.
    void Download() {
        // Refresh only starts the query thread; the cache and `codes` are complete once the wait
        // has succeeded. Argument 0 asks for the cities of the list, 1 for the single place.
        ASSERT_EQ(service.Refresh(0), S_OK);
        ASSERT_TRUE(service.WaitForQueryEnd(kWaitMs));
    }

    HttpTestServer server;
    MessageSink sink;
    // Declared after the server and the sink, so it is destroyed before them: its destructor stops
    // a running download while the partner and the message window still exist.
    Accuweather service;
    std::mutex lock;
    std::vector<std::string> codes;
};

TEST_F(AccuweatherTest, TheCitiesInTheListDownloadInSlotOrderAndStatusComesLast) {
    // Positions 1, 255 and 0; the list holds two. Slot 2 has no code of its own: the settings' is used.
    MakeSlot(0, 1, L"EUR|SE|SW015|STOCKHOLM");
    MakeSlot(1, 255, L"EUR|NO|OSLO");
    MakeSlot(2, 0, nullptr);
    SetSetting(L"TotalCountryValue", 2);
    SetSetting(L"CurrentCountryIndex", 0);
    WeatherSettings().SetLocationCode(L"ASI TW 1007");
    CityWeatherCache::WriteStatus(WeatherDownloading);
    Answer stockholm, taipei;
    taipei.temp = "88";
    Serve({{"EUR%7CSE%7CSW015%7CSTOCKHOLM", Reply(stockholm)}, {"ASI%20TW%201007", Reply(taipei)}});
    // The first city is in the cache, with its times, before the second is asked for; "Status" waits.
    std::map<std::string, HttpReply> replies = {{"EUR%7CSE%7CSW015%7CSTOCKHOLM", Reply(stockholm)}};
    // Starts as false, so the test also fails when the second city is never asked for.
    bool firstDoneBeforeSecond = false;
    // The query thread is waiting for this reply while the handler runs, so the handler sees the
    // cache exactly between the two cities: slot 0 complete, "Status" still on downloading.
    server.SetHandler([&](const HttpRequestSeen& request) {
        std::string code = QueryValue(request.target, "locCode");
        {
            std::lock_guard<std::mutex> hold(lock);
            codes.push_back(code);
        }
        if (code == "ASI%20TW%201007") {
            CRegHelper slot;
            firstDoneBeforeSecond =
                ReadText(kSlot0, L"CurrentTemp") == L"50" &&
                ReadText(L"\\SOFTWARE\\Qor\\Pelara2D\\Weather\\0\\Forecast4", L"Icon") == L"5" &&
                CityWeatherCache::OpenSlot(0, slot) && weather::IsTimePresent(slot, L"LastUpdateAction") &&
                Status(weather::kWeatherKey) == WeatherDownloading;
            return Reply(taipei);
        }
        return Reply(stockholm);
    });
    Download();

    EXPECT_EQ(codes, (std::vector<std::string>{"EUR%7CSE%7CSW015%7CSTOCKHOLM", "ASI%20TW%201007"}));
    std::vector<HttpRequestSeen> requests = server.Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].target,
              "/widget/qor/forecast-data_v3.asp?ac=Qm7vXe4L&locCode=EUR%7CSE%7CSW015%7CSTOCKHOLM");
    EXPECT_EQ(requests[0].method, "GET");
    EXPECT_EQ(requests[0].Header("User-Agent"), "NetFetch");
    EXPECT_TRUE(firstDoneBeforeSecond);
    EXPECT_EQ(Status(weather::kWeatherKey), WeatherDone);
    EXPECT_EQ(ReadText(kSlot2, L"CurrentTemp"), L"88");
    EXPECT_EQ(ReadText(L"\\SOFTWARE\\Qor\\Pelara2D\\Weather\\2\\Forecast0", L"DayCode"), L"Monday");
    EXPECT_EQ(ReadText(L"\\SOFTWARE\\Qor\\Pelara2D\\Weather\\2\\Forecast4", L"LowTemp"), L"44");
    // Slot 1 has a code, yet position 255 keeps it out of the download, so no temperature was ever
    // written there.
    EXPECT_EQ(ReadText(kSlot1, L"CurrentTemp"), L"<missing>");
    // The current city (position 0, slot 2) also stamps the top key.
    CRegHelper top, slot0;
    ASSERT_TRUE(top.Open(HKEY_LOCAL_MACHINE, weather::kWeatherKey));
    ASSERT_TRUE(CityWeatherCache::OpenSlot(0, slot0));
    ULONGLONG topTime = 0, cityTime = 0;
    EXPECT_TRUE(weather::ReadTime(top, L"LastUpdate", &topTime));
    EXPECT_TRUE(weather::ReadTime(slot0, L"LastUpdate", &cityTime));
    // "CurrentCountryIndex" 0 is a position and leads to slot 2, which downloads after slot 0. The
    // top key's time therefore can't be earlier than slot 0's, but may equal it when both fall in
    // one clock tick.
    EXPECT_GE(topTime, cityTime);
    auto done = sink.Take(WM_WEATHER_CITY_DONE);
    ASSERT_EQ(done.size(), 2u);
    // The number is a running count of finished cities, not a slot or a position: slot 0 at
    // position 1 reports 1, and slot 2 at position 0 reports 2.
    EXPECT_EQ(done[0].first, 1u);
    EXPECT_EQ(done[1].first, 2u);
}

TEST_F(AccuweatherTest, WithAddCityOnlyTheCurrentCityDownloadsAndOneCityPostsNoProgress) {
    MakeSlot(0, 0, L"A1");
    MakeSlot(1, 1, L"B2");
    MakeSlot(2, 2, L"C3");
    SetSetting(L"TotalCountryValue", 3);
    SetSetting(L"CurrentCountryIndex", 1);
    SetSetting(L"IsAddCity", 1);
    Serve({{"A1", Reply(Answer())}, {"B2", Reply(Answer())}, {"C3", Reply(Answer())}});
    Download();
    EXPECT_EQ(codes, std::vector<std::string>{"B2"});
    EXPECT_EQ(Status(weather::kWeatherKey), WeatherDone);
    EXPECT_EQ(sink.Take(WM_WEATHER_CITY_DONE).size(), 1u);  // the list holds three

    // With a total of 1 only position 0 belongs to the list, so B2 and C3 drop out although their
    // slots remain. "CurrentCountryIndex" is still 1, which no longer chooses the city once
    // "IsAddCity" is 0.
    SetSetting(L"TotalCountryValue", 1);
    SetSetting(L"IsAddCity", 0);
    codes.clear();
    Download();
    EXPECT_EQ(codes, std::vector<std::string>{"A1"});
    EXPECT_TRUE(sink.Take(WM_WEATHER_CITY_DONE).empty());
}

TEST_F(AccuweatherTest, ABadAnswerFailsOnlyItsCityAndTheDownload) {
    struct Case {
        const char* name;
        HttpReply reply;
        bool written;  // the city's new values are in the cache
    };
    Answer header, end, utf8, lacksDay4, big;
    // Index 20 is the first letter of "encoding". The length stays the same, so the refusal can
    // only come from comparing the bytes.
    header.header[20] = 'X';
    // "UTF-8" is one character shorter than "latin1"; the blank at the end brings the header back
    // to 40 bytes, so again the content decides and not the length.
    utf8.header = "<?xml version=\"1.0\" encoding=\"UTF-8\" ?> ";
    end.end = false;
    lacksDay4.days.erase(lacksDay4.days.begin() + 3);
    big.padding = std::string(12000, 'x');
    HttpReply notXml;
    // The header and the end marker are both in place, so this answer passes the byte checks and
    // fails only when the document is loaded, because <temp> is never closed.
    notXml.body = std::string(Answer().header) + "<weather><current><temp f=\"50\"></weather>";
    HttpReply missing;
    missing.status = 404;
    HttpReply empty;
    // Only the last case has `written` set: its current values and first three days can be read
    // and are stored, yet the missing day still makes the city count as failed. It must stay last,
    // since the checks after the loop read what it left in slot 1.
    Case cases[] = {{"header differs", Reply(header), false},
                    {"UTF-8 header", Reply(utf8), false},
                    {"no end marker", Reply(end), false},
                    {"not XML", notXml, false},
                    {"404", missing, false},
                    {"empty", empty, false},
                    {"lacks day 4", Reply(lacksDay4), true}};
    MakeSlot(0, 0, L"GOOD1");
    // The bad city stands between two good ones, so the value in slot 2 shows that the download
    // goes on after a failure.
    MakeSlot(1, 1, L"BAD");
    MakeSlot(2, 2, L"GOOD2");
    SetSetting(L"TotalCountryValue", 3);
    SetSetting(L"CurrentCountryIndex", 0);
    Answer good;
    good.temp = "77";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The bad city holds an older forecast, which stays unless its answer was usable.
        PlaceForecast old;
        old.currentTemp = L"1";
        // Day 4 gets an old high so that the empty value read after the loop proves the day was
        // overwritten and not just never set.
        old.days[3].high = L"2";
        ASSERT_EQ(CityWeatherCache::WriteCity(1, old, false), S_OK);
        // Removes the 77 of the previous round, which would otherwise satisfy the check below
        // without a new download. The position and code go with the key, so MakeSlot writes them
        // again.
        RegDeleteKeyW(HKEY_LOCAL_MACHINE, kSlot0);
        MakeSlot(0, 0, L"GOOD1");
        Serve({{"GOOD1", Reply(good)}, {"BAD", c.reply}, {"GOOD2", Reply(good)}});
        Download();
        EXPECT_EQ(ReadText(kSlot0, L"CurrentTemp"), L"77");
        EXPECT_EQ(ReadText(kSlot2, L"CurrentTemp"), L"77");
        EXPECT_EQ(ReadText(kSlot1, L"CurrentTemp"), c.written ? L"50" : L"1");
        // Any failed city fails the download; the earlier LastUpdate of the current city keeps 4.
        EXPECT_EQ(Status(weather::kWeatherKey), WeatherFailedCached);
    }
    // The answer without day 4 has days 4 and 5 empty.
    EXPECT_EQ(ReadText(L"\\SOFTWARE\\Qor\\Pelara2D\\Weather\\1\\Forecast3", L"HighTemp"), L"");
    EXPECT_EQ(ReadText(L"\\SOFTWARE\\Qor\\Pelara2D\\Weather\\1\\Forecast4", L"DayCode"), L"");
    EXPECT_EQ(ReadText(L"\\SOFTWARE\\Qor\\Pelara2D\\Weather\\1\\Forecast2", L"DayCode"), L"Wednesday");

    // A long answer is read whole.
    Serve({{"GOOD1", Reply(big)}, {"BAD", Reply(big)}, {"GOOD2", Reply(big)}});
    Download();
    EXPECT_EQ(Status(weather::kWeatherKey), WeatherDone);
    EXPECT_EQ(ReadText(kSlot1, L"CurrentTemp"), L"50");
}

TEST_F(AccuweatherTest, ADownloadThatWritesNoCityDoesNotEndAsDone) {
    // No slot in use: failure, and 3 since nothing was ever downloaded.
    MakeSlot(0, 255, L"A1");
    Serve({});
    Download();
    EXPECT_TRUE(codes.empty());
    EXPECT_EQ(Status(weather::kWeatherKey), WeatherFailed);
    // Without the partner settings nothing is asked.
    MakeSlot(0, 0, L"A1");
    SetSetting(L"TotalCountryValue", 1);
    CRegHelper settings;
    ASSERT_TRUE(settings.Open(HKEY_LOCAL_MACHINE, WeatherSettings::kKey));
    // Without the access code PartnerUrl returns false, so the download fails before any request
    // even though slot 0 is now in the list.
    RegDeleteValueW(settings.GetKey(), L"AccessCode");
    Download();
    EXPECT_TRUE(codes.empty());
    EXPECT_EQ(Status(weather::kWeatherKey), WeatherFailed);
}

TEST_F(AccuweatherTest, WithoutADataConnectionNothingStartsAndTheStatusSaysWhetherACacheExists) {
    SetDataLink(false);
    EXPECT_EQ(service.Refresh(0), E_FAIL);
    EXPECT_FALSE(service.IsQuerying());
    EXPECT_EQ(Status(weather::kWeatherKey), WeatherFailedCached);  // "LastUpdate" unreadable
    // Eight bytes are the size of a FILETIME. A time of zero counts as never downloaded and gives
    // WeatherFailed, whereas the missing value above gave WeatherFailedCached.
    const BYTE zero[8] = {};
    CRegHelper top;
    ASSERT_TRUE(top.Open(HKEY_LOCAL_MACHINE, weather::kWeatherKey));
    ASSERT_TRUE(top.SetBinary(L"LastUpdate", zero, 8));
    EXPECT_EQ(service.Refresh(0), E_FAIL);
    EXPECT_EQ(Status(weather::kWeatherKey), WeatherFailed);
    FILETIME now;
    ASSERT_TRUE(weather::CurrentFileTime(&now));
    ASSERT_TRUE(weather::WriteTime(top, L"LastUpdate", now));
    EXPECT_EQ(service.Refresh(0), E_FAIL);
    EXPECT_EQ(Status(weather::kWeatherKey), WeatherFailedCached);
    EXPECT_TRUE(server.Requests().empty());
}

TEST_F(AccuweatherTest, ASlowAnswerIsStoppedAfterTheTimeOutAndALaterDownloadIsAccepted) {
    SetSetting(L"ConnectionTimeout", 1);
    // A separate object, constructed after "ConnectionTimeout" was written; the fixture's service
    // already existed by then.
    Accuweather slow;
    slow.SetNotifyWindow(sink.Window());
    MakeSlot(0, 0, L"A1");
    SetSetting(L"TotalCountryValue", 1);
    HttpReply held = Reply(Answer());
    // The server holds this reply until Release, so the query is stuck in the middle of a transfer
    // when its one second runs out.
    held.holdAfter = 10;
    Serve({{"A1", held}});
    // Asked through the connection manager: "Status" 1, then the connected message.
    ASSERT_EQ(slow.OnCreateConnection(), S_OK);
    EXPECT_EQ(Status(weather::kWeatherKey), WeatherDownloading);
    EXPECT_EQ(slow.OnCreateConnection(), S_OK);  // already connecting: nothing
    MSG msg;
    ASSERT_TRUE(sink.WaitFor(WM_WEATHER_CONNECTED, &msg));
    EXPECT_EQ(msg.lParam, 1);
    EXPECT_TRUE(ConnectionMgr::Instance().IsConnected());
    ASSERT_EQ(slow.Refresh(0), S_OK);
    // Makes sure that the first query is really in flight; the second Refresh below then meets a
    // running one. Its S_OK shows that this result alone does not mean a download was started.
    ASSERT_TRUE(server.WaitForHold());
    EXPECT_EQ(slow.Refresh(0), S_OK);  // refused while one runs
    EXPECT_EQ(Status(weather::kWeatherKey), WeatherDownloading);
    ASSERT_TRUE(slow.WaitForQueryEnd(kWaitMs));
    EXPECT_FALSE(slow.IsQuerying());
    EXPECT_EQ(Status(weather::kWeatherKey), WeatherFailed);
    EXPECT_FALSE(ConnectionMgr::Instance().IsConnected());
    EXPECT_EQ(ReadText(kSlot0, L"CurrentTemp"), L"<missing>");
    // The reply is let go only after the checks, so the query above can have ended only through
    // the time-out.
    server.Release();

    // The same object is used again on purpose: the stop request and the querying mark left by the
    // time-out must be cleared, or this query would be refused or end at once.
    Serve({{"A1", Reply(Answer())}});
    ASSERT_EQ(slow.Refresh(0), S_OK);
    ASSERT_TRUE(slow.WaitForQueryEnd(kWaitMs));
    EXPECT_EQ(Status(weather::kWeatherKey), WeatherDone);
    EXPECT_EQ(ReadText(kSlot0, L"CurrentTemp"), L"50");
}

TEST_F(AccuweatherTest, AnHttpsPartnerIsAskedOverTls) {
    hs::testing::HttpServerOptions options;
    options.tls = true;
    HttpTestServer secure(options);
    // The test certificate names localhost; the setting carries the scheme, host and port.
    CRegHelper settings;
    ASSERT_TRUE(settings.Open(HKEY_LOCAL_MACHINE, WeatherSettings::kKey));
    std::string address = secure.Url("", "localhost");
    ASSERT_TRUE(settings.SetString(L"PartnerHost", std::wstring(address.begin(), address.end()).c_str()));
    // The server's certificate as a root of the handset.
    std::filesystem::create_directories(hs::RootPath("certs/Root"));
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before the download needs the certificate.
    std::ofstream(hs::RootPath("certs/Root/partner.pem")) << secure.ServerCertificate().certPem;
    MakeSlot(0, 0, L"A1");
    SetSetting(L"TotalCountryValue", 1);
    secure.Answer("/widget/qor/forecast-data_v3.asp", Reply(Answer()));
    Download();
    EXPECT_EQ(secure.Requests().size(), 1u);
    EXPECT_EQ(Status(weather::kWeatherKey), WeatherDone);
}

TEST_F(AccuweatherTest, ReadersTakeTheCacheBackInCelsius) {
    // Without "LastUpdate" the readers fail.
    EXPECT_EQ(service.Load(), E_FAIL);
    EXPECT_EQ(service.LoadLocationData(), E_FAIL);
    PlaceForecast single;
    single.currentTemp = L"50";
    single.icon = L"3";
    for (ForecastDay& day : single.days) day.high = L"31";
    ASSERT_EQ(CityWeatherCache::WriteSinglePlace(single), S_OK);
    SetSetting(L"Celsius", 1);
    ASSERT_EQ(service.Load(), S_OK);
    EXPECT_STREQ(service.Forecast().currentTemp.GetBuffer(), L"10");
    // 31 °F is -0.56 °C and is stored as -1; cutting off the fraction would give 0.
    EXPECT_STREQ(service.Forecast().days[4].high.GetBuffer(), L"-1");
    // The current city's slot by its slot number; a missing index reads nothing.
    ASSERT_EQ(CityWeatherCache::WriteCity(3, single, false), S_OK);
    SetSetting(L"Celsius", 0);
    // Succeeds without reading: the 10 below is what Load left, since a fresh read with "Celsius"
    // off would give 50.
    ASSERT_EQ(service.LoadLocationData(), S_OK);
    EXPECT_STREQ(service.Forecast().currentTemp.GetBuffer(), L"10");
    SetSetting(L"CurrentCountryIndex", 3);
    ASSERT_EQ(service.LoadLocationData(), S_OK);
    EXPECT_STREQ(service.Forecast().currentTemp.GetBuffer(), L"50");
    SetSetting(L"CurrentCountryIndex", 10);
    EXPECT_EQ(service.LoadLocationData(), E_FAIL);
    // Without its time the cache counts as never filled: Load fails again, and the failure status
    // is WeatherFailed, not WeatherFailedCached.
    EXPECT_EQ(service.ClearTimestamp(), S_OK);
    EXPECT_EQ(service.Load(), E_FAIL);
    EXPECT_EQ(CityWeatherCache::WriteFailureStatus(), WeatherFailed);
}

TEST_F(AccuweatherTest, TheSinglePlaceIsAskedAgainOnceWhenItsAnswerLacksTheTemperature) {
    WeatherSettings().SetLocationCode(L"SW015");
    Answer good, noTemp;
    good.temp = "31";
    noTemp.temp = "";
    std::string broken = noTemp.Text();
    // Emptying the value first gives the element a known text of 12 characters, which is then cut
    // out whole. The answer stays well formed and lacks only the temperature.
    broken.replace(broken.find("<temp f=\"\"/>"), 12, "");
    int asked = 0;
    // Requests numbered below `goodFrom` get the broken answer. With 99 both attempts do; with 2
    // the first does (1 < 2) and the second gets the good one.
    int goodFrom = 99;
    server.SetHandler([&](const HttpRequestSeen& request) {
        std::lock_guard<std::mutex> hold(lock);
        codes.push_back(QueryValue(request.target, "locCode"));
        HttpReply reply = Reply(good);
        if (++asked < goodFrom) reply.body = broken;
        return reply;
    });
    // Twice without a temperature: the download fails, and nothing was ever stored.
    ASSERT_EQ(service.Refresh(1), S_OK);
    ASSERT_TRUE(service.WaitForQueryEnd(kWaitMs));
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(Status(weather::kWeatherKey), WeatherFailed);
    EXPECT_EQ(ReadText(weather::kWeatherKey, L"CurrentTemp"), L"<missing>");
    // Once without, then a good answer: the single-place form of the cache.
    asked = 0;
    goodFrom = 2;
    ASSERT_EQ(service.Refresh(1), S_OK);
    ASSERT_TRUE(service.WaitForQueryEnd(kWaitMs));
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(codes.back(), "SW015");
    EXPECT_EQ(server.Requests().back().target, "/widget/qor/forecast-data_v3.asp?ac=Qm7vXe4L&locCode=SW015");
    EXPECT_EQ(Status(weather::kWeatherKey), WeatherDone);
    EXPECT_EQ(ReadText(weather::kWeatherKey, L"CurrentTemp"), L"31");
    EXPECT_EQ(ReadText(L"\\SOFTWARE\\Qor\\Pelara2D\\Weather\\Forecast4", L"DayCode"), L"Friday");
    SetSetting(L"Celsius", 1);
    ASSERT_EQ(service.Load(), S_OK);
    EXPECT_STREQ(service.Forecast().currentTemp.GetBuffer(), L"-1");
}

TEST(ForecastAnswer, HeaderEndMarkerAndPlaceNameBlanking) {
    std::string ok = Answer().Text();
    EXPECT_TRUE(weather::HasAnswerHeader(ok.data(), ok.size()));
    // One byte short of the 40 the header needs.
    EXPECT_FALSE(weather::HasAnswerHeader(ok.data(), 39));
    EXPECT_TRUE(weather::HasAnswerEnd(ok.data(), ok.size()));
    EXPECT_FALSE(weather::HasAnswerEnd(ok.data(), ok.size() - 3));
    // Blanking works in place and keeps the length: the 17 characters of "Stockholm, Sweden"
    // become 17 spaces. Only the first name is blanked, a missing closing quote blanks up to the
    // end, and a value without an opening quote is left alone.
    struct Case {
        std::string in, out;
    } cases[] = {
        {R"(<a location name="Stockholm, Sweden" x="1"/><location name="Oslo"/>)",
         R"(<a location name="                 " x="1"/><location name="Oslo"/>)"},
        {R"(<location name="unterminated)", R"(<location name="            )"},
        {R"(<location name=Stockholm/>)", R"(<location name=Stockholm/>)"},
        {R"(<location name="">)", R"(<location name="">)"},
    };
    for (Case& c : cases) {
        std::string text = c.in;
        weather::BlankPlaceName(text.data(), text.size());
        EXPECT_EQ(text, c.out);
    }
}

}  // namespace
