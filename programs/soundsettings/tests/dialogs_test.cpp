// The sound settings' dialogs in this process on the default image's skin: each runs modally and a
// script does what a user would, from inside its message loop.
#include <windows.h>

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "handset/host/root.h"
#include "handset/host/sound.h"
#include "handset/host/starts.h"
#include "qfwControls.h"
#include "ringtone_dialog.h"
#include "settings_store.h"
#include "sound_dialog.h"
#include "weather_dialog.h"

namespace soundsettings {
namespace {

// Lies far above the main dialog's own messages, 1025 to 1029, so the two cannot collide.
constexpr UINT kRunScript = WM_APP + 77;

// A dialog that runs its script once it is up, then ends (unless the script ended it).
template <class Dialog>
class Scripted : public Dialog {
public:
    // Supplies the instance and a null parent; the remaining arguments go to the dialog's
    // constructor, so a sound page takes its language offset here and a ringtone page nothing.
    template <class... Args>
    explicit Scripted(Args... args) : Dialog(GetModuleHandleW(nullptr), nullptr, args...) {}
    std::function<void(Scripted&)> script;
    // Set to false by tests in which a command ends the dialog; DoModal then returns the dialog's
    // own result instead of 99.
    bool endAfterScript = true;

    BOOL OnInitDialog() override {
        const BOOL result = Dialog::OnInitDialog();
        // Posted rather than sent, so the script starts from the message loop, after the dialog's
        // own initialisation has filled the controls.
        PostMessageW(this->GetSafeHwnd(), kRunScript, 0, 0);
        return result;
    }
    LRESULT WndProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        if (message == kRunScript) {
            if (script) script(*this);
            // A failed ASSERT inside a script returns only from the script, so this line still
            // closes the dialog.
            if (endAfterScript) this->EndDialog(99);
            return 0;
        }
        return Dialog::WndProc(message, wParam, lParam);
    }
    // Gives null both for a missing id and for a control of another class.
    CqButton* ButtonAt(int id) { return dynamic_cast<CqButton*>(this->GetControl(id)); }
    CqSlider* SliderAt(int id) { return dynamic_cast<CqSlider*>(this->GetControl(id)); }
    // A missing control and one without text both read as an empty string, so an empty result does
    // not prove that the control exists.
    std::wstring TextOf(int id) {
        CqControl* control = this->GetControl(id);
        return control && control->GetText() ? control->GetText() : L"";
    }
    // Calls the window procedure directly instead of posting, so the effects of the command can be
    // checked on the script's next line.
    void Command(UINT id) { this->WndProc(WM_COMMAND, id, 0); }
};

DWORD Dword(HKEY root, const wchar_t* key, const wchar_t* name) {
    // A marker that shows through when the value does not read; the unit test relies on it after
    // deleting "Celsius".
    DWORD value = 0xDEADBEEF;
    ReadDword(root, key, name, &value);
    return value;
}

std::wstring Text(HKEY root, const wchar_t* key, const wchar_t* name) {
    std::wstring value;
    ReadText(root, key, name, &value);
    return value;
}

// The sound of all events applies at once here; the phone's delay has its own test.
class SoundSettings : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("HANDSET_AUDIO", "silent", 1);
        WriteDword(HKEY_LOCAL_MACHINE, L"Software\\Handset\\Sound", L"ApplyDelay", 0);
    }
    // Ends a program this test started (Sorvane's window waits for its user).
    static void EndStarted(const char* program) {
        // The records are matched by program name, and a process that can no longer be opened is
        // passed over.
        for (const hs::kernel::StartRecord& start : hs::kernel::ReadStarts()) {
            if (start.program != program) continue;
            if (HANDLE process = OpenProcess(0, FALSE, DWORD(start.pid))) {
                TerminateProcess(process, 0);
                // Termination is asynchronous, so this waits up to 5 seconds for the process to be
                // gone.
                WaitForSingleObject(process, 5000);
                CloseHandle(process);
            }
        }
    }
    // Each line is the program, a space and its command line, such as "Sorvane.exe 6", in the
    // order of the records.
    static std::vector<std::string> Starts() {
        std::vector<std::string> lines;
        for (const hs::kernel::StartRecord& start : hs::kernel::ReadStarts())
            lines.push_back(start.program + " " + start.commandLine);
        return lines;
    }
};

