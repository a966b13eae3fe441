// qorInvokeCllTOS: the stored answers, the terms dialog's answers and what they write, and the
// language a link opens in.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "QorGeoTOS.h"
#include "handset/host/registry.h"
#include "qfwControls.h"
#include "tos_dialog.h"

namespace {

constexpr wchar_t kCll[] = L"SOFTWARE\\Google\\cll";
constexpr wchar_t kPermission[] = L"SOFTWARE\\Google\\cll\\permission list\\services.exe";
constexpr wchar_t kQor[] = L"SOFTWARE\\Qor\\QorGeoService";

// A failed ASSERT leaves just this helper, so the calling test carries on with the value unset.
void SetDword(const wchar_t* key, const wchar_t* name, DWORD value) {
    ASSERT_EQ(hs::registry::SetStoredValue(HKEY_LOCAL_MACHINE, key, name, REG_DWORD,
                                           std::string_view(reinterpret_cast<const char*>(&value), 4)),
              ERROR_SUCCESS);
}

// -1: no value; -2: no key.
int Stored(const wchar_t* key, const wchar_t* name) {
    HKEY opened = nullptr;
    // Opens instead of creating, so that looking at a key does not make it and -2 stays
    // distinguishable from -1.
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, key, 0, 0, &opened) != ERROR_SUCCESS) return -2;
    DWORD value = 0, size = 4;
    const LONG read =
        RegQueryValueExW(opened, name, nullptr, nullptr, reinterpret_cast<BYTE*>(&value), &size);
    RegCloseKey(opened);
    return read == ERROR_SUCCESS ? int(value) : -1;
}

// Runs `act` on the terms dialog once its modal loop runs (a message posted before the call).
class DialogStep {
public:
    // The message waits in the thread's queue until the dialog's modal loop dispatches it, so the
    // step must be built before the call that opens the dialog. The action has to end the dialog,
    // or that call does not return.
    explicit DialogStep(std::function<void(HWND)> act) : act_(std::move(act)) {
        WNDCLASSW wc{};
        wc.lpfnWndProc = &Proc;
        wc.lpszClassName = L"ConsentTestStep";
        // Later steps register the same class again; that fails because the name is taken, and the
        // first registration serves them too.
        RegisterClassW(&wc);
        window_ =
            CreateWindowExW(0, L"ConsentTestStep", L"", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
        // Messages sent during creation arrive before this pointer is set, which is why Proc
        // checks for null and falls back to DefWindowProcW.
        SetWindowLongPtrW(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
        PostMessageW(window_, WM_APP, 0, 0);
    }
    ~DialogStep() { DestroyWindow(window_); }
    bool ran = false;

private:
    static LRESULT CALLBACK Proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
        auto* step = reinterpret_cast<DialogStep*>(GetWindowLongPtrW(window, GWLP_USERDATA));
        if (message == WM_APP && step) {
            step->ran = true;
            // The dialog's handle is not known to the test, so the thread's active window is taken
            // for it; DialogOf then checks the type.
            step->act_(GetActiveWindow());
            return 0;
        }
        return DefWindowProcW(window, message, wParam, lParam);
    }
    std::function<void(HWND)> act_;
    HWND window_ = nullptr;
};

// Null when the window is not a terms dialog, as the cast is checked at run time.
geotos::CllTosDlg* DialogOf(HWND window) {
    return dynamic_cast<geotos::CllTosDlg*>(CqWndFromHandle(window));
}

// The terms scene's check box (the child scene window's control 107).
CqButton* TermsCheckBox(HWND dialog) {
    for (HWND child = GetWindow(dialog, GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT)) {
        // The search ends at the first child that is a scene, whether or not it holds the button;
        // other children are passed over.
        if (auto* scene = dynamic_cast<CqScene*>(CqWndFromHandle(child)))
            return dynamic_cast<CqButton*>(scene->GetControl(107));
    }
    return nullptr;
}

// The argument is both the request and the starting content of the answer, so a test can pass a
// value that is no expected answer and see that it was replaced.
int Invoke(int in, HWND parent = nullptr) {
    int answer = in;
    EXPECT_EQ(qorInvokeCllTOS(parent, &answer), S_OK);
    return answer;
}

TEST(Consent, TheFirstCallMakesTheKeysAndStoredAnswersNeedNoDialog) {
    // Needs a registry without this key: -2 is expected before anything has been stored.
    EXPECT_EQ(Stored(kQor, L"DontShowAgreement"), -2);
    SetDword(kQor, L"DontShowAgreement", 1);
    EXPECT_EQ(Invoke(0), CLLTOS_DONT_ASK);
    // Reading the flags creates their keys but no values, so the result moves from -2 to -1.
    EXPECT_EQ(Stored(L"SOFTWARE\\Qor\\QorGeoService\\Used list", L"services.exe"), -1) << "made, no value";
    EXPECT_EQ(Stored(kPermission, L"services.exe"), -1);
    EXPECT_EQ(Stored(kCll, L"tos accepted"), -1);
    EXPECT_EQ(qorInvokeCllTOS(nullptr, nullptr), S_OK) << "no answer place";

    struct Case {
        DWORD tos, permission, dontShow;
        int answer;
    };
    // Terms and permission together win over DontShowAgreement; when either is 0,
    // DontShowAgreement decides. The flag table was filled by the first call, so these new values
    // count only if the call reads them again.
    for (const Case& c : {Case{1, 1, 0, CLLTOS_ALREADY_AGREED}, Case{1, 1, 1, CLLTOS_ALREADY_AGREED},
                          Case{1, 0, 1, CLLTOS_DONT_ASK}, Case{0, 1, 1, CLLTOS_DONT_ASK}}) {
        SetDword(kCll, L"tos accepted", c.tos);
        SetDword(kPermission, L"services.exe", c.permission);
        SetDword(kQor, L"DontShowAgreement", c.dontShow);
        EXPECT_EQ(Invoke(7), c.answer) << c.tos << c.permission << c.dontShow;
    }
}

TEST(Consent, AcceptWithTheBoxClearedWritesTermsAndPermissionButNoBackgroundData) {
    // Terms without the service's permission, and asked again: the dialog.
    SetDword(kCll, L"tos accepted", 1);
    SetDword(kQor, L"DontShowAgreement", 0);
    DialogStep step([](HWND window) {
        geotos::CllTosDlg* dialog = DialogOf(window);
        ASSERT_NE(dialog, nullptr);
        CqButton* box = TermsCheckBox(window);
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->GetCheck(), 1u) << "checked at first";
        box->SetCheck(0, false);
        // Calls the handler directly with the accept button's id, in place of a click.
        dialog->OnBnClicked(108);
    });
    EXPECT_EQ(Invoke(0), CLLTOS_ACCEPTED);
    EXPECT_TRUE(step.ran);
    EXPECT_EQ(Stored(kCll, L"tos accepted"), 1);
    EXPECT_EQ(Stored(kCll, L"idle collection"), 0);
    EXPECT_EQ(Stored(kPermission, L"services.exe"), 1);
    // No step is waiting here, so the answer has to come from what the accept just stored.
    EXPECT_EQ(Invoke(0), CLLTOS_ALREADY_AGREED);
}

