// The e-mail manager on a window of the test's thread, as the mail tab drives it, while the
// handset tool changes the phone's stores as a person or a mail server would.
#include "data/email_manager.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "data/pie_helper.h"
#include "frame/thread_join.h"
#include "frame/messages.h"
#include "handset/host/debuglog.h"
#include "handset/host/root.h"
#include "handset/host/text.h"
#include "tool_runner.h"

namespace {

using tool_runner::Result;
using tool_runner::RunTool;

const std::string kCorpus = MAIL_CORPUS;
const std::string kDeviceCorpus = DEVICE_MAIL_CORPUS;

std::string Ok(const std::vector<std::string>& args) {
    Result r = RunTool(args);
    // EXPECT is used since the function returns a value, which ASSERT does not allow. A failed
    // tool run is reported with its error text and the test goes on.
    EXPECT_EQ(r.exit, 0) << r.err;
    return r.out;
}

// The manager's window: every message goes to the manager first, as the mail tab passes it, and
// the four mail messages are recorded with their arrival times.
class MailWindow {
public:
    explicit MailWindow(EmailManager* manager) : manager_(manager) {
        WNDCLASSW wc = {};
        wc.lpfnWndProc = Proc;
        wc.lpszClassName = L"EmailManagerTest";
        // A later window in the same process finds the class registered already, and the failed
        // call is ignored.
        RegisterClassW(&wc);
        window_ = CreateWindowExW(0, L"EmailManagerTest", L"", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr,
                                  nullptr, nullptr);
        // Messages sent during CreateWindowExW come before this pointer is set; Proc finds null
        // then and leaves them to the default procedure.
        SetWindowLongPtrW(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    }
    ~MailWindow() { DestroyWindow(window_); }
    HWND hwnd() const { return window_; }

    // Pumps until `count` messages `message` arrived or `ms` passed; true when they arrived.
    bool WaitFor(UINT message, size_t count, DWORD ms) {
        DWORD start = GetTickCount();
        for (;;) {
            // Checked before the first wait, so messages recorded earlier count too. A test that
            // wants only new ones calls Forget first.
            if (Count(message) >= count) return true;
            // The unsigned difference stays right when the tick count wraps: from 0xFFFFFFF0 to
            // 0x10 is 32 ms.
            DWORD spent = GetTickCount() - start;
            if (spent >= ms) return false;
            MsgWaitForMultipleObjects(0, nullptr, FALSE, ms - spent, QS_ALLINPUT);
            // The queue is emptied completely, because the wait above wakes only for input that
            // arrived since the queue was last looked at.
            Pump();
        }
    }
    // Pumps for `ms`: what arrives meanwhile is recorded.
    void PumpFor(DWORD ms) { WaitFor(0, size_t(-1), ms); }
    size_t Count(UINT message) const {
        size_t n = 0;
        for (const auto& [m, at] : arrived_) n += m == message;
        return n;
    }
    // Milliseconds from `since` to the first such message.
    long After(UINT message, DWORD since) const {
        for (const auto& [m, at] : arrived_) {
            if (m == message) return long(at - since);
        }
        // With no such message the answer is -1, which fails the tests' lower bounds.
        return -1;
    }
    void Forget() { arrived_.clear(); }
    // Runs inside the window procedure for each recorded mail message, so a test can react as the
    // tab would while WaitFor is still pumping.
    std::function<void(UINT)> onMail;

private:
    void Pump() {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
    }
    static LRESULT CALLBACK Proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
        auto* self = reinterpret_cast<MailWindow*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
        if (self != nullptr) {
            self->manager_->OnWindowMessage(message, wParam, lParam);
            if (message == WM_EMAIL_ACCOUNTCOUNT_CHANGE || message == WM_EMAIL_UNREADCOUNT_CHANGE ||
                message == WM_EMAIL_TOTALCOUNT_CHANGE || message == WM_EMAIL_REFRESH) {
                // Recorded before onMail runs, so a callback that looks at the counts finds its
                // own message included.
                self->arrived_.emplace_back(message, GetTickCount());
                if (self->onMail) self->onMail(message);
                return 0;
            }
            if (message == WM_TIMER) return 0;
        }
        return DefWindowProcW(hwnd, message, wParam, lParam);
    }

