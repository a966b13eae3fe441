/*
 * Answers the two forecast requests, one by location code and one by position, with an XML
 * document in latin1. Both handlers go through the same steps: Admit reads the forecast file and
 * checks the access code, the handler picks a place, Document builds the reply, and Shaped applies
 * the file's mode last. Refusals go through Shaped too, so an error or slow mode shows even on a
 * request that would have failed anyway. The ForecastFile is local to each request; no state is
 * shared between requests here.
 */
#include "forecast_service.h"

#include <windows.h>

#include <cmath>
#include <cstdio>

#include "handset/host/text.h"

namespace standin {

namespace {

constexpr char kHeader[] = "<?xml version=\"1.0\" encoding=\"latin1\" ?>";
// Differs from the header above within its first 40 bytes, as a wrongly configured server's would.
constexpr char kWrongHeader[] = "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>";
// Shaped compares and replaces exactly this many bytes, and the terminating null is not one of
// them.
static_assert(sizeof kHeader - 1 == 40);

// Indexed from 0 for Sunday, the numbering that SYSTEMTIME uses for wDayOfWeek.
constexpr const char* kDayNames[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};

// Text of an attribute or element in the answer's latin1: markup characters as entities and
// characters beyond latin1 as character references.
std::string Latin1Text(const std::string& utf8) {
    std::string out;
    for (wchar_t c : hs::FromUtf8(utf8)) {
        switch (c) {
            case L'&':
                out += "&amp;";
                break;
            case L'<':
                out += "&lt;";
                break;
            case L'>':
                out += "&gt;";
                break;
            case L'"':
                out += "&quot;";
                break;
            default:
                // Control characters become spaces, so a line break or tab in a name cannot reach
                // the document.
                if (c < 0x20) {
                    out += ' ';
                } else if (c < 0x100) {
                    out += static_cast<char>(c);
                } else {
                    // A decimal reference stays within ASCII: U+0141 is 321, so it is written as
                    // &#321;.
                    out += "&#" + std::to_string(static_cast<unsigned long>(c)) + ";";
                }
        }
    }
    return out;
}

// Great-circle angle between two positions, enough to order places by distance.
double Angle(double lat1, double lon1, double lat2, double lon2) {
    constexpr double kRadians = 3.14159265358979323846 / 180;
    // Haversine formula: a and b are the sines of half the differences in latitude and longitude.
    double a = std::sin((lat2 - lat1) * kRadians / 2), b = std::sin((lon2 - lon1) * kRadians / 2);
    double h = a * a + std::cos(lat1 * kRadians) * std::cos(lat2 * kRadians) * b * b;
    // Rounding can lift h just above 1 for opposite points, where asin would give NaN and spoil
    // the comparison of distances.
    return 2 * std::asin(std::sqrt(std::min(1.0, h)));
}

int Weekday() {
    SYSTEMTIME now{};
    GetLocalTime(&now);
    return now.wDayOfWeek % 7;
}

// The file and the access check that every forecast request passes first.
bool Admit(const WebRequest& request, ForecastFile* file, WebReply* refusal) {
    // The file comes first because it holds the access code to compare with. It is also filled for
    // the caller, who needs its mode even for a refusal.
    std::string error;
    if (!ReadForecastFile(ForecastFilePath(), file, &error)) {
        *refusal = TextReply(500, error);
        return false;
    }
    std::string access;
    if (!request.Query("ac", &access) || access != file->access) {
        *refusal = TextReply(403, "unknown access code");
        return false;
    }
    return true;
}

// The file's mode applied to an answer: an error status stands in for it; a slow answer waits;
// cut and badheader spoil a forecast document.
WebReply Shaped(const ForecastMode& mode, WebReply reply) {
    switch (mode.kind) {
        // The given reply is discarded whole, whatever its status, and the mode's number becomes
        // the status.
        case ForecastMode::Kind::Error: {
            WebReply error = TextReply(mode.value, "forecast service failure");
            error.note = "(mode error)";
            return error;
        }
        case ForecastMode::Kind::Slow:
            // The mode counts in seconds and the reply in milliseconds: 20 becomes 20000.
            reply.delayMs = mode.value * 1000;
            reply.note = "(mode slow)";
            break;
        case ForecastMode::Kind::Cut:
            if (reply.status == 200) {
                // Only the sending is cut. The body stays whole, so the Content-Length made from
                // it still promises the full size.
                reply.cutAfter = reply.body.size() / 2;
                reply.note = "(mode cut)";
            }
            break;
        case ForecastMode::Kind::BadHeader:
            // Error texts have no XML header, so the comparison leaves them as they are.
            if (reply.status == 200 && reply.body.compare(0, sizeof kHeader - 1, kHeader) == 0) {
                // The wrong header is one byte shorter, which is harmless to Content-Length since
                // that is computed from the body afterwards.
                reply.body.replace(0, sizeof kHeader - 1, kWrongHeader);
                reply.note = "(mode badheader)";
            }
            break;
        case ForecastMode::Kind::Normal:
            break;
    }
    return reply;
}

WebReply Document(const ForecastPlace& place) {
    WebReply reply;
    reply.contentType = "text/xml";
    reply.body = ForecastDocument(place, Weekday());
    reply.note = place.code;
    return reply;
}

}  // namespace

std::string ForecastDocument(const ForecastPlace& place, int weekday) {
    std::string xml = std::string(kHeader) + "\n<weather>\n";
    xml += "<location name=\"" + Latin1Text(place.name) + "\" code=\"" + Latin1Text(place.code) +
           "\" lat=\"" + DegreesText(place.latitude) + "\" lon=\"" + DegreesText(place.longitude) + "\"/>\n";
    xml += "<current>\n<temp f=\"" + std::to_string(place.temp) + "\"/>\n<condition icon=\"" +
           std::to_string(place.icon) + "\"/>\n</current>\n<forecast>\n";
    for (size_t d = 0; d < place.days.size(); ++d) {
        const ForecastDay& day = place.days[d];
        // Days are numbered from 1, while their names wrap around the week: with weekday 6, the
        // first day is Sat and the second is (6 + 1) % 7 = 0, Sun.
        xml += "<day number=\"" + std::to_string(d + 1) + "\"><name>" + kDayNames[(weekday + d) % 7] +
               "</name><condition icon=\"" + std::to_string(day.icon) + "\"/><high f=\"" +
               std::to_string(day.high) + "\"/><low f=\"" + std::to_string(day.low) + "\"/></day>\n";
    }
    xml += "</forecast>\n</weather>\n";
    return xml;
}

WebReply ForecastByLocationCode(const WebRequest& request) {
    ForecastFile file;
    WebReply refusal;
    if (!Admit(request, &file, &refusal)) return Shaped(file.mode, refusal);
    std::string code;
    if (!request.Query("locCode", &code) || code.empty())
        return Shaped(file.mode, TextReply(400, "no locCode"));
    const ForecastPlace* place = file.Find(code);
    if (!place) return Shaped(file.mode, TextReply(404, "unknown location code"));
    return Shaped(file.mode, Document(*place));
}

WebReply ForecastByPosition(const WebRequest& request) {
    ForecastFile file;
    WebReply refusal;
    if (!Admit(request, &file, &refusal)) return Shaped(file.mode, refusal);
    std::string latText, lonText;
    double lat = 0, lon = 0;
    // The limits 90 and 180 bound latitude and longitude; a missing or unreadable value ends in
    // the same 400.
    if (!request.Query("lat", &latText) || !request.Query("lon", &lonText) ||
        !ParseDegrees(latText, 90, &lat) || !ParseDegrees(lonText, 180, &lon)) {
        return Shaped(file.mode, TextReply(400, "lat and lon must be degrees"));
    }
    const ForecastPlace* nearest = nullptr;
    double best = 0;
    for (const ForecastPlace& place : file.places) {
        double angle = Angle(lat, lon, place.latitude, place.longitude);
        // The first place is taken whatever its angle, so best needs no special start value. Of
        // places equally far away, the first in the file wins.
        if (!nearest || angle < best) {
            nearest = &place;
            best = angle;
        }
    }
    if (!nearest) return Shaped(file.mode, TextReply(404, "no places"));
    // nearest points into file.places, so the document has to be built while file is still in
    // scope.
    return Shaped(file.mode, Document(*nearest));
}

}  // namespace standin
