// The web stand-in's parts: the forecast file read back as written, the answer document's bytes,
// and requests that are not what a client sends.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <thread>

#include "forecast_file.h"
#include "forecast_service.h"
#include "handset/host/root.h"
#include "web_server.h"

namespace {

using standin::ForecastFile;
using standin::ForecastMode;
using standin::ForecastPlace;

// A place with known values that differ from day to day, so a mixed-up order would show: icons run
// from 1 to 5, highs from 40 to 44 and lows from -5 to -9. The negative temperatures and latitude
// also exercise the sign.
ForecastPlace Place(const std::string& code, const std::string& name) {
    ForecastPlace p;
    p.code = code;
    p.name = name;
    p.latitude = -33.8688;
    p.longitude = 151.2093;
    p.temp = -12;
    p.icon = 29;
    for (int d = 0; d < 5; ++d) p.days[d] = {d + 1, 40 + d, -5 - d};
    return p;
}

// First writes and reads back a file in each mode, then checks that a bad line is refused with its
// line number, and finally that a missing file is accepted.
TEST(ForecastFileTest, ReadsBackWhatItWroteAndNamesTheLineItCannotRead) {
    const std::string path = hs::RootPath("standins/forecast.txt");
    for (ForecastMode mode :
         {ForecastMode{ForecastMode::Kind::Normal, 0}, ForecastMode{ForecastMode::Kind::Slow, 20},
          ForecastMode{ForecastMode::Kind::Error, 503}, ForecastMode{ForecastMode::Kind::Cut, 0},
          ForecastMode{ForecastMode::Kind::BadHeader, 0}}) {
        ForecastFile file;
        file.access = "Zz9";
        file.mode = mode;
        // The literal is split before the letter d because d is a hex digit and would otherwise be
        // read as part of the escape \xB3.
        file.places = {Place("AU0001", "Sydney"), Place("PL0002",
                                                        "\xC5\x81\xC3\xB3"
                                                        "d\xC5\xBA")};
        std::string error;
        ASSERT_TRUE(standin::WriteForecastFile(path, file, &error)) << error;
        ForecastFile back;
        ASSERT_TRUE(standin::ReadForecastFile(path, &back, &error)) << error;
        EXPECT_EQ(back.access, "Zz9");
        // Modes are compared through their text form, which covers the kind and its number in one
        // check.
        EXPECT_EQ(standin::ModeText(back.mode), standin::ModeText(mode));
        ASSERT_EQ(back.places.size(), 2u);
        const ForecastPlace& p = back.places[1];
        EXPECT_EQ(p.name, file.places[1].name);
        EXPECT_DOUBLE_EQ(p.latitude, -33.8688);
        EXPECT_EQ(p.temp, -12);
        // The last day is checked because an error in counting or order would show there: icon 4 +
        // 1 and low -5 - 4.
        EXPECT_EQ(p.days[4].icon, 5);
        EXPECT_EQ(p.days[4].low, -9);
    }

    // A readable line with all five days. It serves as the valid line before each bad one, and as
    // the duplicate at the end of the list.
    const std::string good =
        "place\tSE0001\tStockholm\t59.33\t18.07\t22\t29\t1/25/9\t2/28/12\t29/27/15\t22/22/7\t22/20/7";
    // Most entries change one thing in a readable place line; the others are a mode without its
    // seconds, a status of 42, an unknown keyword and a repeated code.
    const char*
        bad
            [] =
                {
                    "place\tSE0001\tStockholm\t59.33\t18.07\t22\t29\t1/25/9",  // four days missing
                    "place\tSE0001\tStockholm\t95\t18.07\t22\t29\t1/25/9\t2/28/12\t29/27/15\t22/22/7\t22/20/"
                    "7",  // latitude
                    "place\tSE0001\tStockholm\t59.33\t18.07\twarm\t29\t1/25/9\t2/28/12\t29/27/15\t22/22/"
                    "7\t22/20/7",
                    "place\tSE0001\tStockholm\t59.33\t18.07\t22\t0\t1/25/9\t2/28/12\t29/27/15\t22/22/7\t22/"
                    "20/7",  // icon
                    "place\tSE0001\tStockholm\t59.33\t18.07\t22\t29\t1/25\t2/28/12\t29/27/15\t22/22/7\t22/20/"
                    "7",
                    "mode\tslow",
                    "mode\terror\t42",
                    "weather\tfine",
                    good.c_str(),  // the same code twice
                };
    for (const char* line : bad) {
        std::ofstream(path, std::ios::trunc) << "# a comment\n" << good << "\n" << line << "\n";
        ForecastFile file;
        std::string error;
        EXPECT_FALSE(standin::ReadForecastFile(path, &file, &error)) << line;
        EXPECT_NE(error.find("forecast.txt:3:"), std::string::npos) << error;
    }
    // A file that does not exist is no error: reading succeeds with no places and a default access
    // code.
    ForecastFile none;
    std::string error;
    EXPECT_TRUE(standin::ReadForecastFile(path + ".missing", &none, &error));
    EXPECT_TRUE(none.places.empty());
    EXPECT_EQ(none.access, "Qm7vXe4L");
}

TEST(ForecastDocumentTest, HeaderDaysAndLatin1Names) {
    ForecastPlace p = Place("PL0002",
                            "\xC5\x81\xC3\xB3"
                            "d\xC5\xBA & \"Co\"");
    // Starting on Saturday makes the second day wrap round to Sunday.
    std::string xml = standin::ForecastDocument(p, 6);
    // The 40 bytes of the header and its line break.
    EXPECT_EQ(xml.substr(0, 41), "<?xml version=\"1.0\" encoding=\"latin1\" ?>\n");
    // ó is latin1's byte 0xF3; Ł and ź lie beyond latin1; the quotes may not end the name early.
    EXPECT_NE(xml.find("<location name=\"&#321;\xF3"
                       "d&#378; &amp; &quot;Co&quot;\""),
              std::string::npos)
        << xml;
    EXPECT_NE(
        xml.find(
            "<day number=\"1\"><name>Sat</name><condition icon=\"1\"/><high f=\"40\"/><low f=\"-5\"/></day>"),
        std::string::npos);
    EXPECT_NE(xml.find("<day number=\"2\"><name>Sun</name>"), std::string::npos);
    EXPECT_NE(xml.find("<current>\n<temp f=\"-12\"/>\n<condition icon=\"29\"/>\n</current>"),
              std::string::npos);
    // The closing tag has ten characters and the line break is the eleventh, so nothing may follow
    // it.
    EXPECT_EQ(xml.substr(xml.size() - 11), "</weather>\n");
}

TEST(WebServerTest, QueriesAreDecodedAndRequestsOutOfShapeGetNoForecast) {
    // Covers a repeated key, an escape, a plus sign, a key without a value, a value without a key
    // and escapes that are not valid hex.
    auto query = standin::ParseQuery("ac=Qm7v&locCode=EUR%7CSE+1&ac=second&flag&=empty&bad=%zz%4");
    // The first of two equal keys counts.
    EXPECT_EQ(query["ac"], "Qm7v");
    EXPECT_EQ(query["locCode"], "EUR|SE 1");
    EXPECT_EQ(query.count("flag"), 1u);
    // Broken escapes come through unchanged.
    EXPECT_EQ(query["bad"], "%zz%4");

    // Static because the detached thread goes on using it after the test body has returned.
    static standin::WebServer server;  // serves until the test process ends
    std::string error;
    // Port 0 lets the system choose a free port. Listening before the thread starts means that a
    // connection can already queue when Serve has not yet reached its accept call.
    ASSERT_TRUE(server.Listen(0, &error)) << error;
    std::thread([] { server.Serve(); }).detach();
    // Sends raw bytes and returns just the status line of the answer, or an empty string when the
    // server closes without answering.
    auto exchange = [&](const std::string& request) {
        int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(server.Port());
        EXPECT_EQ(0, ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address));
        ::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
        std::string answer;
        char chunk[4096];
        pollfd watch{fd, POLLIN, 0};
        // This wait of 20 seconds is longer than the 10 seconds the server gives a silent client,
        // so the server gives up first.
        while (::poll(&watch, 1, 20000) > 0) {
            ssize_t got = ::recv(fd, chunk, sizeof chunk, 0);
            // Both a normal close and a reset end the reading; a reset can follow when the server
            // closes with unread bytes.
            if (got <= 0) break;
            answer.append(chunk, static_cast<size_t>(got));
        }
        ::close(fd);
        return answer.substr(0, answer.find("\r\n"));
    };
    // Without two spaces in the first line there is no method and target to take from it.
    EXPECT_EQ(exchange("NONSENSE\r\n\r\n"), "HTTP/1.1 400 Bad Request");
    // The path is a served one, so the method alone causes the refusal.
    EXPECT_EQ(exchange("POST /widget/qor/forecast-data_v3.asp HTTP/1.1\r\n\r\n"),
              "HTTP/1.1 405 Method Not Allowed");
    // Paths are only compared with the route table, so the dots have no meaning and nothing
    // matches.
    EXPECT_EQ(exchange("GET /widget/qor/../../etc/passwd HTTP/1.1\r\n\r\n"), "HTTP/1.1 404 Not Found");
    // The request carries no access code, and that is checked before locCode is looked at.
    EXPECT_EQ(exchange("GET /widget/qor/forecast-data_v3.asp?locCode=%00%0a HTTP/1.1\r\n\r\n"),
              "HTTP/1.1 403 Forbidden");
    // A head that never ends is dropped unanswered.
    EXPECT_EQ(exchange("GET /" + std::string(20000, 'a')), "");
}

}  // namespace
