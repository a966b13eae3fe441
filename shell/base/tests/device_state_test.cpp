// The phone-state readers, the trace routine, the lock guard, the stopwatch and the path helpers,
// checked through the registry values they read and the debug log they write.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "base/device_state.h"
#include "base/duration_timer.h"
#include "base/locks.h"
#include "base/paths.h"
#include "base/reg_helper.h"
#include "base/trace.h"
#include "handset/host/debuglog.h"

namespace {

// The debug-log records this process wrote since the tail was made or last read.
class LogTail {
public:
    // Reads the log once and drops the result, which moves seen_ past this process's earlier
    // records. A test that makes a LogTail first then gets only the records of its own calls.
    LogTail() { Next(); }

    // Reads the whole log again on each call and returns this process's records from position
    // seen_ on. With seen_ at 3 and five matching records, it returns the records at positions 3
    // and 4 and sets seen_ to 5.
    std::vector<std::string> Next() {
        std::vector<std::string> texts;
        // If the log cannot be opened, the loop does not run: the result is empty and seen_ goes
        // back to 0.
        std::ifstream in(hs::debuglog::Path(), std::ios::binary);
        std::string line;
        size_t index = 0;
        while (std::getline(in, line)) {
            hs::debuglog::Record record;
            // The skip comes before index is raised, so lines that do not parse and lines from
            // other processes cannot shift the positions that seen_ refers to.
            if (!hs::debuglog::ParseRecord(line, &record) || record.pid != long(GetCurrentProcessId()))
                continue;
            // The increment has to run for old records too, since index is the position among all
            // of this process's records.
            if (index++ >= seen_) texts.push_back(record.text);
        }
        seen_ = index;
        return texts;
    }

private:
    // Counts this process's parsed records, not bytes or lines of the file.
    size_t seen_ = 0;
};

// An ASSERT macro returns from the function it stands in, so it needs a void function, and a
// failure here ends this helper but not the calling test.
void SetMachineDword(const wchar_t* subkey, const wchar_t* name, DWORD value) {
    CRegHelper reg;
    ASSERT_TRUE(reg.Open(HKEY_LOCAL_MACHINE, subkey));
    ASSERT_TRUE(reg.SetDWORD(name, value));
}

// Makes an empty file in a folder of the root and removes both at the end of the test.
class ScratchFile {
public:
    // Keeps the two pointers without copying the text, so the strings must outlive the object; the
    // tests pass literals. The folder may exist already, because only the opening of the file
    // decides made_.
    ScratchFile(const wchar_t* folder, const wchar_t* file) : folder_(folder), file_(file) {
        CreateDirectoryW(folder_, nullptr);
        HANDLE handle =
            CreateFileW(file_, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        made_ = handle != INVALID_HANDLE_VALUE;
        // The handle was opened with share mode 0, so the file must be closed here before others
        // can open it or the destructor can delete it.
        if (made_) CloseHandle(handle);
    }
    // The file goes first because RemoveDirectoryW removes only an empty folder.
    ~ScratchFile() {
        DeleteFileW(file_);
        RemoveDirectoryW(folder_);
    }
    bool Made() const { return made_; }

private:
    const wchar_t* folder_;
    const wchar_t* file_;
    bool made_ = false;
};

// These five subkeys are used below HKEY_LOCAL_MACHINE. The tests write the values under them with
// SetMachineDword and then call the readers.
constexpr wchar_t kDesktop[] = L"System\\State\\Connections\\Desktop";
constexpr wchar_t kNetwork[] = L"System\\State\\Connections\\Network";
constexpr wchar_t kModem[] = L"System\\State\\Connections\\Modem";
constexpr wchar_t kPhone[] = L"System\\State\\Phone";
constexpr wchar_t kHardware[] = L"System\\State\\Hardware";

TEST(ReadRegistryIntTest, NullArgumentsMissingValuesAndOtherTypes) {
    // The bit pattern 0xFFFFFFFE is 4294967294 unsigned and -2 as a signed 32-bit int, which is
    // the result expected in the last case.
    SetMachineDword(L"Software\\Qor\\State", L"Number", 0xFFFFFFFE);
    {
        CRegHelper reg;
        ASSERT_TRUE(reg.Open(HKEY_LOCAL_MACHINE, L"Software\\Qor\\State"));
        ASSERT_TRUE(reg.SetString(L"Text", L"12"));
    }
    struct Case {
        HKEY root;
        const wchar_t* subkey;
        const wchar_t* name;
        int value;
    };
    // A null argument gives -1. A missing value, a missing key and a value that is not a DWORD
    // give 0, even where the text is "12".
    const Case cases[] = {
        {HKEY_LOCAL_MACHINE, L"Software\\Qor\\State", nullptr, -1},
        {HKEY_LOCAL_MACHINE, nullptr, L"Number", -1},
        {nullptr, L"Software\\Qor\\State", L"Number", -1},
        {HKEY_LOCAL_MACHINE, L"Software\\Qor\\State", L"Missing", 0},
        {HKEY_LOCAL_MACHINE, L"Software\\Qor\\NoSuchKey", L"Number", 0},
        {HKEY_LOCAL_MACHINE, L"Software\\Qor\\State", L"Text", 0},
        {HKEY_LOCAL_MACHINE, L"Software\\Qor\\State", L"Number", -2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << (c.subkey ? c.subkey : L"(null)") << " " << (c.name ? c.name : L"(null)"));
        EXPECT_EQ(ReadRegistryInt(c.root, c.subkey, c.name), c.value);
    }
    // Reading made the missing key.
    HKEY key = nullptr;
    // RegOpenKeyExW never creates a key, so its success shows that the earlier read did.
    ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"Software\\Qor\\NoSuchKey", 0, 0, &key), ERROR_SUCCESS);
    RegCloseKey(key);
}

