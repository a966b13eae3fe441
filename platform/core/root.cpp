/*
 * Finds the directory that holds the handset's files and builds it from the device image on first
 * use. Callers go through RootPath or RootDir; the first such call in a process checks for the
 * marker file and, if it is missing, takes the directory lock, looks again and runs Populate.
 * Populate copies the trees, imports the registry files and writes the marker last, so the marker
 * stands for a finished handset. CreateHandset fills the directory the same way for a chosen
 * screen size, and ScreenSize reads that size back from the marker.
 */
#include "handset/host/root.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <vector>

#include "handset/host/registry.h"

namespace fs = std::filesystem;

namespace hs {

namespace {
constexpr const char* kMarker = "handset.ini";
// Set on the thread that imports registry files, so that a RootDir call from inside the import
// returns at once. Without it the call would enter call_once again from within itself, or wait for
// a DirLock its own thread holds.
thread_local bool t_creating = false;

// Never destroyed: exit handlers (a process leaving the window table) still reach the handset.
const std::string& ResolvedRootDir() {
    static const std::string& root = *new std::string([] {
        const char* env = std::getenv("HANDSET_ROOT");
        std::string dir = (env && *env) ? env : DefaultRootDir();
        std::error_code ec;
        fs::path p = fs::absolute(dir, ec);
        // Normalising is purely textual: /data/x/../handset becomes /data/handset. CreateHandset
        // compares against this form.
        return (ec ? fs::path(dir) : p).lexically_normal().string();
    }());
    return root;
}

// Serialises creation between processes that start on a fresh handset at once.
class DirLock {
public:
    explicit DirLock(const std::string& dir) {
        std::error_code ec;
        fs::create_directories(dir, ec);
        fd_ = ::open((dir + "/.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (fd_ >= 0) ::flock(fd_, LOCK_EX);
    }
    // Closing the descriptor drops the flock; the .lock file itself stays for the next process.
    ~DirLock() {
        if (fd_ >= 0) ::close(fd_);
    }
    DirLock(const DirLock&) = delete;
    DirLock& operator=(const DirLock&) = delete;

private:
    int fd_ = -1;
};

bool CopyTree(const fs::path& from, const fs::path& to, std::string* error) {
    std::error_code ec;
    fs::create_directories(to, ec);
    if (!fs::exists(from)) return true;
    for (auto it = fs::recursive_directory_iterator(from, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        fs::path target = to / fs::relative(it->path(), from);
        if (it->is_symlink()) continue;                  // the image never carries links out of the root
        if (it->path().filename() == ".keep") continue;  // keeps empty folders in git only
        if (it->is_directory()) {
            fs::create_directories(target, ec);
        } else if (it->is_regular_file()) {
            fs::copy_file(it->path(), target, fs::copy_options::overwrite_existing, ec);
        }
        // Leave before the loop's increment(ec) runs, since a successful step would clear the
        // error and hide the failed copy.
        if (ec) break;
    }
    if (ec) {
        *error = "cannot copy the default image: " + ec.message();
        return false;
    }
    return true;
}

std::vector<fs::path> RegFiles(const fs::path& dir) {
    std::vector<fs::path> regs;
    std::error_code ec;
    for (auto& entry : fs::directory_iterator(dir, ec)) {
        if (entry.path().extension() == ".reg") regs.push_back(entry.path());
    }
    // directory_iterator gives no fixed order, and the import order decides which file wins when
    // two set the same key.
    std::sort(regs.begin(), regs.end());
    return regs;
}

// Pictures and settings drawn for one screen size live in screens/WxH; a landscape handset takes
// its portrait twin's.
fs::path ScreenImageDir(const fs::path& image, const HandsetSize& size) {
    // The folder name puts the shorter side first: 800x480 gives w=480 and h=800, so
    // screens/480x800.
    const int w = std::min(size.width, size.height), h = std::max(size.width, size.height);
    fs::path dir = image / "screens" / (std::to_string(w) + "x" + std::to_string(h));
    std::error_code ec;
    return fs::is_directory(dir, ec) ? dir : fs::path();
}

bool Populate(const std::string& dir, const HandsetSize& size, std::string* error) {
    fs::path root(dir);
    std::error_code ec;
    fs::create_directories(root / "run", ec);
    const fs::path image(DeviceImageDir());
    const fs::path screen = ScreenImageDir(image, size);
    if (!CopyTree(image / "fs", root / "fs", error)) return false;
    if (!screen.empty() && !CopyTree(screen / "fs", root / "fs", error)) return false;
    // What the stand-ins of outside services answer from (the forecast partner's places).
    if (!CopyTree(image / "standins", root / "standins", error)) return false;

    // The screen's own keys come after the common ones, so they win.
    std::vector<fs::path> regs = RegFiles(image / "registry");
    if (!screen.empty()) {
        std::vector<fs::path> more = RegFiles(screen / "registry");
        regs.insert(regs.end(), more.begin(), more.end());
    }
    t_creating = true;
    for (auto& reg : regs) {
        std::string why;
        if (!registry::ImportRegFile(reg.string(), &why)) {
            t_creating = false;
            *error = reg.filename().string() + ": " + why;
            return false;
        }
    }
    t_creating = false;

    // Written under another name and renamed into place, so another process sees either no marker
    // or the finished file.
    std::string tmp = (root / kMarker).string() + ".tmp";
    {
        std::ofstream out(tmp, std::ios::trunc);
        out << "screen=" << size.width << "x" << size.height << "\n";
        if (!out) {
            *error = "cannot write " + tmp;
            return false;
        }
    }
    fs::rename(tmp, root / kMarker, ec);
    if (ec) {
        *error = "cannot write " + (root / kMarker).string() + ": " + ec.message();
        return false;
    }
    return true;
}

bool HasHandset(const std::string& dir) {
    return fs::exists(fs::path(dir) / kMarker);
}
// Set by a process that must not make a handset; never freed.
const std::string*& MissingHandsetUser() {
    static const std::string* who = nullptr;
    return who;
}
}  // namespace

// An empty variable counts as unset. With no XDG_DATA_HOME and HOME=/home/u the result is
// /home/u/.local/share/pelara2d/handset.
std::string DefaultRootDir() {
    const char* data = std::getenv("XDG_DATA_HOME");
    if (data && *data) return std::string(data) + "/pelara2d/handset";
    const char* home = std::getenv("HOME");
    return std::string(home && *home ? home : "/tmp") + "/.local/share/pelara2d/handset";
}

std::string DeviceImageDir() {
    const char* env = std::getenv("HANDSET_IMAGE");
    if (env && *env) return env;
    return HS_DEVICE_DIR;
}

std::string BinDir() {
    static const std::string& dir = *new std::string([] {
        Dl_info info{};
        // dladdr names the executable or shared library that contains this function, and canonical
        // then follows links to the real file.
        if (dladdr(reinterpret_cast<void*>(&BinDir), &info) && info.dli_fname) {
            std::error_code ec;
            fs::path p = fs::canonical(info.dli_fname, ec);
            return (ec ? fs::path(info.dli_fname) : p).parent_path().string();
        }
        return std::string(".");
    }());
    return dir;
}

// Takes effect only before the process's first RootDir call, which looks at the name once inside
// call_once. CreateHandset does not consult it.
void RequireExistingHandset(const std::string& who) {
    MissingHandsetUser() = new std::string(who);
}

const std::string& RootDir() {
    const std::string& dir = ResolvedRootDir();
    if (t_creating) return dir;
    static std::once_flag ensured;
    std::call_once(ensured, [&] {
        if (HasHandset(dir)) return;
        if (const std::string* who = MissingHandsetUser()) {
            std::fprintf(stderr, "handset: %s: no handset at %s (`handset init` makes one)\n", who->c_str(),
                         dir.c_str());
            // _exit skips the stdio flush that exit would do, so buffered output is written here.
            std::fflush(nullptr);
            _exit(1);  // exit handlers would come back here
        }
        DirLock lock(dir);
        // Another process may have finished the handset while this one waited for the lock.
        if (HasHandset(dir)) return;
        std::string error;
        if (!Populate(dir, HandsetSize{}, &error)) {
            std::fprintf(stderr, "handset: cannot create the handset at %s: %s\n", dir.c_str(),
                         error.c_str());
        }
    });
    return dir;
}

std::string RootPath(const std::string& relative) {
    return RootDir() + "/" + relative;
}

bool ParseHandsetSize(const std::string& text, HandsetSize* size) {
    int w = 0, h = 0;
    char x = 0, rest = 0;
    // The fourth conversion catches trailing text: 240x320 converts three items, while 240x320a
    // converts four and is refused.
    if (std::sscanf(text.c_str(), "%d%c%d%c", &w, &x, &h, &rest) != 3 || (x != 'x' && x != 'X')) return false;
    static constexpr int kSizes[][2] = {{480, 640}, {240, 320}, {480, 800},
                                        {640, 480}, {320, 240}, {800, 480}};
    for (auto& s : kSizes) {
        if (s[0] == w && s[1] == h) {
            *size = {w, h};
            return true;
        }
    }
    return false;
}

bool CreateHandset(const std::string& dir, const HandsetSize& size, std::string* error) {
    // The string must equal the resolved form, absolute and normalised. RootDir keeps one answer
    // for the life of the process, so a handset made elsewhere could not be reached through it.
    if (dir != ResolvedRootDir()) {
        *error = "a process can only create its own handset";
        return false;
    }
    DirLock lock(dir);
    if (HasHandset(dir)) {
        *error = dir + " already holds a handset";
        return false;
    }
    return Populate(dir, size, error);
}

HandsetSize ScreenSize() {
    static const HandsetSize size = [] {
        HandsetSize s;
        std::ifstream in(RootPath(kMarker));
        std::string line;
        while (std::getline(in, line)) {
            // A line that does not parse leaves s as it was, so the default size stands if no
            // valid line is found; of several valid lines the last wins.
            if (line.rfind("screen=", 0) == 0) ParseHandsetSize(line.substr(7), &s);
        }
        return s;
    }();
    return size;
}

}  // namespace hs
