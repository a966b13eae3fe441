/*
 * Answers a cell's position from a table of cells, and the places around a position from a
 * gazetteer. The small files are read through Lines at each request, while the gazetteer is parsed
 * once and kept until its file's time or size changes. CurrentGazetteer hands out a shared,
 * constant copy, so requests on several threads can use it while another one replaces it. Found
 * and not-found answers pass through Shaped, which applies the mode from location.txt; the 400
 * answers for unusable parameters do not.
 */
#include "location_service.h"

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <vector>

#include "handset/host/root.h"

namespace standin {

namespace {

// The limit is inclusive: a place at exactly this distance is still listed.
constexpr double kNearbyMetres = 30000;

// The usable lines of a file: blank lines and those starting with # are left out, and a carriage
// return at the end is removed. A file that cannot be opened gives no lines, just as an empty one
// does.
std::vector<std::string> Lines(const std::string& name) {
    std::vector<std::string> lines;
    std::ifstream in(hs::RootPath("standins/" + name));
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!line.empty() && line[0] != '#') lines.push_back(line);
    }
    return lines;
}

// Splits at tabs. An empty field between two tabs is kept, but a tab at the very end adds no
// further field, which matters to the exact field counts tested in CurrentGazetteer.
std::vector<std::string> Fields(const std::string& line) {
    std::vector<std::string> fields;
    std::istringstream in(line);
    for (std::string field; std::getline(in, field, '\t');) fields.push_back(field);
    return fields;
}

// The file's mode applied to an answer, as a bad network or server would give it.
WebReply Shaped(WebReply reply) {
    std::string word;
    int value = 0;
    for (const std::string& line : Lines("location.txt")) {
        std::istringstream in(line);
        std::string key;
        // The loop goes on after a match, so the last mode line in the file wins.
        if (in >> key && key == "mode") in >> word >> value;
    }
    if (word == "slow") {
        reply.delayMs = value * 1000;
        reply.note = "(mode slow)";
    } else if (word == "error") {
        WebReply error = TextReply(value, "location service failure");
        error.note = "(mode error)";
        return error;
    } else if (word == "cut") {
        // Applies to any status here, so a 404 is cut as well.
        reply.cutAfter = reply.body.size() / 2;
        reply.note = "(mode cut)";
    } else if (word == "down") {
        reply.drop = true;
        reply.note = "(mode down)";
    }
    return reply;
}

// Reads a parameter that must be a finite number from start to end: "12x", "nan" and "inf" are
// refused. A missing key leaves *value alone, but a text that fails to parse has already
// overwritten it.
bool Number(const WebRequest& request, const char* key, double* value) {
    std::string text;
    if (!request.Query(key, &text) || text.empty()) return false;
    char* end = nullptr;
    *value = std::strtod(text.c_str(), &end);
    return end == text.c_str() + text.size() && std::isfinite(*value);
}

// Haversine distance on a sphere of radius 6371 km; one degree of latitude comes to about 111195
// m. The cap at 1.0 keeps rounding from pushing asin out of its domain.
double Metres(double lat1, double lon1, double lat2, double lon2) {
    constexpr double kRadians = 3.14159265358979323846 / 180;
    const double a = std::sin((lat2 - lat1) * kRadians / 2), b = std::sin((lon2 - lon1) * kRadians / 2);
    const double h = a * a + std::cos(lat1 * kRadians) * std::cos(lat2 * kRadians) * b * b;
    return 2 * 6371000.0 * std::asin(std::sqrt(std::min(1.0, h)));
}

std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    return text;
}

// Tabs and line ends separate fields and places in the answer, so inside a name they turn into
// spaces.
std::string Clean(const std::string& text) {
    std::string out = text;
    std::replace_if(
        out.begin(), out.end(), [](char c) { return c == '\t' || c == '\n' || c == '\r'; }, ' ');
    return out;
}

}  // namespace

WebReply CellPosition(const WebRequest& request) {
    std::string mcc, mnc, lac, cell;
    if (!request.Query("mcc", &mcc) || !request.Query("mnc", &mnc) || !request.Query("lac", &lac) ||
        !request.Query("cell", &cell))
        return TextReply(400, "mcc, mnc, lac and cell are needed");
    // The numbers are compared as text, so "07" does not match a table entry of "7".
    const std::string wanted = mcc + " " + mnc + " " + lac + " " + cell;
    for (const std::string& line : Lines("location-cells.txt")) {
        std::istringstream in(line);
        std::string a, b, c, d, latitude, longitude, accuracy;
        // A line with fewer than seven words is skipped; the first complete line that matches
        // gives the answer.
        if (!(in >> a >> b >> c >> d >> latitude >> longitude >> accuracy)) continue;
        if (a + " " + b + " " + c + " " + d == wanted)
            return Shaped(TextReply(200, latitude + " " + longitude + " " + accuracy + "\n"));
    }
    return Shaped(TextReply(404, "unknown cell"));
}

