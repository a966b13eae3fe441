// One city's answer of the forecast partner parsed and written to the cities' cache, as the
// forecast service does it (the answer's checks, the DOM document, the XPath readers and the
// cache writer, each write flushed), beside the same work done with libxml2 and the registry
// calls directly. Both write the same values; that is checked before timing.
#include <benchmark/benchmark.h>
#include <libxml/parser.h>
#include <libxml/xpath.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "tabs/weather/accuweather.h"

namespace {

// Builds a small complete answer in which each day has its own values, so that swapped days would
// show: day 1 is Monday with icon 1, high 60 and low 40, day 5 is Friday with icon 5, high 64 and
// low 44.
std::string AnswerText() {
    std::string text = "<?xml version=\"1.0\" encoding=\"latin1\" ?>\n<weather>";
    text += "<local><location name=\"Stockholm, Sweden\" /></local>";
    text += "<current><temp f=\"50\"/><condition icon=\"12\"/></current><forecast>";
    const char* names[] = {"Monday", "Tuesday", "Wednesday", "Thursday", "Friday"};
    for (int d = 0; d < 5; ++d) {
        char day[256];
        snprintf(
            day, sizeof day,
            "<day number=\"%d\"><name>%s</name><condition icon=\"%d\"/><high f=\"%d\"/><low f=\"%d\"/></day>",
            d + 1, names[d], d + 1, 60 + d, 40 + d);
        text += day;
    }
    return text + "</forecast></weather>\n";
}

// The service's own steps, reached through a subclass.
class Service : public Accuweather {
public:
    using ForecastQuery::LoadAnswerBytes;
    using ForecastQuery::Outcome;
    using ForecastQuery::ReadCurrent;
    using ForecastQuery::ReadDays;
};

// The steps depend on each other: LoadAnswerBytes fills the service's document, the two readers
// take their values from it, and slot 0 is written last. The first failure skips the rest.
// InitXmlDocument must have succeeded on the service before.
bool OursOnce(Service& service, const std::string& answer) {
    PlaceForecast forecast;
    return service.LoadAnswerBytes(answer.data(), answer.size()) == Service::Outcome::Ok &&
           SUCCEEDED(service.ReadCurrent(forecast)) && SUCCEEDED(service.ReadDays(forecast, 5)) &&
           SUCCEEDED(CityWeatherCache::WriteCity(0, forecast, true));
}

// The anchor: parse, evaluate the same queries, write the same values with the same flushes.
bool SetText(HKEY key, const wchar_t* name, const xmlChar* utf8) {
    // A null text is stored as an empty string. The buffer is zeroed and at most 63 of its 64
    // characters are filled, so wcslen below finds a terminator.
    wchar_t text[64] = {};
    if (utf8 != nullptr) {
        const char* bytes = reinterpret_cast<const char*>(utf8);
        MultiByteToWideChar(CP_UTF8, 0, bytes, int(strlen(bytes)), text, 63);
    }
    // The length is in bytes and leaves out the terminator: "50" is stored as two characters.
    DWORD bytes = DWORD(wcslen(text) * sizeof(wchar_t));
    return RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text), bytes) ==
               ERROR_SUCCESS &&
           RegFlushKey(key) == ERROR_SUCCESS;
}

bool SetValue(HKEY key, xmlXPathContextPtr context, const char* query, const wchar_t* name) {
    xmlXPathObjectPtr result = xmlXPathEvalExpression(reinterpret_cast<const xmlChar*>(query), context);
    // The queries are wrapped in string(), so a node that is missing gives an empty text and not
    // an error. The text belongs to the result object and must be written before that is freed.
    bool ok = result != nullptr && result->type == XPATH_STRING && SetText(key, name, result->stringval);
    xmlXPathFreeObject(result);
    return ok;
}

// Stores the 8 bytes of a FILETIME in binary form, with a flush like the texts.
bool SetTime(HKEY key, const wchar_t* name, const FILETIME& time) {
    return RegSetValueExW(key, name, 0, REG_BINARY, reinterpret_cast<const BYTE*>(&time), 8) ==
               ERROR_SUCCESS &&
           RegFlushKey(key) == ERROR_SUCCESS;
}

