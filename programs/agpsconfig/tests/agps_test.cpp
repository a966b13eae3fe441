// The assisted-GPS settings dialog and its self-test in the test's process: the connection list,
// switching on and off with the self-test's outcomes, the parts, the permissions, and the
// self-test dialog's dots, darkening and time-out.
#include <gtest/gtest.h>

#include <deque>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "agps_dialog.h"
#include "devices_fixture.h"
#include "gps_device.h"
#include "handset/host/connmgr_store.h"
#include "handset/host/gps_selftest.h"
#include "qfwControls.h"
#include "qfwDraw.h"
#include "qfwLists.h"
#include "selftest_dialog.h"

namespace {

using namespace hs::devices;

// Private message that drives the steps. One is in flight at a time: each handled one posts the
// next, is parked through the waiting flag, or ends the dialog.
constexpr UINT kStep = WM_APP + 7;

// The dialog with its message boxes answered from a list (OK when it runs out), and steps that run
// one after another on its own loop, each after what the one before it posted.
class ScriptedDialog : public CAGPSDialog {
public:
    explicit ScriptedDialog(HINSTANCE texts) : CAGPSDialog(texts, nullptr) {}
    std::deque<int> answers;
    std::vector<std::wstring> shown;
    std::deque<std::function<void(ScriptedDialog&)>> steps;
    // Set when a step message arrived while the dialog was disabled. That message is used up, so
    // the flag is what remembers to post a new one.
    bool waiting = false;

    int ShowMessage(HWND, const wchar_t* text, const wchar_t*, UINT) override {
        shown.push_back(text);
        // Answers are used front to back, one a box, and the text is recorded whatever the answer.
        // With answers = {IDCANCEL}, the first box gets Cancel and later ones get OK.
        const int answer = answers.empty() ? IDOK : answers.front();
        if (!answers.empty()) answers.pop_front();
        return answer;
    }
    BOOL OnInitDialog() override {
        const BOOL result = CAGPSDialog::OnInitDialog();
        // Posted, not sent, so that the first step runs from the message loop after this method
        // has returned.
        PostMessageW(GetSafeHwnd(), kStep, 0, 0);
        return result;
    }
    LRESULT WndProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        // A step waits while a modal pop-up of the dialog (a self-test) is up: the pop-up's loop
        // would run it too early. The dialog is enabled again when that pop-up ends.
        if (message == WM_ENABLE && wParam && waiting) {
            // The flag is cleared before posting, so a later WM_ENABLE cannot post a second step
            // message. The WM_ENABLE itself still goes on to the base class below.
            waiting = false;
            PostMessageW(GetSafeHwnd(), kStep, 0, 0);
        }
        if (message != kStep) return CAGPSDialog::WndProc(message, wParam, lParam);
        // Posting the message again here would keep the pop-up's loop spinning, so it is dropped
        // and only noted.
        if (!IsWindowEnabled(GetSafeHwnd())) {
            waiting = true;
            return 1;
        }
        // Running out of steps ends the dialog, which is how DoModal returns in tests that never
        // close it themselves.
        if (steps.empty()) {
            EndDialog(IDCANCEL);
            return 1;
        }
        // The step is moved out and removed before it runs, so the queue no longer refers to it
        // and the step may add to the queue.
        auto step = std::move(steps.front());
        steps.pop_front();
        step(*this);
        // Posted only once the step has returned, so it queues behind the messages the step itself
        // posted to this thread.
        PostMessageW(GetSafeHwnd(), kStep, 0, 0);
        return 1;
    }
    bool Visible(int id) {
        CqControl* c = GetControl(id);
        return c && c->IsVisible();
    }
    bool Enabled(int id) {
        CqControl* c = GetControl(id);
        return c && c->IsEnabled();
    }
    bool Checked(int id) {
        // A missing control and one that is not a CqButton both count as not checked, because the
        // cast gives null for either.
        auto* box = dynamic_cast<CqButton*>(GetControl(id));
        return box && box->GetCheck() == 1;
    }
};

