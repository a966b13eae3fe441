// qfwhost's list verbs and shared options.
#include "qfwhost_lists.h"

#include <cwchar>

#include "qfwAutoTest.h"
#include "qfwHosts.h"
#include "qfwLists.h"
#include "qfwhost_dialogs.h"

namespace {
// Takes a word only when all of it is a decimal number: "12" passes, while "12x" and the empty
// word fail and leave *value as it was.
bool Number(const std::wstring& word, int* value) {
    if (word.empty()) return false;
    wchar_t* end = nullptr;
    const long parsed = wcstol(word.c_str(), &end, 10);
    if (*end != 0) return false;
    *value = static_cast<int>(parsed);
    return true;
}

}  // namespace

// Reads the words from index first on, and stops at the first one it can't place; options then
// keeps what was read before it. An --items without two numbers after it, or with a negative
// count, ends up as an unknown option too.
bool ParseHostOptions(const std::vector<std::wstring>& argv, size_t first, HostOptions* options) {
    for (size_t i = first; i < argv.size(); ++i) {
        const std::wstring& word = argv[i];
        int id = 0, count = 0;
        if (word == L"--items" && i + 2 < argv.size() && Number(argv[i + 1], &id) &&
            Number(argv[i + 2], &count) && count >= 0) {
            options->fills.emplace_back(id, count);
            // Skips the ID and the count; the loop's own step then passes the --items word itself.
            i += 2;
        } else if (word == L"--fullparent") {
            options->fullParent = true;
        } else if (word == L"--autotest") {
            options->autoTest = true;
        } else if (i == first && Number(word, &id)) {
            options->mode = id;
        } else {
            OutputDebugStringW((L"qfwhost: unknown option " + word + L"\n").c_str());
            return false;
        }
    }
    return true;
}

// Works on a combo box or a list box. Another kind of control gets no rows but is still repainted,
// and a null control passes through without effect, since dynamic_cast of null gives null.
void FillList(CqControl* control, int count) {
    wchar_t text[32];
    for (int i = 1; i <= count; ++i) {
        swprintf(text, 32, L"Item %d", i);
        if (auto* combo = dynamic_cast<CqCombo*>(control))
            combo->AddItem(text);
        else if (auto* list = dynamic_cast<CqListBox*>(control))
            list->AddItem(text);
    }
    // Rows made after the skin set the caption rectangle take it now.
    RECT caption;
    if (auto* list = dynamic_cast<CqListBox*>(control); list && list->GetTextPos(&caption))
        list->SetTextPos(caption, false);
    if (control) control->InvalidateRect(nullptr, false);
}