    EmailManager* manager_;
    HWND window_ = nullptr;
    std::vector<std::pair<UINT, DWORD>> arrived_;
};

std::vector<std::wstring> Accounts(EmailManager& manager) {
    EmailAccountInfo* infos = nullptr;
    // Starts at -1 so that a failed call that leaves it alone skips the loop.
    int count = -1;
    EXPECT_TRUE(manager.GetAccountInfo(&infos, &count));
    std::vector<std::wstring> names;
    for (int i = 0; i < count; ++i) names.push_back(infos[i].name);
    // The manager hands out an array made with new[], and the caller has to free it.
    delete[] infos;
    return names;
}

std::vector<EmailInfo> Messages(EmailManager& manager, const wchar_t* account) {
    EmailInfo* infos = nullptr;
    int count = 0;
    std::vector<EmailInfo> list;
    // A refusal looks like an empty list to the caller; tests that care about the difference call
    // the manager directly.
    if (!manager.GetMyEmailInfos(account, &infos, &count)) return list;
    list.assign(infos, infos + count);
    delete[] infos;
    return list;
}

int64_t Ticks(const FILETIME& t) {
    // Joins the two halves into one number so that times compare directly: high 1 and low 5 give
    // 4294967301.
    return int64_t((uint64_t(t.dwHighDateTime) << 32) | t.dwLowDateTime);
}

// The worker passes that moved waiting messages, counted from the debug log.
int WorkerPasses(const std::string& account) {
    // Each pass leaves one trace line with the account's name. The comma in the search text ends
    // the name, so Work does not match a longer name, and stepping on by one keeps the search from
    // finding the same line again.
    hs::debuglog::Reader reader(hs::debuglog::Follow::No);
    std::string text;
    reader.ReadNew(&text);
    int passes = 0;
    for (size_t at = 0;
         (at = text.find("P2D MailQRes::OnTimerTT-(" + account + ",", at)) != std::string::npos; ++at)
        ++passes;
    return passes;
}

class EmailManagerTest : public testing::Test {
protected:
    // The SMS store is there to be ignored: the account lists the tests expect contain just the
    // mail stores. The manager is not started here, so that a test can change the stores first.
    void SetUp() override {
        Ok({"store", "add", "SMS"});
        Ok({"store", "add", "Work", "--provider", "IMAP4"});
        Ok({"store", "add", "Home", "--provider", "POP3"});
    }
    // Shuts the manager down while its window still exists, since the members are destroyed only
    // after this.
    void TearDown() override { manager_.Shutdown(); }

    void Start() { ASSERT_TRUE(manager_.Init(window_.hwnd())); }