TEST(DeviceStateTest, RoamingIsBit0x200OfTheStatus) {
    LogTail log;
    struct Case {
        DWORD status;
        bool roaming;
    };
    // 0x1FF sets the nine bits below 0x200 and still means not roaming; 0x3FF adds bit 0x200 to
    // them and means roaming.
    for (const Case& c : {Case{0x200, true}, Case{0x1FF, false}, Case{0x3FF, true}, Case{0, false}}) {
        SCOPED_TRACE(c.status);
        SetMachineDword(kPhone, L"Status", c.status);
        EXPECT_EQ(IsDeviceRoaming(), c.roaming);
        // Comparing the whole vector also shows that one call writes exactly one record.
        EXPECT_EQ(log.Next(), std::vector<std::string>{"IsDeviceRoaming()"});
    }
}

TEST(DeviceStateTest, DesktopOrWifiTracesTheConnectionFound) {
    LogTail log;
    struct Case {
        DWORD desktopCount;
        DWORD wifi;
        bool connected;
        const char* trace;
    };
    // With count 1 and Wi-Fi 0x10 both connections are on and the desktop is the one traced, so it
    // is checked first. 0x0F sets the four bits below 0x10 and does not count as Wi-Fi.
    const Case cases[] = {
        {0, 0x10, true, "QorHome IsConnectedDesktopOrWifi() Wifi connection is available"},
        {1, 0x10, true, "QorHome IsConnectedDesktopOrWifi() Desktop connection is available"},
        {2, 0, true, "QorHome IsConnectedDesktopOrWifi() Desktop connection is available"},
        {0, 0x0F, false, "QorHome IsConnectedDesktopOrWifi() NoConnected"},
        {0, 0, false, "QorHome IsConnectedDesktopOrWifi() NoConnected"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.trace);
        SetMachineDword(kDesktop, L"Count", c.desktopCount);
        SetMachineDword(kHardware, L"WiFi", c.wifi);
        EXPECT_EQ(IsConnectedDesktopOrWifi(), c.connected);
        EXPECT_EQ(IsDesktopConnected(), c.desktopCount != 0);
        // Two readers ran since the last read but one record is expected, so IsDesktopConnected
        // must write none.
        EXPECT_EQ(log.Next(), std::vector<std::string>{c.trace});
    }
}