using SoundPage = Scripted<CSoundSceneDialog>;

TEST_F(SoundSettings, TheMainPageShowsTheStoredSettings) {
    SoundPage page(0);
    page.script = [](SoundPage& p) {
        EXPECT_EQ(p.GetProfileState(), 1u);
        EXPECT_EQ(p.ButtonAt(101)->GetCheck(), 1u);
        EXPECT_EQ(p.SliderAt(kRingSlider)->GetCurPos(), 53);
        EXPECT_EQ(p.SliderAt(kSystemSlider)->GetCurPos(), 53);
        EXPECT_EQ(p.TextOf(8), L"53 %");
        EXPECT_EQ(p.TextOf(12), L"Currently set to:  Classic Ring");
        EXPECT_EQ(p.TextOf(13), L"Currently set to:  Ring");
        EXPECT_FALSE(p.IsSingleVolume());
    };
    page.DoModal(nullptr);
    const std::vector<std::string> starts = Starts();
    ASSERT_FALSE(starts.empty());
    EXPECT_EQ(starts.front(), "Sorvane.exe 8");
}

// The script runs inside a single message, so a posted change message cannot be handled before it
// returns. That is why the old button is still checked right after the click, and why the test
// delivers kProfileChanged itself, with the new state in wParam.
TEST_F(SoundSettings, SilentSetsTheSoundOnceThenTheStateAndTheChangeComesBack) {
    SoundPage page(0);
    page.script = [](SoundPage& p) {
        p.OnBnClicked(103);
        EXPECT_EQ(Text(HKEY_CURRENT_USER, kRingTone0Key, L"Sound"), L"*none*");
        EXPECT_EQ(Dword(HKEY_LOCAL_MACHINE, kProfileKey, L"STATE"), 2u);
        EXPECT_EQ(p.ButtonAt(101)->GetCheck(), 1u);  // until the change arrives
        p.WndProc(kProfileChanged, 2, 0);
        EXPECT_EQ(p.ButtonAt(103)->GetCheck(), 1u);
        // The silent profile shows 0 on the slider, whatever volume is stored.
        EXPECT_EQ(p.SliderAt(kRingSlider)->GetCurPos(), 0);
        EXPECT_EQ(p.TextOf(10), L"0 %");
        EXPECT_EQ(p.TextOf(13), L"Currently set to:  Silent");
        // Vibrate written elsewhere: its button, sliders at 0.
        p.WndProc(kProfileChanged, 3, 0);
        EXPECT_EQ(p.ButtonAt(102)->GetCheck(), 1u);
        EXPECT_EQ(p.SliderAt(kSystemSlider)->GetCurPos(), 0);
        // Automatic writes both values and nothing else.
        p.OnBnClicked(104);
        EXPECT_EQ(Dword(HKEY_LOCAL_MACHINE, kProfileKey, L"STATE"), 4u);
        EXPECT_EQ(Dword(HKEY_LOCAL_MACHINE, kProfileKey, L"CONTRLSTATE"), 4u);
    };
    page.DoModal(nullptr);
}

TEST_F(SoundSettings, AFailedSetWritesNoState) {
    SoundPage page(0);
    page.script = [](SoundPage& p) {
        // SoundKind has the values 0, 2 and 3, so 7 has to be refused. The second argument is the
        // state that would have been written; STATE must stay at 1 instead of becoming 2.
        EXPECT_FALSE(p.SetSound(static_cast<SoundKind>(7), 2));  // no kind the phone knows
        EXPECT_EQ(Dword(HKEY_LOCAL_MACHINE, kProfileKey, L"STATE"), 1u);
    };
    page.DoModal(nullptr);
}