// EXPECT is used because ASSERT needs a function that returns void. A text that does not parse
// fails the test, but the caller still carries on with the returned value.
GUID Guid(const char* text) {
    GUID g{};
    EXPECT_TRUE(hs::phone::ParseGuidText(text, &g));
    return g;
}

class AgpsDialog : public devices_test::DevicesTest {
protected:
    void SetUp() override {
        DevicesTest::SetUp();
        // The base SetUp has to come first, since devices_ is used straight after it.
        devices_->AddBuiltIn(L"GPS0:", std::make_shared<GpsDevice>());
        texts_ = LoadLibraryW(L"ZuzuConfig.exe.0409.mui");
        ASSERT_NE(texts_, nullptr);
        // Starting values for the tests of this fixture. A test that needs others, such as Result
        // or another After, writes them in its own body before it opens a dialog.
        SetDword(zuzu::kSettingsKey, L"ShowSelfTest", 1);
        SetDword(kGpsSelfTestKey, L"After", 10);
    }
    void TearDown() override {
        // TearDown runs even when an assertion in SetUp failed, so texts_ may still be null here.
        if (texts_) FreeLibrary(texts_);
        DevicesTest::TearDown();
    }
    // Two operator destinations with a connection each.
    static void TwoConnections() {
        // The tests rely on this order: Mobile Internet becomes entry 0 of the dialog's list and
        // Mobile Services entry 1. A failed ASSERT in here leaves only this helper, not the test
        // that called it.
        const GUID mobile = Guid("{5C1A3D2E-7B44-4F1A-9E21-3A6B0C7D1E01}");
        const GUID services = Guid("{8E2F4A61-0C93-4B7D-A5E8-6D1F2B3C4A02}");
        ASSERT_TRUE(hs::phone::AddConnMgrDestination(mobile, L"Mobile Internet"));
        ASSERT_TRUE(hs::phone::AddConnMgrConnection(mobile, L"Mobile GPRS"));
        ASSERT_TRUE(hs::phone::AddConnMgrDestination(services, L"Mobile Services"));
        ASSERT_TRUE(hs::phone::AddConnMgrConnection(services, L"Services GPRS"));
    }
    static bool Dword(const wchar_t* key, const wchar_t* name, DWORD* value) {
        return zuzu::ReadExistingDword(key, name, value);
    }
    static std::vector<std::string> Calls() {
        std::vector<std::string> codes;
        std::ifstream log(GpsCallLogPath());
        // Keeps the part before the first tab. A line without a tab is kept whole, and a log that
        // cannot be opened gives an empty list.
        for (std::string line; std::getline(log, line);) codes.push_back(line.substr(0, line.find('\t')));
        return codes;
    }
    std::wstring Text(UINT id) {
        // An id the module does not have leaves the buffer zeroed and gives an empty text.
        // Expected messages are loaded this way so that they follow the module's wording.
        wchar_t text[260] = {};
        LoadStringW(texts_, id, text, 260);
        return text;
    }
    HMODULE texts_ = nullptr;
};

