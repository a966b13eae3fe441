// The home clock's fetcher: the position from the geo library over a scripted geo service, the
// location search by latitude and longitude, the home cache with its place names, and what it does
// without a position or a data connection.
#include <gtest/gtest.h>

#include "frame/messages.h"
#include "geo_answers.h"
#include "tabs/weather/current_weather.h"
#include "weather_test_support.h"

namespace {

using namespace weather_test;
using hs::testing::HttpReply;
using hs::testing::HttpTestServer;

constexpr wchar_t kDayKey[] = L"\\SOFTWARE\\Qor\\Pelara2D\\Home\\Forecast0";
constexpr DWORD kWaitMs = 30000;

class CurrentWeatherTest : public ::testing::Test {
protected:
    void SetUp() override {
        CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        ASSERT_TRUE(geo.ok());
        geo.Position(18.068611, 59.329444);
        geo.Names(false, L"Sverige", L"SE", L"Stockholms län", L"Stockholm");
        geo.Names(true, L"Sweden", L"SE", L"Stockholm County", L"Stockholm");
        UsePartner(server);
        SetDataLink(true);
        fetcher.SetNotifyWindow(sink.Window());
    }

    void Download() {
        ASSERT_EQ(fetcher.Refresh(0), S_OK);
        ASSERT_TRUE(fetcher.WaitForQueryEnd(kWaitMs));
    }

    GeoAnswers geo;
    HttpTestServer server;
    MessageSink sink;
    CurrentWeather fetcher;
};

TEST_F(CurrentWeatherTest, ThePositionIsAskedBySixDecimalsAndCachedWithItsPlaceNames) {
    Answer answer;
    answer.temp = "31";
    server.Answer("/widget/qor/lat-lon-search.asp", Reply(answer));
    Download();
    std::vector<hs::testing::HttpRequestSeen> requests = server.Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].target, "/widget/qor/lat-lon-search.asp?ac=Qm7vXe4L&lat=59.329444&lon=18.068611");
    EXPECT_EQ(Status(weather::kHomeKey), WeatherDone);
    EXPECT_EQ(ReadText(weather::kHomeKey, L"CurrentTemp"), L"31");
    EXPECT_EQ(ReadText(weather::kHomeKey, L"Icon"), L"12");
    EXPECT_EQ(ReadText(weather::kHomeKey, L"AdminCity"), L"Stockholms län");
    EXPECT_EQ(ReadText(weather::kHomeKey, L"LocalCity"), L"Stockholm");
    EXPECT_EQ(ReadText(weather::kHomeKey, L"CountryName"), L"Sverige");
    EXPECT_EQ(ReadText(weather::kHomeKey, L"CountryCode"), L"SE");
    EXPECT_EQ(ReadText(kDayKey, L"DayCode"), L"Monday");
    EXPECT_EQ(ReadText(kDayKey, L"HighTemp"), L"60");
    EXPECT_TRUE(fetcher.IsAutoTimeZoneAllowed());
    // The device-location cache has the English names too.
    EXPECT_EQ(ReadText(L"\\SOFTWARE\\Qor\\Pelara2D\\Home\\LOCATION", L"AdminNameEng"), L"Stockholm County");

    // An empty place name keeps the older one; an answer without day 1 keeps the current values
    // and fails the download (4: the cache holds a download).
    geo.Names(false, L"Sverige", L"SE", L"Stockholms län", L"");
    answer.temp = "50";
    answer.days.clear();
    server.Answer("/widget/qor/lat-lon-search.asp", Reply(answer));
    Download();
    EXPECT_EQ(ReadText(weather::kHomeKey, L"LocalCity"), L"Stockholm");
    EXPECT_EQ(ReadText(weather::kHomeKey, L"CurrentTemp"), L"50");
    EXPECT_EQ(Status(weather::kHomeKey), WeatherFailedCached);
}

TEST_F(CurrentWeatherTest, ARefusedPositionSendsNothingAndLeavesTheTimeZoneAlone) {
    geo.Position(18.068611, 59.329444, CSimpGeoServiceProxy::kTermsNotAccepted);
    server.Answer("/widget/qor/lat-lon-search.asp", Reply(Answer()));
    Download();
    EXPECT_TRUE(server.Requests().empty());
    EXPECT_EQ(Status(weather::kHomeKey), WeatherFailed);
    EXPECT_FALSE(fetcher.IsAutoTimeZoneAllowed());
    // A bad answer also fails, and the names of the geocode step are not written without one.
    geo.Position(18.068611, 59.329444);
    HttpReply notXml;
    notXml.body = "<html>not the partner</html>";
    server.Answer("/widget/qor/lat-lon-search.asp", notXml);
    Download();
    EXPECT_EQ(server.Requests().size(), 1u);
    EXPECT_EQ(Status(weather::kHomeKey), WeatherFailed);
    EXPECT_EQ(ReadText(weather::kHomeKey, L"LocalCity"), L"<missing>");
    EXPECT_TRUE(fetcher.IsAutoTimeZoneAllowed());
}

TEST_F(CurrentWeatherTest, WithAConnectionTheRequestIsPostedAtOnceAndWithoutOneNothingStarts) {
    EXPECT_EQ(fetcher.OnCreateConnection(), 1);
    EXPECT_EQ(Status(weather::kHomeKey), WeatherDownloading);
    EXPECT_FALSE(fetcher.IsConnecting());
    auto posted = sink.Take(WM_HOME_WEATHER_QUERY);
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0].first, 0u);
    EXPECT_EQ(posted[0].second, 1);
    // Other modes start nothing.
    EXPECT_EQ(fetcher.Refresh(1), S_OK);
    EXPECT_FALSE(fetcher.IsQuerying());
    SetDataLink(false);
    EXPECT_EQ(fetcher.Refresh(0), E_FAIL);
    EXPECT_EQ(Status(weather::kHomeKey), WeatherFailedCached);  // "LastUpdate" unreadable
    EXPECT_TRUE(server.Requests().empty());
}

}  // namespace