namespace {
// The list view's test item: a row with its text that reports a tap as OnBnClicked, as a button
// would, in the list's content coordinates.
class TestItem : public CqListViewItem {
public:
    TestItem(IqHostListener* host, IqControlNotifyListener* notify, int number)
        : CqListViewItem(host, notify) {
        swprintf(m_text, 32, L"Item %d", number);
    }
    bool OnCacheStateChanged(bool) override { return true; }
    LRESULT OnLButtonDown(POINT) override {
        m_pushed = true;
        if (m_host) m_host->SetCaptureCtrl(this);
        InvalidateRect(nullptr, true);
        return 0;
    }
    LRESULT OnLButtonUp(POINT point) override {
        // A release counts only after a press on this same row.
        if (!m_pushed) return 0;
        // The pushed state and the capture are both cleared before the click is reported, because
        // the handler may take this row out of the list.
        m_pushed = false;
        if (m_host) m_host->ReleaseCaptureCtrl();
        InvalidateRect(nullptr, false);
        // The handler may delete this row: the list keeps it until another row speaks.
        if (OnHitTest(point) && m_notify) m_notify->OnBnClicked(GetID());
        UpdateScene();
        return 0;
    }
    // Paints the whole row whatever the clip says. The background goes first, as it would cover
    // the line, the mark and the text.
    LRESULT OnDraw(HDC dc, POINT origin, const RECT* clip) override {
        RECT r = GetPos();
        OffsetRect(&r, origin.x, origin.y);
        CqDC draw(dc);
        draw.FillSolidRect(&r, m_pushed ? RGB(214, 229, 248) : RGB(255, 255, 255));
        const RECT line{r.left, r.bottom - 1, r.right, r.bottom};
        draw.FillSolidRect(&line, RGB(214, 218, 224));
        // The mark is a square of two thirds of the row's height with a quarter of its side as
        // margin: a row of 48 gives a side of 32 from 8 to 40, and the text starts at 48.
        const int side = (r.bottom - r.top) * 2 / 3;
        const RECT mark{r.left + side / 4, r.top + side / 4, r.left + side / 4 + side,
                        r.top + side / 4 + side};
        draw.FillSolidRect(&mark, RGB(38, 120, 214));
        RECT text{mark.right + side / 4, r.top, r.right, r.bottom};
        SetBkMode(dc, TRANSPARENT);
        ::SetTextColor(dc, RGB(40, 44, 52));
        DrawTextW(dc, m_text, -1, &text, DT_LEFT | DT_VCENTER | DT_SINGLELINE);
        (void)clip;
        return 0;
    }

private:
    wchar_t m_text[32];
    bool m_pushed = false;
};

// Shows one list view of count rows over the scene's viewport and removes a row when it is tapped.
class ListViewDialog : public CqSceneDialog {
public:
    ListViewDialog(HINSTANCE instance, int count) : CqSceneDialog(instance, nullptr), m_count(count) {
        SetSkinFilename(L"lists.xml");
        // Both sides must be under 480 for the QVGA scenes: 320 x 240 takes ListViewQVGA_L, 480 x
        // 640 takes ListView_P. A square screen counts as portrait.
        const bool small = GetSystemMetrics(SM_CXSCREEN) < 480 && GetSystemMetrics(SM_CYSCREEN) < 480;
        const bool lying = GetSystemMetrics(SM_CXSCREEN) > GetSystemMetrics(SM_CYSCREEN);
        SetSceneName(small ? (lying ? L"ListViewQVGA_L" : L"ListViewQVGA_P")
                           : (lying ? L"ListView_L" : L"ListView_P"));
    }
    BOOL OnInitDialog() override {
        const BOOL result = CqSceneDialog::OnInitDialog();
        RECT viewport;
        GetViewport(&viewport);
        // Keeps only the viewport's size and moves its corner to 0, 0.
        const RECT rect{0, 0, viewport.right - viewport.left, viewport.bottom - viewport.top};
        m_list = new CqListView(this, this);
        m_list->Create(QFW_STYLE_VISIBLE | 0x20, rect, GetSafeHwnd(), 500);
        m_list->SetBkgColor(RGB(255, 255, 255));
        AddControl(m_list);
        // A list 480 or more wide gets rows of 96, a narrower one rows of 48.
        const int rowHeight = rect.right >= 480 ? 96 : 48;
        for (int i = 1; i <= m_count; ++i) {
            // Rows are given the list's listeners, not the dialog's; the list itself was made with
            // the dialog as host and listener. ID and caption share the number i, so "Item 3"
            // reports 3.
            auto* item = new TestItem(m_list->AsIqHostListener(), m_list->AsIqControlNotifyListener(), i);
            item->Create(QFW_STYLE_VISIBLE, RECT{0, 0, rect.right, rowHeight}, GetSafeHwnd(), i);
            m_list->AddItem(item, true);
        }
        HostSay(L"ready %ls", GetSceneName());
        return result;
    }
    void OnBnClicked(int id) override {
        HostSay(L"notify OnBnClicked %d", id);
        // A tapped row goes from inside its own click.
        const int index = m_list->FindItem(
            0, [](CqListViewItem* item, LONG wanted) { return item->GetID() == wanted; }, id);
        if (index >= 0) {
            m_list->DeleteItem(static_cast<UINT>(index), true);
            m_list->ForceRepaintContent();
        }
    }
    void OnControlNotificationEx(int id, DWORD code, LPARAM) override {
        // Paint reports are left out of the log; other codes are written with their ID.
        if (code != QFW_LISTVIEW_PAINTED) HostSay(L"notify OnControlNotificationEx %d %u", id, code);
    }

private:
    int m_count;
    // Null until OnInitDialog makes the list.
    CqListView* m_list = nullptr;
};
}  // namespace

// Returns true once the verb is listview, even for a usage error, which sets exit code 2; false
// lets main try its scene verb.
bool RunListVerb(HINSTANCE instance, const std::vector<std::wstring>& argv, int* exitCode) {
    if (argv.empty() || argv[0] != L"listview") return false;
    int count = 0;
    HostOptions options;
    // The size test comes first because it guards argv[1]. A count of 0 is valid and shows an
    // empty list.
    if (argv.size() < 2 || !Number(argv[1], &count) || count < 0 || !ParseHostOptions(argv, 2, &options)) {
        HostSay(L"usage: qfwhost listview N [--fullparent] [--autotest]");
        *exitCode = 2;
        return true;
    }
    HWND parent = options.fullParent ? MakeParent(instance, true) : nullptr;
    // The hooks are given the parent window, so they start after it is made and end before it is
    // destroyed. DoModal returns only when the dialog has closed.
    if (options.autoTest) CqAutoTest::Instance()->Init(parent, nullptr);
    ListViewDialog dialog(instance, count);
    const INT_PTR result = dialog.DoModal(parent);
    if (options.autoTest) CqAutoTest::Instance()->UnInit();
    if (parent) DestroyWindow(parent);
    HostSay(L"result %d", static_cast<int>(result));
    *exitCode = 0;
    return true;
}
