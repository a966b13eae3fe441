// The message box over the default image's "qorMsgBox.xml": scenes, captions and answers by type,
// the caption language, the layout that grows with the text, and the fixed-size fields.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "qfwControls.h"
#include "qfwMessageBox.h"

namespace {
// Runs `up` once the box is laid out; `up` ends it.
class ProbeBox : public CqMessageBox {
public:
    using CqMessageBox::CqMessageBox;
    // May be left empty, in which case the box stays open after layout like an ordinary one.
    // Otherwise it has to call OnBnClicked with an id that ends the box, or DoModal would wait for
    // input.
    std::function<void(ProbeBox&)> up;
    // The base class runs first because it creates and places the controls that `up` reads. Its
    // result is passed on unchanged even when `up` has already ended the box.
    BOOL OnInitDialog() override {
        const BOOL result = CqMessageBox::OnInitDialog();
        if (up) up(*this);
        return result;
    }
    std::wstring Text(int id) const {
        CqControl* control = GetControl(id);
        if (!control) return L"<none>";
        return control->GetText() ? control->GetText() : L"";
    }
    // A missing control gives an all-zero rectangle, not a failure.
    RECT Pos(int id) const {
        CqControl* control = GetControl(id);
        return control ? control->GetPos() : RECT{};
    }
};

// The ASSERT makes this return early on failure, which leaves only the helper: the calling test
// carries on with whatever language was set before.
void SetUiLanguage(DWORD language) {
    HKEY key;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, L"MUI", 0, nullptr, 0, 0, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    RegSetValueExW(key, L"CurLang", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&language), sizeof language);
    RegCloseKey(key);
}
}  // namespace

TEST(CqMessageBox, TypesChooseSceneCaptionsAndAnswers) {
    struct Case {
        UINT type;
        const wchar_t* scene;
        const wchar_t* first;
        const wchar_t* second;
        // Control id handed to OnBnClicked. Id 2 is also clicked on the one-button box, where no
        // such control exists, and still answers IDCANCEL.
        int click;
        // What DoModal must return. It depends on the type as well as the id: id 1 is IDOK for
        // type 3 but IDYES for type 4. Type 0x24 behaves as 4, so the higher bit does not affect
        // the choice, and id 9 comes back as 9.
        int answer;
    } cases[] = {
        {0, L"MsgBoxOK_P", L"OK", L"<none>", 1, IDOK},
        {0, L"MsgBoxOK_P", L"OK", L"<none>", 2, IDCANCEL},
        {1, L"MsgBox_P", L"OK", L"Cancel", 2, IDCANCEL},
        {3, L"MsgBox_P", L"OK", L"Cancel", 1, IDOK},
        {4, L"MsgBox_P", L"Yes", L"No", 1, IDYES},
        {0x24, L"MsgBox_P", L"Yes", L"No", 2, IDNO},
        {5, L"MsgBox_P", L"OK", L"Cancel", 9, 9},
        // Type 6 from qorMessageBox is an OK/Cancel box like any other, with its texts.
        {6, L"MsgBox_P", L"OK", L"Cancel", 1, IDOK},
    };
    for (const Case& c : cases) {
        ProbeBox box(nullptr, nullptr, L"Delete?", L"Ringtones", c.type, nullptr);
        // Filled inside `up` and compared after DoModal, because the controls are read while the
        // box is up.
        std::wstring scene, first, second, title, message;
        box.up = [&](ProbeBox& b) {
            scene = b.GetSceneName();
            first = b.Text(1);
            second = b.Text(2);
            title = b.Text(1001);
            message = b.Text(1002);
            b.OnBnClicked(10);  // not a button of a box: ignored
            b.OnBnClicked(c.click);
        };
        // This has to come before the other expectations: DoModal is what runs `up`, and until
        // then the strings are empty.
        EXPECT_EQ(box.DoModal(nullptr), c.answer) << c.type;
        EXPECT_EQ(scene, c.scene) << c.type;
        EXPECT_EQ(first, c.first) << c.type;
        EXPECT_EQ(second, c.second) << c.type;
        EXPECT_EQ(title, L"Ringtones") << c.type;
        EXPECT_EQ(message, L"Delete?") << c.type;
    }
}

TEST(CqMessageBox, GermanUserInterfaceSaysJaAndNein) {
    // Set before the box is built, so that the language is in place when the captions are chosen.
    // 0x0407 is German (Germany).
    SetUiLanguage(0x0407);
    ProbeBox box(nullptr, nullptr, L"Löschen?", L"Klingeltöne", MB_YESNO, nullptr);
    // Only the button captions depend on the language; the message and title are the caller's own
    // strings.
    box.up = [](ProbeBox& b) {
        EXPECT_EQ(b.Text(1), L"Ja");
        EXPECT_EQ(b.Text(2), L"Nein");
        b.OnBnClicked(2);
    };
    EXPECT_EQ(box.DoModal(nullptr), IDNO);
}

