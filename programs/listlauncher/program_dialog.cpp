// The list launcher's dialog.
#include "program_dialog.h"

#include <algorithm>
#include <string>

#include "handset/aygshell.h"
#include "handset/debug.h"
#include "handset/user.h"
#include "launcher_record.h"

namespace listlauncher {

namespace {

// Shows the programs as rows that a timer adds in small batches, and acts on the row that is
// tapped. OnInitDialog builds the empty list and starts the timer; OnTimer scans the Start menu on
// its first tick, then resolves icons and creates rows until the entries run out. A row's button
// reports presses and clicks by id, and that id equals the row's index in the list, which is how
// Row() finds it again.
constexpr UINT_PTR kFillTimer = 1000;
constexpr UINT kFillPeriodMs = 50;
constexpr size_t kRowsPerTick = 6;
constexpr int kRowHeight = 42;
constexpr int kListBottom = 243;
constexpr int kListViewId = 103;
constexpr DWORD kListViewStyle = 0x10000030;
constexpr DWORD kRowStyle = 0x10000000;
constexpr COLORREF kListColour = RGB(234, 234, 234);

void Trace(const std::wstring& text) {
    OutputDebugStringW((L"Pelara2DListLauncher: " + text + L"\n").c_str());
}

int ShortSide() {
    return std::min(GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN));
}

}  // namespace

CProgramDialog::CProgramDialog(HINSTANCE module, HWND parent, int slot)
    : CqSceneDialog(module, parent), slot_(slot), scale_(ShortSide()) {}

CProgramDialog::~CProgramDialog() {
    // OnTimer clears timing_ once the last entry is done, so this stops the timer when the dialog
    // ends while rows are still being added.
    if (timing_ && GetSafeHwnd()) KillTimer(GetSafeHwnd(), kFillTimer);
    programs_.Clear();
}

BOOL CProgramDialog::OnInitDialog() {
    SetMenuBarData(kMenuBack, 3);
    SetScreenMode(SCREENMODE_OK);
    SetSkinFilename(L"ProgramDialog.xml");
    SetSceneName(GetSystemMetrics(SM_CXSCREEN) > GetSystemMetrics(SM_CYSCREEN) ? L"AttendeeDialog_L"
                                                                               : L"AttendeeDialog_P");
    CqSceneDialog::OnInitDialog();
    if (slot_ < kSlotCount) {
        wchar_t caption[MAX_PATH + 1] = {};
        if (LoadStringW(GetInstance(), slot_ < 0 ? kStringSelectCaption : kStringAddCaption, caption,
                        MAX_PATH) > 0)
            SetCaptionText(caption, true);
    }
    RECT client{};
    GetClientRect(GetSafeHwnd(), &client);
    // The rows span the window; their height keeps the list's proportions on larger screens.
    const RECT listRect{0, 0, client.right, scale_(kListBottom)};
    list_ = new CqListView(this, this);
    if (list_->Create(kListViewStyle, listRect, GetSafeHwnd(), kListViewId)) {
        list_->SetBkgColor(kListColour);
        AddControl(list_);
    } else {
        // A list that cannot be created is dropped and later code tests list_ for null; the timer
        // still works through the entries.
        delete list_;
        list_ = nullptr;
    }
    timing_ = SetTimer(GetSafeHwnd(), kFillTimer, kFillPeriodMs, nullptr) != 0;
    EnableScrolling(false);
    return TRUE;
}

LRESULT CProgramDialog::WndProc(UINT message, WPARAM wParam, LPARAM lParam) {
    LRESULT handled = 0;
    if (message == WM_COMMAND)
        handled = OnCommand(wParam, lParam);
    else if (message == WM_TIMER)
        handled = OnTimer(UINT_PTR(wParam));
    // Both handlers return 0, so the base class sees WM_COMMAND and WM_TIMER as well.
    return handled != 0 ? handled : CqSceneDialog::WndProc(message, wParam, lParam);
}

LRESULT CProgramDialog::OnCommand(WPARAM wParam, LPARAM) {
    if (LOWORD(wParam) == kCommandBack) EndDialog(-1);
    return 0;
}