TEST_F(AgpsDialog, TheConnectionListSkipsExcludedAndPassThroughNetworksAndFindsTheStoredOneInAnyCase) {
    TwoConnections();
    // Differs from the Internet destination only in its last eight bytes.
    const GUID lookalike = Guid("{436EF144-B4FB-4863-0000-000000000001}");
    // It has a connection like the two real ones, so only its GUID can keep it off the list. The
    // count of two below shows that the last eight bytes do not save it.
    ASSERT_TRUE(hs::phone::AddConnMgrDestination(lookalike, L"Lookalike"));
    ASSERT_TRUE(hs::phone::AddConnMgrConnection(lookalike, L"Lookalike GPRS"));
    const GUID desktop = Guid("{2B9D7C10-5E36-4A8F-B147-9C0E3D2F6B03}");
    ASSERT_TRUE(hs::phone::AddConnMgrDestination(desktop, L"Desktop"));
    ASSERT_TRUE(hs::phone::AddConnMgrConnection(desktop, L"CurrentDTPTNetwork (USB)"));
    // A destination without a connection, which must not produce an entry.
    ASSERT_TRUE(hs::phone::AddConnMgrDestination(Guid("{11111111-2222-3333-4444-555555555555}"), L"Bare"));
    ASSERT_TRUE(hs::phone::AddConnMgrConnection(IID_DestNetInternet, L"Internet GPRS"));

    ScriptedDialog dialog(texts_);
    // The stored connection is given in lower case while the store has "Services GPRS". Finding it
    // must select entry 1.
    dialog.SetStartState(0, L"", L"services gprs");
    // The values start at -1, so a step that never ran, or that left early at its ASSERT, fails
    // the checks after DoModal.
    int count = -1, selected = -1;
    dialog.steps.push_back([&](ScriptedDialog& d) {
        auto* combo = dynamic_cast<CqCombo*>(d.GetControl(2006));
        ASSERT_NE(combo, nullptr);
        count = combo->GetCount();
        selected = combo->GetCurSel();
        EXPECT_TRUE(d.Enabled(2001));
    });
    dialog.DoModal(nullptr);
    // The size is asserted before the entries are indexed, because a shorter list would be read
    // out of bounds.
    ASSERT_EQ(dialog.m_vstComboConn.size(), 2u);
    EXPECT_STREQ(dialog.m_vstComboConn[0].CmNetworkName, L"Mobile Internet");
    EXPECT_STREQ(dialog.m_vstComboConn[1].GPRSConnectionName, L"Services GPRS");
    EXPECT_EQ(dialog.m_iChooseIndex, 1);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(selected, 1);

    // Nothing to offer: the choice and the switch are off.
    int removed = 0;
    ASSERT_TRUE(hs::phone::RemoveConnMgrEntries("Mobile Internet", &removed));
    ASSERT_TRUE(hs::phone::RemoveConnMgrEntries("Mobile Services", &removed));
    ScriptedDialog empty(texts_);
    // Both start as true, so the expectations fail if the step does not run.
    bool switchEnabled = true, comboEnabled = true;
    empty.steps.push_back([&](ScriptedDialog& d) {
        switchEnabled = d.Enabled(2001);
        comboEnabled = d.Enabled(2006);
    });
    empty.DoModal(nullptr);
    EXPECT_FALSE(switchEnabled);
    EXPECT_FALSE(comboEnabled);
    EXPECT_TRUE(empty.IsAllComboConnTryFail());  // an empty list counts as every connection tried
}

TEST_F(AgpsDialog, SwitchingOnAsksThenTestsTheGpsAndSwitchingOffAsksNothing) {
    TwoConnections();
    ScriptedDialog dialog(texts_);
    // Only the first question is answered with Cancel. The second click finds the list empty and
    // gets OK.
    dialog.answers = {IDCANCEL};
    // 7 stands for "never read", as the dialog is expected to write only 0 or 1. After the
    // cancelled click the value must not exist at all, which is recorded as 0xFFFF.
    DWORD afterCancel = 7, afterOn = 7, afterOff = 7;
    bool checkedAfterCancel = true, checkedAfterPass = false;
    dialog.steps.push_back([&](ScriptedDialog& d) {
        d.OnBnClicked(2001);  // Cancel: nothing is written
        checkedAfterCancel = d.Checked(2001);
        if (!Dword(zuzu::kSettingsKey, L"EnableZUZU", &afterCancel)) afterCancel = 0xFFFF;
        d.OnBnClicked(2001);  // OK: on, and the test runs
        Dword(zuzu::kSettingsKey, L"EnableZUZU", &afterOn);
    });
    // This step waits until the self-test started by the second click has closed, so the check
    // mark it reads is the one after the pass.
    dialog.steps.push_back([&](ScriptedDialog& d) {
        checkedAfterPass = d.Checked(2001);
        d.OnBnClicked(2001);
        Dword(zuzu::kSettingsKey, L"EnableZUZU", &afterOff);
    });
    dialog.DoModal(nullptr);
    EXPECT_FALSE(checkedAfterCancel);
    EXPECT_EQ(afterCancel, 0xFFFFu);
    EXPECT_EQ(afterOn, 1u);
    EXPECT_TRUE(checkedAfterPass);
    EXPECT_EQ(afterOff, 0u);
    // Two questions, one for each click that switches on, then the box for the passed test. The
    // click that switches off adds none.
    EXPECT_EQ(dialog.shown, (std::vector<std::wstring>{Text(2009), Text(2009), Text(2017)}));
    // The calls of a run that finishes by itself. A run that has to be stopped has 0x01076DD4 as
    // well, between the second and the third.
    EXPECT_EQ(Calls(), (std::vector<std::string>{"0x01076DD8", "0x01076DD0", "0x01076DE0", "0x01076DDC"}));
}