TEST(DeviceStateTest, DeviceConnectedTakesTheFirstPathInOrder) {
    LogTail log;
    struct Path {
        const wchar_t* subkey;
        const wchar_t* name;
        DWORD on;
        const char* trace;
    };
    // The order of the rows is the order of precedence under test, so rows must not be rearranged
    // on their own.
    const Path paths[] = {
        {kPhone, L"Cellular System Connected", 1, "IsDeviceConnected() Call Network connection is available"},
        {kNetwork, L"Count", 1, "IsDeviceConnected() Network connection is available"},
        {kDesktop, L"Count", 1, "IsDeviceConnected() Desktop connection is available"},
        {kModem, L"Count", 1, "IsDeviceConnected() Modem connection is available"},
        {kHardware, L"WiFi", 0x10, "IsDeviceConnected() Wifi connection is available"},
    };
    // All five paths start switched on. The first pass therefore expects the call network, and
    // after its value is cleared the second expects the network count, and so on to Wi-Fi.
    for (const Path& p : paths) SetMachineDword(p.subkey, p.name, p.on);
    // Switching the paths off one by one from the front shows each in turn.
    for (const Path& p : paths) {
        SCOPED_TRACE(p.trace);
        EXPECT_TRUE(IsDeviceConnected());
        EXPECT_EQ(log.Next(), std::vector<std::string>{p.trace});
        SetMachineDword(p.subkey, p.name, 0);
    }
    EXPECT_FALSE(IsDeviceConnected());
    // With nothing connected IsDeviceConnected writes no record, unlike IsConnectedDesktopOrWifi,
    // which traces "NoConnected".
    EXPECT_TRUE(log.Next().empty());

    SetMachineDword(kDesktop, L"Count", 1);
    EXPECT_TRUE(IsDeviceCradled());
    EXPECT_EQ(log.Next(), std::vector<std::string>{"IsDeviceCradled()"});
}

TEST(DeviceStateTest, HopperRunsForTheValueOneOrTheLogFile) {
    // This check runs before any value is written, so it needs a registry without the value 1 and
    // a root without the log file.
    EXPECT_FALSE(IsHopperRunning());
    SetMachineDword(L"Software\\Qor", L"IsHopperRunning", 2);
    // 2 is not zero but still means not running: only the value 1 counts.
    EXPECT_FALSE(IsHopperRunning());
    SetMachineDword(L"Software\\Qor", L"IsHopperRunning", 1);
    EXPECT_TRUE(IsHopperRunning());

    // Puts the value back to one that means not running, so that the file alone must give the true
    // result below.
    SetMachineDword(L"Software\\Qor", L"IsHopperRunning", 2);
    ScratchFile log(L"\\testlog", L"\\testlog\\hopper.log");
    ASSERT_TRUE(log.Made());
    EXPECT_TRUE(IsHopperRunning());
    SetMachineDword(L"Software\\Qor", L"IsHopperRunning", 0);
    EXPECT_TRUE(IsHopperRunning());
}

TEST(DebugTraceTest, LongMessagesAreCutAndKeepTheLineEnd) {
    LogTail log;
    // length is the number of characters passed in, written the number expected in the record: 512
    // less two for the line end and one for the NUL leaves 509.
    struct Case {
        size_t length;
        size_t written;
    };
    // 512 characters hold the text, "\r\n" and the NUL.
    for (const Case& c : {Case{508, 508}, Case{509, 509}, Case{510, 509}, Case{512, 509}, Case{2000, 509}}) {
        SCOPED_TRACE(c.length);
        std::wstring message(c.length, L'm');
        // The different first character shows that the start of the message is kept and the cut
        // falls at its end.
        message[0] = L'<';
        DebugTrace(L"%s", message.c_str());
        // Had the line end been lost, this line would join the one before.
        DebugTrace(L"after");
        std::vector<std::string> lines = log.Next();
        ASSERT_EQ(lines.size(), 2u);
        // For a length of 510 this is "<" and 508 times "m", 509 characters in all.
        EXPECT_EQ(lines[0], "<" + std::string(c.written - 1, 'm'));
        EXPECT_EQ(lines[1], "after");
    }
    DebugTrace(L"QorHome %s FAIL, hr=0x%x", L"Tab::Load", 0x80004005);
    // A null format writes nothing, so the single record expected below belongs to the call
    // before.
    DebugTrace(nullptr);
    EXPECT_EQ(log.Next(), std::vector<std::string>{"QorHome Tab::Load FAIL, hr=0x80004005"});
}

// The probe needs a thread of its own because a critical section lets its owner enter again. It
// leaves at once, so a successful probe does not change who holds the section.
DWORD WINAPI TryEnterFromOtherThread(LPVOID parameter) {
    CRITICAL_SECTION* section = static_cast<CRITICAL_SECTION*>(parameter);
    if (!TryEnterCriticalSection(section)) return 0;
    LeaveCriticalSection(section);
    return 1;
}

