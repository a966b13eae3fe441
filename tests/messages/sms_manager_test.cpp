// The SMS and MMS manager on a window of this handset process, with the phone's stores changed by
// the handset tool from another process: its list follows deliveries, reads, deletions, moves and
// copies, and the tab's actions reach the messaging program and the MMS client's stand-ins.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "data/mms_client.h"
#include "data/sms_manager.h"
#include "frame/messages.h"
#include "handset/host/com.h"
#include "handset/host/mail_store.h"
#include "handset/host/mms_client.h"
#include "handset/host/root.h"
#include "handset/host/text.h"
#include "tool_runner.h"

HS_COM_INTERFACE(IMAPIAdviseSink, IID_IMAPIAdviseSink, IUnknown);

namespace {

using tool_runner::RunTool;

std::string Tool(const std::vector<std::string>& args) {
    tool_runner::Result r = RunTool(args);
    EXPECT_EQ(r.exit, 0) << r.err;
    return r.out.substr(0, r.out.find('\n'));
}

// Sees a folder made: every notification of the commits before it has been handled by then.
class Barrier final : public hs::com::Object<IMAPIAdviseSink> {
public:
    ULONG STDMETHODCALLTYPE OnNotify(ULONG count, LPNOTIFICATION notes) override {
        for (ULONG i = 0; i < count; ++i) {
            if (notes[i].ulEventType == fnevObjectCreated && notes[i].info.obj.ulObjType == MAPI_FOLDER)
                SetEvent(passed);
        }
        return 0;
    }
    HANDLE passed = CreateEventW(nullptr, FALSE, FALSE, nullptr);

private:
    ~Barrier() override { CloseHandle(passed); }
};

// What a stand-in records from now on, line by line.
class StandInLog {
public:
    explicit StandInLog(const std::string& name)
        : name_(name),
          recorded_(
              CreateEventW(nullptr, FALSE, FALSE, hs::FromUtf8("StandIn." + name + ".Recorded").c_str())),
          taken_(Lines().size()) {}
    ~StandInLog() { CloseHandle(recorded_); }
    // The next line, once written.
    std::string Next() {
        for (;;) {
            std::vector<std::string> lines = Lines();
            if (lines.size() > taken_) return lines[taken_++];
            if (WaitForSingleObject(recorded_, 10000) != WAIT_OBJECT_0) return "<nothing>";
        }
    }
    // Whatever came since, without waiting.
    size_t Unread() { return Lines().size() - taken_; }

private:
    std::vector<std::string> Lines() {
        std::ifstream in(hs::RootPath("standins/" + name_ + ".log"));
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }
    std::string name_;
    HANDLE recorded_;
    size_t taken_ = 0;
};

LRESULT CALLBACK Quiet(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return DefWindowProcW(window, message, wParam, lParam);
}

class SmsManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        Tool({"store", "add", "SMS"});
        Tool({"store", "add", "MMS"});
        WNDCLASSW windowClass{};
        windowClass.lpfnWndProc = Quiet;
        windowClass.lpszClassName = L"SmsManagerTest";
        RegisterClassW(&windowClass);
        window_ = CreateWindowExW(0, L"SmsManagerTest", L"", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, nullptr,
                                  nullptr);
        ASSERT_NE(window_, nullptr);
    }
    void TearDown() override {
        if (session_ != nullptr) {
            session_->Unadvise(connection_);
            session_->Release();
        }
        if (barrier_ != nullptr) barrier_->Release();
    }

    // Starts the manager; the barrier listens after it.
    ISmsManager* Start(HWND window) {
        ISmsManager* manager = GetSmsManager();
        EXPECT_TRUE(manager->InitInstance(window));
        barrier_ = new Barrier;
        EXPECT_EQ(MAPILogonEx(0, nullptr, nullptr, 0, &session_), S_OK);
        EXPECT_EQ(session_->Advise(0, nullptr, fnevObjectCreated, barrier_, &connection_), S_OK);
        return manager;
    }

    // The WM_SMS_TOTALCOUNT_CHANGE posts of every change made so far.
    int Posts() {
        Tool({"store", "folder", "add", "MMS", "sync" + std::to_string(++syncs_)});
        EXPECT_EQ(WaitForSingleObject(barrier_->passed, 10000), WAIT_OBJECT_0);
        int posts = 0;
        MSG msg;
        while (PeekMessageW(&msg, window_, WM_SMS_TOTALCOUNT_CHANGE, WM_SMS_TOTALCOUNT_CHANGE, PM_REMOVE))
            ++posts;
        return posts;
    }

    // The cached messages, newest first, as "text" (read marked with "*", MMS with "+").
    std::vector<std::string> List(ISmsManager* manager) {
        BYTE* ids = nullptr;
        int count = -1;
        EXPECT_EQ(manager->GetSmsInfoIndex(&ids, &count), 0);
        std::vector<std::string> list;
        ids_.clear();
        for (int i = 0; i < count; ++i) {
            SmsInfo info = {};
            EXPECT_EQ(manager->GetSmsInfo(ids + 16 * i, &info), 1);
            list.push_back(hs::ToUtf8(info.text) + (info.read ? "*" : "") + (info.isMms ? "+" : ""));
            ids_[list.back()] = std::string(reinterpret_cast<char*>(ids + 16 * i), 16);
            senders_[list.back()] = info.sender;
        }
        delete[] ids;
        return list;
    }
    // The id of a listed message.
    const BYTE* Id(const std::string& listed) { return reinterpret_cast<const BYTE*>(ids_[listed].data()); }

    HWND window_ = nullptr;
    std::map<std::string, std::string> ids_;
    std::map<std::string, std::wstring> senders_;