TEST_F(AgpsDialog, TheFirstFailureKeepsAssistedGpsOnAndTheLastSwitchesItOff) {
    TwoConnections();
    // Result 0 makes the self-test fail, so both connections fail in turn: entry 0 after the click
    // and entry 1 after the selection.
    SetDword(kGpsSelfTestKey, L"Result", 0);
    ScriptedDialog dialog(texts_);
    DWORD afterFirst = 7, afterLast = 7;
    bool triedFirst = false, checkedAtEnd = true;
    dialog.steps.push_back([&](ScriptedDialog& d) { d.OnBnClicked(2001); });
    dialog.steps.push_back([&](ScriptedDialog& d) {
        Dword(zuzu::kSettingsKey, L"EnableZUZU", &afterFirst);
        // Read between the two runs, because the marks are cleared once the last connection has
        // failed.
        triedFirst = d.m_vstComboConn[0].bHaveTried && !d.m_vstComboConn[0].bConnWorks;
        d.OnCbnSelEndOK(2006, 1);  // another connection: tested again
    });
    dialog.steps.push_back([&](ScriptedDialog& d) {
        Dword(zuzu::kSettingsKey, L"EnableZUZU", &afterLast);
        checkedAtEnd = d.Checked(2001);
    });
    dialog.DoModal(nullptr);
    EXPECT_EQ(afterFirst, 1u);
    EXPECT_TRUE(triedFirst);
    // One question and two failure boxes. Choosing another connection tests again without asking,
    // and the last failure has a text of its own.
    EXPECT_EQ(dialog.shown, (std::vector<std::wstring>{Text(2009), Text(2016), Text(2018)}));
    EXPECT_EQ(afterLast, 0u);
    EXPECT_FALSE(checkedAtEnd);
    for (const zuzu::ComboConn& c : dialog.m_vstComboConn) EXPECT_FALSE(c.bHaveTried || c.bConnWorks);
    // The connection chosen last stays stored although assisted GPS was switched off.
    EXPECT_EQ(zuzu::GetSettingString(L"Network"), L"Mobile Services");
    EXPECT_EQ(zuzu::GetSettingString(L"GPRSConnection"), L"Services GPRS");
}

TEST_F(AgpsDialog, ShowPartAndShowSelfTestChooseWhatIsShown) {
    TwoConnections();
    // ShowPart 0 shows both halves, 1 only the GPS half and 2 only the location half. The
    // connection choice needs the GPS half and ShowSelfTest, so the last row hides it while the
    // switch stays visible.
    struct Case {
        DWORD showPart, showSelfTest;
        bool gps, location, combo;
    } cases[] = {
        {0, 1, true, true, true},
        {1, 1, true, false, true},
        {2, 1, false, true, false},
        {0, 0, true, true, false},
    };
    for (const Case& c : cases) {
        SetDword(zuzu::kSettingsKey, L"ShowPart", c.showPart);
        SetDword(zuzu::kSettingsKey, L"ShowSelfTest", c.showSelfTest);
        ScriptedDialog dialog(texts_);
        bool gps = false, location = false, combo = false;
        dialog.steps.push_back([&](ScriptedDialog& d) {
            gps = d.Visible(2025) && d.Visible(2001);
            location = d.Visible(2100) && d.Visible(2104);
            combo = d.Visible(2006);
            // With ShowPart 2 the switch is hidden, so it is not clicked.
            if (c.showPart != 2) d.OnBnClicked(2001);
        });
        dialog.DoModal(nullptr);
        EXPECT_EQ(gps, c.gps) << c.showPart;
        EXPECT_EQ(location, c.location) << c.showPart;
        EXPECT_EQ(combo, c.combo) << c.showPart << c.showSelfTest;
        // Without the self-test, switching on asks and runs nothing more.
        if (!c.showSelfTest) {
            EXPECT_EQ(dialog.shown, std::vector<std::wstring>{Text(2009)});
        }
        // Back to off, so that the click in the next case switches on again and not off.
        SetDword(zuzu::kSettingsKey, L"EnableZUZU", 0);
    }
}