LRESULT CProgramDialog::OnTimer(UINT_PTR timer) {
    if (timer != kFillTimer) return 0;
    if (!filled_) {
        programs_.Fill();
        filled_ = true;
    }
    // next_ counts entries and rows_ counts rows, so an entry that is skipped or whose row fails
    // leaves no gap in the list. With 14 entries the ticks take 0 to 5, 6 to 11, then 12 and 13.
    const size_t end = std::min(programs_.Count(), next_ + kRowsPerTick);
    const int before = rows_;
    for (; next_ < end; ++next_) {
        ProgramEntry& entry = programs_.At(next_);
        if (entry.displayName.empty() || entry.path.empty()) continue;
        ResolveIcon(&entry);
        if (!list_) continue;
        COLORREF normal = 0, pressed = 0;
        GetColor(3, &normal);
        GetColor(2, &pressed);
        RowLook look{normal, pressed, nullptr};
        GetFont(2, &look.font);
        // The row height is scaled before it is multiplied, so rows are equally tall and meet
        // without gaps: at a short side of 480 the height is 84 and row 2 runs from 168 to 252.
        const RECT rowRect{0, scale_(kRowHeight) * rows_, list_->GetPos().right - list_->GetPos().left,
                           scale_(kRowHeight) * (rows_ + 1)};
        auto* row = new CProgramItem(list_->AsIqHostListener(), list_->AsIqControlNotifyListener(), scale_);
        if (row->Create(entry, kRowStyle, rowRect, GetSafeHwnd(), rows_, look)) {
            list_->AddItem(row, false);
            ++rows_;
        } else {
            delete row;
        }
    }
    if (list_) list_->ForceRepaintContent();
    Trace(L"rows " + std::to_wstring(before) + L" to " + std::to_wstring(rows_) + L" of " +
          std::to_wstring(programs_.Count()));
    // Also true on the first tick when no program was found, so the timer does not run on for an
    // empty list.
    if (next_ >= programs_.Count()) {
        KillTimer(GetSafeHwnd(), kFillTimer);
        timing_ = false;
        Trace(L"list complete");
    }
    return 0;
}

CProgramItem* CProgramDialog::Row(int index) {
    if (!list_ || index < 0 || index >= list_->GetCount()) return nullptr;
    return static_cast<CProgramItem*>(list_->GetItem(UINT(index)));
}

void CProgramDialog::ShowDividers(int row, bool show) {
    // A pressed row touches two dotted lines, its own and that of the row above. For row 0 the
    // index -1 gives no item and is skipped.
    for (int index : {row - 1, row}) {
        if (CProgramItem* item = Row(index)) item->Divider()->Show(show, false);
    }
    if (list_) list_->ForceRepaintContent();
}

void CProgramDialog::OnBnPushed(int id) {
    ShowDividers(id, false);
    Trace(L"row " + std::to_wstring(id) + L" pressed");
}

void CProgramDialog::OnBnReleased(int id) {
    ShowDividers(id, true);
}

void CProgramDialog::OnBnClicked(int id) {
    if (CProgramItem* row = Row(id)) {
        if (slot_ < 0) {
            SHELLEXECUTEINFO execute{};
            execute.cbSize = sizeof execute;
            execute.hwnd = GetSafeHwnd();
            execute.lpVerb = L"open";
            execute.lpFile = row->Path().c_str();
            execute.nShow = SW_SHOWNORMAL;
            if (!ShellExecuteEx(&execute)) Trace(L"\"" + row->Path() + L"\" opens nothing");
        } else if (slot_ < kSlotCount) {
            LauncherChoice choice;
            choice.type = DWORD(row->Kind());
            choice.path = row->Path();
            // A Shortcut row has no separate icon source, so the record gets no IconPath; a
            // Picture row passes on its original source, not the PNG that was found for it.
            choice.iconPath = row->Kind() == IconKind::Shortcut ? std::wstring() : row->IconSource();
            choice.displayName = row->DisplayName() ? row->DisplayName() : L"";
            if (!WriteLauncherRecord(slot_, choice))
                Trace(L"the record of slot " + std::to_wstring(slot_) + L" cannot be written");
        }
    }
    // Reached after a failed open or write too, so a tap closes the dialog either way.
    EndDialog(-1);
}

}  // namespace listlauncher