    // Declared before the window, which takes its address: the manager is built first and
    // destroyed last.
    EmailManager manager_;
    MailWindow window_{&manager_};
};

TEST_F(EmailManagerTest, TenDeliveriesGiveOneCountChangeOfEachKindAndANewestFirstList) {
    Start();
    std::vector<std::string> args = {"mail", "deliver", "Work"};
    // All ten paths go into one tool call, so the deliveries follow each other closely enough to
    // be gathered into one change.
    for (int i = 0; i < 10; ++i) args.push_back(kCorpus + "/alternative.eml");
    Ok(args);
    // The clock starts when the tool has returned, a little after the last delivery. The two waits
    // of 500 ms add up to 1000, so the lower bound of 900 leaves room for that.
    DWORD delivered = GetTickCount();
    ASSERT_TRUE(window_.WaitFor(WM_EMAIL_TOTALCOUNT_CHANGE, 1, 5000));
    ASSERT_TRUE(window_.WaitFor(WM_EMAIL_UNREADCOUNT_CHANGE, 1, 5000));
    // The modified notifications' 500 ms, then the worker's new mail 500 ms.
    EXPECT_GE(window_.After(WM_EMAIL_TOTALCOUNT_CHANGE, delivered), 900);
    EXPECT_LE(window_.After(WM_EMAIL_TOTALCOUNT_CHANGE, delivered), 2500);
    // The extra time lets a second message show up; only then does a count of exactly one mean
    // anything.
    window_.PumpFor(1500);
    EXPECT_EQ(window_.Count(WM_EMAIL_TOTALCOUNT_CHANGE), 1u);
    EXPECT_EQ(window_.Count(WM_EMAIL_UNREADCOUNT_CHANGE), 1u);

    std::vector<EmailInfo> list = Messages(manager_, L"Work");
    ASSERT_EQ(list.size(), 10u);
    // Equal times are allowed, since deliveries this close together may share one.
    for (size_t i = 1; i < list.size(); ++i)
        EXPECT_GE(Ticks(list[i - 1].deliveryTime), Ticks(list[i].deliveryTime));
    EXPECT_STREQ(list[0].subject, L"Caf\u00E9 tonight");
    EXPECT_STREQ(list[0].senderName, L"Ann Sender");
    EXPECT_STREQ(list[0].body, L"Meet at the caf\u00E9 at eight.\r\n");
    EXPECT_EQ(list[0].senderAddress[0], L'\0');  // lists carry no address
    EXPECT_EQ(WorkerPasses("Work"), 1);

    BYTE(*ids)[16] = nullptr;
    int count = 0;
    // The account is asked for in lower case on purpose: names match regardless of case.
    ASSERT_TRUE(manager_.GetEmailIndex(L"work", &ids, &count));
    ASSERT_EQ(count, 10);
    // The index and the list must have the same order, because a position in one is used for the
    // other.
    EXPECT_EQ(std::memcmp(ids[3], list[3].id, 16), 0);
    EmailInfo one = {};
    EXPECT_TRUE(manager_.GetMyEmailInfo(L"Work", ids[3], &one));
    // The single record carries the address that the list left empty.
    EXPECT_STREQ(one.senderAddress, L"ann@example.org");
    // The answer is the message's position in the list, counted from 0.
    EXPECT_EQ(manager_.CallShowEmail(L"Work", ids[3]), 3);
    delete[] ids;

    EXPECT_EQ(Accounts(manager_), (std::vector<std::wstring>{L"Home", L"Work"}));  // by name
    EmailAccountInfo* infos = nullptr;
    ASSERT_TRUE(manager_.GetAccountInfo(&infos, &count));
    // Home sorts before Work, so entry 1 is Work with its ten unread messages.
    EXPECT_EQ(infos[1].unread, 10);
    delete[] infos;
}

TEST_F(EmailManagerTest, AHundredDeliveriesInOneVerbCostOneWorkerPass) {
    Start();
    std::vector<std::string> args = {"mail", "deliver", "Home"};
    for (int i = 0; i < 100; ++i) args.push_back(kCorpus + "/alternative.eml");
    Ok(args);
    ASSERT_TRUE(window_.WaitFor(WM_EMAIL_TOTALCOUNT_CHANGE, 1, 10000));
    // A second worker pass or count change would have time to appear here before the counts are
    // checked.
    window_.PumpFor(1000);
    EXPECT_EQ(Messages(manager_, L"Home").size(), 100u);
    EXPECT_EQ(WorkerPasses("Home"), 1);
    EXPECT_EQ(window_.Count(WM_EMAIL_TOTALCOUNT_CHANGE), 1u);
}

TEST_F(EmailManagerTest, StoresComingGoingAndRenamedGiveOneAccountChangeEach) {
    Start();
    // Work and Home; the SMS store is not counted.
    EXPECT_EQ(manager_.GetAccountCounter(), 2);
    struct Step {
        std::vector<std::string> verb;
        std::vector<std::wstring> accounts;
    };
    // Each step builds on the one before: Club is added, renamed to Choir and still there when
    // Home is removed.
    const Step steps[] = {
        {{"store", "add", "Club"}, {L"Club", L"Home", L"Work"}},
        {{"store", "rename", "Club", "Choir"}, {L"Choir", L"Home", L"Work"}},  // the count stays
        {{"store", "remove", "Home"}, {L"Choir", L"Work"}},
    };
    for (const Step& step : steps) {
        // Clears the messages of the previous step, so each step must produce exactly one of its
        // own.
        window_.Forget();
        Ok(step.verb);
        DWORD changed = GetTickCount();
        ASSERT_TRUE(window_.WaitFor(WM_EMAIL_ACCOUNTCOUNT_CHANGE, 1, 5000)) << step.verb[1];
        // As with deliveries, the change is held back before it is posted, so it must not come at
        // once.
        EXPECT_GE(window_.After(WM_EMAIL_ACCOUNTCOUNT_CHANGE, changed), 900) << step.verb[1];
        window_.PumpFor(1500);
        EXPECT_EQ(window_.Count(WM_EMAIL_ACCOUNTCOUNT_CHANGE), 1u) << step.verb[1];
        EXPECT_EQ(Accounts(manager_), step.accounts) << step.verb[1];
    }
    // A change of another kind of the stores' contents gives none.
    window_.Forget();
    // Setting a property changes a store without adding, removing or renaming one, so the account
    // list stays as it is.
    Ok({"store", "prop", "Work", "811A000B", "1"});
    window_.PumpFor(1500);
    EXPECT_EQ(window_.Count(WM_EMAIL_ACCOUNTCOUNT_CHANGE), 0u);
    EmailInfo* infos = nullptr;
    int count = 0;
    EXPECT_FALSE(manager_.GetMyEmailInfos(L"Home", &infos, &count));  // closed with its store
}

TEST_F(EmailManagerTest, ActiveSyncIsAnAccountOnlyWithAMailPartnerAndDeleteTimeResyncs) {
    // The store exists before the manager starts, yet it must stay out of the list because no
    // partner has been set up.
    Ok({"store", "add", "ActiveSync"});
    Start();
    EXPECT_EQ(Accounts(manager_), (std::vector<std::wstring>{L"Home", L"Work"}));
    // A partner's mail turned on reaches the manager through the DeleteTime resync only.
    HKEY key = nullptr;
    // Two keys work together: the partner's DataSourceID holds 4711, and that text names the
    // subkey in which Enabled is set to 1.
    DWORD on = 1;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, L"Software\\Microsoft\\Windows CE Services\\Partners\\P1",
                              0, nullptr, 0, 0, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    // The size of the literal includes its terminator, as a REG_SZ value requires.
    ASSERT_EQ(RegSetValueExW(key, L"DataSourceID", 0, REG_SZ, reinterpret_cast<const BYTE*>(L"4711"),
                             sizeof(L"4711")),
              ERROR_SUCCESS);
    RegCloseKey(key);
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER,
                              L"Software\\Microsoft\\ActiveSync\\Partners\\4711\\"
                              L"{C6D47067-6E92-480E-B0FC-4BA82182FAC7}",
                              0, nullptr, 0, 0, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueExW(key, L"Enabled", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&on), sizeof on),
              ERROR_SUCCESS);
    RegCloseKey(key);
    // The registry writes alone must bring no account change; this wait is longer than the delay
    // after an ordinary store change.
    window_.PumpFor(1200);
    EXPECT_EQ(window_.Count(WM_EMAIL_ACCOUNTCOUNT_CHANGE), 0u);

    // This value is what the manager reacts to: after it changes, the accounts are read again and
    // the partner's mail is found.
    ASSERT_EQ(RunTool({"reg", "set", "HKLM\\SOFTWARE\\Qor\\Postwright", "DeleteTime", "dword", "3"}).exit, 0);
    DWORD changed = GetTickCount();
    ASSERT_TRUE(window_.WaitFor(WM_EMAIL_ACCOUNTCOUNT_CHANGE, 1, 6000));
    EXPECT_GE(window_.After(WM_EMAIL_ACCOUNTCOUNT_CHANGE, changed), 1900);
    EXPECT_EQ(Accounts(manager_), (std::vector<std::wstring>{L"ActiveSync", L"Home", L"Work"}));
    // An empty ActiveSync list is asked for by its exact name only.
    int count = -1;
    // The fixture's own address serves as a marker that is compared but never followed, to show
    // whether the call writes the pointer.
    EmailInfo* infos = reinterpret_cast<EmailInfo*>(this);
    // For the empty list the exact spelling answers FALSE, while another spelling answers TRUE
    // with a count of 0. Neither call touches the pointer.
    EXPECT_FALSE(manager_.GetMyEmailInfos(L"ActiveSync", &infos, &count));
    EXPECT_TRUE(manager_.GetMyEmailInfos(L"activesync", &infos, &count));
    EXPECT_EQ(count, 0);
    EXPECT_EQ(infos, reinterpret_cast<EmailInfo*>(this));  // untouched
}