TEST_F(AgpsDialog, PermissionsAreReadUpTo64AndWrittenOnlyOnOk) {
    const std::wstring list = zuzu::kPermissionListKey;
    SetDword(zuzu::kCllKey, L"tos accepted", 1);
    SetDword(list + L"\\services.exe", L"services.exe", 1);
    // With services.exe this makes 70 entries, six more than the dialog reads. The names sort
    // last, so services.exe stays among the 64.
    for (int i = 0; i < 69; ++i) {
        wchar_t name[32];
        swprintf(name, 32, L"zprog%02d.exe", i);  // after services.exe
        SetDword(list + L"\\" + name, name, 1);
    }
    // Cancel goes first because it must leave the stored 1 in place for the OK round, which then
    // turns it into 0.
    for (int answer : {IDCANCEL, IDOK}) {
        ScriptedDialog dialog(texts_);
        std::wstring servicesShown;
        DWORD beforeOk = 7;
        dialog.steps.push_back([&](ScriptedDialog& d) {
            for (const zuzu::PermissionEntry& e : d.m_vstPermissionList) {
                // The entry for services.exe carries a text from the language module in place of
                // its file name, so it is looked up by that text.
                if (std::wstring(e.name) == Text(2122)) servicesShown = e.name;
            }
            // Each row takes three control ids and the clicked one is the second: row 0 is 10001
            // and row 63 is 10190.
            for (size_t i = 0; i < d.m_vstPermissionList.size(); ++i) d.OnBnClicked(10000 + int(i) * 3 + 1);
            // Read after the clicks but before OnOK, which shows that a click alone changes only
            // the dialog's own list.
            Dword((list + L"\\services.exe").c_str(), L"services.exe", &beforeOk);
            d.EndDialog(answer);
            if (answer == IDOK) d.OnOK();
        });
        dialog.DoModal(nullptr);
        EXPECT_EQ(dialog.m_vstPermissionList.size(), 64u);
        EXPECT_EQ(servicesShown, Text(2122));
        EXPECT_EQ(beforeOk, 1u);
        DWORD after = 7;
        ASSERT_TRUE(Dword((list + L"\\services.exe").c_str(), L"services.exe", &after));
        EXPECT_EQ(after, answer == IDOK ? 0u : 1u) << answer;
    }
}

// The self-test dialog on its own, over an owner with one connection.
class ProbeTest : public CSelfTestDialogMsg {
public:
    using CSelfTestDialogMsg::CSelfTestDialogMsg;
    std::function<void(ProbeTest&)> up;
    BOOL OnInitDialog() override {
        const BOOL result = CSelfTestDialogMsg::OnInitDialog();
        // Runs inside DoModal, once the base class has set up the controls and before the message
        // loop starts.
        if (up) up(*this);
        return result;
    }
    std::wstring Progress() {
        CqControl* c = GetControl(2014);
        return c && c->GetText() ? c->GetText() : L"";
    }
};

TEST_F(AgpsDialog, TheProgressDotsComeOneASecondStartingWithNone) {
    // The self-test must not finish by itself here, or its result could end the dialog in place of
    // the 5 below.
    SetDword(kGpsSelfTestKey, L"After", kGpsSelfTestNever);
    ProbeTest test(texts_, nullptr);
    std::vector<std::wstring> seen;
    test.up = [&](ProbeTest& t) {
        seen.push_back(t.Progress());
        for (int i = 0; i < 5; ++i) {
            // The timer message is handed over directly, so five ticks pass without waiting five
            // seconds.
            t.WndProc(WM_TIMER, 2015, 0);
            seen.push_back(t.Progress());
        }
        t.EndDialog(5);
    };
    EXPECT_EQ(test.DoModal(nullptr), 5);
    // The first text is the one before any tick. The ticks then go through none, one, two and
    // three dots and start again, a cycle of four.
    EXPECT_EQ(seen, (std::vector<std::wstring>{L"Testing GPS...", L"Testing GPS", L"Testing GPS.",
                                               L"Testing GPS..", L"Testing GPS...", L"Testing GPS"}));
}

