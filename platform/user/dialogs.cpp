// Dialogs: made from templates, run modal (the owner disabled, loops nesting) or modeless, the
// dialog manager's default processing and keys, and the calls on a dialog's items.
#include <cwchar>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "classes.h"
#include "dialog_template.h"
#include "handset/dialogs.h"
#include "handset/gdi.h"
#include "handset/host/chrome.h"
#include "handset/host/done_button.h"
#include "handset/host/modules.h"
#include "handset/modules.h"
#include "handset/text.h"
#include "handset/user.h"
#include "metrics.h"

#ifndef ERROR_RESOURCE_NAME_NOT_FOUND
#define ERROR_RESOURCE_NAME_NOT_FOUND 1814L
#endif

namespace hs::user {

namespace {

// What the dialog manager keeps of each dialog of this process.
struct DialogState {
    // ProcOf reads this copy for windows without dialog words; where the words exist, DWLP_DLGPROC
    // is used instead.
    DLGPROC proc = nullptr;
    bool modal = false;
    // Set by EndDialog, or by WM_NCDESTROY when a modal dialog is destroyed without it. RunModal
    // stops on it.
    bool ended = false;
    INT_PTR result = 0;
    // Recorded after WM_INITDIALOG and on deactivation. The control may be gone by the time it is
    // used, so RestoreFocus checks it first.
    HWND lastFocus = nullptr;
    HFONT font = nullptr;
    // True only for a font that CreateFontIndirectW made for this dialog. WM_NCDESTROY deletes
    // such a font and leaves one from chrome::Font alone.
    bool ownsFont = false;
    WORD defaultId = 0;  // 0: none set
};

// Guards the map and the states in it. It is not recursive, so code holding it must not send
// messages: a dialog procedure could come back into WithState on the same thread.
std::mutex g_lock;
std::map<HWND, DialogState>& Dialogs() {
    static auto* dialogs = new std::map<HWND, DialogState>;  // never destroyed: threads may outlive statics
    return *dialogs;
}

// Carries the dialog procedure through CreateWindowExW to the WM_NCCREATE that DefDlgProcW
// handles. Being per thread, dialogs made at the same time on two threads cannot take each other's
// procedure.
thread_local DLGPROC t_pendingProc = nullptr;

// Runs f under g_lock with the dialog's state, or with null for a window not in the map, so f has
// to test its argument. The pointer must not be kept after f returns, since the entry may be
// erased.
template <class F>
auto WithState(HWND hwnd, F f) -> decltype(f(static_cast<DialogState*>(nullptr))) {
    std::lock_guard<std::mutex> guard(g_lock);
    auto it = Dialogs().find(hwnd);
    return f(it == Dialogs().end() ? nullptr : &it->second);
}

// Whether the window carries the dialog words (DWLP_MSGRESULT, DWLP_DLGPROC, DWLP_USER): a
// dialog of a class of its own may not.
bool HasDialogWords(HWND hwnd) {
    // DWLP_USER may rightly hold 0, so the return value alone cannot show failure. The last error
    // is cleared first and then tells the two cases apart.
    SetLastError(ERROR_SUCCESS);
    GetWindowLongPtrW(hwnd, DWLP_USER);
    return GetLastError() != ERROR_INVALID_INDEX;
}

// The window word comes first, so a procedure that the program itself stored in DWLP_DLGPROC takes
// effect at the next message.
DLGPROC ProcOf(HWND hwnd) {
    if (HasDialogWords(hwnd)) return reinterpret_cast<DLGPROC>(GetWindowLongPtrW(hwnd, DWLP_DLGPROC));
    return WithState(hwnd, [](DialogState* s) { return s ? s->proc : nullptr; });
}

// Rounds halves away from zero, for a positive denominator. With Scale() at 1, DluX(7) is 42 / 4:
// (42 + 2) / 4 gives 11, and DluX(-7) gives -11. The 64-bit product keeps large values from
// overflowing before the division.
int MulDiv(int value, int numerator, int denominator) {
    const long long product = static_cast<long long>(value) * numerator;
    return int((product >= 0 ? product + denominator / 2 : product - denominator / 2) / denominator);
}

// Base units at this screen: the interface font's average width and height.
int BaseX() {
    return 6 * Scale();
}
int BaseY() {
    return 13 * Scale();
}
int DluX(int x) {
    return MulDiv(x, BaseX(), 4);
}
// A vertical unit is an eighth of the base height, a horizontal one a quarter of the base width.
// With Scale() at 1, 14 units become (14 * 13 + 4) / 8 = 23 pixels.
int DluY(int y) {
    return MulDiv(y, BaseY(), 8);
}

bool IsInDialog(HWND dlg, HWND h) {
    return h && (h == dlg || IsChild(dlg, h));
}

LRESULT DlgCode(HWND h, const MSG* msg) {
    return h ? SendMessageW(h, WM_GETDLGCODE, msg ? msg->wParam : 0, reinterpret_cast<LPARAM>(msg)) : 0;
}

// Looks at the control's own WS_VISIBLE bit, not at IsWindowVisible, which would be false for all
// controls while the dialog is still hidden, as it is when the first focus is picked.
bool CanTakeFocus(HWND h) {
    const LONG style = LONG(GetWindowLongW(h, GWL_STYLE));
    return (style & WS_TABSTOP) && (style & WS_VISIBLE) && !(style & WS_DISABLED);
}

HWND FirstTabItem(HWND dlg) {
    for (HWND c = GetWindow(dlg, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
        if (CanTakeFocus(c)) return c;
    }
    return nullptr;
}

// Falls back from the remembered control to the first tab item, and from there to the dialog
// itself when no child can take the focus.
void RestoreFocus(HWND dlg) {
    HWND focus = WithState(dlg, [](DialogState* s) { return s ? s->lastFocus : nullptr; });
    if (!focus || !IsWindow(focus) || !IsChild(dlg, focus)) focus = FirstTabItem(dlg);
    SetFocus(focus ? focus : dlg);
}

// Return: the focused push button's id, else the default id, else IDOK.
WORD ReturnCommand(HWND dlg, HWND focus, LRESULT code) {
    if (focus && focus != dlg && (code & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON)))
        return WORD(GetDlgCtrlID(focus));
    // Asked by message rather than read from the state, so a dialog procedure can give its own
    // answer. The id is in the low word and DC_HASDEFID in the high one.
    LRESULT def = SendMessageW(dlg, DM_GETDEFID, 0, 0);
    if (HIWORD(def) == DC_HASDEFID && LOWORD(def)) return LOWORD(def);
    return IDOK;
}

HFONT TemplateFont(const DialogTemplate& t, bool* owns) {
    *owns = false;
    // Without a usable size the interface font is used. It stays unowned, so WM_NCDESTROY will not
    // delete it.
    if (!t.hasFont || t.pointSize == 0 || t.pointSize == 0x7FFF) return chrome::Font(13, false);
    LOGFONTW lf{};
    // A negative height asks for character height rather than cell height. With Scale() at 1, 8
    // points become 8 * 96 / 72 = 10.67, rounded to 11, so lfHeight is -11.
    lf.lfHeight = -MulDiv(t.pointSize, 96 * Scale(), 72);
    lf.lfWeight = t.weight ? t.weight : FW_NORMAL;
    lf.lfItalic = t.italic;
    lf.lfQuality = ANTIALIASED_QUALITY;
    // At most 31 characters are copied into the 32 of lfFaceName. The last one stays zero from the
    // initialiser, so a longer face name is cut but still terminated.
    std::wcsncpy(lf.lfFaceName, t.face.c_str(), LF_FACESIZE - 1);
    HFONT font = CreateFontIndirectW(&lf);
    *owns = font != nullptr;
    return font ? font : chrome::Font(13, false);
}

ATOM RegisterDialogClass() {
    WNDCLASSW wc{};
    wc.style = CS_DBLCLKS;
    wc.lpfnWndProc = DefDlgProcW;
    // Reserves the room for DWLP_MSGRESULT, DWLP_DLGPROC and DWLP_USER, which HasDialogWords
    // probes for.
    wc.cbWndExtra = DLGWINDOWEXTRA;
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    wc.lpszClassName = WC_DIALOG;
    return RegisterClassW(&wc);
}
[[maybe_unused]] const ATOM g_dialogClass = RegisterDialogClass();

// Shared by the modal and modeless calls. The order matters: the window is made hidden, its state
// and font are recorded, the controls are added, WM_INITDIALOG is sent, and only then is it shown.
// Returns null on failure, and also when the dialog destroyed itself during WM_INITDIALOG.
HWND CreateFromTemplate(HINSTANCE instance, const void* bytes, size_t size, HWND parent, DLGPROC proc,
                        LPARAM param, bool modal) {
    DialogTemplate t;
    if (!ParseDialogTemplate(bytes, size, &t)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    std::wstring className =
        t.className.isOrdinal ? ItemClassOfOrdinal(t.className.ordinal) : t.className.text;
    // Covers both a template without a class and an ordinal that ItemClassOfOrdinal does not know.
    if (className.empty()) className = WC_DIALOG;
    const bool child = (t.style & WS_CHILD) != 0;
    int x = DluX(t.x), y = DluY(t.y);
    const int cx = DluX(t.cx), cy = DluY(t.cy);
    const RECT work = WorkArea();
    // Centring overrides the template's position. In a work area from 0 to 240, a dialog 180 wide
    // gets x = 0 + (240 - 180) / 2 = 30.
    if (t.style & DS_CENTER) {
        x = work.left + (work.right - work.left - cx) / 2;
        y = work.top + (work.bottom - work.top - cy) / 2;
    } else if (!child && !(t.style & DS_ABSALIGN)) {
        // A top-level dialog is placed relative to the parent's client corner, or to the work
        // area's corner without a parent. A child keeps its coordinates, which are already
        // relative to the parent.
        POINT origin{work.left, work.top};
        if (parent) {
            origin = POINT{0, 0};
            ClientToScreen(parent, &origin);
        }
        x += origin.x;
        y += origin.y;
    }
    HWND owner = parent;
    if (!child && owner) {
        // Dialogs are owned by a top-level window.
        while (GetWindowLongW(owner, GWL_STYLE) & WS_CHILD) {
            HWND up = GetParent(owner);
            if (!up) break;
            owner = up;
        }
    }
    t_pendingProc = proc;
    // WS_VISIBLE is held back so that the dialog does not appear before its controls exist;
    // ShowWindow below makes up for it.
    HWND dlg = CreateWindowExW(t.exStyle, className.c_str(), t.title.c_str(), t.style & ~WS_VISIBLE, x, y, cx,
                               cy, child ? parent : owner, nullptr, instance, nullptr);
    // A class that does not pass WM_NCCREATE to DefDlgProcW leaves this set, and the next dialog
    // on the thread would then pick up the wrong procedure.
    t_pendingProc = nullptr;
    if (!dlg) return nullptr;
    if (!WithState(dlg, [](DialogState* s) { return s != nullptr; })) {
        std::lock_guard<std::mutex> guard(g_lock);
        Dialogs()[dlg].proc = proc;  // a class of its own that never called DefDlgProc
    }
    bool ownsFont = false;
    HFONT font = TemplateFont(t, &ownsFont);
    // Must come before WM_INITDIALOG: the procedure may call EndDialog there, which acts on
    // `modal`, or ask for the font with WM_GETFONT.
    WithState(dlg, [&](DialogState* s) {
        if (!s) return 0;
        s->proc = proc;
        s->modal = modal;
        s->font = font;
        s->ownsFont = ownsFont;
        return 0;
    });
    for (const DialogItem& item : t.items) {
        std::wstring cls =
            item.className.isOrdinal ? ItemClassOfOrdinal(item.className.ordinal) : item.className.text;
        const std::wstring title = item.title.isOrdinal ? std::wstring() : item.title.text;
        // Points into the local template, so the control can read its creation data only while it
        // is being created.
        void* data = item.creationData.empty() ? nullptr : const_cast<BYTE*>(item.creationData.data());
        // WS_CHILD is forced whatever the template says. The id travels in the menu argument cut
        // to 16 bits, so 0xFFFFFFFF arrives as 0xFFFF.
        HWND control = CreateWindowExW(item.exStyle, cls.c_str(), title.c_str(), item.style | WS_CHILD,
                                       DluX(item.x), DluY(item.y), DluX(item.cx), DluY(item.cy), dlg,
                                       reinterpret_cast<HMENU>(uintptr_t(item.id & 0xFFFF)), instance, data);
        if (!control) {
            // As the platform does: a dialog whose control cannot be made is no dialog.
            const DWORD error = GetLastError();
            DestroyWindow(dlg);
            SetLastError(error ? error : DWORD(ERROR_CANNOT_FIND_WND_CLASS));
            return nullptr;
        }
        SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    }
    HWND first = FirstTabItem(dlg);
    // A non-zero answer accepts `first` as the focus. Zero means the procedure chose for itself,
    // so the current focus is remembered if it lies in the dialog.
    const INT_PTR focusIt = SendMessageW(dlg, WM_INITDIALOG, reinterpret_cast<WPARAM>(first), param);
    if (!IsWindow(dlg)) return nullptr;
    HWND focus = GetFocus();
    WithState(dlg, [&](DialogState* s) {
        if (s) s->lastFocus = focusIt ? first : (IsInDialog(dlg, focus) ? focus : nullptr);
        return 0;
    });
    if (t.exStyle & WS_EX_CAPTIONOKBTN) SetDoneButton(dlg, DoneButton::Ok);
    // EndDialog may already have been called from WM_INITDIALOG; such a dialog is not shown at
    // all. A modal one is otherwise shown even if its template lacks WS_VISIBLE.
    const bool ended = WithState(dlg, [](DialogState* s) { return s && s->ended; });
    if ((modal || (t.style & WS_VISIBLE)) && !ended) {
        ShowWindow(dlg, SW_SHOW);
        // Activation normally sets the focus through WM_ACTIVATE; this catches an active dialog
        // whose focus is still elsewhere.
        if (GetActiveWindow() == dlg && !IsInDialog(dlg, GetFocus())) RestoreFocus(dlg);
    }
    return dlg;
}

bool FindTemplate(HINSTANCE instance, LPCWSTR name, const void** bytes, DWORD* size) {
    if (modules::FindResourceData(instance, RT_DIALOG, name, bytes, size)) return true;
    // Fills in an error only when the lookup left none, so a more exact one survives.
    if (GetLastError() == ERROR_SUCCESS) SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return false;
}

// The owner is disabled before the dialog is made, so that it never sees the owner enabled.
bool DisableOwner(HWND owner) {
    // False also for an owner that was disabled already. The caller then does not enable it
    // afterwards, which keeps an outer dialog's hold on the same owner.
    if (!owner || !IsWindowEnabled(owner)) return false;
    EnableWindow(owner, FALSE);
    return true;
}

INT_PTR RunModal(HWND dlg, HWND owner, bool disabled) {
    // A state that has vanished counts as ended, so the loop cannot go on waiting for a dialog
    // that is no longer known.
    auto ended = [dlg] { return WithState(dlg, [](DialogState* s) { return !s || s->ended; }); };
    bool quit = false;
    int quitCode = 0;
    while (IsWindow(dlg) && !ended()) {
        MSG msg;
        // Takes messages for all windows of the thread, so its other windows keep painting and
        // running timers while the dialog is up.
        const BOOL got = GetMessageW(&msg, nullptr, 0, 0);
        if (got == -1) break;
        if (!got) {
            quit = true;
            quitCode = int(msg.wParam);
            break;
        }
        if (!IsDialogMessageW(dlg, &msg)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
    }
    // Read before DestroyWindow, because WM_NCDESTROY erases the state of a dialog that has ended.
    const INT_PTR result = WithState(dlg, [](DialogState* s) { return s ? s->result : INT_PTR(IDCANCEL); });
    // The owner takes the activation back before the dialog goes.
    if (disabled) EnableWindow(owner, TRUE);
    if (owner && GetActiveWindow() == dlg) SetActiveWindow(owner);
    if (IsWindow(dlg)) DestroyWindow(dlg);
    {
        // Removes the entry that WM_NCDESTROY keeps for a modal dialog destroyed from outside. If
        // it is gone already, erase does nothing.
        std::lock_guard<std::mutex> guard(g_lock);
        Dialogs().erase(dlg);
    }
    // GetMessageW has used up the WM_QUIT, so it is posted again for the loop outside this one.
    // With nested dialogs each loop hands it on in turn.
    if (quit) PostQuitMessage(quitCode);
    return result;
}

// Climbs from a control to its top-level window, since disabling the control alone would leave the
// rest of that window usable.
HWND OwnerOf(HWND parent) {
    HWND owner = parent;
    while (owner && (GetWindowLongW(owner, GWL_STYLE) & WS_CHILD)) owner = GetParent(owner);
    return owner;
}

}  // namespace

}  // namespace hs::user

using namespace hs::user;

extern "C" LRESULT DefDlgProcW(HWND hDlg, UINT Msg, WPARAM wParam, LPARAM lParam) {
    // The first WM_NCCREATE claims the pending procedure and clears it before calling it, so
    // windows made from inside that call do not claim it too. The procedure thus sees WM_NCCREATE
    // itself.
    if (Msg == WM_NCCREATE && t_pendingProc) {
        {
            std::lock_guard<std::mutex> guard(g_lock);
            Dialogs()[hDlg].proc = t_pendingProc;
        }
        if (HasDialogWords(hDlg))
            SetWindowLongPtrW(hDlg, DWLP_DLGPROC, reinterpret_cast<LONG_PTR>(t_pendingProc));
        t_pendingProc = nullptr;
    }
    DLGPROC proc = ProcOf(hDlg);
    const bool words = HasDialogWords(hDlg);
    // Cleared for each message, so that a procedure answering TRUE without setting a result yields
    // 0 and not the result of an earlier message.
    if (words) SetWindowLongPtrW(hDlg, DWLP_MSGRESULT, 0);
    if (proc) {
        const INT_PTR answer = proc(hDlg, Msg, wParam, lParam);
        if (answer) {
            // For these two messages the procedure's return value is the result. For the others it
            // only says "handled": a procedure that stores 5 in DWLP_MSGRESULT and returns TRUE
            // makes SendMessageW return 5.
            switch (Msg) {
                case WM_INITDIALOG:
                case WM_GETDLGCODE:
                    return answer;
                default:
                    return words ? GetWindowLongPtrW(hDlg, DWLP_MSGRESULT) : answer;
            }
        }
    }
    switch (Msg) {
        case WM_ERASEBKGND: {
            RECT r;
            GetClientRect(hDlg, &r);
            hs::chrome::Fill(reinterpret_cast<HDC>(wParam), r, hs::chrome::colour::kFace);
            return 1;
        }
        case WM_CLOSE:
            // The dialog is not destroyed here. Closing becomes an IDCANCEL command, and the
            // procedure decides what to do with it.
            PostMessageW(hDlg, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
            return 0;
        case WM_ACTIVATE:
            if (LOWORD(wParam) == WA_INACTIVE) {
                HWND focus = GetFocus();
                WithState(hDlg, [&](DialogState* s) {
                    if (s && focus && IsChild(hDlg, focus)) s->lastFocus = focus;
                    return 0;
                });
            } else {
                RestoreFocus(hDlg);
            }
            return 0;
        case WM_SETFOCUS:
            RestoreFocus(hDlg);
            return 0;
        case WM_NEXTDLGCTL: {
            // With lParam set, wParam is the control itself; otherwise it is a direction, zero for
            // next and non-zero for previous.
            HWND to =
                lParam ? reinterpret_cast<HWND>(wParam) : GetNextDlgTabItem(hDlg, GetFocus(), wParam != 0);
            if (to) SetFocus(to);
            return 0;
        }
        case DM_GETDEFID: {
            const WORD id = WithState(hDlg, [](DialogState* s) { return s ? s->defaultId : WORD(0); });
            // With no default id the whole answer is 0, without DC_HASDEFID, and ReturnCommand
            // goes on to IDOK.
            return id ? LRESULT(MAKELONG(id, DC_HASDEFID)) : 0;
        }
        case DM_SETDEFID:
            WithState(hDlg, [&](DialogState* s) {
                if (s) s->defaultId = WORD(wParam);
                return 0;
            });
            return TRUE;
        case WM_GETFONT:
            return reinterpret_cast<LRESULT>(
                WithState(hDlg, [](DialogState* s) { return s ? s->font : static_cast<HFONT>(nullptr); }));
        case WM_NCDESTROY: {
            // The handle is only noted under the lock; DeleteObject runs after the lock is
            // released.
            HFONT owned = nullptr;
            {
                std::lock_guard<std::mutex> guard(g_lock);
                auto it = Dialogs().find(hDlg);
                if (it != Dialogs().end()) {
                    if (it->second.ownsFont) owned = it->second.font;
                    // A modal loop still running learns from `ended` that its dialog is gone.
                    if (it->second.modal && !it->second.ended) {
                        it->second.ended = true;
                        it->second.result = IDCANCEL;
                        it->second.proc = nullptr;
                    } else {
                        Dialogs().erase(it);
                    }
                }
            }
            if (owned) DeleteObject(owned);
            return DefWindowProcW(hDlg, Msg, wParam, lParam);
        }
        default:
            return DefWindowProcW(hDlg, Msg, wParam, lParam);
    }
}

extern "C" HWND CreateDialogIndirectParamW(HINSTANCE hInstance, LPCDLGTEMPLATE lpTemplate, HWND hWndParent,
                                           DLGPROC lpDialogFunc, LPARAM dwInitParam) {
    return CreateFromTemplate(hInstance, lpTemplate, SIZE_MAX, hWndParent, lpDialogFunc, dwInitParam, false);
}

extern "C" HWND CreateDialogParamW(HINSTANCE hInstance, LPCWSTR lpTemplateName, HWND hWndParent,
                                   DLGPROC lpDialogFunc, LPARAM dwInitParam) {
    const void* bytes = nullptr;
    DWORD size = 0;
    if (!FindTemplate(hInstance, lpTemplateName, &bytes, &size)) return nullptr;
    return CreateFromTemplate(hInstance, bytes, size, hWndParent, lpDialogFunc, dwInitParam, false);
}

extern "C" INT_PTR DialogBoxIndirectParamW(HINSTANCE hInstance, LPCDLGTEMPLATE hDialogTemplate,
                                           HWND hWndParent, DLGPROC lpDialogFunc, LPARAM dwInitParam) {
    HWND owner = OwnerOf(hWndParent);
    const bool disabled = DisableOwner(owner);
    // The top-level owner is passed on, not hWndParent, so the template's position counts from the
    // owner's client area.
    HWND dlg =
        CreateFromTemplate(hInstance, hDialogTemplate, SIZE_MAX, owner, lpDialogFunc, dwInitParam, true);
    // RunModal enables the owner again, but it does not run when creation fails, so that has to
    // happen here.
    if (!dlg && disabled) EnableWindow(owner, TRUE);
    return dlg ? RunModal(dlg, owner, disabled) : -1;
}

extern "C" INT_PTR DialogBoxParamW(HINSTANCE hInstance, LPCWSTR lpTemplateName, HWND hWndParent,
                                   DLGPROC lpDialogFunc, LPARAM dwInitParam) {
    const void* bytes = nullptr;
    DWORD size = 0;
    // Looked up before the owner is disabled, so a missing template needs no undoing.
    if (!FindTemplate(hInstance, lpTemplateName, &bytes, &size)) return -1;
    HWND owner = OwnerOf(hWndParent);
    const bool disabled = DisableOwner(owner);
    HWND dlg = CreateFromTemplate(hInstance, bytes, size, owner, lpDialogFunc, dwInitParam, true);
    if (!dlg && disabled) EnableWindow(owner, TRUE);
    return dlg ? RunModal(dlg, owner, disabled) : -1;
}

// Only marks the dialog and keeps the result; RunModal destroys a modal dialog once its loop sees
// the mark. A modeless one is hidden and stays until its owner code destroys it.
extern "C" BOOL EndDialog(HWND hDlg, INT_PTR nResult) {
    bool modal = false;
    const bool known = WithState(hDlg, [&](DialogState* s) {
        if (!s) return false;
        s->ended = true;
        s->result = nResult;
        modal = s->modal;
        return true;
    });
    if (!known) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    if (modal) {
        // The loop may be waiting: it looks at `ended` after each message.
        PostMessageW(hDlg, WM_NULL, 0, 0);
    } else {
        ShowWindow(hDlg, SW_HIDE);
    }
    return TRUE;
}

// TRUE means the message has been dealt with, including by dispatching it here, so the caller must
// not dispatch it again. FALSE is for messages outside the dialog.
extern "C" BOOL IsDialogMessageW(HWND hDlg, LPMSG lpMsg) {
    if (!lpMsg || !hDlg || !IsInDialog(hDlg, lpMsg->hwnd)) return FALSE;
    if (lpMsg->message != WM_KEYDOWN && lpMsg->message != WM_CHAR) {
        TranslateMessage(lpMsg);
        DispatchMessageW(lpMsg);
        return TRUE;
    }
    HWND focus = lpMsg->hwnd;
    // The control sees the message itself with the question, so it can claim single keys with
    // DLGC_WANTMESSAGE.
    const LRESULT code = DlgCode(focus, lpMsg);
    const UINT key = UINT(lpMsg->wParam);
    if (!(code & (DLGC_WANTALLKEYS | DLGC_WANTMESSAGE)) && lpMsg->message == WM_KEYDOWN) {
        switch (key) {
            case VK_RETURN:
                SendMessageW(hDlg, WM_COMMAND, MAKEWPARAM(ReturnCommand(hDlg, focus, code), BN_CLICKED), 0);
                return TRUE;
            case VK_ESCAPE:
                SendMessageW(hDlg, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
                return TRUE;
            case VK_TAB:
                // Leaves the switch for the normal dispatch below, so the control receives the Tab
                // itself.
                if (code & DLGC_WANTTAB) break;
                if (HWND next = GetNextDlgTabItem(hDlg, focus, (GetKeyState(VK_SHIFT) & 0x8000) != 0))
                    SetFocus(next);
                return TRUE;
            case VK_UP:
            case VK_DOWN:
            case VK_LEFT:
            case VK_RIGHT:
                if (code & DLGC_WANTARROWS) break;
                if (HWND next = GetNextDlgTabItem(hDlg, focus, key == VK_UP || key == VK_LEFT)) {
                    // When no other control can take the focus the search comes back to this one;
                    // the arrow key then goes to the control instead of being swallowed.
                    if (next != focus) {
                        SetFocus(next);
                        return TRUE;
                    }
                }
                break;
            default:
                break;
        }
    }
    TranslateMessage(lpMsg);
    DispatchMessageW(lpMsg);
    return TRUE;
}

extern "C" HWND GetNextDlgTabItem(HWND hDlg, HWND hCtl, BOOL bPrevious) {
    std::vector<HWND> items;
    for (HWND c = GetWindow(hDlg, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
        // hCtl is listed even if it is hidden or disabled, so that the search can start from its
        // place.
        if (CanTakeFocus(c) || c == hCtl) items.push_back(c);
    }
    if (items.empty()) return nullptr;
    size_t at = items.size();
    for (size_t i = 0; i < items.size(); ++i) {
        if (items[i] == hCtl) at = i;
    }
    for (size_t step = 1; step <= items.size(); ++step) {
        // Of four items, going back from index 0 gives (0 + 4 - 1) % 4 = 3, the last. If hCtl is
        // not in the list, `at` equals the size and the search starts at the first item, or at the
        // last when going back. The final step reaches hCtl again.
        size_t i = at == items.size() ? (bPrevious ? items.size() - step : step - 1)
                                      : (bPrevious ? (at + items.size() - step) : (at + step)) % items.size();
        if (CanTakeFocus(items[i])) return items[i];
    }
    return hCtl;
}

extern "C" UINT GetDlgItemTextW(HWND hDlg, int nIDDlgItem, LPWSTR lpString, int cchMax) {
    HWND item = GetDlgItem(hDlg, nIDDlgItem);
    if (!item) {
        // Leaves an empty string in the buffer, so a caller that ignores the return value does not
        // read old contents.
        if (lpString && cchMax > 0) lpString[0] = 0;
        return 0;
    }
    return UINT(GetWindowTextW(item, lpString, cchMax));
}

extern "C" BOOL SetDlgItemTextW(HWND hDlg, int nIDDlgItem, LPCWSTR lpString) {
    HWND item = GetDlgItem(hDlg, nIDDlgItem);
    return item ? SetWindowTextW(item, lpString) : FALSE;
}

// Accepts spaces, digits and, when signed, one leading sign. Since 0 is also a valid number, only
// lpTranslated tells it from a failure.
extern "C" UINT GetDlgItemInt(HWND hDlg, int nIDDlgItem, BOOL* lpTranslated, BOOL bSigned) {
    if (lpTranslated) *lpTranslated = FALSE;
    wchar_t text[64];
    if (!GetDlgItem(hDlg, nIDDlgItem)) return 0;
    GetDlgItemTextW(hDlg, nIDDlgItem, text, 64);
    const wchar_t* p = text;
    while (*p == L' ') ++p;
    bool negative = false;
    if (bSigned && (*p == L'-' || *p == L'+')) negative = *p++ == L'-';
    if (*p < L'0' || *p > L'9') return 0;
    unsigned long long value = 0;
    for (; *p >= L'0' && *p <= L'9'; ++p) {
        value = value * 10 + unsigned(*p - L'0');
        // Tested after each digit, so `value` is at most 0xFFFFFFFF before the next multiplication
        // and cannot overflow 64 bits.
        if (value > (bSigned ? 0x80000000ull : 0xFFFFFFFFull)) return 0;  // out of range: not translated
    }
    while (*p == L' ') ++p;
    if (*p) return 0;
    // The limit above lets 2147483648 through for the negative case; without a minus sign it does
    // not fit an int.
    if (bSigned && !negative && value > 0x7FFFFFFFull) return 0;
    if (lpTranslated) *lpTranslated = TRUE;
    return negative ? UINT(-static_cast<long long>(value)) : UINT(value);
}

extern "C" BOOL SetDlgItemInt(HWND hDlg, int nIDDlgItem, UINT uValue, BOOL bSigned) {
    // The same bits read either way: 0xFFFFFFFF is written as "-1" when signed and as "4294967295"
    // when not.
    std::wstring text = bSigned ? std::to_wstring(int(uValue)) : std::to_wstring(uValue);
    return SetDlgItemTextW(hDlg, nIDDlgItem, text.c_str());
}

extern "C" LRESULT SendDlgItemMessageW(HWND hDlg, int nIDDlgItem, UINT Msg, WPARAM wParam, LPARAM lParam) {
    HWND item = GetDlgItem(hDlg, nIDDlgItem);
    return item ? SendMessageW(item, Msg, wParam, lParam) : 0;
}

extern "C" BOOL CheckDlgButton(HWND hDlg, int nIDButton, UINT uCheck) {
    HWND item = GetDlgItem(hDlg, nIDButton);
    if (!item) return FALSE;
    SendMessageW(item, BM_SETCHECK, uCheck, 0);
    return TRUE;
}

extern "C" UINT IsDlgButtonChecked(HWND hDlg, int nIDButton) {
    return UINT(SendDlgItemMessageW(hDlg, nIDButton, BM_GETCHECK, 0, 0));
}

extern "C" BOOL CheckRadioButton(HWND hDlg, int nIDFirstButton, int nIDLastButton, int nIDCheckButton) {
    bool any = false;
    // Both ends are included and ids without a control are skipped. If nIDCheckButton lies outside
    // the range, the whole group ends up unchecked.
    for (int id = nIDFirstButton; id <= nIDLastButton; ++id) {
        if (HWND item = GetDlgItem(hDlg, id)) {
            SendMessageW(item, BM_SETCHECK, id == nIDCheckButton ? BST_CHECKED : BST_UNCHECKED, 0);
            any = true;
        }
    }
    return any;
}

// Uses the same conversion as the controls in CreateFromTemplate, so results line up with them.
// With Scale() at 1, {0, 0, 50, 14} becomes {0, 0, 75, 23}.
extern "C" BOOL MapDialogRect(HWND hDlg, LPRECT lpRect) {
    if (!lpRect || !IsWindow(hDlg)) return FALSE;
    *lpRect = RECT{DluX(lpRect->left), DluY(lpRect->top), DluX(lpRect->right), DluY(lpRect->bottom)};
    return TRUE;
}

extern "C" LONG GetDialogBaseUnits(void) {
    return MAKELONG(BaseX(), BaseY());
}