// Returns true only if the second thread got in. A thread that could not be created also gives
// false.
bool OtherThreadCanEnter(CRITICAL_SECTION* section) {
    HANDLE thread = CreateThread(nullptr, 0, TryEnterFromOtherThread, section, 0, nullptr);
    if (thread == nullptr) return false;
    // The exit code is the thread's answer only after the thread has ended; before that it reads
    // as STILL_ACTIVE.
    WaitForSingleObject(thread, INFINITE);
    DWORD entered = 0;
    GetExitCodeThread(thread, &entered);
    CloseHandle(thread);
    return entered == 1;
}

TEST(LocksTest, AnUnlockedGuardLeavesOnce) {
    CMclCritSec lock;
    lock.Enter();  // held once outside the guard
    {
        // The guard enters a section this thread already holds, which raises the hold count from 1
        // to 2. Unlock takes it back to 1, so other threads still cannot enter.
        CAutoLock guard(lock.GetCritSec());
        EXPECT_FALSE(OtherThreadCanEnter(lock.GetCritSec()));
        guard.Unlock();
        EXPECT_FALSE(OtherThreadCanEnter(lock.GetCritSec()));
    }
    // A second leave in the destructor would have freed the outer hold.
    EXPECT_FALSE(OtherThreadCanEnter(lock.GetCritSec()));
    lock.Leave();
    EXPECT_TRUE(OtherThreadCanEnter(lock.GetCritSec()));

    {
        // Without an Unlock the destructor has to leave, which the probe after the block confirms.
        CAutoLock guard(lock.GetCritSec());
        EXPECT_FALSE(OtherThreadCanEnter(lock.GetCritSec()));
    }
    EXPECT_TRUE(OtherThreadCanEnter(lock.GetCritSec()));
    // A guard over a null section must get through construction, Unlock and destruction without
    // touching a section.
    CAutoLock none(nullptr);
    none.Unlock();
}

TEST(DurationTimerTest, ReportsEachIntervalAndKeepsTheTotal) {
    LogTail log;
    CDurationTimer timer;
    EXPECT_EQ(timer.GetTotal(), 0u);
    const std::regex labelled("Load - Time Duration: (\\d+)");
    const std::regex plain("Time Duration: (\\d+)");
    DWORD sum = 0;
    // The cast gives all three elements the type const wchar_t*; a bare nullptr would stop the
    // list type from being deduced.
    for (const wchar_t* label : {L"Load", static_cast<const wchar_t*>(nullptr), L"Load"}) {
        timer.Start();
        timer.Stop(label);
        std::vector<std::string> lines = log.Next();
        ASSERT_EQ(lines.size(), 1u);
        std::smatch match;
        ASSERT_TRUE(std::regex_match(lines[0], match, label ? labelled : plain)) << lines[0];
        // Adds up the numbers as printed, so the last check ties the log text to GetTotal and
        // shows that a new Start does not reset the total.
        sum += DWORD(std::stoul(match[1]));
    }
    EXPECT_EQ(timer.GetTotal(), sum);
}

TEST(PathsTest, FileExistsAndWindowsPaths) {
    EXPECT_FALSE(FileExists(nullptr));
    EXPECT_FALSE(FileExists(L"\\NoSuchFolder\\none.txt"));
    ScratchFile file(L"\\Probe", L"\\Probe\\a.txt");
    ASSERT_TRUE(file.Made());
    EXPECT_TRUE(FileExists(L"\\Probe\\a.txt"));
    // A folder counts as existing too, not just a file.
    EXPECT_TRUE(FileExists(L"\\Probe"));

    CStr path(L"old");
    // A refused call leaves the output as it was: "old" survives the null name here, and the
    // weather path survives the name of 5000 characters below.
    EXPECT_EQ(BuildWindowsPath(nullptr, path), E_INVALIDARG);
    EXPECT_STREQ(path.GetBuffer(), L"old");
    EXPECT_EQ(BuildWindowsPath(L"weather.png", path), S_OK);
    EXPECT_STREQ(path.GetBuffer(), L"\\Windows\\weather.png");
    std::wstring tooLong(5000, L'n');
    EXPECT_EQ(BuildWindowsPath(tooLong.c_str(), path), E_FAIL);
    EXPECT_STREQ(path.GetBuffer(), L"\\Windows\\weather.png");
}

}  // namespace