private:
    Barrier* barrier_ = nullptr;
    IMAPISession* session_ = nullptr;
    ULONG connection_ = 0;
    int syncs_ = 0;
};

using Texts = std::vector<std::string>;

TEST_F(SmsManagerTest, TheListFollowsTheStoresChanges) {
    Tool({"sms", "deliver", "+4917099999", "Kept before the start"});
    ISmsManager* manager = GetSmsManager();
    BYTE* untouched = reinterpret_cast<BYTE*>(1);
    int count = -1;
    EXPECT_EQ(manager->GetSmsInfoIndex(&untouched, &count), 0);  // not started: nothing written
    EXPECT_EQ(count, -1);
    EXPECT_FALSE(manager->CanForwardWithUI());  // the phone has no MMS client
    manager = Start(window_);
    EXPECT_EQ(Posts(), 1);  // started
    EXPECT_EQ(List(manager), Texts({"Kept before the start"}));

    // One post a delivery, the newest first.
    std::string first = Tool({"sms", "deliver", "+4917012345", "First", "--name", "Ann"});
    EXPECT_EQ(Posts(), 1);
    Tool({"sms", "deliver", "+4917012345", "Second"});
    Tool({"mms", "deliver", "+3312", "Pictures", "--name", "Cleo"});
    EXPECT_EQ(Posts(), 2);
    EXPECT_EQ(List(manager), Texts({"Pictures+", "Second", "First", "Kept before the start"}));
    EXPECT_EQ(senders_["Pictures+"], L"\"Cleo\" <+3312>");
    EXPECT_EQ(senders_["First"], L"+4917012345");
    SmsInfo none = {};
    EXPECT_EQ(manager->GetSmsInfo(reinterpret_cast<const BYTE*>("no such message."), &none), 0);
    EXPECT_EQ(none.text[0], L'\0');

    // Marking read changes the store; the list follows the store's change without a post, and a
    // message once read stays read.
    EXPECT_EQ(manager->SetReadStatus(Id("Second"), 1), 1);
    EXPECT_EQ(Posts(), 0);
    EXPECT_EQ(List(manager), Texts({"Pictures+", "Second*", "First", "Kept before the start"}));
    EXPECT_NE(RunTool({"msg", "list", "SMS"}).out.find(" SMS Inbox read Second\n"), std::string::npos);
    EXPECT_EQ(manager->SetReadStatus(Id("Second*"), 0), 1);
    Tool({"msg", "read", first});
    EXPECT_EQ(Posts(), 0);
    EXPECT_EQ(List(manager), Texts({"Pictures+", "Second*", "First*", "Kept before the start"}));

    // Deleting: an MMS through its own inbox, an SMS kept on the SIM from the SIM as well; when the
    // SIM keeps its copy the message still goes from the folder, and the deletion failed.
    EXPECT_EQ(manager->DeleteMessage(Id("Pictures+")), 1);
    EXPECT_EQ(Posts(), 1);
    Tool({"sms", "deliver", "+4930123456", "On the SIM", "--sim", "2"});
    Tool({"sms", "deliver", "+4930123456", "On a worn SIM", "--sim", "3"});
    EXPECT_EQ(Posts(), 2);
    EXPECT_EQ(List(manager),
              Texts({"On a worn SIM", "On the SIM", "Second*", "First*", "Kept before the start"}));
    EXPECT_EQ(manager->DeleteMessage(Id("On the SIM")), 1);
    EXPECT_EQ(Posts(), 1);
    Tool({"sim", "fail", "on"});
    EXPECT_EQ(manager->DeleteMessage(Id("On a worn SIM")), 0);
    EXPECT_EQ(Posts(), 1);
    EXPECT_EQ(List(manager), Texts({"Second*", "First*", "Kept before the start"}));
    std::string sim = RunTool({"sim"}).out;
    EXPECT_EQ(sim.find("slot 2 "), std::string::npos) << sim;
    EXPECT_NE(sim.find("slot 3 +4930123456 \"On a worn SIM\""), std::string::npos) << sim;
    EXPECT_EQ(manager->DeleteMessage(reinterpret_cast<const BYTE*>("no such message.")), 0);

    // Out of the inbox and back as a copy; into the MMS inbox by a move counts for nothing.
    Tool({"msg", "move", first, "SMS/Drafts"});
    EXPECT_EQ(Posts(), 1);
    EXPECT_EQ(List(manager), Texts({"Second*", "Kept before the start"}));
    Tool({"msg", "copy", first, "SMS/Inbox"});
    EXPECT_EQ(Posts(), 1);
    EXPECT_EQ(List(manager), Texts({"Second*", "First*", "Kept before the start"}));
    Tool({"msg", "move", first, "MMS/Inbox"});
    EXPECT_EQ(Posts(), 0);
    Tool({"msg", "delete", first});
    EXPECT_EQ(Posts(), 0);  // not a cached message
    EXPECT_EQ(List(manager), Texts({"Second*", "First*", "Kept before the start"}));
}