TEST_F(SoundSettings, ASliderAboveZeroWhileSilentWritesTheVolumeAndGoesNormal) {
    // Written before the page is built, so that it opens in the silent state with its slider at 0.
    WriteDword(HKEY_LOCAL_MACHINE, kProfileKey, L"STATE", 2);
    SoundPage page(0);
    page.script = [](SoundPage& p) {
        EXPECT_EQ(p.SliderAt(kRingSlider)->GetCurPos(), 0);
        // 37 is stored as level 6, and it is the lowest percent that gives the ring category
        // volume 2 (36 still gives 1), so the InitVol check below is exact.
        p.OnSbnThumbPosition(kRingSlider, 37);
        EXPECT_EQ(Dword(HKEY_CURRENT_USER, kOverridesKey, L"SavedRingerVolume"), 0x66666666u);
        EXPECT_EQ(Dword(HKEY_CURRENT_USER, kVolumeKey, L"Ringer"), 0x66666666u);
        EXPECT_EQ(Dword(HKEY_CURRENT_USER, kRingCategoryKey, L"InitVol"), 2u);
        EXPECT_EQ(Dword(HKEY_CURRENT_USER, kOverridesKey, L"SavedVolume"), 0x88888888u);  // the other stays
        EXPECT_EQ(Dword(HKEY_LOCAL_MACHINE, kProfileKey, L"STATE"), 1u);
        // Asks only that the silent mark is gone, not which file took its place.
        EXPECT_NE(Text(HKEY_CURRENT_USER, kRingTone0Key, L"Sound"), L"*none*");
    };
    page.DoModal(nullptr);
}

TEST_F(SoundSettings, SingleVolumeCouplesTheSliders) {
    SoundPage page(0);
    page.script = [](SoundPage& p) {
        // 80 survives the round trip: 85.666 / 6.666 = 12.85 gives level 12, and 12 * 100 / 15 is
        // 80 again. The slider can therefore be compared with the same number after the volume is
        // read back.
        p.OnSbnThumbPosition(kSystemSlider, 80);
        p.WndProc(kSystemVolumeChanged, 0, 0);
        // Puts the box in the state a user's tap would leave it in, as OnBnClicked is called
        // directly here.
        p.ButtonAt(105)->SetCheck(1, false);
        p.OnBnClicked(105);
        EXPECT_TRUE(p.IsSingleVolume());
        EXPECT_EQ(Dword(HKEY_LOCAL_MACHINE, kOverlayKey, L"SimpleMode"), 1u);
        EXPECT_EQ(p.SliderAt(kRingSlider)->GetCurPos(), 80);
        EXPECT_EQ(Dword(HKEY_CURRENT_USER, kOverridesKey, L"SavedRingerVolume"),
                  Dword(HKEY_CURRENT_USER, kOverridesKey, L"SavedVolume"));
        // Tracking has to move the other slider along while the thumb is still held; the stored
        // values are checked only after the final position. 20 % is level 3, hence 0x33333333 for
        // both volumes.
        p.OnSbnThumbTrack(kRingSlider, 20);
        EXPECT_EQ(p.SliderAt(kSystemSlider)->GetCurPos(), 20);
        p.OnSbnThumbPosition(kRingSlider, 20);
        EXPECT_EQ(Dword(HKEY_CURRENT_USER, kOverridesKey, L"SavedVolume"), 0x33333333u);
        EXPECT_EQ(Dword(HKEY_CURRENT_USER, kOverridesKey, L"SavedRingerVolume"), 0x33333333u);
        // The box is not touched beforehand this time: the click itself has to end the mode and
        // clear the check.
        p.OnBnClicked(105);
        EXPECT_FALSE(p.IsSingleVolume());
        EXPECT_EQ(p.ButtonAt(105)->GetCheck(), 0u);
        // With the mode off, the system slider must stay at the 20 it was left at.
        p.OnSbnThumbTrack(kRingSlider, 90);
        EXPECT_EQ(p.SliderAt(kSystemSlider)->GetCurPos(), 20);
    };
    page.DoModal(nullptr);
}

// Three starts are expected because opening the page makes the first one; the two made by the
// script follow at indices 1 and 2.
TEST_F(SoundSettings, NotificationSoundsAndAdvancedStartTheirPrograms) {
    SoundPage page(0);
    page.script = [](SoundPage& p) {
        p.OnBnClicked(108);
        p.Command(3);
    };
    page.DoModal(nullptr);
    const std::vector<std::string> starts = Starts();
    ASSERT_EQ(starts.size(), 3u);
    EXPECT_EQ(starts[1], "Sorvane.exe 6");
    EXPECT_EQ(starts[2], "ctlpnl.exe cplmain.cpl,9,0");
    EndStarted("Sorvane.exe");
}

// The result 2 tells the dialog's own end from the 99 that the wrapper would give.
TEST_F(SoundSettings, BackEndsThePage) {
    SoundPage page(0);
    page.endAfterScript = false;
    page.script = [](SoundPage& p) { p.Command(2); };
    EXPECT_EQ(page.DoModal(nullptr), 2);
}

