// MailComposeMessage starts the composer with the record's fields as quoted arguments, and refuses
// a record it cannot pass on whole; MailSyncMessages starts it on one account.
#include <gtest/gtest.h>
#include <windows.h>

#include <fstream>
#include <sstream>
#include <string>

#include "handset/host/root.h"
#include "handset/mail_compose.h"
#include "handset/mapi.h"

namespace {

// Waits up to ten seconds for the named event, then returns the whole log. CreateEventW opens the
// event if it exists already and creates it otherwise. The event resets itself, so each successful
// wait uses up one signal.
std::string Recorded() {
    HANDLE recorded = CreateEventW(nullptr, FALSE, FALSE, L"StandIn.tmail.Recorded");
    EXPECT_EQ(WaitForSingleObject(recorded, 10000), DWORD(WAIT_OBJECT_0));
    CloseHandle(recorded);
    std::ifstream in(hs::RootPath("standins/tmail.log"));
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(MailCompose, ANewTextMessageStartsTheComposerOnTheSmsAccount) {
    MAILCOMPOSEFIELDS fields = {};
    fields.cbSize = sizeof fields;
    fields.dwFlags = MCF_ACCOUNT_IS_NAME;
    fields.pszTo = L"";
    fields.pszAccount = L"SMS";
    ASSERT_EQ(MailComposeMessage(&fields), S_OK);
    // An empty but non-null pszTo still gives a -to argument, while the null subject gives none.
    EXPECT_EQ(Recorded(), "start\t-service \"SMS\" -to \"\"\n");
}

// Each fault is put right before the next is tried, so each refusal has one cause: no record, a
// wrong size, the flag 0x100, and an attachment count with all else zero.
TEST(MailCompose, ARecordThatCannotBePassedOnIsRefused) {
    MAILCOMPOSEFIELDS fields = {};
    fields.cbSize = sizeof fields;
    EXPECT_EQ(MailComposeMessage(nullptr), E_INVALIDARG);
    fields.cbSize = 44;
    EXPECT_EQ(MailComposeMessage(&fields), E_INVALIDARG);
    fields.cbSize = sizeof fields;
    fields.dwFlags = 0x100;
    EXPECT_EQ(MailComposeMessage(&fields), E_INVALIDARG);
    fields.dwFlags = 0;
    fields.cAttachments = 1;
    EXPECT_EQ(MailComposeMessage(&fields), E_INVALIDARG);
}

// Unescaped, the quote in the To field would end the argument and let -attach through as a switch.
// The expected text puts a backslash before each inner quote, leaves the backslashes of the path
// alone because no quote follows them, and doubles the one that ends the subject, which would
// otherwise escape the closing quote.
TEST(MailCompose, AQuoteInAFieldStaysInsideIt) {
    MAILCOMPOSEFIELDS fields = {};
    fields.cbSize = sizeof fields;
    fields.dwFlags = MCF_ACCOUNT_BY_NAME;
    fields.pszTo = L"a\" -attach \"\\Windows\\x";
    fields.pszSubject = L"ends in \\";
    fields.pszAccount = L"SMS";
    ASSERT_EQ(MailComposeMessage(&fields), S_OK);
    EXPECT_EQ(Recorded(),
              "start\t-service \"SMS\" -to \"a\\\" -attach \\\"\\Windows\\x\" -subject \"ends in \\\\\"\n");
}

// Null, empty, quoted and multi-line names are refused without a start; a space is accepted
// because the name is passed in quotes.
TEST(MailCompose, SyncNamesTheAccountAndItsFlags) {
    EXPECT_EQ(MailSyncMessages(nullptr, 9), E_INVALIDARG);
    EXPECT_EQ(MailSyncMessages(L"", 9), E_INVALIDARG);
    EXPECT_EQ(MailSyncMessages(L"Wo\"rk", 9), E_INVALIDARG);
    EXPECT_EQ(MailSyncMessages(L"Wo\nrk", 9), E_INVALIDARG);
    ASSERT_EQ(MailSyncMessages(L"Home mail", 9), S_OK);
    EXPECT_EQ(Recorded(), "start\t-sync \"Home mail\" -flags 9\n");
}

}  // namespace