TEST_F(AgpsDialog, AFailedTestWithoutTextsStillEndsAndSwitchesOff) {
    SetDword(kGpsSelfTestKey, L"Result", 0);
    TwoConnections();
    ScriptedDialog owner(texts_);
    owner.SetStartState(1, L"", L"");
    // The owner is never opened, so its list is filled by hand. With one untried entry the first
    // failure is also the last, which is what switches assisted GPS off.
    owner.m_vstComboConn.resize(1);
    SetDword(zuzu::kSettingsKey, L"EnableZUZU", 1);
    // A module without the texts: no box can be shown, the result still applies.
    CSelfTestDialogMsg test(GetModuleHandleW(nullptr), nullptr);
    EXPECT_EQ(test.SetOwner(nullptr), 0);
    ASSERT_EQ(test.SetOwner(&owner), 1);
    EXPECT_EQ(test.DoModal(nullptr), 1);
    EXPECT_TRUE(owner.shown.empty());
    DWORD enable = 7;
    ASSERT_TRUE(Dword(zuzu::kSettingsKey, L"EnableZUZU", &enable));
    EXPECT_EQ(enable, 0u);
    EXPECT_FALSE(owner.m_vstComboConn[0].bHaveTried);  // cleared with the rest
}

TEST_F(AgpsDialog, ATestThatNeverFinishesIsStoppedAndItsResultWordStillCounts) {
    SetDword(kGpsSelfTestKey, L"After", kGpsSelfTestNever);
    // After is "never", so the limit of 50 ends the run. The result word has not been set to 0
    // yet, and the answer is 0, a pass.
    EXPECT_EQ(zuzu::RunGpsSelfTest(50), 0);
    EXPECT_EQ(Calls(), (std::vector<std::string>{"0x01076DD8", "0x01076DD0", "0x01076DD4", "0x01076DE0",
                                                 "0x01076DDC"}));
    SetDword(kGpsSelfTestKey, L"Result", 0);
    EXPECT_EQ(zuzu::RunGpsSelfTest(50), 1);
    // Result is still 0 from the step before, so the 2 shows that a refusal takes precedence over
    // a failed result.
    SetDword(kGpsSelfTestKey, L"Refuse", 1);
    EXPECT_EQ(zuzu::RunGpsSelfTest(50), 2);
}

TEST(SelfTestDarkening, AWhitePixelBecomesTheDarkenedGrey) {
    void* bits = nullptr;
    // Nine pixels to a row leave one over after a group of eight 16-bit values, so the code for
    // the remainder is tested too.
    HBITMAP dib = CreateDIB16(nullptr, 9, 2, &bits, TRUE, 16);
    ASSERT_NE(dib, nullptr);
    auto* pixels = static_cast<WORD*>(bits);
    for (int i = 0; i < 18; ++i) pixels[i] = i == 17 ? 0x0000 : 0xFFFF;
    ASSERT_TRUE(zuzu::DarkenRgb565(dib));
    const WORD white = pixels[0], black = pixels[17];
    // RGB565 keeps red in the top five bits, green in the middle six and blue in the low five. 12,
    // 24 and 12 make 0x630C, a grey, since green has twice the range.
    EXPECT_EQ(white >> 11, 12);
    EXPECT_EQ((white >> 5) & 63, 24);
    EXPECT_EQ(white & 31, 12);
    EXPECT_EQ(pixels[8], white);  // past the vector lanes
    // 208 / 32 is 6 in whole numbers, so black comes out lighter than it went in.
    EXPECT_EQ(black >> 11, (26 * 8) / 32);
    DeleteObject(dib);
}

}  // namespace