// The same page is opened with offset 0 and then 3, and the text positions are compared. A smaller
// top is higher on the screen, so plain minus lifted has to be 3 for both buttons.
TEST_F(SoundSettings, ACjkInterfaceLiftsTheCaptionsOfAutomaticAndSingleVolume) {
    RECT plain[2] = {}, lifted[2] = {};
    for (int offset : {0, 3}) {
        SoundPage page(offset);
        RECT* out = offset ? lifted : plain;
        // The pointer is captured by value; the arrays it points into outlive both pages.
        page.script = [out](SoundPage& p) {
            p.ButtonAt(104)->GetTextPos(&out[0]);
            p.ButtonAt(105)->GetTextPos(&out[1]);
        };
        page.DoModal(nullptr);
    }
    for (int i = 0; i < 2; ++i) EXPECT_EQ(plain[i].top - lifted[i].top, 3) << i;
    EXPECT_EQ(LanguageOffset(1041), 3);
    EXPECT_EQ(LanguageOffset(2052), 3);
    EXPECT_EQ(LanguageOffset(1033), 0);
}

TEST_F(SoundSettings, WithoutItsSkinThePageStillEnds) {
    // An assertion, because with the skin still in place the rest of the test would say nothing
    // about a missing one. It has to be gone before the page loads it.
    ASSERT_TRUE(DeleteFileW(L"\\Windows\\QorSoundSetting.xml"));
    SoundPage page(0);
    page.endAfterScript = false;
    page.script = [](SoundPage& p) {
        EXPECT_EQ(p.GetControl(101), nullptr);
        // The way out must not depend on a control, since none was loaded.
        p.Command(2);
    };
    EXPECT_EQ(page.DoModal(nullptr), 2);
}

TEST_F(SoundSettings, AVolumeStoredAsTextIsNoVolume) {
    // The digits are those of a valid level 8, but the type is text. Reading by type must leave
    // the system volume's text empty and its slider at 0, while the ring volume still shows its
    // own 53 %.
    RegistrySetString(HKEY_CURRENT_USER, kOverridesKey, L"SavedVolume", L"88888888");
    SoundPage page(0);
    page.script = [](SoundPage& p) {
        EXPECT_EQ(p.TextOf(10), L"");
        EXPECT_EQ(p.SliderAt(kSystemSlider)->GetCurPos(), 0);
        EXPECT_EQ(p.TextOf(8), L"53 %");
    };
    page.DoModal(nullptr);
}

// ---- the choosers --------------------------------------------------------------------------

using RingtonePage = Scripted<CRingtoneSceneDialog>;
using RingTypePage = Scripted<CRingTypeSceneDialog>;

// Button ids are the list indices here, 0 to 11 for the 12 ringtones, so 12 and -1 are the first
// indices outside the range on either side.
TEST_F(SoundSettings, TheRingtonesAreTheRingLinesFilesAndATapPlaysAtTheRingVolume) {
    RingtonePage page;
    page.script = [](RingtonePage& p) {
        CRingtoneManager& tones = p.Manager();
        ASSERT_EQ(tones.GetRingtoneCount(), 12);
        EXPECT_EQ(tones.selected, 3);  // Classic Ring
        EXPECT_EQ(p.ButtonAt(3)->GetCheck(), 1u);
        EXPECT_EQ(p.ButtonAt(11)->GetText(), std::wstring(L"My Melody"));
        RingtoneEntry entry{};
        EXPECT_FALSE(tones.GetRingtoneContent(12, &entry));
        EXPECT_FALSE(tones.GetRingtoneContent(-1, &entry));
        // The count taken before the taps is the baseline: both taps have to start a voice,
        // including the first one, which the second tap cuts short.
        const uint64_t before = hs::sound::VoicesStarted();
        p.OnBnClicked(0);
        p.OnBnClicked(2);  // ends the first before it starts
        ASSERT_TRUE(hs::sound::WaitVoicesStarted(before + 2, 5000));
        EXPECT_EQ(p.ButtonAt(2)->GetCheck(), 1u);
        EXPECT_EQ(p.ButtonAt(3)->GetCheck(), 0u);
        // Command 40002 is Done: it closes the page with 2 and stores the chosen entry, index 2,
        // which is read back through the sound API below.
        p.Command(40002);
    };
    page.endAfterScript = false;
    EXPECT_EQ(page.DoModal(nullptr), 2);
    SNDFILEINFO sound{};
    ASSERT_EQ(SndGetSound(SND_EVENT_RINGTONELINE1, &sound), S_OK);
    EXPECT_STREQ(sound.szDisplayName, L"Chime");
    // Both previews ended, the first before the second began, at the "Ringer" level 8.
    std::ifstream in(hs::sound::PlaysLogPath());
    std::vector<hs::sound::PlayRecord> plays;
    for (std::string line; std::getline(in, line);) {
        hs::sound::PlayRecord record;
        // Lines that do not parse as a play record are left out of the count.
        if (hs::sound::ParsePlayRecord(line, &record)) plays.push_back(record);
    }
    ASSERT_EQ(plays.size(), 2u);
    EXPECT_EQ(plays[0].file, "\\Windows\\Rings\\Aurora.wav");
    EXPECT_EQ(plays[1].file, "\\Windows\\Rings\\Chime.ogg");
    // The first preview must be over before the second begins, so the two never sound together.
    EXPECT_LE(plays[0].endMs, plays[1].startMs);
    for (const auto& play : plays) {
        EXPECT_EQ(play.level, 8);
        // At level 8 the limit works out to 0.8 * 8 / 15 + 0.02, about 0.447.
        EXPECT_LE(play.peak, 0.8 * 8 / 15 + 0.02);
    }
}