bool AnchorOnce(const std::string& answer) {
    // BlankPlaceName changes the bytes in place, so it works on a copy; the shared answer has to
    // stay the same for the next iteration.
    std::string bytes = answer;
    weather::BlankPlaceName(bytes.data(), bytes.size());
    if (!weather::HasAnswerHeader(bytes.data(), bytes.size()) ||
        !weather::HasAnswerEnd(bytes.data(), bytes.size()))
        return false;
    xmlDocPtr doc = xmlReadMemory(bytes.data(), int(bytes.size()), nullptr, nullptr, XML_PARSE_NONET);
    if (doc == nullptr) return false;
    xmlXPathContextPtr context = xmlXPathNewContext(doc);
    // The queries are relative to the document, as the service's are.
    context->node = reinterpret_cast<xmlNodePtr>(doc);
    // Both handles start as null, so the clean-up at the end can run whichever step failed.
    HKEY slot = nullptr, top = nullptr;
    bool ok = RegCreateKeyExW(HKEY_LOCAL_MACHINE, L"\\SOFTWARE\\Qor\\Pelara2D\\Weather\\1", 0, nullptr, 0,
                              KEY_ALL_ACCESS, nullptr, &slot, nullptr) == ERROR_SUCCESS &&
              SetValue(slot, context, "string(weather/current/temp/@f)", L"CurrentTemp") &&
              SetValue(slot, context, "string(weather/current/condition/@icon)", L"Icon");
    // Keys count from 0 and the answer's days from 1: Forecast0 gets the day with number 1,
    // Forecast4 the one with number 5.
    for (int d = 0; ok && d < 5; ++d) {
        wchar_t path[64];
        swprintf(path, 64, L"\\SOFTWARE\\Qor\\Pelara2D\\Weather\\1\\Forecast%d", d);
        HKEY day = nullptr;
        ok = RegCreateKeyExW(HKEY_LOCAL_MACHINE, path, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &day,
                             nullptr) == ERROR_SUCCESS;
        const struct {
            const char* item;
            const wchar_t* name;
        } items[] = {{"name", L"DayCode"},
                     {"high/@f", L"HighTemp"},
                     {"low/@f", L"LowTemp"},
                     {"condition/@icon", L"Icon"}};
        for (const auto& item : items) {
            char query[128];
            snprintf(query, sizeof query, "string(weather/forecast/day[@number='%d']/%s)", d + 1, item.item);
            // After a failure the remaining items are passed over, but the loop runs out normally,
            // so the day's key is still closed below.
            ok = ok && SetValue(day, context, query, item.name);
        }
        if (day != nullptr) RegCloseKey(day);
    }
    FILETIME now;
    // One time is taken for all four stamps, and they are written last, after the values, so a
    // failed run does not mark the cache as fresh.
    ok = ok && weather::CurrentFileTime(&now) &&
         RegCreateKeyExW(HKEY_LOCAL_MACHINE, weather::kWeatherKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                         &top, nullptr) == ERROR_SUCCESS &&
         SetTime(top, L"LastUpdate", now) && SetTime(top, L"LastUpdateAction", now) &&
         SetTime(slot, L"LastUpdate", now) && SetTime(slot, L"LastUpdateAction", now);
    if (slot != nullptr) RegCloseKey(slot);
    if (top != nullptr) RegCloseKey(top);
    xmlXPathFreeContext(context);
    xmlFreeDoc(doc);
    return ok;
}

// Points to the service in main, which owns it. A global object would be built before main has set
// up the root directory and COM.
Service* g_service;
const std::string g_answer = AnswerText();

// The check in main has already run both sides once, so the registry keys exist and the timed loop
// rewrites values in them.
void BM_CityAnswerToCache(benchmark::State& state) {
    for (auto _ : state) {
        if (!OursOnce(*g_service, g_answer)) state.SkipWithError("the service failed");
    }
}
BENCHMARK(BM_CityAnswerToCache)->Unit(benchmark::kMicrosecond);

void BM_Libxml2AnswerToCache(benchmark::State& state) {
    for (auto _ : state) {
        if (!AnchorOnce(g_answer)) state.SkipWithError("the anchor failed");
    }
}
BENCHMARK(BM_Libxml2AnswerToCache)->Unit(benchmark::kMicrosecond);

// Slots 0 (ours) and 1 (the anchor) hold the same values.
bool SameResults() {
    PlaceForecast ours, anchor;
    // Both slots are read back through the same reader, with Celsius off, so the temperatures are
    // compared as they were written.
    if (FAILED(CityWeatherCache::ReadCity(0, false, ours)) ||
        FAILED(CityWeatherCache::ReadCity(1, false, anchor)))
        return false;
    auto same = [](const CStr& a, const CStr& b) { return a.Equals(b.GetBuffer(), FALSE) != FALSE; };
    bool ok = same(ours.currentTemp, anchor.currentTemp) && same(ours.icon, anchor.icon);
    for (int d = 0; d < 5; ++d) {
        ok = ok && same(ours.days[d].dayCode, anchor.days[d].dayCode) &&
             same(ours.days[d].high, anchor.days[d].high) && same(ours.days[d].low, anchor.days[d].low) &&
             same(ours.days[d].icon, anchor.days[d].icon);
    }
    // Two empty caches would also be equal. The last day's name must therefore be there, which
    // shows that the days really were written.
    return ok && !ours.days[4].dayCode.IsEmpty();
}

}  // namespace

int main(int argc, char** argv) {
    std::string root = (std::filesystem::temp_directory_path() / "weather-bench-XXXXXX").string();
    // mkdtemp replaces the six X in place, which is why it gets the string's own buffer; root then
    // holds the real path.
    if (!mkdtemp(root.data())) return 2;
    // Set before COM and the service are used, so that the cache is kept under the temporary
    // directory, which is removed at the end.
    setenv("HANDSET_ROOT", root.c_str(), 1);
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    Service service;
    if (FAILED(service.InitXmlDocument())) return 3;
    g_service = &service;
    // Both sides must have written their slots before the comparison, and the chain keeps that
    // order. A difference stops the program with code 4 before anything is timed, because timings
    // of unequal work would mean nothing.
    if (!OursOnce(service, g_answer) || !AnchorOnce(g_answer) || !SameResults()) {
        fprintf(stderr, "the service and the anchor do not write the same cache\n");
        return 4;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    g_service = nullptr;
    std::filesystem::remove_all(root);
    return 0;
}
