// The mail the default image brings, and store verbs run from a file as one commit.
#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include "handset/host/com.h"
#include "handset/mapi.h"
#include "handset/testing/handset_test.h"
#include "tool_runner.h"

// Checks what `init` puts into a new handset from an image, and that `batch` applies a file of
// store verbs as a whole or not at all. Batch writes the verbs to a file for the tool to run.
// Sink, registered with a MAPI session in this process, counts the notifications that the tool's
// commits cause, which shows whether a file arrived as one change or several. The tool's exit
// code, error text and message listings cover the rest.
HS_COM_INTERFACE(IMAPIAdviseSink, IID_IMAPIAdviseSink, IUnknown);

namespace {

using tool_runner::Result;
using tool_runner::RunTool;
using hs::testing::TestRoot;

const std::string kCorpus = DEVICE_MAIL_CORPUS;

// Counts occurrences rather than lines, and moves on by one character after a match, so
// overlapping ones count too: "aa" is found twice in "aaa". The result is a line count where the
// part occurs once per line.
int Lines(const std::string& text, const std::string& part) {
    int n = 0;
    for (size_t at = 0; (at = text.find(part, at)) != std::string::npos; ++at) ++n;
    return n;
}

TEST(MailImage, ANewHandsetHasTheWorkAndHomeAccountsWithTheCorpusInEveryBodyForm) {
    const std::string root = TestRoot() + "/phone";
    // The image is the directory that holds the corpus directory; `init` gets it through
    // HANDSET_IMAGE.
    const std::string image = std::filesystem::path(kCorpus).parent_path().string();
    ASSERT_EQ(RunTool({"--root", root, "init"}, {{"HANDSET_IMAGE", image}}).exit, 0);
    Result list = RunTool({"--root", root, "msg", "list"});
    ASSERT_EQ(list.exit, 0) << list.err;
    EXPECT_EQ(Lines(list.out, " Work Inbox unread "), 12) << list.out;
    EXPECT_EQ(Lines(list.out, " Home Inbox unread "), 24) << list.out;
    // The line break in the pattern ties the match to the end of the line, so a longer subject
    // with the same beginning does not count.
    EXPECT_EQ(Lines(list.out, " Home Inbox unread \u4F1A\u8B70\u306E\u4EF6\n"), 2) << list.out;
    EXPECT_EQ(RunTool({"--root", root, "msg", "list", "ActiveSync"}).exit, 0);  // there, and empty
    Result deleteTime =
        RunTool({"--root", root, "reg", "get", "HKLM\\SOFTWARE\\Qor\\Postwright", "DeleteTime"});
    EXPECT_NE(deleteTime.out.find("\"DeleteTime\"=dword:"), std::string::npos) << deleteTime.out;
    Result log = RunTool({"--root", root, "reg", "get", "HKLM\\SOFTWARE\\Qor\\QorHome", "EmailLog"});
    EXPECT_NE(log.out.find("\"EmailLog\"=dword:00000000"), std::string::npos) << log.out;
    // This value must be absent: the query is expected to fail.
    EXPECT_NE(RunTool({"--root", root, "reg", "get", "HKLM\\software\\Qor\\Pelara2D", "LoadPieHelpDll"}).exit,
              0);
}

// Counts the calls it gets and the notifications in them.
class Sink final : public hs::com::Object<IMAPIAdviseSink> {
public:
    // The lock keeps calls from different threads from mixing their counts. The event is set after
    // the counting, so a waiter it wakes finds the totals of that call. Reading info.obj is right
    // because Advise asks for object events only.
    ULONG STDMETHODCALLTYPE OnNotify(ULONG count, LPNOTIFICATION notes) override {
        std::lock_guard<std::mutex> guard(lock_);
        ++calls;
        for (ULONG i = 0; i < count; ++i) {
            if (notes[i].info.obj.ulObjType == MAPI_STORE) ++stores;
            if (notes[i].info.obj.ulObjType == MAPI_MESSAGE && notes[i].ulEventType == fnevObjectCreated)
                ++created;
        }
        SetEvent(event);
        return 0;
    }
    // Auto-reset: a successful wait uses up the signal, so the second wait in the test needs a
    // second call.
    HANDLE event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    int calls = 0;
    int stores = 0;
    int created = 0;

private:
    // The private destructor keeps a Sink off the stack; it is made with new and given up through
    // Release.
    ~Sink() override { CloseHandle(event); }
    std::mutex lock_;
};

std::string Batch(const std::string& text) {
    // Each call overwrites the same file. The stream is a temporary, closed at the end of its
    // statement, so the text is on disk before the tool reads it.
    const std::string path = TestRoot() + "/verbs.txt";
    std::ofstream(path) << text;
    return path;
}

TEST(Batch, TheVerbsOfAFileAreOneCommitForEveryWatcher) {
    IMAPISession* session = nullptr;
    ASSERT_EQ(MAPILogonEx(0, nullptr, nullptr, 0, &session), S_OK);
    auto* sink = new Sink;
    ULONG connection = 0;
    ASSERT_EQ(session->Advise(0, nullptr, fnevObjectCreated | fnevObjectModified, sink, &connection), S_OK);
    // The deliver line uses the account made two lines above it, so a verb must see the
    // uncommitted work of earlier verbs. The comment and the blank line are skipped.
    const std::string file = Batch(
        "# a new account and its first mail\n"
        "store add \"Club Mail\" --provider POP3\n"
        "\n"
        "mail deliver \"Club Mail\" " +
        kCorpus + "/01-plain.eml " + kCorpus + "/02-alternative.eml\n");
    Result r = RunTool({"batch", file});
    ASSERT_EQ(r.exit, 0) << r.err;
    EXPECT_EQ(Lines(r.out, "\n"), 2);  // the two messages' ids
    ASSERT_EQ(WaitForSingleObject(sink->event, 10000), DWORD(WAIT_OBJECT_0));
    // One more commit (a message read) tells that nothing of the batch came later.
    Result list = RunTool({"msg", "list", "Club Mail"});
    ASSERT_EQ(Lines(list.out, " Club Mail Inbox unread "), 2) << list.out;
    ASSERT_EQ(RunTool({"msg", "read", r.out.substr(0, r.out.find('\n'))}).exit, 0);
    ASSERT_EQ(WaitForSingleObject(sink->event, 10000), DWORD(WAIT_OBJECT_0));
    // One call for the batch and one for the message read. A commit per verb would have brought at
    // least three.
    EXPECT_EQ(sink->calls, 2);
    EXPECT_EQ(sink->stores, 1);
    EXPECT_EQ(sink->created, 2);
    session->Unadvise(connection);
    sink->Release();
    session->Release();
}

TEST(Batch, AVerbThatFailsKeepsNothingOfTheFile) {
    struct Case {
        std::string text;
        int exit;
        std::string says;
    };
    // Exit 1 is for a verb that fails when it runs, exit 2 for text that is no valid store verb.
    // In each case "store add Kept" comes first, so a store left behind would show in the listing
    // below.
    const Case cases[] = {
        {"store add Kept\nstore add Kept\n", 1, "verbs.txt:2 failed"},  // taken by the line before
        {"store add Kept\nmail deliver Kept /nowhere.eml\n", 1, "cannot read /nowhere.eml"},
        {"store add Kept\nrun tmail.exe\n", 2, "\"run\" is no verb of the stores"},
        {"store add \"Kept\n", 2, "a quote is not closed"},
    };
    for (const Case& c : cases) {
        Result r = RunTool({"batch", Batch(c.text)});
        EXPECT_EQ(r.exit, c.exit) << c.text;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        EXPECT_EQ(RunTool({"msg", "list", "Kept"}).exit, 1) << c.text;  // no such store
    }
    EXPECT_EQ(RunTool({"batch"}).exit, 2);
    EXPECT_EQ(RunTool({"batch", "/no/such/file"}).exit, 1);
}

}  // namespace