TEST_F(SoundSettings, ARingtoneThatIsNoAudioIsListedButPlaysNothing) {
    std::ofstream(hs::RootPath("fs/Windows/Rings/Broken.wav"), std::ios::binary) << "RIFF but nothing else";
    RingtonePage page;
    page.script = [](RingtonePage& p) {
        // One more than the usual 12. The broken file takes index 2, which Chime holds in the
        // stock list, so a tap on 2 now reaches it.
        ASSERT_EQ(p.Manager().GetRingtoneCount(), 13);
        RingtoneEntry entry{};
        ASSERT_TRUE(p.Manager().GetRingtoneContent(2, &entry));
        EXPECT_STREQ(entry.displayName, L"Broken");
        const uint64_t before = hs::sound::VoicesStarted();
        p.OnBnClicked(2);
        // The voice count must not move, although the tap still selects the entry.
        EXPECT_EQ(hs::sound::VoicesStarted(), before);
        EXPECT_EQ(p.ButtonAt(2)->GetCheck(), 1u);  // chosen all the same
    };
    page.DoModal(nullptr);
}

TEST_F(SoundSettings, WithoutRingtonesDoneSetsNothing) {
    for (const wchar_t* folder : {L"\\Windows\\Rings\\*", L"\\My Documents\\My Ringtones\\*"}) {
        WIN32_FIND_DATAW found{};
        HANDLE search = FindFirstFileW(folder, &found);
        // Drops the trailing asterisk, so that "\Windows\Rings\*" becomes the folder prefix to
        // which each found name is added.
        std::wstring base(folder, wcslen(folder) - 1);
        // The first find has already filled the record, so the body runs before the search is
        // asked for the next name.
        do {
            DeleteFileW((base + found.cFileName).c_str());
        } while (FindNextFileW(search, &found));
        FindClose(search);
    }
    RingtonePage page;
    page.endAfterScript = false;
    page.script = [](RingtonePage& p) {
        EXPECT_EQ(p.Manager().GetRingtoneCount(), 0);
        EXPECT_EQ(p.Manager().selected, -1);
        p.Command(40002);
    };
    EXPECT_EQ(page.DoModal(nullptr), 2);
    // With nothing selected (-1), Done still ends the page with 2 but must leave the stored
    // ringtone as it was.
    EXPECT_EQ(Text(HKEY_CURRENT_USER, kRingTone0Key, L"Sound"), L"\\Windows\\Rings\\Classic Ring.wav");
}