TEST(Consent, DeclineAndLosingTheFrontWithoutAParentWriteNoConsent) {
    // All three start at 1, so the zeros checked below can only come from the decline.
    SetDword(kCll, L"tos accepted", 1);
    SetDword(kPermission, L"services.exe", 1);
    SetDword(kCll, L"idle collection", 1);
    {
        // The block ends the step's life, and with it its window, before the next step is made.
        DialogStep step([](HWND window) { DialogOf(window)->OnBnClicked(109); });
        EXPECT_EQ(Invoke(CLLTOS_FORCE_DIALOG), CLLTOS_NOT_ACCEPTED) << "forced although agreed";
    }
    EXPECT_EQ(Stored(kCll, L"tos accepted"), 0);
    EXPECT_EQ(Stored(kCll, L"idle collection"), 0);
    EXPECT_EQ(Stored(kPermission, L"services.exe"), 0);

    SetDword(kCll, L"tos accepted", 1);
    {
        // This is the message a window gets when it loses activation; without a parent it has to
        // end the dialog just as the decline button does.
        DialogStep step([](HWND window) { SendMessageW(window, WM_ACTIVATE, WA_INACTIVE, 0); });
        EXPECT_EQ(Invoke(CLLTOS_FORCE_DIALOG), CLLTOS_NOT_ACCEPTED);
    }
    EXPECT_EQ(Stored(kCll, L"tos accepted"), 0) << "another program in front declines";

    // With a parent the dialog stays; closing it answers 3 and writes nothing.
    HWND parent =
        CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    SetDword(kCll, L"tos accepted", 1);
    {
        DialogStep step([](HWND window) {
            SendMessageW(window, WM_ACTIVATE, WA_INACTIVE, 0);
            // Checked between the two messages, because the final answer alone could not tell
            // which of them ended the dialog.
            EXPECT_TRUE(IsWindow(window));
            EXPECT_FALSE(DialogOf(window)->answered());
            SendMessageW(window, WM_CLOSE, 0, 0);
        });
        EXPECT_EQ(Invoke(CLLTOS_FORCE_DIALOG, parent), CLLTOS_NOT_ACCEPTED);
    }
    // Closing and declining give the same answer, so the untouched value is what tells them apart.
    EXPECT_EQ(Stored(kCll, L"tos accepted"), 1);
    DestroyWindow(parent);
}

TEST(Consent, ALinkOpensInTheUsersLanguageAndAnOverlongOneNotAtAll) {
    EXPECT_EQ(geotos::LinkUrl(L"http://t.example/terms"), L"http://t.example/terms?hl=en_US");
    // The low ten bits of a language id are the language and the bits above them the region:
    // 0x0816 splits into 0x16, Portuguese, and 2, Portugal.
    SetDword(L"nls", L"DefaultLCID", 0x0816);
    EXPECT_EQ(geotos::LinkUrl(L"http://t.example/terms"), L"http://t.example/terms?hl=pt_PT");
    SetDword(L"nls", L"DefaultLCID", 0x0407);
    EXPECT_EQ(geotos::LinkLanguageTag(), L"de_DE");
    // The address start has 17 characters and "?hl=de_DE" has 9, which leaves 233 for the filler:
    // 17 + 233 + 9 = 259. One more x makes 260 and the result is empty.
    const std::wstring longest = L"http://t.example/" + std::wstring(259 - 17 - 9, L'x');
    EXPECT_EQ(geotos::LinkUrl(longest.c_str()).size(), 259u);
    EXPECT_EQ(geotos::LinkUrl((longest + L"x").c_str()), L"") << "over 259 characters: not opened";
}

}  // namespace
