// The message cache's own rules: which folders it loads, its order by delivery time, and the
// reply's command line for the messaging program.
#include "data/panel_cache.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "data/sms_manager.h"
#include "handset/host/mail_store.h"

namespace {

using hs::mail::NumberProperty;
using hs::mail::TextProperty;

// Puts one text message into the folder; the text given here is what the cache later hands back as
// SmsInfo::text. A failed ASSERT_TRUE leaves only this helper, not the test that called it.
void Deliver(int64_t folder, const wchar_t* text, int64_t time) {
    hs::mail::Message m;
    m.props = {TextProperty(0x0C1F001F, L"+4917012345"), TextProperty(0x0037001F, text),
               TextProperty(0x001A001F, L"IPM.SMStext"), NumberProperty(PR_MESSAGE_DELIVERY_TIME, time)};
    ASSERT_TRUE(hs::mail::DeliverMessage(folder, m, nullptr));
}

TEST(PanelCache, InboxesOnlyNewestFirstEqualTimesInTheirOrder) {
    int64_t store = 0;
    ASSERT_TRUE(hs::mail::AddStore(L"SMS", L"", &store));
    std::vector<hs::mail::Folder> folders;
    ASSERT_TRUE(hs::mail::ListFolders(store, &folders));
    auto folder = [&](hs::mail::FolderRole role) {
        return std::find_if(folders.begin(), folders.end(), [&](const auto& f) { return f.role == role; })
            ->id;
    };
    const int64_t inbox = folder(hs::mail::FolderRole::kInbox);
    // The inbox is filled oldest first, so the expected list runs against the order of delivery
    // except for the two messages at 300. Simply reversing the arrival order would put "second"
    // before "first" and fail.
    Deliver(inbox, L"older", 100);
    Deliver(inbox, L"same time, first", 300);
    Deliver(inbox, L"same time, second", 300);
    Deliver(inbox, L"newest", 500);
    // Both carry 900, later than anything in the inbox, so if either folder were loaded its
    // message would head the list.
    Deliver(folder(hs::mail::FolderRole::kSentItems), L"sent", 900);
    Deliver(folder(hs::mail::FolderRole::kDrafts), L"draft", 900);

    CSmsMmsPanelCache cache;
    ASSERT_TRUE(cache.Init(CmapiTree::GetCmapiTree(), nullptr));
    SmsInfo* infos = nullptr;
    int count = 0;
    cache.GetSmsInfos(&infos, &count);
    std::vector<std::wstring> texts;
    for (int i = 0; i < count; ++i) texts.push_back(infos[i].text);
    // The array belongs to the caller once GetSmsInfos returns; the texts were copied into strings
    // before it goes.
    delete[] infos;
    EXPECT_EQ(texts,
              (std::vector<std::wstring>{L"newest", L"same time, first", L"same time, second", L"older"}));
    // A missing tree is refused even by a cache that has been initialized before.
    EXPECT_FALSE(cache.Init(nullptr, nullptr));
}

TEST(PanelCache, AReplysCommandLineNeverCutsAField) {
    const std::wstring sig = L"\n\nSent from my phone";
    const std::wstring longName = L"\"" + std::wstring(80, L'N') + L"\" <+1>";
    const std::wstring longSig = L"\n\n" + std::wstring(100, L'S');
    const std::wstring longPhone(94, L'9');
    struct Case {
        std::wstring phone, name, body, line;
    };
    // The name is what stands between the first and the last quote, with inner quotes dropped and
    // tabs and line feeds turned into spaces. A body keeps its line feeds but loses its quotes,
    // and a carriage return becomes a space. The fixed parts take 30 characters, which leaves 96
    // of 126. With the 80-letter name, 85 + 102 is too long, but 85 alone gives 115. The 94-digit
    // number with its name would need 100, so it stands alone and gives 124; the bracketed address
    // comes from the phone argument, not from the name's own "<x>".
    const Case cases[] = {
        {L"+4917012345", L"+4917012345", sig, L"-service \"SMS\" -to \"+4917012345\" -body \"" + sig + L"\""},
        {L"+49", L"\"Bob \"the\" Builder\" <+49>", sig,
         L"-service \"SMS\" -to \"Bob the Builder <+49>\" -body \"" + sig + L"\""},
        {L"+49", L"\"Eve <+49>", L"", L"-service \"SMS\" -to \"+49\" -body \"\""},  // one quote: no name
        {L"+4\"9", L"\"Tab\tand\nline\" <+49>", L"\n\nsig\"\r",
         L"-service \"SMS\" -to \"Tab and line <+49>\" -body \"\n\nsig \""},
        // Too long: first the signature goes, then the name; the number always fits.
        {L"+1", longName, longSig,
         L"-service \"SMS\" -to \"" + std::wstring(80, L'N') + L" <+1>\" -body \"\""},
        {longPhone, L"\"Ann\" <x>", sig, L"-service \"SMS\" -to \"" + longPhone + L"\" -body \"\""},
    };
    for (const Case& c : cases) {
        std::wstring line =
            CSmsMmsPanelCache::ReplyCommandLine(c.phone.c_str(), c.name.c_str(), c.body.c_str());
        EXPECT_EQ(line, c.line) << c.name;
        EXPECT_LE(line.size(), 126u);
        // Three quoted values make six quotes; a quote let through from a field, or a closing one
        // cut off, would change the count.
        EXPECT_EQ(std::count(line.begin(), line.end(), L'"'), 6) << line;
    }
}

TEST(PanelCache, WhatCountsAsAPhoneNumber) {
    for (const wchar_t* yes : {L"+4917012345", L"(030)123-45", L"1", L"0123456789012345678901234567890"})
        EXPECT_TRUE(CSmsMmsPanelCache::IsPhoneNumber(yes)) << yes;
    // The length limit lies between the last accepted text, 31 digits, and the 32 digits here.
    // Blanks, letters and '#' are refused wherever they stand, and so is an empty text.
    for (const wchar_t* no : {L"", L"+49 170", L"22333a", L"01234567890123456789012345678901", L"#31#"})
        EXPECT_FALSE(CSmsMmsPanelCache::IsPhoneNumber(no)) << no;
    EXPECT_FALSE(CSmsMmsPanelCache::IsPhoneNumber(nullptr));
}

}  // namespace