// Takes the chooser from a silent phone to a ringing one. Choosing button 102 means type 7, so
// Done has to write the script "p", set the state back to 1 and put the ring line's file back in
// place of the silent mark.
TEST_F(SoundSettings, RingOnceWritesItsScriptAndTheNormalProfile) {
    // Silent as the phone keeps it: the mark in RingTone0, the ring line's file aside.
    WriteDword(HKEY_LOCAL_MACHINE, kProfileKey, L"STATE", 2);
    WriteText(HKEY_CURRENT_USER, L"Software\\Handset\\Sound", L"RingLine1",
              L"\\Windows\\Rings\\Classic Ring.wav");
    WriteText(HKEY_CURRENT_USER, kRingTone0Key, L"Sound", L"*none*");
    RingTypePage page;
    page.endAfterScript = false;
    page.script = [](RingTypePage& p) {
        EXPECT_EQ(p.ChosenType(), 1);  // silent: no button
        for (int id = 101; id <= 106; ++id) EXPECT_EQ(p.ButtonAt(id)->GetCheck(), 0u) << id;
        p.OnBnClicked(102);
        // An id without a ring type must not disturb the choice made just before.
        p.OnBnClicked(107);  // no ring type
        EXPECT_EQ(p.ChosenType(), 7);
        p.Command(40002);
    };
    EXPECT_EQ(page.DoModal(nullptr), 2);
    EXPECT_EQ(Text(HKEY_CURRENT_USER, kRingTone0Key, L"Script"), L"p");
    EXPECT_EQ(Dword(HKEY_LOCAL_MACHINE, kProfileKey, L"STATE"), 1u);
    EXPECT_EQ(Text(HKEY_CURRENT_USER, kRingTone0Key, L"Sound"), L"\\Windows\\Rings\\Classic Ring.wav");
}

// The mark "*vibrate*" outranks the stored script "apw3r", so the chooser opens on type 3, button
// 104, and not on type 2.
TEST_F(SoundSettings, WhileVibratingTheRingTypeOpensOnVibrateOnlyAndCancelKeepsTheScript) {
    WriteText(HKEY_CURRENT_USER, kRingTone0Key, L"Sound", L"*vibrate*");
    RingTypePage page;
    page.endAfterScript = false;
    page.script = [](RingTypePage& p) {
        EXPECT_EQ(p.ChosenType(), 3);
        EXPECT_EQ(p.ButtonAt(104)->GetCheck(), 1u);
        // Button 106 is type 5, whose script would be "av0pw3r"; finding "apw3r" afterwards proves
        // that command 40004 dropped the choice.
        p.OnBnClicked(106);
        p.Command(40004);
    };
    EXPECT_EQ(page.DoModal(nullptr), 2);
    EXPECT_EQ(Text(HKEY_CURRENT_USER, kRingTone0Key, L"Script"), L"apw3r");
}

// ---- the weather page ----------------------------------------------------------------------

class WeatherPage : public Scripted<CWeatherSettingDlg> {
public:
    explicit WeatherPage(int mode) : Scripted<CWeatherSettingDlg>(mode, 0) {}
    // The script of this page, with its answers.
    void Run(std::function<void(WeatherPage&)> steps) {
        // The cast down is valid because the wrapper passes itself to the script, and here that
        // object is a WeatherPage. The steps are copied into the script, so a temporary lambda may
        // be passed.
        script = [steps](Scripted<CWeatherSettingDlg>& page) { steps(static_cast<WeatherPage&>(page)); };
    }
    bool answer = true;
    int asked = 0;

protected:
    // Replaces the modal question, which would wait for a user. The count lets a test show that no
    // question was asked, which the stored values alone could not.
    bool AskDownload() override {
        ++asked;
        return answer;
    }
};

TEST_F(SoundSettings, TheWeatherPageWithoutTheCurrentPlaceHasNoUpdateNow) {
    // Runs both modes, so that the two controls are seen to be present in one and hidden in the
    // other.
    for (int mode : {0, 1}) {
        WeatherPage page(mode);
        page.Run([mode](WeatherPage& p) {
            EXPECT_EQ(p.GetControl(104)->IsVisible(), mode == 1);
            EXPECT_EQ(p.GetControl(4)->IsVisible(), mode == 1);
            EXPECT_EQ(p.ButtonAt(101)->GetCheck(), 1u);  // AutoDownload 1 in the image
            EXPECT_EQ(p.TextOf(103), L"Celsius (\u00B0C)");
        });
        page.DoModal(nullptr);
    }
}

