// The host side of the registry: .reg import and export, stored-form values, key names.
#include <filesystem>
#include <fstream>
#include <sstream>

#include "handset/errors.h"
#include "handset/host/registry.h"
#include "handset/host/text.h"
#include "handset/registry.h"
#include "key_object.h"
#include "key_path.h"
#include "reg_text.h"
#include "store.h"
#include "watch_table.h"

namespace hs::registry {

namespace {
// The text has no key or value name in it; callers add what they know, such as the line number on
// import, or replace "no such key or value" by the one that applies.
std::string ErrorText(LONG rc) {
    switch (rc) {
        case ERROR_FILE_NOT_FOUND:
            return "no such key or value";
        case ERROR_KEY_DELETED:
            return "the key was deleted";
        case ERROR_INVALID_PARAMETER:
            return "a name or the data is not acceptable";
        case ERROR_INVALID_HANDLE:
            return "not a registry key";
        case ERROR_ACCESS_DENIED:
            return "a root key cannot be changed that way";
        case ERROR_DISK_FULL:
            return "the disk is full";
        case ERROR_BUSY:
            return "the registry stayed busy";
        case ERROR_REGISTRY_CORRUPT:
            return "the registry database is damaged";
        case ERROR_REGISTRY_IO_FAILED:
            return "registry.db cannot be opened or read";
        default:
            return "the registry failed (error " + std::to_string(rc) + ")";
    }
}

bool WriteTree(const KeyTree& tree, std::vector<std::wstring>* names, std::string* out, std::string* error) {
    // The key line is written even when the key has no values, so that empty keys survive an
    // export and import. Keys come out depth first, each parent ahead of its subkeys.
    if (!FormatKeyLine(*names, out, error)) return false;
    for (const auto& v : tree.values) {
        if (!FormatValue(v, out, error)) return false;
    }
    *out += "\n";
    for (const auto& sub : tree.subkeys) {
        names->push_back(sub.name);
        bool ok = WriteTree(sub, names, out, error);
        // `names` is one shared stack holding the way from the root to the current key. It is
        // popped before the result is looked at, so the caller gets it back unchanged on failure
        // too.
        names->pop_back();
        if (!ok) return false;
    }
    return true;
}
}  // namespace

bool ImportRegText(std::string_view bytes, std::string* error) {
    std::vector<Edit> edits;
    std::vector<int> lines;
    // The whole text is parsed before the store is touched, so a syntax error anywhere means that
    // no edit is tried.
    if (!ParseRegText(bytes, &edits, &lines, error)) return false;
    std::vector<Change> changes;
    size_t failed = 0;
    // `lines` runs parallel to `edits`: if the third edit fails, `failed` is 2 and lines[2] is its
    // line in the text. An index past the end leaves the line number out of the message.
    LONG rc = Store::Get().Apply(edits, &failed, &changes);
    if (rc != ERROR_SUCCESS) {
        *error = (failed < lines.size() ? "line " + std::to_string(lines[failed]) + ": " : std::string()) +
                 ErrorText(rc) + "; nothing was imported";
        return false;
    }
    // Sent only after all edits have gone in, so that a watcher never reacts to an import that was
    // given up.
    WatchTable::Get().Notify(changes);
    return true;
}

bool CheckRegistry(std::string* problem) {
    return Store::Get().Check(problem);
}

bool CheckpointRegistry(std::string* problem) {
    return Store::Get().Checkpoint(problem);
}

bool ImportRegFile(const std::string& path, std::string* error) {
    std::error_code ec;
    // The error_code overloads report failure without throwing. A path that does not exist passes
    // both checks and ends at "cannot read" below.
    auto status = std::filesystem::status(path, ec);
    if (std::filesystem::exists(status) && !std::filesystem::is_regular_file(status)) {
        *error = path + " is not a regular file";
        return false;
    }
    // Checked before reading, since the whole file is loaded into memory. The limit is 16 << 20 =
    // 16777216 bytes, which the message shifts back to 16 MiB. If the size cannot be read,
    // file_size returns the largest possible number and the file is refused here.
    if (std::filesystem::is_regular_file(status) && std::filesystem::file_size(path, ec) > kMaxRegFileBytes) {
        *error = path + " is larger than " + std::to_string(kMaxRegFileBytes >> 20) + " MiB";
        return false;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in.is_open()) {
        *error = "cannot read " + path;
        return false;
    }
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return ImportRegText(bytes.str(), error);
}

bool ExportRegText(HKEY root, std::wstring_view path, const std::wstring* valueName, std::string* text,
                   std::string* error) {
    std::shared_ptr<KeyObject> key;
    // Opened without `create`, so exporting a missing key fails and does not make it.
    LONG rc = OpenKeyBelow(root, path, false, &key);
    std::vector<std::wstring> names;
    if (rc == ERROR_SUCCESS) rc = Store::Get().KeyNames(key->id(), &names);
    if (rc != ERROR_SUCCESS) {
        *error = rc == ERROR_FILE_NOT_FOUND ? "no such key" : ErrorText(rc);
        return false;
    }
    std::string out = std::string(kRegHeader) + "\n\n";
    // A null valueName exports the key with everything below it; an empty string is a real name
    // and exports just the default value.
    if (valueName) {
        StoredValue v;
        // The name is fetched along with the data, so the export carries the store's spelling and
        // not the caller's.
        rc = Store::Get().GetValue(key->id(), FoldName(*valueName), &v.type, &v.data, &v.name);
        if (rc != ERROR_SUCCESS) {
            *error = rc == ERROR_FILE_NOT_FOUND ? "no such value" : ErrorText(rc);
            return false;
        }
        if (!FormatKeyLine(names, &out, error) || !FormatValue(v, &out, error)) return false;
        out += "\n";
    } else {
        KeyTree tree;
        rc = Store::Get().ReadTree(key->id(), &tree);
        if (rc != ERROR_SUCCESS) {
            *error = ErrorText(rc);
            return false;
        }
        // `names` starts as the way to the exported key and grows from there, so each heading is a
        // full path. `text` is set only once everything has been formatted.
        if (!WriteTree(tree, &names, &out, error)) return false;
    }
    *text = std::move(out);
    return true;
}

bool ExportRegFile(HKEY root, std::wstring_view path, const std::string& file, std::string* error) {
    std::string text;
    // The text is complete before the file is opened, because opening truncates it: a missing key
    // or a value that cannot be formatted leaves an existing file as it was.
    if (!ExportRegText(root, path, nullptr, &text, error)) return false;
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << text;
    // Closing writes out what is still buffered, and a failure there sets the stream's error
    // state. Tested any earlier, a full disk could go unnoticed.
    out.close();
    if (!out) {
        *error = "cannot write " + file;
        return false;
    }
    return true;
}

bool ParseKeyName(std::wstring_view name, HKEY* root, std::wstring* path) {
    // With no backslash, `cut` is npos and the whole name is taken as the root.
    // "HKLM\Software\Qor" gives HKEY_LOCAL_MACHINE and "Software\Qor", while "HKLM" alone gives an
    // empty path. The path is not checked here; that happens when it is split.
    size_t cut = name.find(L'\\');
    const RootKey* r = FindRootByName(name.substr(0, cut));
    if (!r) return false;
    *root = r->handle;
    *path = cut == std::wstring_view::npos ? std::wstring() : std::wstring(name.substr(cut + 1));
    return true;
}

std::wstring RootName(HKEY root) {
    // Only predefined handles have a name here; one for an opened key gives an empty string.
    const RootKey* r = FindRoot(root);
    return r ? r->name : L"";
}

LONG QueryStoredValue(HKEY root, std::wstring_view path, std::wstring_view valueName, DWORD* type,
                      std::string* data) {
    std::shared_ptr<KeyObject> key;
    LONG rc = OpenKeyBelow(root, path, false, &key);
    if (rc != ERROR_SUCCESS) return rc;
    DWORD t = 0;
    // Data comes back in the stored form, so text is UTF-16LE here and not in WCHARs as from
    // RegQueryValueExW. The cache of the key object is not involved.
    rc = Store::Get().GetValue(key->id(), FoldName(valueName), &t, data);
    if (rc == ERROR_SUCCESS && type) *type = t;
    return rc;
}

LONG SetStoredValue(HKEY root, std::wstring_view path, std::wstring_view valueName, DWORD type,
                    std::string_view data) {
    // The data must already be in the stored form, so the size limit applies to it directly and
    // nothing is converted.
    if (valueName.size() > kMaxValueNameChars || !IsStorableName(valueName) || data.size() > kMaxValueBytes ||
        (type == REG_DWORD && data.size() != 4)) {
        return ERROR_INVALID_PARAMETER;
    }
    // The key and its value are one transaction: a failed write leaves no new key behind.
    Edit edit;
    edit.kind = Edit::Kind::kSetValue;
    edit.root = FindRoot(root);
    // An edit starts from a predefined root, so for any other handle the key is opened or made
    // first and the value is then set by its id.
    if (!edit.root) {  // below a key the caller opened
        std::shared_ptr<KeyObject> key;
        LONG rc = OpenKeyBelow(root, path, true, &key);
        if (rc != ERROR_SUCCESS) return rc;
        std::string folded = FoldName(valueName);
        rc = Store::Get().SetValue(key->id(), valueName, folded, type, data);
        // OpenKeyBelow has already reported any keys it made; only the value is left to announce.
        if (rc == ERROR_SUCCESS) WatchTable::Get().Notify({{Change::Kind::kValue, key->path(), folded}});
        return rc;
    }
    LONG rc = SplitKeyPath(path, &edit.parts);
    if (rc != ERROR_SUCCESS) return rc;
    edit.valueName = std::wstring(valueName);
    edit.type = type;
    edit.data = std::string(data);
    std::vector<Change> changes;
    size_t failed = 0;
    // Here the change list covers new keys and the value together. With a single edit, the index
    // of the failed one tells nothing new and is ignored.
    rc = Store::Get().Apply({edit}, &failed, &changes);
    if (rc == ERROR_SUCCESS) WatchTable::Get().Notify(changes);
    return rc;
}

}  // namespace hs::registry