TEST_F(EmailManagerTest, ABodyStillBeingWrittenAsksForFiveRefreshesAndNoSixth) {
    Start();
    // The body stays busy for the first seven reads. The test accounts for each: one by hand, five
    // from refreshes, one more by hand, and the eighth succeeds.
    Ok({"mail", "deliver", "Work", kCorpus + "/alternative.eml", "--busy", "7"});
    ASSERT_TRUE(window_.WaitFor(WM_EMAIL_TOTALCOUNT_CHANGE, 1, 5000));
    BYTE(*ids)[16] = nullptr;
    int count = 0;
    ASSERT_TRUE(manager_.GetEmailIndex(L"Work", &ids, &count));
    ASSERT_EQ(count, 1);
    BYTE id[16];
    // The id is copied because the array it came from is freed on the next line.
    std::memcpy(id, ids[0], 16);
    delete[] ids;
    // As the tab does: every refresh asks for the record again.
    int asked = 0;
    EmailInfo info = {};
    auto ask = [&] {
        ++asked;
        EXPECT_TRUE(manager_.GetMyEmailInfo(L"Work", id, &info));
    };
    // Installed before the first request, so the refresh it causes is answered from within the
    // pumping below.
    window_.onMail = [&](UINT message) {
        if (message == WM_EMAIL_REFRESH) ask();
    };
    ask();
    // Allows 1500 ms for each of the five refreshes and 4000 more, 11500 in all.
    ASSERT_TRUE(window_.WaitFor(WM_EMAIL_REFRESH, 5, 5 * 1500 + 4000));
    // Time for a sixth refresh to arrive if one were asked for. The sixth read was busy as well
    // but must ask for nothing.
    window_.PumpFor(2500);
    EXPECT_EQ(window_.Count(WM_EMAIL_REFRESH), 5u);
    EXPECT_EQ(asked, 6);
    EXPECT_EQ(info.body[0], L'\0');  // all six reads were busy
    // The address is there although the body is not: a busy body leaves the rest of the record
    // filled.
    EXPECT_STREQ(info.senderAddress, L"ann@example.org");
    ask();  // the seventh busy read, the first of a new round
    // Nothing is pumped between these two calls, so no refresh can slip in an extra read.
    ask();
    EXPECT_STREQ(info.body, L"Meet at the caf\u00E9 at eight.\r\n");
}