TEST_F(SoundSettings, DownloadsAskFirstAndTheStressTestKeepsThemOff) {
    WriteDword(HKEY_LOCAL_MACHINE, kWeatherKey, L"AutoDownload", 0);
    WriteDword(HKEY_LOCAL_MACHINE, kWeatherKey, L"RoamDownload", 0);
    WeatherPage page(0);
    page.answer = false;
    page.Run([](WeatherPage& p) {
        // The handler reads the box as already toggled, so the test sets the new state before each
        // click.
        p.ButtonAt(102)->SetCheck(1, false);
        p.OnBnClicked(102);  // No
        EXPECT_EQ(p.ButtonAt(102)->GetCheck(), 0u);
        EXPECT_EQ(Dword(HKEY_LOCAL_MACHINE, kWeatherKey, L"RoamDownload"), 0u);
        p.answer = true;
        p.ButtonAt(102)->SetCheck(1, false);
        p.OnBnClicked(102);  // Yes
        EXPECT_EQ(Dword(HKEY_LOCAL_MACHINE, kWeatherKey, L"RoamDownload"), 1u);
        p.ButtonAt(102)->SetCheck(0, false);
        p.OnBnClicked(102);  // off without a question
        EXPECT_EQ(Dword(HKEY_LOCAL_MACHINE, kWeatherKey, L"RoamDownload"), 0u);
        // Two questions, one answered No and one Yes; switching off adds none.
        EXPECT_EQ(p.asked, 2);
        // The stress test starts: the box unchecks itself.
        WriteDword(HKEY_LOCAL_MACHINE, L"\\Software\\Qor", L"IsHopperRunning", 1);
        p.ButtonAt(101)->SetCheck(1, false);
        p.OnBnClicked(101);
        EXPECT_EQ(p.ButtonAt(101)->GetCheck(), 0u);
        EXPECT_EQ(Dword(HKEY_LOCAL_MACHINE, kWeatherKey, L"AutoDownload"), 0u);
        // Still 2: a running stress test refuses the click before the question comes up.
        EXPECT_EQ(p.asked, 2);
    });
    page.DoModal(nullptr);
    // Opened while it runs (here by its log file), the page writes 0 at once.
    WriteDword(HKEY_LOCAL_MACHINE, L"\\Software\\Qor", L"IsHopperRunning", 0);
    // The registry mark is back at 0, so only the log file can report the tool now, and the stored
    // 1 makes the page's own write of 0 visible.
    WriteDword(HKEY_LOCAL_MACHINE, kWeatherKey, L"AutoDownload", 1);
    CreateDirectoryW(L"\\testlog", nullptr);
    std::ofstream(hs::RootPath("fs/testlog/hopper.log")) << "running";
    WeatherPage again(0);
    again.Run([](WeatherPage& p) { EXPECT_EQ(p.ButtonAt(101)->GetCheck(), 0u); });
    again.DoModal(nullptr);
    EXPECT_EQ(Dword(HKEY_LOCAL_MACHINE, kWeatherKey, L"AutoDownload"), 0u);
}

TEST_F(SoundSettings, TheUnitFollowsCelsiusAndUpdateNowEndsAsBackDoes) {
    WeatherPage page(1);
    page.endAfterScript = false;
    page.Run([](WeatherPage& p) {
        // The stored value is nonzero at first, so the click turns it to 0 and the caption to
        // Fahrenheit.
        p.OnBnClicked(103);
        EXPECT_EQ(Dword(HKEY_LOCAL_MACHINE, kWeatherKey, L"Celsius"), 0u);
        EXPECT_EQ(p.TextOf(103), L"Fahrenheit (\u00B0F)");
        HKEY key = nullptr;
        ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, kWeatherKey, 0, 0, &key), ERROR_SUCCESS);
        // Without a stored unit the click has nothing to flip: it must neither create the value,
        // which the marker 0xDEADBEEF shows, nor change the caption.
        RegDeleteValueW(key, L"Celsius");
        RegCloseKey(key);
        p.OnBnClicked(103);  // nothing to follow
        EXPECT_EQ(Dword(HKEY_LOCAL_MACHINE, kWeatherKey, L"Celsius"), 0xDEADBEEFu);
        EXPECT_EQ(p.TextOf(103), L"Fahrenheit (\u00B0F)");
        p.OnBnClicked(104);
    });
    // Update now gives the same result as Back, so only the "UpdateNow" value tells the two apart.
    EXPECT_EQ(page.DoModal(nullptr), 2);
    EXPECT_EQ(Dword(HKEY_LOCAL_MACHINE, kWeatherKey, L"UpdateNow"), 1u);
}

}  // namespace
}  // namespace soundsettings
