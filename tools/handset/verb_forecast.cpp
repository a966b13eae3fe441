// handset forecast [set CODE TEMP ICON | mode MODE]: the forecast stand-in's places and the way it
// answers, kept in its file (<root>/standins/forecast.txt), which it reads for every request.
#include <cstdio>

#include "forecast_file.h"
#include "verbs.h"

namespace handset_tool {

namespace {
int PrintForecasts() {
    standin::ForecastFile file;
    std::string error;
    if (!standin::ReadForecastFile(standin::ForecastFilePath(), &file, &error))
        return Failure("forecast", error);
    std::printf("mode %s\n", standin::ModeText(file.mode).c_str());
    for (const standin::ForecastPlace& place : file.places) {
        // Code, temperature and icon stand in the order that "set" takes them; the name comes
        // last.
        std::printf("%s %d %d %s\n", place.code.c_str(), place.temp, place.icon, place.name.c_str());
    }
    return 0;
}

// Reads the file, lets `change` edit it and writes it back, all under the file's lock.
template <typename Change>
int Edit(Change change) {
    // Declared first so that it is held from before the read until the function returns. A second
    // edit therefore cannot read the old file in between and then overwrite this change.
    standin::ForecastFileLock lock;
    standin::ForecastFile file;
    std::string error;
    const std::string path = standin::ForecastFilePath();
    if (!standin::ReadForecastFile(path, &file, &error)) return Failure("forecast", error);
    // A nonzero result from the change leaves before the write, so the file stays as it was. The
    // change reports its own error; nothing more is printed here.
    if (int rc = change(file); rc != 0) return rc;
    if (!standin::WriteForecastFile(path, file, &error)) return Failure("forecast", error);
    return 0;
}
}  // namespace

int RunForecast(const Args& args) {
    if (args.empty()) return PrintForecasts();
    if (args[0] == "set") {
        if (args.size() != 4) return UsageError("forecast", "expected set CODE TEMP ICON");
        int temp = 0, icon = 0;
        // Both numbers are checked before Edit is called, so a bad value neither takes the lock
        // nor opens the file.
        if (!ParseInteger(args[2], standin::kMinTemp, standin::kMaxTemp, &temp))
            return UsageError("forecast", "TEMP must be whole degrees Fahrenheit, " +
                                              std::to_string(standin::kMinTemp) + " to " +
                                              std::to_string(standin::kMaxTemp));
        if (!ParseInteger(args[3], standin::kMinIcon, standin::kMaxIcon, &icon))
            return UsageError("forecast", "ICON must be a condition code, " +
                                              std::to_string(standin::kMinIcon) + " to " +
                                              std::to_string(standin::kMaxIcon));
        return Edit([&](standin::ForecastFile& file) {
            // The pointer leads into the file that Edit holds in memory, so the two assignments
            // below are what gets written back. An unknown code is an error: "set" changes places
            // but does not add them.
            standin::ForecastPlace* place = file.Find(args[1]);
            if (!place) return Failure("forecast", "the stand-in has no place \"" + args[1] + "\"");
            place->temp = temp;
            place->icon = icon;
            return 0;
        });
    }
    if (args[0] == "mode") {
        standin::ForecastMode mode;
        std::string error;
        // Every word after "mode" is passed on, so ParseMode decides how many a mode takes. The
        // variable mode has no value until this succeeds, which is why Edit comes after it.
        if (!standin::ParseMode(Args(args.begin() + 1, args.end()), &mode, &error))
            return UsageError("forecast", error);
        return Edit([&](standin::ForecastFile& file) {
            file.mode = mode;
            return 0;
        });
    }
    return UsageError("forecast", "unknown form \"" + args[0] + "\"");
}

}  // namespace handset_tool