TEST_F(EmailManagerTest, RecordsAndCommandLines) {
    Start();
    Ok({"mail", "deliver", "Work", kCorpus + "/tabbed.eml"});
    ASSERT_TRUE(window_.WaitFor(WM_EMAIL_TOTALCOUNT_CHANGE, 1, 5000));
    std::vector<EmailInfo> list = Messages(manager_, L"Work");
    ASSERT_EQ(list.size(), 1u);
    EXPECT_STREQ(list[0].subject, L"Agenda for Monday");  // its tab became a blank

    const BYTE zero[16] = {};
    const BYTE unknown[16] = {1, 2, 3};
    // The letter x marks the record: an empty id, an unknown id and an unknown account all answer
    // TRUE but must leave it in place.
    EmailInfo untouched = {};
    untouched.subject[0] = L'x';
    EXPECT_TRUE(manager_.GetMyEmailInfo(L"Work", zero, &untouched));
    EXPECT_TRUE(manager_.GetMyEmailInfo(L"Work", unknown, &untouched));
    EXPECT_TRUE(manager_.GetMyEmailInfo(L"Nowhere", list[0].id, &untouched));
    EXPECT_EQ(untouched.subject[0], L'x');
    // An unknown id gives the number of messages, one past the last position, so here 1. The empty
    // id gives 0.
    EXPECT_EQ(manager_.CallShowEmail(L"Work", unknown), 1);  // the number of messages
    EXPECT_EQ(manager_.CallShowEmail(L"Work", zero), 0);
    // TRUE means that the manager took the message as its own; the paint message is not, so it
    // answers FALSE.
    EXPECT_TRUE(manager_.OnWindowMessage(WM_TIMER, 2325, 0));
    EXPECT_FALSE(manager_.OnWindowMessage(WM_PAINT, 0, 0));

    // A buffer of five characters ends up with three letters and the terminator, one fewer than
    // would fit.
    wchar_t name[5];
    EXPECT_TRUE(manager_.GetDisplayName(L"ActiveSync", name, 5));
    EXPECT_STREQ(name, L"Act");

    // What the messaging program is started with; a name with a quote starts nothing.
    HANDLE recorded = CreateEventW(nullptr, FALSE, FALSE, L"StandIn.tmail.Recorded");
    // The quote would close the account's argument early. The call still answers TRUE, and the log
    // compared below must have no line for it.
    EXPECT_TRUE(manager_.CallInbox(L"Work\" -launchnewaccountwizard \""));
    EXPECT_TRUE(
        manager_.CallInbox(L"A very long account name that goes on and on past the old cut of the line"));
    EXPECT_EQ(WaitForSingleObject(recorded, 10000), DWORD(WAIT_OBJECT_0));
    EXPECT_TRUE(manager_.CallEmailSync(L"Home"));
    EXPECT_EQ(WaitForSingleObject(recorded, 10000), DWORD(WAIT_OBJECT_0));
    EXPECT_TRUE(manager_.CallNewEmail(L"Home"));
    EXPECT_EQ(WaitForSingleObject(recorded, 10000), DWORD(WAIT_OBJECT_0));
    // Without an account name both calls refuse, and they add nothing to the log.
    EXPECT_FALSE(manager_.CallNewEmail(nullptr));
    EXPECT_FALSE(manager_.CallEmailSync(nullptr));
    CloseHandle(recorded);
    std::ifstream in(hs::RootPath("standins/tmail.log"));
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ(
        text.str(),
        "start\t-service \"A very long account name that goes on and on past the old cut of the line\"\n"
        "start\t-sync \"Home\" -flags 9\n"
        "start\t-service \"Home\" -to \"\"\n");
}

