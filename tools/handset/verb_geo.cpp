// handset geo [cell ... | status ... | reply ... | server ...]: the location kit "CLL0:"
// (platform/standins/locationkit) and the location server it asks (the web stand-in's, whose files
// are below <root>/standins/).
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <vector>
#include <sstream>

#include "handset/host/root.h"
#include "handset/host/serving_cell.h"
#include "handset/host/text.h"
#include "handset/state_notify.h"
#include "verbs.h"
#include "windows.h"

namespace handset_tool {

namespace {

// Shows or changes what the location kit and its server answer with. The words after the verb pick
// a setter; with none the state is printed. Settings travel two ways: provider statuses and reply
// paths as values of one HKLM key, cells and the server's mode as lines of text files below
// standins. Each setter checks its words before it writes, so a usage error changes nothing. The
// state printer reads the same key and mode line back, beside the kit's log.
constexpr wchar_t kKitSettings[] = L"Software\\Handset\\LocationKit";

std::string CellTablePath() {
    return hs::RootPath("standins/location-cells.txt");
}
std::string ServerFilePath() {
    return hs::RootPath("standins/location.txt");
}

// The server's mode line, "normal" when it has none.
std::string ServerMode() {
    std::ifstream in(ServerFilePath());
    for (std::string line; std::getline(in, line);) {
        // Only a line that starts with the word counts, and the first one wins: "mode slow 30"
        // gives "slow 30". A missing file yields no lines, so it reads as normal too.
        if (line.rfind("mode ", 0) == 0) return line.substr(5);
    }
    return "normal";
}

// False stands for a value that is missing or cannot be read, which lets callers tell an unset
// value from a stored 0.
bool ReadDword(const std::wstring& path, const std::wstring& name, DWORD* value) {
    return SUCCEEDED(RegistryGetDWORD(HKEY_LOCAL_MACHINE, path.c_str(), name.c_str(), value));
}

std::wstring ReadText(const std::wstring& name) {
    wchar_t text[1024] = {};
    return SUCCEEDED(RegistryGetString(HKEY_LOCAL_MACHINE, kKitSettings, name.c_str(), text, 1024)) ? text
                                                                                                    : L"";
}

// Sets (or with no value removes) a value of the kit's settings.
bool SetSetting(const std::wstring& name, const std::wstring* text, const DWORD* number) {
    // Text wins over number, and two null pointers mean removal. RegCreateKeyExW opens the key or
    // makes it, so the first setting on a fresh registry needs no preparation.
    HKEY key = nullptr;
    if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, kKitSettings, 0, nullptr, 0, 0, nullptr, &key, nullptr) !=
        ERROR_SUCCESS)
        return false;
    LONG result;
    if (text) {
        result = RegSetValueExW(key, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(text->c_str()),
                                DWORD((text->size() + 1) * sizeof(wchar_t)));
    } else if (number) {
        result = RegSetValueExW(key, name.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(number), 4);
    } else {
        result = RegDeleteValueW(key, name.c_str());
        // Removing what is not there is a success, so "auto" and "none" can be given repeatedly.
        if (result == ERROR_FILE_NOT_FOUND) result = ERROR_SUCCESS;
    }
    RegFlushKey(key);
    RegCloseKey(key);
    return result == ERROR_SUCCESS;
}

