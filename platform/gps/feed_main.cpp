// \Windows\gpsfeed.exe: the handset's GPS receiver. Started by the boot from the start list, with
// its launch number as the command line. It starts the handset's own gpsd as its child (on a
// loopback port it has bound itself, handed over as gpsd's systemd sockets; no system service is
// used), on a pseudo-terminal into which it writes NMEA 0183 by the order the handset tool leaves
// (handset/host/gps.h): a fix or no fix, one epoch a second, or a recorded log paced by its own
// times. A gpsd that cannot be found or started is reported in the feed's status, for the GPS
// verbs to tell; the boot goes on without it.
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <cwchar>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "handset/host/gps.h"
#include "handset/host/root.h"
#include "handset/host/text.h"
#include "handset/init.h"
#include "nmea.h"
#include "windows.h"

extern char** environ;

namespace {

using hs::gps::FeedOrder;
using hs::gps::FeedStatus;

constexpr wchar_t kSettingsKey[] = L"Software\\Handset\\Gps";

std::mutex g_statusLock;
FeedStatus g_status;

template <class Change>
void Publish(Change change) {
    std::lock_guard<std::mutex> guard(g_statusLock);
    change(g_status);
    hs::gps::WriteFeedStatus(g_status);
}

void Log(const std::string& text) {
    OutputDebugStringW(hs::FromUtf8("gpsfeed: " + text + "\n").c_str());
}

bool Executable(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && access(path.c_str(), X_OK) == 0;
}

// HKLM "Software\Handset\Gps" "Daemon" names the program; else gpsd on the path or in sbin.
std::string FindDaemon(std::string* why) {
    wchar_t named[512] = {};
    if (SUCCEEDED(RegistryGetString(HKEY_LOCAL_MACHINE, kSettingsKey, L"Daemon", named, 512))) {
        const std::string path = hs::ToUtf8(named);
        if (Executable(path)) return path;
        *why = "the Daemon setting names " + path + ", which is no program";
        return "";
    }
    std::string dirs = getenv("PATH") ? getenv("PATH") : "";
    dirs += ":/usr/sbin:/sbin:/usr/local/sbin";
    size_t at = 0;
    while (at <= dirs.size()) {
        const size_t colon = dirs.find(':', at);
        const std::string dir = dirs.substr(at, colon == std::string::npos ? std::string::npos : colon - at);
        if (!dir.empty() && Executable(dir + "/gpsd")) return dir + "/gpsd";
        if (colon == std::string::npos) break;
        at = colon + 1;
    }
    *why = "gpsd is not installed (Debian's package gpsd)";
    return "";
}

struct Terminal {
    int master = -1, slave = -1;
    std::string path;
};

bool OpenTerminal(Terminal* t, std::string* why) {
    t->master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (t->master < 0 || grantpt(t->master) != 0 || unlockpt(t->master) != 0 || !ptsname(t->master)) {
        *why = std::string("no pseudo-terminal: ") + std::strerror(errno);
        return false;
    }
    t->path = ptsname(t->master);
    // Held open so that the terminal stays up between gpsd's opens; raw, so nothing echoes back.
    t->slave = open(t->path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    termios mode{};
    if (t->slave < 0 || tcgetattr(t->slave, &mode) != 0) {
        *why = "cannot open " + t->path;
        return false;
    }
    cfmakeraw(&mode);
    tcsetattr(t->slave, TCSANOW, &mode);
    fcntl(t->master, F_SETFL, fcntl(t->master, F_GETFL) | O_NONBLOCK);
    return true;
}

// gpsd's sockets, bound here so that the port is ours before gpsd runs: the control socket (an
// abstract one of this process) and the clients' on 127.0.0.1.
bool BindSockets(int* control, int* clients, int* port, std::string* why) {
    *control = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un local{};
    local.sun_family = AF_UNIX;
    const std::string name = "handset-gpsd-" + std::to_string(getpid());
    std::memcpy(local.sun_path + 1, name.data(), name.size());
    const socklen_t localSize = socklen_t(offsetof(sockaddr_un, sun_path) + 1 + name.size());
    *clients = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in loopback{};
    loopback.sin_family = AF_INET;
    loopback.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof loopback;
    if (*control < 0 || *clients < 0 || bind(*control, reinterpret_cast<sockaddr*>(&local), localSize) != 0 ||
        listen(*control, 4) != 0 ||
        bind(*clients, reinterpret_cast<sockaddr*>(&loopback), sizeof loopback) != 0 ||
        listen(*clients, 16) != 0 ||
        getsockname(*clients, reinterpret_cast<sockaddr*>(&loopback), &size) != 0) {
        *why = std::string("cannot bind gpsd's sockets: ") + std::strerror(errno);
        return false;
    }
    *port = ntohs(loopback.sin_port);
    return true;
}

// Writes a decimal into `out` without allocating (the child between fork and exec).
void PutNumber(char* out, long value) {
    char digits[24];
    int n = 0;
    do {
        digits[n++] = char('0' + value % 10);
        value /= 10;
    } while (value > 0);
    while (n > 0) *out++ = digits[--n];
    *out = 0;
}

pid_t g_daemon = 0;

void EndDaemon(int) {
    if (g_daemon > 0 && kill(g_daemon, SIGTERM) == 0) waitpid(g_daemon, nullptr, 0);
    _exit(0);
}

// gpsd runs below a keeper, a fork of this process that ends it when this process ends however it
// ends (gpsd changes its user, which clears its own parent-death signal). The keeper's exit status
// is gpsd's.
pid_t StartDaemon(const std::string& program, const Terminal& terminal, int control, int clients) {
    const std::string logPath = hs::RootPath("gps/gpsd.log");
    std::vector<std::string> args = {program, "-N", "-n", "-b", terminal.path};
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    static char listenPid[32] = "LISTEN_PID=";
    static char listenFds[] = "LISTEN_FDS=2";
    std::vector<char*> envp;
    for (char** e = environ; *e; ++e) {
        if (std::strncmp(*e, "LISTEN_", 7) != 0) envp.push_back(*e);
    }
    envp.push_back(listenPid);
    envp.push_back(listenFds);
    envp.push_back(nullptr);
    const pid_t parent = getpid();
    const pid_t keeper = fork();
    if (keeper != 0) return keeper;
    // The keeper, and gpsd after it: only calls that are safe after fork from here on.
    struct sigaction end {};
    end.sa_handler = EndDaemon;
    sigaction(SIGTERM, &end, nullptr);
    sigset_t all;
    sigfillset(&all);
    sigprocmask(SIG_BLOCK, &all, nullptr);
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (getppid() != parent) _exit(1);
    g_daemon = fork();
    if (g_daemon == 0) {
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        signal(SIGTERM, SIG_DFL);
        const int high = fcntl(control, F_DUPFD, 10), highClients = fcntl(clients, F_DUPFD, 10);
        if (high < 0 || highClients < 0 || dup2(high, 3) < 0 || dup2(highClients, 4) < 0) _exit(126);
        const int nothing = open("/dev/null", O_RDONLY);
        const int log = open(logPath.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        if (nothing >= 0) dup2(nothing, 0);
        if (log >= 0) {
            dup2(log, 1);
            dup2(log, 2);
        }
        for (int fd = 5; fd < 1024; ++fd) close(fd);
        PutNumber(listenPid + 11, long(getpid()));
        execve(argv[0], argv.data(), envp.data());
        _exit(127);
    }
    sigset_t term;
    sigemptyset(&term);
    sigaddset(&term, SIGTERM);
    sigprocmask(SIG_UNBLOCK, &term, nullptr);
    if (g_daemon < 0) _exit(126);
    int status = 0;
    while (waitpid(g_daemon, &status, 0) < 0 && errno == EINTR) {
    }
    _exit(WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
}

class Feed {
public:
    explicit Feed(int master) : master_(master) {}

    // What a receiver says as it powers up, once a second until gpsd has found its sentences'
    // framing and names their driver: the epochs of the first order are not lost to that search.
    void Greet(int port) {
        const int client = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(uint16_t(port));
        const timeval second{1, 0};
        setsockopt(client, SOL_SOCKET, SO_RCVTIMEO, &second, sizeof second);
        constexpr char kWatch[] = "?WATCH={\"enable\":true,\"json\":true}\n";
        if (client < 0 || connect(client, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            send(client, kWatch, sizeof kWatch - 1, MSG_NOSIGNAL) != ssize_t(sizeof kWatch - 1)) {
            Log("gpsd does not answer its port");
            if (client >= 0) close(client);
            return;
        }
        std::string heard;
        for (int tries = 0; tries < kGreetings; ++tries) {
            Write(hs::gps::Sentence("GPTXT,01,01,02,HANDSET GPS READY"));
            const auto until = Clock::now() + std::chrono::seconds(1);
            while (Clock::now() < until) {
                char buffer[4096];
                const ssize_t n = recv(client, buffer, sizeof buffer, 0);
                if (n <= 0) break;
                heard.append(buffer, size_t(n));
                if (heard.find("\"class\":\"DEVICE\",") != std::string::npos &&
                    heard.find("\"driver\":") != std::string::npos) {
                    close(client);
                    return;
                }
                if (heard.size() > 65536) heard.erase(0, heard.size() - 4096);
            }
        }
        Log("gpsd has not recognised the receiver's sentences");
        close(client);
    }

    void Run(HANDLE changed, HANDLE wrote) {
        Take(hs::gps::ReadFeedOrder());
        for (;;) {
            const DWORD wait = WaitForSingleObject(changed, TimeToNext());
            if (wait == WAIT_OBJECT_0) {
                Take(hs::gps::ReadFeedOrder());
            } else if (wait == WAIT_TIMEOUT) {
                WriteEpoch();
                SetEvent(wrote);
            } else {
                return;
            }
        }
    }

private:
    using Clock = std::chrono::steady_clock;
    static constexpr int kGreetings = 10;

    void Take(const FeedOrder& order) {
        order_ = order;
        log_ = {};
        next_ = 0;
        if (order.mode == FeedOrder::Mode::Replay) {
            std::ifstream in(hs::gps::ReplayCopyPath(), std::ios::binary);
            log_ = hs::gps::ReadLog(
                std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()));
        }
        due_ = Clock::now();  // the first epoch of an order goes at once
        const std::string text = hs::gps::FeedOrderText(order);
        Publish([&](FeedStatus& s) {
            s.order = text;
            s.replayDone = false;
        });
        Log("order " + text);
    }

    DWORD TimeToNext() const {
        if (order_.mode == FeedOrder::Mode::None) return INFINITE;
        if (order_.mode == FeedOrder::Mode::Replay && next_ >= log_.epochs.size()) return INFINITE;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(due_ - Clock::now()).count();
        return left > 0 ? DWORD(left) : 0;
    }

    void Write(const std::string& sentences) {
        size_t at = 0;
        while (at < sentences.size()) {
            const ssize_t n = write(master_, sentences.data() + at, sentences.size() - at);
            if (n <= 0) break;  // gpsd does not read: the rest is lost, as on a serial line
            at += size_t(n);
        }
    }

    void WriteEpoch() {
        const int64_t now = int64_t(time(nullptr));
        switch (order_.mode) {
            case FeedOrder::Mode::Fix:
                Write(hs::gps::FixEpoch(now, order_.latitude, order_.longitude, order_.altitude));
                due_ += std::chrono::seconds(1);
                break;
            case FeedOrder::Mode::NoFix:
                Write(hs::gps::NoFixEpoch(now, order_.elevations));
                due_ += std::chrono::seconds(1);
                break;
            case FeedOrder::Mode::Replay: {
                Write(log_.epochs[next_].sentences);
                ++next_;
                if (next_ == log_.epochs.size() && order_.loop && log_.epochs.size() > 0) {
                    next_ = 0;
                    due_ += std::chrono::seconds(1);
                } else if (next_ < log_.epochs.size()) {
                    due_ += std::chrono::milliseconds(
                        hs::gps::EpochGapMs(log_.epochs[next_ - 1], log_.epochs[next_]));
                } else {
                    Publish([](FeedStatus& s) { s.replayDone = true; });
                    Log("replay done");
                }
                break;
            }
            case FeedOrder::Mode::None:
                return;
        }
        // A wait that overslept does not make the receiver hurry: the next epoch keeps its pace.
        if (due_ < Clock::now()) due_ = Clock::now();
        Publish([](FeedStatus& s) { ++s.epochs; });
    }

    const int master_;
    FeedOrder order_;
    hs::gps::Log log_;
    size_t next_ = 0;
    Clock::time_point due_;
};

void Started() {
    const wchar_t* commandLine = GetCommandLineW();
    wchar_t* end = nullptr;
    const unsigned long launch = std::wcstoul(commandLine, &end, 10);
    if (end != commandLine) SignalStarted(DWORD(launch));
}

}  // namespace

int main() {
    HANDLE single = CreateMutexW(nullptr, FALSE, L"Handset.GpsFeed");
    if (!single || GetLastError() == ERROR_ALREADY_EXISTS) {
        Log("another feed serves this handset");
        return 0;
    }
    signal(SIGPIPE, SIG_IGN);
    HANDLE up = CreateEventW(nullptr, TRUE, FALSE, hs::gps::kFeedUpEvent);
    HANDLE changed = CreateEventW(nullptr, FALSE, FALSE, hs::gps::kFeedChangedEvent);
    HANDLE wrote = CreateEventW(nullptr, FALSE, FALSE, hs::gps::kFeedWroteEvent);
    ResetEvent(up);
    mkdir(hs::RootPath("gps").c_str(), 0755);

    std::string why;
    const std::string program = FindDaemon(&why);
    Terminal terminal;
    int control = -1, clients = -1, port = 0;
    pid_t daemon = -1;
    if (!program.empty() && OpenTerminal(&terminal, &why) && BindSockets(&control, &clients, &port, &why))
        daemon = StartDaemon(program, terminal, control, clients);
    if (control >= 0) close(control);
    if (clients >= 0) close(clients);
    if (daemon < 0) {
        if (why.empty()) why = std::string("gpsd does not start: ") + std::strerror(errno);
        Log(why);
        Publish([&](FeedStatus& s) {
            s.daemon = FeedStatus::Daemon::Missing;
            s.detail = why;
        });
        Started();
        return 0;
    }
    Publish([&](FeedStatus& s) {
        s.daemon = FeedStatus::Daemon::Running;
        s.port = port;
        s.pty = terminal.path;
    });
    Log("gpsd on 127.0.0.1:" + std::to_string(port) + " reads " + terminal.path);
    Feed feed(terminal.master);
    feed.Greet(port);
    SetEvent(up);
    Started();

    std::thread watcher([daemon, up] {
        int status = 0;
        while (waitpid(daemon, &status, 0) < 0 && errno == EINTR) {
        }
        ResetEvent(up);
        const int code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        const std::string how = code == 127  ? "gpsd does not start"
                                : code > 128 ? "gpsd ended by signal " + std::to_string(code - 128)
                                             : "gpsd ended with " + std::to_string(code);
        Log(how + " (" + hs::RootPath("gps/gpsd.log") + ")");
        Publish([&](FeedStatus& s) {
            s.daemon = FeedStatus::Daemon::Ended;
            s.detail = how;
            s.port = 0;
        });
    });
    watcher.detach();
    feed.Run(changed, wrote);
    return 0;
}
