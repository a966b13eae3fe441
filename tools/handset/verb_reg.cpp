// handset reg: reads, changes, imports and exports the handset's registry in .reg text.
//
//   reg get KEY [NAME]          the key with its subkeys, or the one value, as .reg text on stdout
//   reg set KEY NAME TYPE DATA  TYPE sz, expand_sz, multi_sz, dword or binary
//   reg delete KEY [NAME]       the key with its subkeys, or the one value
//   reg import FILE             a .reg file (UTF-8 or UTF-16), all of it or nothing
//   reg export KEY FILE         the key with its subkeys as a UTF-8 .reg file
//
// KEY is HKEY_LOCAL_MACHINE\SOFTWARE\Qor or HKLM\SOFTWARE\Qor (HKCU, HKCR likewise). NAME "@" (or
// "") is the key's default value. DATA: sz and expand_sz plain text, stored with a terminating NUL
// as a .reg file's "text" is; multi_sz plain text with the entries separated by the two characters
// \0 ("one\0two"), as the desktop reg command takes them; dword hex digits as after dword:
// (0000000a); binary bytes as after hex: (01,02,ff).
#include <cstdio>
#include <string>

#include "handset/host/registry.h"
#include "handset/host/text.h"
#include "handset/registry.h"
#include "verbs.h"

