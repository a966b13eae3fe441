/*
 * Holds a process-wide list of device openers and offers each device open to them, newest first.
 * An opener declines with ERROR_FILE_NOT_FOUND, which passes the request on; another error ends
 * the search and goes to the caller. IsDeviceName decides beforehand whether a path is a device
 * name at all.
 */
#include "devices.h"

#include <cstdio>
#include <mutex>
#include <utility>
#include <vector>

#include "handset/errors.h"
#include "handset/host/text.h"

namespace hs::files {

namespace {
// The lock guards both the list and next. Ids only count up, so a removed id is not handed out
// again.
struct Openers {
    std::mutex lock;
    std::vector<std::pair<int, DeviceOpener>> list;
    int next = 1;
};

// Allocated once and not destroyed, so openers can still be added or removed while static objects
// are torn down.
Openers& TheOpeners() {
    static Openers* openers = new Openers;
    return *openers;
}

bool IsAsciiLetter(wchar_t c) {
    return (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z');
}
}  // namespace

// Three ASCII letters, a digit and a colon after at most one separator: "\com1:" gives "COM1:".
bool IsDeviceName(std::wstring_view cePath, std::wstring* canonical) {
    if (!cePath.empty() && (cePath[0] == L'\\' || cePath[0] == L'/')) cePath.remove_prefix(1);
    if (cePath.size() != 5 || !IsAsciiLetter(cePath[0]) || !IsAsciiLetter(cePath[1]) ||
        !IsAsciiLetter(cePath[2]) || cePath[3] < L'0' || cePath[3] > L'9' || cePath[4] != L':') {
        return false;
    }
    if (canonical) {
        canonical->assign(cePath);
        for (auto& c : *canonical) {
            if (c >= L'a' && c <= L'z') c = static_cast<wchar_t>(c - 32);
        }
    }
    return true;
}

int AddDeviceOpener(DeviceOpener opener) {
    Openers& o = TheOpeners();
    std::lock_guard<std::mutex> guard(o.lock);
    int id = o.next++;
    o.list.emplace_back(id, std::move(opener));
    return id;
}

void RemoveDeviceOpener(int id) {
    Openers& o = TheOpeners();
    std::lock_guard<std::mutex> guard(o.lock);
    std::erase_if(o.list, [id](const auto& entry) { return entry.first == id; });
}

std::shared_ptr<FileObject> OpenDevice(const DeviceOpenRequest& request, DWORD* error) {
    // The openers are copied under the lock and called without it, so an opener may itself add or
    // remove openers without a deadlock. One removed meanwhile can still be called from this copy.
    std::vector<DeviceOpener> openers;
    {
        Openers& o = TheOpeners();
        std::lock_guard<std::mutex> guard(o.lock);
        for (auto it = o.list.rbegin(); it != o.list.rend(); ++it) openers.push_back(it->second);
    }
    for (auto& opener : openers) {
        DWORD why = ERROR_FILE_NOT_FOUND;
        std::shared_ptr<FileObject> device = opener(request, &why);
        if (device) return device;
        if (why != ERROR_FILE_NOT_FOUND) {
            *error = why;
            return nullptr;
        }
    }
#ifndef NDEBUG
    std::fprintf(stderr, "handset: CreateFileW(\"%s\"): no device of that name is served yet\n",
                 ToUtf8(request.name).c_str());
#endif
    *error = ERROR_FILE_NOT_FOUND;
    return nullptr;
}

}  // namespace hs::files