TEST(CqMessageBox, PanelIsCentredAndGrowsWithTheText) {
    struct Layout {
        RECT panel, message, button;
        RECT client;
    };
    // Runs one box to its end and returns copies of its rectangles, so that two layouts can be
    // compared after both boxes are gone.
    auto layoutOf = [](const wchar_t* text) {
        Layout layout{};
        ProbeBox box(nullptr, nullptr, text, L"Title", MB_YESNO, nullptr);
        box.up = [&](ProbeBox& b) {
            // The client rectangle starts out zeroed and is filled by the next call, which needs
            // the window handle and so must happen before the click ends the box.
            layout = {b.Pos(1000), b.Pos(1002), b.Pos(1), {}};
            GetClientRect(b.GetSafeHwnd(), &layout.client);
            b.OnBnClicked(1);
        };
        box.DoModal(nullptr);
        return layout;
    };
    const Layout one = layoutOf(L"Delete?");
    const Layout many = layoutOf(
        L"Delete the selected ringtone? This cannot be undone, and the ringtone will be gone from every "
        L"profile that uses it. Other profiles keep their own tones, and the default tone takes its place.");
    for (const Layout& l : {one, many}) {
        // A client rectangle starts at 0, so half its right edge is the centre. The tolerance of 1
        // covers integer halving: a panel from 10 to 229 in a client 240 wide gives 119 against
        // 120.
        EXPECT_NEAR((l.panel.left + l.panel.right) / 2, l.client.right / 2, 1);
        EXPECT_NEAR((l.panel.top + l.panel.bottom) / 2, l.client.bottom / 2, 1);
        // The buttons keep their distance from the panel's bottom edge.
        EXPECT_EQ(l.panel.bottom - l.button.bottom, one.panel.bottom - one.button.bottom);
    }
    // A one-line message still reserves three lines; a long one takes more.
    const int line = one.message.bottom - one.message.top;
    // The reserve is checked as a minimum of 48 pixels, 16 for each of the three lines, so a
    // taller font still passes.
    EXPECT_GE(line, 3 * 16);
    EXPECT_GT(many.message.bottom - many.message.top, line);
    // The panel grows by exactly the message's extra height. If the message went from 48 to 80
    // pixels, the panel would have to be 32 taller, with nothing added or lost around it.
    EXPECT_EQ(many.panel.bottom - many.panel.top - (one.panel.bottom - one.panel.top),
              many.message.bottom - many.message.top - line);
}

TEST(CqMessageBox, OverlongCaptionsAreCutAndTerminated) {
    const std::wstring caption(300, L'C');
    SHMBParam param{};
    param.dwFlags = 0x5;
    for (wchar_t& c : param.szButton1) c = L'A';  // no terminator within its 16 characters
    wcscpy(param.szButton2, L"Undo");
    ProbeBox box(nullptr, nullptr, L"Text", caption.c_str(), MB_OKCANCEL, &param);
    box.up = [](ProbeBox& b) {
        // Comparing with a string of exactly 255 characters checks both the cut and the
        // terminator, since a missing terminator would make the text read longer.
        EXPECT_EQ(b.Text(1001), std::wstring(255, L'C'));
        // Of the 16 characters in the field 15 survive, as the last place goes to the terminator.
        EXPECT_EQ(b.Text(1), std::wstring(15, L'A'));
        EXPECT_EQ(b.Text(2), L"Undo");
        b.OnBnClicked(1);
    };
    EXPECT_EQ(box.DoModal(nullptr), IDOK);
}

TEST(CqMessageBox, ExBoxKeepsTheSkinsTextsAndNamesItsScenes) {
    ProbeBox box(nullptr, nullptr, nullptr, nullptr, nullptr);
    box.up = [](ProbeBox& b) {
        EXPECT_STREQ(b.GetSceneName(), L"MsgBox_P");
        EXPECT_STREQ(b.GetSkinFilename(), L"qorMsgBox.xml");
        EXPECT_EQ(b.Text(1), L"");
        EXPECT_EQ(b.Text(1002), L"");
        // Starts as "x" so that the empty result below shows that the window title was really
        // read.
        wchar_t title[16] = L"x";
        GetWindowTextW(b.GetSafeHwnd(), title, 16);
        EXPECT_STREQ(title, L"");
        b.OnBnClicked(2);
    };
    EXPECT_EQ(box.DoModal(nullptr), IDCANCEL);
}

TEST(CqMessageBox, SceneWithoutButtonsEndsAsCancelled) {
    // Given names are used as they stand; this skin has no such scene, so nothing could close it.
    EXPECT_EQ(qorMessageBoxEx(nullptr, nullptr, nullptr, L"NoSuchScene_P", L"NoSuchScene_L"), IDCANCEL);
    // A skin that cannot be found ends the same way, with an answer instead of a modal box that
    // waits for ever.
    EXPECT_EQ(qorMessageBoxEx(nullptr, nullptr, L"missing.xml", nullptr, nullptr), IDCANCEL);
}