namespace handset_tool {

namespace {
constexpr const char* kForms =
    "usage:\n"
    "  reg get KEY [NAME]          print the key with its subkeys, or one value, as .reg text\n"
    "  reg set KEY NAME TYPE DATA  TYPE: sz, expand_sz, multi_sz (entries split by \\0), dword (0000000a),\n"
    "                              binary (01,02,ff)\n"
    "  reg delete KEY [NAME]       delete the key with its subkeys, or one value\n"
    "  reg import FILE             import a .reg file (nothing changes when it is malformed)\n"
    "  reg export KEY FILE         write the key with its subkeys to a .reg file (UTF-8)\n"
    "KEY: HKEY_LOCAL_MACHINE\\SOFTWARE\\Qor, or with HKLM, HKCU, HKCR. NAME @ is the default value.\n";

int Usage(const std::string& message) {
    std::fprintf(stderr, "handset: reg: %s\n%s", message.c_str(), kForms);
    return 2;
}

struct KeyArg {
    HKEY root = nullptr;
    std::wstring path;
};

bool ParseKey(const std::string& text, KeyArg* key) {
    return hs::registry::ParseKeyName(hs::FromUtf8(text), &key->root, &key->path);
}

std::wstring ValueName(const std::string& text) {
    return text == "@" ? std::wstring() : hs::FromUtf8(text);
}

std::string Name(const KeyArg& key) {
    return hs::ToUtf8(hs::registry::RootName(key.root) + (key.path.empty() ? L"" : L"\\" + key.path));
}

// DATA of `reg set` in the stored form of its type; false with `error` for data the type cannot take.
bool ParseData(const std::string& type, const std::string& text, DWORD* regType, std::string* data,
               std::string* error) {
    std::wstring wide = hs::FromUtf8(text);
    if (type == "sz" || type == "expand_sz") {
        *regType = type == "sz" ? REG_SZ : REG_EXPAND_SZ;
        *data = hs::ToUtf16LeBytes(wide + L'\0');
        return true;
    }
    if (type == "multi_sz") {
        std::wstring list;
        size_t start = 0;
        while (!wide.empty() && start <= wide.size()) {
            size_t end = wide.find(L"\\0", start);
            if (end == std::wstring::npos) end = wide.size();
            list += wide.substr(start, end - start);
            list += L'\0';
            start = end + 2;
        }
        list += L'\0';
        *regType = REG_MULTI_SZ;
        *data = hs::ToUtf16LeBytes(list);
        return true;
    }
    std::wstring regText;
    if (type == "dword") {
        regText = L"dword:" + wide;
    } else if (type == "binary") {
        regText = L"hex:" + wide;
    } else {
        *error = "unknown TYPE \"" + type + "\" (sz, expand_sz, multi_sz, dword or binary)";
        return false;
    }
    if (!hs::registry::ParseValueData(regText, regType, data, error)) {
        *error = "DATA \"" + text + "\" for " + type + ": " + *error;
        return false;
    }
    return true;
}

std::string RegError(LONG rc) {
    switch (rc) {
        case ERROR_FILE_NOT_FOUND:
            return "no such key or value";
        case ERROR_ACCESS_DENIED:
            return "a root key cannot be deleted";
        case ERROR_INVALID_PARAMETER:
            return "the name or the data is not acceptable";
        default:
            return "the registry failed (error " + std::to_string(rc) + ")";
    }
}

int Get(const Args& args) {
    if (args.size() != 2 && args.size() != 3) return Usage("get takes KEY [NAME]");
    KeyArg key;
    if (!ParseKey(args[1], &key)) return Usage("\"" + args[1] + "\" does not start with a root key");
    std::wstring name = args.size() == 3 ? ValueName(args[2]) : std::wstring();
    std::string text, error;
    if (!hs::registry::ExportRegText(key.root, key.path, args.size() == 3 ? &name : nullptr, &text, &error)) {
        return Failure("reg", Name(key) + (args.size() == 3 ? " " + args[2] : "") + ": " + error);
    }
    std::fwrite(text.data(), 1, text.size(), stdout);
    return std::fflush(stdout) == 0 ? 0 : 1;
}

int Set(const Args& args) {
    if (args.size() != 5) return Usage("set takes KEY NAME TYPE DATA");
    KeyArg key;
    if (!ParseKey(args[1], &key)) return Usage("\"" + args[1] + "\" does not start with a root key");
    // .reg text, and so export and get, could not hold such a name.
    if (args[1].find_first_of("\r\n") != std::string::npos ||
        args[2].find_first_of("\r\n") != std::string::npos)
        return Usage("a key or value name holds a line break");
    DWORD type = 0;
    std::string data, error;
    if (!ParseData(args[3], args[4], &type, &data, &error)) return Usage(error);
    if (data.size() > hs::registry::kMaxValueBytes)
        return Usage("the data is larger than " + std::to_string(hs::registry::kMaxValueBytes) + " bytes");
    LONG rc = hs::registry::SetStoredValue(key.root, key.path, ValueName(args[2]), type, data);
    if (rc == ERROR_SUCCESS) rc = RegFlushKey(key.root);
    return rc == ERROR_SUCCESS ? 0 : Failure("reg", Name(key) + " " + args[2] + ": " + RegError(rc));
}

int Delete(const Args& args) {
    if (args.size() != 2 && args.size() != 3) return Usage("delete takes KEY [NAME]");
    KeyArg key;
    if (!ParseKey(args[1], &key)) return Usage("\"" + args[1] + "\" does not start with a root key");
    LONG rc;
    if (args.size() == 2) {
        rc = key.path.find_first_not_of(L'\\') == std::wstring::npos
                 ? ERROR_ACCESS_DENIED
                 : RegDeleteKeyW(key.root, key.path.c_str());
    } else {
        HKEY handle = nullptr;
        rc = RegOpenKeyExW(key.root, key.path.c_str(), 0, KEY_ALL_ACCESS, &handle);
        if (rc == ERROR_SUCCESS) {
            rc = RegDeleteValueW(handle, ValueName(args[2]).c_str());
            RegCloseKey(handle);
        }
    }
    if (rc == ERROR_SUCCESS) rc = RegFlushKey(key.root);
    return rc == ERROR_SUCCESS
               ? 0
               : Failure("reg", Name(key) + (args.size() == 3 ? " " + args[2] : "") + ": " + RegError(rc));
}

int Import(const Args& args) {
    if (args.size() != 2) return Usage("import takes FILE");
    std::string error;
    if (!hs::registry::ImportRegFile(args[1], &error)) return Failure("reg", args[1] + ": " + error);
    return RegFlushKey(HKEY_LOCAL_MACHINE) == ERROR_SUCCESS ? 0 : Failure("reg", "cannot flush the registry");
}

int Export(const Args& args) {
    if (args.size() != 3) return Usage("export takes KEY FILE");
    KeyArg key;
    if (!ParseKey(args[1], &key)) return Usage("\"" + args[1] + "\" does not start with a root key");
    std::string error;
    if (!hs::registry::ExportRegFile(key.root, key.path, args[2], &error)) {
        return Failure("reg", Name(key) + ": " + error);
    }
    return 0;
}
}  // namespace

int RunReg(const Args& args) {
    if (args.empty()) return Usage("no command given");
    const std::string& command = args[0];
    if (command == "help" || command == "--help") {
        std::fputs(kForms, stdout);
        return 0;
    }
    if (command == "get") return Get(args);
    if (command == "set") return Set(args);
    if (command == "delete") return Delete(args);
    if (command == "import") return Import(args);
    if (command == "export") return Export(args);
    return Usage("unknown command \"" + command + "\"");
}

}  // namespace handset_tool