TEST_F(SmsManagerTest, ANullWindowStartsEverythingButHearsNothing) {
    Tool({"sms", "deliver", "+4917012345", "Hello"});
    ISmsManager* manager = Start(nullptr);
    EXPECT_EQ(List(manager), Texts({"Hello"}));
    Tool({"sms", "deliver", "+4917012345", "Again"});
    EXPECT_EQ(Posts(), 0);
    EXPECT_EQ(List(manager), Texts({"Again", "Hello"}));
}

TEST_F(SmsManagerTest, RepliesForwardsAndNewMessagesReachTheMessagingProgram) {
    Tool({"store", "prop", "SMS", "8119001F", "Sent from my \"phone\""});
    Tool({"store", "prop", "SMS", "811A000B", "1"});
    Tool({"store", "prop", "SMS", "811B000B", "1"});
    Tool({"sms", "deliver", "+4917012345", "Call me", "--name", "Ann"});
    Tool({"sms", "deliver", "\"Bob \"the\" Builder\" <+4915198765>", "Quoted"});
    Tool({"sms", "deliver", "\"Eve <+44 20 7946>", "One quote"});
    Tool({"sms", "deliver", "+4930123456", "On the SIM", "--sim", "2"});
    Tool({"mms", "deliver", "+3312", "Pictures", "--name", "Cleo"});
    ISmsManager* manager = Start(window_);
    List(manager);
    StandInLog tmail("tmail");

    // Threading on: a reply to a plain number shows the conversation; a number with blanks, a
    // message on the SIM and threading off get a reply of their own. Quotes and line ends of the
    // sender and the signature stay out of the command line's fields.
    EXPECT_EQ(manager->CallReplySms(Id("Call me")), 1);
    EXPECT_EQ(tmail.Next().substr(0, 15), "start\t-display ");
    EXPECT_EQ(manager->CallReplySms(Id("One quote")), 1);
    EXPECT_EQ(tmail.Next(), "start\t-service \"SMS\" -to \"+44 20 7946\" -body \"\\n\\nSent from my phone\"");
    EXPECT_EQ(manager->CallReplySms(Id("On the SIM")), 1);
    EXPECT_EQ(tmail.Next(), "start\t-service \"SMS\" -to \"+4930123456\" -body \"\\n\\nSent from my phone\"");
    Tool({"reg", "set", "HKCU\\Software\\Microsoft\\Inbox\\Settings\\OEM", "SMSInboxThreadingDisabled",
          "dword", "1"});
    EXPECT_EQ(manager->CallReplySms(Id("Quoted")), 1);
    EXPECT_EQ(
        tmail.Next(),
        "start\t-service \"SMS\" -to \"Bob the Builder <+4915198765>\" -body \"\\n\\nSent from my phone\"");
    EXPECT_EQ(manager->CallReplySms(Id("Call me")), 1);
    EXPECT_EQ(tmail.Next(), "start\t-service \"SMS\" -to \"+4917012345\" -body \"\\n\\nSent from my phone\"");

    // Forwarding an SMS and replying to an MMS open the composer on the client's account names.
    EXPECT_EQ(manager->ForwordMessage(Id("Call me")), 1);
    EXPECT_EQ(
        tmail.Next(),
        "start\t-service \"SMS\" -to \"\" -subject \"\\n\\nSent from my \\\"phone\\\"\\n\\nCall me\" -class "
        "\"IPM.SMStext\"");
    EXPECT_EQ(manager->CallReplyMms(Id("Pictures+")), 1);
    EXPECT_EQ(tmail.Next(),
              "start\t-service \"MMS\" -to \"+3312\" -subject \"RE: Pictures\" -class \"IPM.MMS\"");
    EXPECT_EQ(manager->NewMessage(0), 1);
    EXPECT_EQ(tmail.Next(), "start\t-service \"SMS\" -to \"\" -subject \"\" -class \"IPM.SMStext\"");
    EXPECT_EQ(manager->NewMessage(1), 1);
    EXPECT_EQ(tmail.Next(), "start\t-service \"MMS\" -to \"\" -subject \"\" -class \"IPM.MMS\"");
    EXPECT_EQ(manager->NewMessage(2), 0);
    EXPECT_EQ(manager->CallShowSms(Id("Pictures+")), 1);
    EXPECT_EQ(tmail.Next().substr(0, 15), "start\t-display ");
    // Without the client there is no forwarding window for an MMS.
    EXPECT_EQ(manager->ForwordMessage(Id("Pictures+")), 0);

    // Without the account and class names nothing opens.
    Tool({"reg", "delete", "HKLM\\SOFTWARE\\ArcSoft\\ArcSoft MMS UA\\Config\\UI", "SMSClassName"});
    Tool({"reg", "delete", "HKLM\\SOFTWARE\\ArcSoft\\ArcSoft MMS UA\\Config\\UI", "SMSAccountName"});
    EXPECT_EQ(manager->NewMessage(0), 0);
    EXPECT_EQ(tmail.Unread(), 0u);
}