int PrintState() {
    DWORD tos = 0, permission = 0;
    const bool hasTos = ReadDword(L"SOFTWARE\\Google\\cll", L"tos accepted", &tos);
    const bool hasPermission =
        ReadDword(L"SOFTWARE\\Google\\cll\\permission list\\services.exe", L"services.exe", &permission);
    std::printf("consent tos %s permission services.exe %s\n", hasTos ? std::to_string(tos).c_str() : "none",
                hasPermission ? std::to_string(permission).c_str() : "none");
    // What the kit itself read last (at its start or a refresh), and what it answered since, from
    // its log: "consent\tTOS\tPROGRAMS", "CODE\tPROGRAM...\tOUTCOME" lines.
    std::ifstream log(hs::RootPath("standins/CLL0.log"));
    std::string read = "nothing yet";
    std::map<std::string, std::pair<int, int>> answers;  // code: answered, refused or failed
    for (std::string line; std::getline(log, line);) {
        std::vector<std::string> f;
        std::istringstream fields(line);
        for (std::string field; std::getline(fields, field, '\t');) f.push_back(field);
        if (f.size() == 3 && f[0] == "consent") {
            read = f[1] + ", permitted " + f[2];
        } else if (f.size() >= 3) {
            // The last field decides: all digits or a leading "status" is an answer, as is any
            // line whose second field is "reply"; other outcomes count as not answered. For code
            // 7, one line ending in 120 and one ending in "refused" give one of each.
            const std::string& outcome = f.back();
            const bool answered = outcome.find_first_not_of("0123456789") == std::string::npos ||
                                  outcome.rfind("status", 0) == 0 || f[1] == "reply";
            (answered ? answers[f[0]].first : answers[f[0]].second)++;
        }
    }
    std::printf("kit read %s\n", read.c_str());
    // The map sorts codes as text, so 10 comes before 9.
    for (const auto& [code, counts] : answers)
        std::printf("answers code %s: %d answered, %d not\n", code.c_str(), counts.first, counts.second);
    const std::optional<hs::phone::ServingCell> cell = hs::phone::ReadServingCell();
    std::printf("cell %s\n", cell ? hs::phone::ServingCellText(*cell).c_str() : "none");
    for (const char* provider : {"gps", "network"}) {
        DWORD status = 0;
        const bool fixed = ReadDword(
            kKitSettings, std::wstring(L"Status") + (provider[0] == 'g' ? L"Gps" : L"Network"), &status);
        std::printf("provider %s status %s\n", provider, fixed ? std::to_string(status).c_str() : "auto");
    }
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kKitSettings, 0, 0, &key) == ERROR_SUCCESS) {
        for (DWORD i = 0;; ++i) {
            wchar_t name[64];
            // RegEnumValueW overwrites the count with the name's length, so it has to be set to
            // the buffer size again each round.
            DWORD chars = 64;
            if (RegEnumValueW(key, i, name, &chars, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
                break;
            if (std::wcsncmp(name, L"Reply", 5) == 0)
                std::printf("reply %s %s\n", hs::ToUtf8(name + 5).c_str(),
                            hs::ToUtf8(ReadText(name)).c_str());
        }
        RegCloseKey(key);
    }
    std::printf("server %s\n", ServerMode().c_str());
    return 0;
}

int AddCell(const Args& args) {
    // args[0] is the word "cell" itself, so 7 words are the form without ACC and 8 the one with
    // it.
    if (args.size() != 7 && args.size() != 8)
        return UsageError("geo", "expected cell MCC MNC LAC CELL LAT LON [ACC]");
    std::optional<hs::phone::ServingCell> cell =
        hs::phone::ParseServingCell(args[1] + " " + args[2] + " " + args[3] + " " + args[4]);
    double latitude = 0, longitude = 0, accuracy = 1000;
    if (!cell) return UsageError("geo", "MCC MNC LAC CELL: four decimal numbers");
    if (!ParseNumber(args[5], -90, 90, &latitude) || !ParseNumber(args[6], -180, 180, &longitude))
        return UsageError("geo", "LAT is -90 to 90 and LON -180 to 180 degrees");
    if (args.size() == 8 && !ParseNumber(args[7], 1, 100000, &accuracy))
        return UsageError("geo", "ACC is 1 to 100000 metres");
    const std::string path = CellTablePath();
    // The cell's old line goes: the server answers from the first line of a cell.
    const std::string key = hs::phone::ServingCellText(*cell) + " ";
    // The lines to keep are held in memory, and the reader is closed by its block before the file
    // is opened again with trunc, which empties it. A missing table gives no lines.
    std::string kept;
    {
        std::ifstream in(path);
        for (std::string line; std::getline(in, line);) {
            // The key ends in a space, so a cell whose text begins like a longer one, such as 12
            // and 123, does not take the other's line with it.
            if (line.rfind(key, 0) != 0) kept += line + "\n";
        }
    }
    char entry[128];
    // Accuracy is cut to whole metres, 250.9 to 250, and degrees get six decimals, 48.1 becoming
    // 48.100000.
    std::snprintf(entry, sizeof entry, "%s%.6f %.6f %d\n", key.c_str(), latitude, longitude, int(accuracy));
    // The output stream does not create directories, so standins has to exist before the open.
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream out(path, std::ios::trunc);
    out << kept << entry;
    return out ? 0 : Failure("geo", "the cell table cannot be written");
}

int SetStatus(const Args& args) {
    if (args.size() != 3 || (args[1] != "gps" && args[1] != "network"))
        return UsageError("geo", "expected status gps|network N|auto");
    const std::wstring name = args[1] == "gps" ? L"StatusGps" : L"StatusNetwork";
    if (args[2] == "auto") return SetSetting(name, nullptr, nullptr) ? 0 : Failure("geo", "cannot store");
    int status = 0;
    // The range check lets 1 to 3 and 7 to 9 through, so the listed values are tested one by one.
    if (!ParseInteger(args[2], 0, 10, &status) ||
        (status != 0 && status != 4 && status != 5 && status != 6 && status != 10))
        return UsageError("geo", "the status is 0, 4, 5, 6, 10 or auto");
    const DWORD value = DWORD(status);
    return SetSetting(name, nullptr, &value) ? 0 : Failure("geo", "cannot store");
}

int SetReply(const Args& args) {
    int code = 0;
    if (args.size() != 3 || !ParseInteger(args[1], 0, 0x7FFFFFFF, &code))
        return UsageError("geo", "expected reply CODE FILE|none");
    const std::wstring name = L"Reply" + std::to_wstring(code);
    // The setting names a copy below the root, so the given file may be moved or deleted
    // afterwards. There is one copy per code: a new file for the same code replaces the old one.
    const std::string copy = hs::RootPath("standins/CLL0-reply-" + std::to_string(code) + ".bin");
    if (args[2] == "none") {
        std::filesystem::remove(copy);
        return SetSetting(name, nullptr, nullptr) ? 0 : Failure("geo", "cannot store");
    }
    std::error_code error;
    // Its error is not looked at: without the directory the copy fails and reports the reason.
    std::filesystem::create_directories(hs::RootPath("standins"), error);
    if (!std::filesystem::copy_file(args[2], copy, std::filesystem::copy_options::overwrite_existing, error))
        return Failure("geo", args[2] + ": " + error.message());
    const std::wstring text = hs::FromUtf8(copy);
    return SetSetting(name, &text, nullptr) ? 0 : Failure("geo", "cannot store");
}

int SetServer(const Args& args) {
    std::string mode;
    int value = 0;
    if (args.size() == 2 && (args[1] == "normal" || args[1] == "cut" || args[1] == "down")) {
        mode = args[1];
    } else if (args.size() == 3 && args[1] == "slow" && ParseInteger(args[2], 0, 3600, &value)) {
        mode = "slow " + std::to_string(value);
    } else if (args.size() == 3 && args[1] == "error" && ParseInteger(args[2], 400, 599, &value)) {
        mode = "error " + std::to_string(value);
    } else {
        return UsageError("geo", "expected server normal|slow SECONDS|error STATUS|cut|down");
    }
    // The other lines of the file stay as they are.
    std::string kept;
    {
        std::ifstream in(ServerFilePath());
        for (std::string line; std::getline(in, line);) {
            // Dropping both the bare word and every "mode " line leaves one mode line in the file,
            // the one written last below.
            if (line.rfind("mode ", 0) != 0 && line != "mode") kept += line + "\n";
        }
    }
    std::ofstream out(ServerFilePath(), std::ios::trunc);
    out << kept << "mode " << mode << "\n";
    return out ? 0 : Failure("geo", "the location server's file cannot be written");
}

}  // namespace

int RunGeo(const Args& args) {
    // The whole argument list is passed on, first word included, which is why the setters count it
    // in their size checks.
    if (args.empty()) return PrintState();
    if (args[0] == "cell") return AddCell(args);
    if (args[0] == "status") return SetStatus(args);
    if (args[0] == "reply") return SetReply(args);
    if (args[0] == "server") return SetServer(args);
    return UsageError("geo", "unknown form \"" + args[0] + "\"");
}

}  // namespace handset_tool