// The text as a reader sees it: every run of blanks, line ends, tabs and no-break spaces one blank.
std::wstring Seen(const std::wstring& text) {
    // A blank is written only after something visible, so leading ones vanish and a run becomes
    // one; a trailing one is removed at the end. A line end, "a", two tabs, "b" and a blank give
    // "a b".
    std::wstring out;
    for (wchar_t c : text) {
        bool blank = c == L' ' || c == L'\r' || c == L'\n' || c == L'\t' || c == 0xA0;
        if (blank) {
            if (!out.empty() && out.back() != L' ') out.push_back(L' ');
        } else {
            out.push_back(c);
        }
    }
    while (!out.empty() && out.back() == L' ') out.pop_back();
    return out;
}

std::vector<std::string> CorpusNames() {
    std::vector<std::string> names;
    std::ifstream index(kDeviceCorpus + "/index.txt");
    std::string name;
    while (std::getline(index, name)) {
        // Empty lines and lines starting with # in the index name no message.
        if (!name.empty() && name[0] != '#') names.push_back(name);
    }
    return names;
}

std::wstring Preview(const std::string& name) {
    // Opened as binary so that the bytes reach the UTF-8 conversion unchanged; differences in line
    // ends are evened out by Seen.
    std::ifstream in(kDeviceCorpus + "/" + name + ".preview", std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return hs::FromUtf8(text.str());
}

TEST_F(EmailManagerTest, EveryMessageOfTheImagesCorpusGivesItsPreviewInEveryBodyForm) {
    const std::vector<std::string> names = CorpusNames();
    // A missing or shortened index would otherwise let the comparisons pass with little or nothing
    // compared.
    ASSERT_EQ(names.size(), 12u);
    // Each body form gets its own account, so that every list holds the twelve messages in one
    // form. SetUp makes only two of the accounts, so Club is added here.
    const char* forms[][2] = {{"mime", "Work"}, {"plain", "Home"}, {"html", "Club"}};
    Ok({"store", "add", "Club"});
    Start();
    for (const auto& [form, account] : forms) {
        std::vector<std::string> args = {"mail", "deliver", account};
        for (const std::string& name : names) args.push_back(kDeviceCorpus + "/" + name + ".eml");
        args.push_back("--body");
        args.push_back(form);
        Ok(args);
    }
    ASSERT_TRUE(window_.WaitFor(WM_EMAIL_TOTALCOUNT_CHANGE, 1, 10000));
    // The first list starts the HTML parse helper; once its page has loaded it reads the HTML
    // bodies' text, as in the shell.
    Messages(manager_, L"Work");
    ASSERT_EQ(JoinAnsweringSends(GetPieHelperMgr()->InitThread(), 10000), WAIT_OBJECT_0);
    // Handles messages still waiting for this thread before the helper is asked whether it is
    // ready.
    window_.PumpFor(100);
    ASSERT_EQ(GetPieHelperMgr()->IsReady(), 1);
    for (const auto& [form, account] : forms) {
        std::vector<EmailInfo> list = Messages(manager_, hs::FromUtf8(account).c_str());
        ASSERT_EQ(list.size(), names.size()) << form;
        for (size_t i = 0; i < names.size(); ++i) {
            // Messages were delivered in index order but are listed newest first, so name 0 is
            // compared with entry 11 and name 11 with entry 0.
            const EmailInfo& info = list[names.size() - 1 - i];  // newest first
            EXPECT_EQ(Seen(info.body), Seen(Preview(names[i]))) << names[i] << " as " << form;
        }
    }
}

}  // namespace