TEST_F(SmsManagerTest, TheMmsClientShowsRepliesAndForwardsWhenItManagesTheMessages) {
    ASSERT_TRUE(hs::mail::InstallMmsClient());
    Tool({"reg", "set", "HKLM\\SOFTWARE\\Qor\\QorHome\\SMSMMS", "IsArcMsgMgr", "dword", "1"});
    Tool({"sms", "deliver", "+4917012345", "In the phone's store"});
    std::string filed = Tool({"sms", "deliver", "+4915198765", "Filed"});
    Tool({"msg", "move", filed, "ARCMSG/Personal"});
    Tool({"mms", "deliver", "+3312", "Pictures", "--name", "Cleo"});
    ISmsManager* manager = Start(window_);
    EXPECT_TRUE(manager->CanForwardWithUI());
    // The client's store is the SMS store now, its custom inboxes included.
    EXPECT_EQ(List(manager), Texts({"Pictures+", "Filed"}));
    std::string another = Tool({"sms", "deliver", "+4915198765", "Filed later"});
    Tool({"msg", "move", another, "ARCMSG/Business"});
    EXPECT_EQ(Posts(), 2);  // started, then the message filed into a custom inbox
    EXPECT_EQ(List(manager), Texts({"Filed later", "Pictures+", "Filed"}));

    StandInLog arcMsg("ArcMsg"), messageTool("MessageTool"), transport("MMSTransport");
    EXPECT_EQ(manager->CallShowSms(Id("Filed")), 1);
    EXPECT_EQ(messageTool.Next().substr(0, 5), "play\t");
    EXPECT_EQ(manager->CallReplySms(reinterpret_cast<const BYTE*>("no such message.")), 1);
    EXPECT_EQ(arcMsg.Next(), "start\t-v");
    EXPECT_EQ(manager->ForwordMessage(Id("Filed")), 1);
    EXPECT_EQ(arcMsg.Next(), "start\t-c /SMS");
    EXPECT_EQ(manager->CallReplyMms(Id("Pictures+")), 1);
    EXPECT_EQ(arcMsg.Next(), "start\t-c /MMS");
    EXPECT_EQ(manager->ForwordMessage(Id("Pictures+")), 1);
    EXPECT_EQ(transport.Next().substr(0, 8), "forward\t");
}

TEST_F(SmsManagerTest, WithTheSettingOnButNoClientNothingStarts) {
    Tool({"reg", "set", "HKLM\\SOFTWARE\\Qor\\QorHome\\SMSMMS", "IsArcMsgMgr", "dword", "1"});
    Tool({"mms", "deliver", "+3312", "Pictures"});
    ISmsManager* manager = Start(window_);
    EXPECT_EQ(List(manager), Texts({"Pictures+"}));  // no store is the client's: no SMS
    EXPECT_EQ(manager->CallReplySms(Id("Pictures+")), 0);
    EXPECT_EQ(manager->NewMessage(1), 0);
    EXPECT_EQ(manager->CallShowSms(Id("Pictures+")), 1);  // the platform's viewer
}

}  // namespace