namespace {

struct GazetteerPlace {
    double latitude, longitude;
    // The whole split line with its leading "place", so 1 and 2 are the position as written, 3 the
    // country code, 4 the admin area, 5 the locality and 6 the street.
    std::vector<std::string> fields;
};

struct Gazetteer {
    std::vector<GazetteerPlace> places;
    // Names by language (lower case), English name to the language's.
    std::map<std::string, std::map<std::string, std::string>> names;
    // Country code to English name, which is then the key for looking up a translation in names.
    std::map<std::string, std::string> countries;
};

// The gazetteer as its file is now, read again only when the file changed.
std::shared_ptr<const Gazetteer> CurrentGazetteer() {
    // Guards cached and stamp, which change together.
    static std::mutex lock;
    static std::shared_ptr<const Gazetteer> cached;
    static std::pair<long long, long long> stamp{-1, -1};
    struct stat info {};
    const std::string path = hs::RootPath("standins/location-places.txt");
    // Modification time in nanoseconds and size, taken before reading: if the file changes during
    // the read, the stamp is the older one and the next request reads again. A missing file counts
    // as {0, 0} and gives an empty gazetteer until it appears.
    const std::pair<long long, long long> now =
        ::stat(path.c_str(), &info) == 0
            ? std::pair<long long, long long>{info.st_mtim.tv_sec * 1000000000LL + info.st_mtim.tv_nsec,
                                              info.st_size}
            : std::pair<long long, long long>{0, 0};
    std::lock_guard<std::mutex> guard(lock);
    if (cached && now == stamp) return cached;
    auto gazetteer = std::make_shared<Gazetteer>();
    for (const std::string& line : Lines("location-places.txt")) {
        std::vector<std::string> f = Fields(line);
        if (f.size() == 7 && f[0] == "place") {
            // Braced initialisers are evaluated from left to right, so both numbers are read from
            // f before it is moved away.
            gazetteer->places.push_back({std::atof(f[1].c_str()), std::atof(f[2].c_str()), std::move(f)});
        } else if (f.size() == 4 && f[0] == "name") {
            gazetteer->names[Lower(f[1])][f[2]] = f[3];
        } else if (f.size() == 3 && f[0] == "country") {
            gazetteer->countries[f[1]] = f[2];
        }
    }
    cached = gazetteer;
    stamp = now;
    return cached;
}

}  // namespace

WebReply PlacesNear(const WebRequest& request) {
    double latitude = 0, longitude = 0, max = 1;
    if (!Number(request, "lat", &latitude) || !Number(request, "lon", &longitude) ||
        std::fabs(latitude) > 90 || std::fabs(longitude) > 180)
        return TextReply(400, "lat and lon are needed, in degrees");
    // Number may have left an unusable value in max, hence the reset to 1.
    if (!Number(request, "max", &max) || max < 0) max = 1;
    std::string asked;
    request.Query("lang", &asked);
    asked = Lower(asked);

    // Held to the end of the request, because near and language point into it.
    const std::shared_ptr<const Gazetteer> gazetteer = CurrentGazetteer();
    std::vector<std::pair<double, const GazetteerPlace*>> near;
    for (const GazetteerPlace& p : gazetteer->places) {
        const double distance = Metres(latitude, longitude, p.latitude, p.longitude);
        if (distance <= kNearbyMetres) near.emplace_back(distance, &p);
    }
    std::sort(near.begin(), near.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    // The fraction is dropped, so a max of 2.9 gives two places; 0 gives none.
    if (near.size() > size_t(max)) near.resize(size_t(max));
    // The asked tag's own names ("zh_tw") before its language's ("de" for "de_at").
    const std::map<std::string, std::string>* language = nullptr;
    if (auto exact = gazetteer->names.find(asked); exact != gazetteer->names.end()) {
        language = &exact->second;
    } else if (auto base = gazetteer->names.find(asked.substr(0, 2)); base != gazetteer->names.end()) {
        language = &base->second;
    }
    // The name in the chosen language, or the English one when the list lacks it. It dereferences
    // language, so it may be called only after the null check below.
    auto in = [&](const std::string& english) {
        auto it = language->find(english);
        return Clean(it != language->end() ? it->second : english);
    };
    std::string body;
    for (const auto& [distance, p] : near) {
        const std::string& code = p->fields[3];
        body += p->fields[1] + "\t" + p->fields[2] + "\t" + code;
        if (language != nullptr) {
            auto country = gazetteer->countries.find(code);
            // A country code without a name leaves its field empty, which keeps the later fields
            // in their columns. The street is given as the file has it, without translation.
            body += "\t" + (country != gazetteer->countries.end() ? in(country->second) : std::string()) +
                    "\t" + in(p->fields[4]) + "\t" + in(p->fields[5]) + "\t" + Clean(p->fields[6]);
        }
        body += "\n";
    }
    WebReply reply = TextReply(200, body);
    reply.contentType = "text/plain; charset=utf-8";
    return Shaped(reply);
}

}  // namespace standin
