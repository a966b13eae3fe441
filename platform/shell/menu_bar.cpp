// Menu bars: the soft-key bar at the bottom of the screen, its buttons from an SHMENUBAR
// resource or a menu, the soft keys that press them, and the tool-bar messages callers send.
#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "handset/aygshell.h"
#include "handset/dialogs.h"
#include "handset/gdi.h"
#include "handset/host/chrome.h"
#include "handset/host/key_router.h"
#include "handset/host/modules.h"
#include "handset/menus.h"
#include "handset/modules.h"
#include "handset/sip.h"
#include "handset/text.h"
#include "handset/user.h"

namespace {

using namespace hs::chrome;

constexpr int kBarHeight = 26;  // before scaling, as SM_CYMENU
constexpr int kTextHeight = 13;
constexpr int kSipWidth = 40;
// Kept apart from -1, nothing pressed, and from button indexes, which start at 0, so that the one
// pressed field can tell all three cases.
constexpr int kSipButton = -2;
// The record's size on the phone itself, which callers written for it pass.
constexpr DWORD kPlatformRecordSize = 36;

// State and style hold the tool-bar's own TBSTATE and TBSTYLE bits, so the TB_ messages read and
// write them unconverted. The menu is a borrowed handle: the bar's end destroys the bar's whole
// menu, not this one by itself.
struct Button {
    int command = 0;
    BYTE state = TBSTATE_ENABLED;
    BYTE style = TBSTYLE_BUTTON;
    std::wstring text;
    HMENU menu = nullptr;  // the button's pop-up menu, or none
    int image = I_IMAGENONE;
};

// SHMBOF_ bits for one key. An entry may stay in the map with no bits set; UpdateRoutes then
// leaves its key out.
struct Override {
    DWORD flags = 0;
};

// Made by SHCreateMenuBar, reached through the window's user data and deleted at WM_NCDESTROY. The
// fields shown and shownAt are written under g_lock, because RouteKey reads them there.
struct Bar {
    HWND window = nullptr;
    HWND owner = nullptr;   // the top-level window whose keys the bar takes
    HWND parent = nullptr;  // where commands go
    bool shown = false;     // kept for the key router, which may not ask the window system
    uint64_t shownAt = 0;   // when it was last shown, and so raised: the newest shown is on top
    HMENU menu = nullptr;   // owned
    std::vector<Button> buttons;
    std::map<UINT, Override> overrides;
    int pressed = -1;        // button index shown pressed, or kSipButton
    bool sipButton = false;  // the input panel's button between the soft keys
};

// Guards the three tables below and each bar's shown and shownAt. RouteKey takes it while the
// window system's lock is held, so never call the window system while holding it: the opposite
// order could deadlock.
std::mutex g_lock;
// Takes RouteKey from a window to its record without asking the window system. Callers hold
// g_lock, as for the two tables that follow.
std::map<HWND, Bar*>& Bars() {
    static auto* bars = new std::map<HWND, Bar*>;  // never destroyed: threads may outlive statics
    return *bars;
}
// Bars by their owner's window, newest last, read by the key router under the window system's
// lock: kept apart so that the router takes only this lock.
std::map<HWND, std::vector<HWND>>& ByOwner() {
    static auto* byOwner = new std::map<HWND, std::vector<HWND>>;
    return *byOwner;
}
std::map<HWND, std::vector<UINT>>& RoutedKeys() {  // bar -> keys it takes
    static auto* keys = new std::map<HWND, std::vector<UINT>>;
    return *keys;
}

// Null until SHCreateMenuBar attaches the record, and again once WM_NCDESTROY has cleared it.
Bar* BarOf(HWND hwnd) {
    return reinterpret_cast<Bar*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
}

// The input panel's button, in the middle of the bar (empty when the bar has none).
RECT SipRect(HWND hwnd, const Bar& bar) {
    RECT r;
    GetClientRect(hwnd, &r);
    if (!bar.sipButton) return RECT{};
    // On a bar 240 wide at scale 1 the middle is 120 and the button spans 100 to 140.
    const int mid = (r.left + r.right) / 2;
    return RECT{mid - Px(kSipWidth) / 2, r.top, mid + Px(kSipWidth) / 2, r.bottom};
}

// Where the shown buttons sit: each button keeps its place (a hidden left button leaves the
// left empty); two places at least, sharing the bar around the input panel's button.
std::vector<RECT> Slots(HWND hwnd, const Bar& bar, std::vector<int>* order) {
    order->clear();
    RECT r;
    GetClientRect(hwnd, &r);
    std::vector<RECT> slots;
    // At scale 1, a 240 wide bar with two buttons and the 40 wide gap gives each 100: 0 to 100 and
    // 140 to 240. A lone button still gets only the left half.
    const int n = std::max<int>(2, int(bar.buttons.size()));
    const int gap = bar.sipButton ? Px(kSipWidth) : 0;
    const int width = (r.right - r.left - gap) / n;
    for (size_t i = 0; i < bar.buttons.size(); ++i) {
        if (bar.buttons[i].state & TBSTATE_HIDDEN) continue;
        const int left = r.left + int(i) * width + (int(i) >= n / 2 ? gap : 0);
        // Hidden buttons have no slot, so a slot's position can differ from its button's index;
        // order maps the one to the other.
        order->push_back(int(i));
        // The last button runs to the right edge and takes what the division left over: three in
        // 320 without a gap are 106 wide, the last from 212 to 320.
        slots.push_back(RECT{left, r.top, int(i) + 1 == n ? r.right : left + width, r.bottom});
    }
    return slots;
}

// A small keyboard: a key cap with two rows of keys and a space bar.
void PaintSipButton(HDC hdc, const RECT& cell, bool pressed) {
    if (pressed) FillGradient(hdc, cell, colour::kBarPressedTop, colour::kBarPressedBottom);
    const int w = Px(20), h = Px(13);
    const int x = (cell.left + cell.right - w) / 2, y = (cell.top + cell.bottom - h) / 2;
    RoundBox(hdc, RECT{x, y, x + w, y + h}, Px(2), colour::kBarText, colour::kBarText, CLR_INVALID);
    // At scale 1 the upper keys start 2, 6, 10 and 14 from the cap's left edge, and the lower row
    // sits 1 further right, as on a real keyboard.
    const int key = Px(2), step = Px(4);
    for (int row = 0; row < 2; ++row) {
        for (int col = 0; col < 4; ++col) {
            const int kx = x + Px(2) + col * step + (row ? Px(1) : 0), ky = y + Px(2) + row * step;
            Fill(hdc, RECT{kx, ky, kx + key, ky + key}, colour::kBarBottom);
        }
    }
    Fill(hdc, RECT{x + Px(5), y + h - Px(4), x + w - Px(5), y + h - Px(2)}, colour::kBarBottom);
}

// When SipGetInfo fails the panel counts as down, so the tap asks for it to be shown.
void ToggleSip() {
    SIPINFO info{};
    info.cbSize = sizeof info;
    const bool up = SipGetInfo(&info) && (info.fdwFlags & SIPF_ON);
    SipShowIM(up ? SIPF_OFF : SIPF_ON);
}

void Paint(HWND hwnd) {
    PAINTSTRUCT ps;
    HDC hdc = BeginPaint(hwnd, &ps);
    Bar* bar = BarOf(hwnd);
    if (hdc && bar) {
        RECT r;
        GetClientRect(hwnd, &r);
        FillGradient(hdc, r, colour::kBarTop, colour::kBarBottom);
        Fill(hdc, RECT{r.left, r.top, r.right, r.top + Scale()}, 0x00786A5C);
        std::vector<int> order;
        const std::vector<RECT> slots = Slots(hwnd, *bar, &order);
        HFONT font = Font(kTextHeight, true);
        if (bar->sipButton) PaintSipButton(hdc, SipRect(hwnd, *bar), bar->pressed == kSipButton);
        for (size_t i = 0; i < slots.size(); ++i) {
            const Button& b = bar->buttons[size_t(order[i])];
            RECT slot = slots[i];
            // Compares button indexes, not slot positions, which differ once a button is hidden.
            if (bar->pressed == order[i])
                FillGradient(hdc, slot, colour::kBarPressedTop, colour::kBarPressedBottom);
            // A divider at the left edge of each button but the first, over about the middle half
            // of the height: 6 to 20 of 26. With the input panel's button between the soft keys
            // none is drawn.
            if (order[i] > 0 && !bar->sipButton) {
                const int h = slot.bottom - slot.top;
                Fill(hdc, RECT{slot.left, slot.top + h / 4, slot.left + Scale(), slot.bottom - h / 4},
                     0x00907F70);
            }
            std::wstring text = b.text;
            // Menu labels mark their access key with an ampersand, so "&Menu" is painted as
            // "Menu".
            text.erase(std::remove(text.begin(), text.end(), L'&'), text.end());
            const bool enabled = (b.state & TBSTATE_ENABLED) != 0;
            Text(hdc, RECT{slot.left + Px(4), slot.top, slot.right - Px(4), slot.bottom}, text.c_str(),
                 enabled ? colour::kBarText : colour::kBarTextDisabled, font,
                 DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS);
        }
    }
    EndPaint(hwnd, &ps);
}

// Where taps and soft keys meet. A button with a menu opens it and its command is not sent;
// otherwise a nonzero command goes to the parent. Disabled or hidden buttons and indexes out of
// range do nothing.
void Press(HWND hwnd, Bar* bar, int index, bool rightSide) {
    if (index < 0 || size_t(index) >= bar->buttons.size()) return;
    // A copy, since messages handled while the menu is open may change the buttons or free the
    // bar.
    const Button b = bar->buttons[size_t(index)];
    if (!(b.state & TBSTATE_ENABLED) || (b.state & TBSTATE_HIDDEN)) return;
    bar->pressed = index;
    InvalidateRect(hwnd, nullptr, FALSE);
    // Paints the pressed look at once: TrackPopupMenuEx does not return until the menu closes, and
    // the look is taken back after that.
    UpdateWindow(hwnd);
    if (b.menu) {
        RECT r;
        GetWindowRect(hwnd, &r);
        const UINT align = (rightSide ? TPM_RIGHTALIGN : TPM_LEFTALIGN) | TPM_BOTTOMALIGN;
        // The menu is to keep off the bar's own rectangle; its bottom edge is aligned to the bar's
        // top, so it opens upwards.
        TPMPARAMS exclude{sizeof(TPMPARAMS), r};
        TrackPopupMenuEx(b.menu, align, rightSide ? r.right - Px(1) : r.left + Px(1), r.top, bar->parent,
                         &exclude);
    } else if (b.command) {
        // Posted, not sent, so the press is finished before the parent acts on the command.
        PostMessageW(bar->parent, WM_COMMAND, MAKEWPARAM(b.command, 0), 0);
    }
    // The bar may have been destroyed while its menu was open, and WM_NCDESTROY frees the record,
    // so the window is checked before bar is touched again.
    if (IsWindow(hwnd)) {
        bar->pressed = -1;
        InvalidateRect(hwnd, nullptr, FALSE);
    }
}

// The soft key's button: soft1 the first, soft2 the second (a hidden one presses nothing).
void SoftKey(HWND hwnd, Bar* bar, UINT vk) {
    // The first key opens its menu from the left edge of the bar, the second from the right, each
    // above its own button.
    Press(hwnd, bar, vk == VK_TSOFT1 ? 0 : 1, vk == VK_TSOFT2);
}

// The first match wins. Pop-up buttons made by FromMenu all have command 0, so beyond the first of
// them they are reached by index, not by command.
int IndexOf(const Bar& bar, WPARAM command) {
    for (size_t i = 0; i < bar.buttons.size(); ++i) {
        if (bar.buttons[i].command == int(command)) return int(i);
    }
    return -1;
}

// An unknown command changes nothing. The TB_ cases in BarProc look the command up again to tell
// the caller whether it was found.
void SetStateBit(HWND hwnd, Bar* bar, WPARAM command, BYTE bit, bool on) {
    const int i = IndexOf(*bar, command);
    if (i < 0) return;
    BYTE& state = bar->buttons[size_t(i)].state;
    state = on ? BYTE(state | bit) : BYTE(state & ~bit);
    InvalidateRect(hwnd, nullptr, FALSE);
}

// The button is named by index with TBIF_BYINDEX, else by command. Gives -1 for a null record or
// no such button, TRUE after a set, and the button's index after a get.
LRESULT ButtonInfo(HWND hwnd, Bar* bar, WPARAM which, TBBUTTONINFOW* info, bool set) {
    if (!info) return -1;
    const int i = (info->dwMask & TBIF_BYINDEX) ? int(which) : IndexOf(*bar, which);
    if (i < 0 || size_t(i) >= bar->buttons.size()) return -1;
    Button& b = bar->buttons[size_t(i)];
    const DWORD mask = info->dwMask;
    if (set) {
        if (mask & TBIF_COMMAND) b.command = info->idCommand;
        if (mask & TBIF_IMAGE) b.image = info->iImage;
        if (mask & TBIF_STATE) b.state = info->fsState;
        if (mask & TBIF_STYLE) b.style = info->fsStyle;
        // A button's lParam is its pop-up menu here, so setting it changes what the button opens.
        if (mask & TBIF_LPARAM) b.menu = reinterpret_cast<HMENU>(info->lParam);
        if ((mask & TBIF_TEXT) && info->pszText) b.text = info->pszText;
        InvalidateRect(hwnd, nullptr, FALSE);
        return TRUE;
    }
    if (mask & TBIF_COMMAND) info->idCommand = b.command;
    if (mask & TBIF_IMAGE) info->iImage = b.image;
    if (mask & TBIF_STATE) info->fsState = b.state;
    if (mask & TBIF_STYLE) info->fsStyle = b.style;
    if (mask & TBIF_LPARAM) info->lParam = reinterpret_cast<DWORD_PTR>(b.menu);
    // At most cchText - 1 characters are copied, then the terminator: room for 5 turns "Options"
    // into "Opti".
    if ((mask & TBIF_TEXT) && info->pszText && info->cchText > 0) {
        const size_t n = std::min<size_t>(b.text.size(), size_t(info->cchText - 1));
        std::wmemcpy(info->pszText, b.text.data(), n);
        info->pszText[n] = 0;
    }
    return i;
}

// Rebuilds the bar's keys from its overrides, so it must run after every change to them. Both soft
// keys are listed even without an override. One that has flags is listed twice, which makes no
// difference to RouteKey's search.
void UpdateRoutes(HWND hwnd, const Bar& bar) {
    std::lock_guard<std::mutex> guard(g_lock);
    std::vector<UINT>& keys = RoutedKeys()[hwnd];
    keys = {VK_TSOFT1, VK_TSOFT2};
    for (const auto& [vk, o] : bar.overrides) {
        if (o.flags) keys.push_back(vk);
    }
}

LRESULT CALLBACK BarProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    Bar* bar = BarOf(hwnd);
    // Messages sent during CreateWindowExW arrive before the record is attached and get the
    // default handling.
    if (!bar) return DefWindowProcW(hwnd, msg, wParam, lParam);
    switch (msg) {
        case WM_PAINT:
            Paint(hwnd);
            return 0;
        case WM_ERASEBKGND:
            // Claims the erasing as done: Paint covers the whole client area, and erasing first
            // would only flicker.
            return 1;
        case WM_MOUSEACTIVATE:
            // A tap on the bar leaves the caller's window active.
            return 3;  // MA_NOACTIVATE
        case WM_WINDOWPOSCHANGED: {
            const auto* pos = reinterpret_cast<const WINDOWPOS*>(lParam);
            // Only showing or hiding counts here; a plain move or resize leaves the record as it
            // was.
            if (pos && (pos->flags & (SWP_SHOWWINDOW | SWP_HIDEWINDOW))) {
                std::lock_guard<std::mutex> guard(g_lock);
                // One counter for all bars, guarded by g_lock: a bar shown later gets a higher
                // number, which RouteKey compares.
                static uint64_t shows = 0;
                bar->shown = (pos->flags & SWP_SHOWWINDOW) != 0;
                if (bar->shown) bar->shownAt = ++shows;
            }
            return DefWindowProcW(hwnd, msg, wParam, lParam);
        }
        case WM_LBUTTONDOWN: {
            std::vector<int> order;
            const std::vector<RECT> slots = Slots(hwnd, *bar, &order);
            POINT pt{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
            const RECT sip = SipRect(hwnd, *bar);
            if (PtInRect(&sip, pt)) {
                bar->pressed = kSipButton;
                // With the capture the release comes here even when the stylus has left the bar,
                // so the pressed look is always taken back.
                SetCapture(hwnd);
                InvalidateRect(hwnd, nullptr, FALSE);
            }
            for (size_t i = 0; i < slots.size(); ++i) {
                if (PtInRect(&slots[i], pt)) {
                    bar->pressed = order[i];
                    SetCapture(hwnd);
                    InvalidateRect(hwnd, nullptr, FALSE);
                }
            }
            return 0;
        }
        case WM_LBUTTONUP: {
            // Without the capture the press did not begin on this bar, or was taken from it, and
            // the release is ignored.
            if (GetCapture() != hwnd) return 0;
            ReleaseCapture();
            std::vector<int> order;
            const std::vector<RECT> slots = Slots(hwnd, *bar, &order);
            POINT pt{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
            const int was = bar->pressed;
            bar->pressed = -1;
            InvalidateRect(hwnd, nullptr, FALSE);
            const RECT sip = SipRect(hwnd, *bar);
            if (was == kSipButton && PtInRect(&sip, pt)) ToggleSip();
            for (size_t i = 0; i < slots.size(); ++i) {
                // Acts only when the stylus is lifted over the button it went down on; sliding off
                // cancels the press.
                if (order[i] == was && PtInRect(&slots[i], pt)) Press(hwnd, bar, was, was == 1);
            }
            return 0;
        }
        case WM_KEYDOWN:
        case WM_KEYUP: {
            const UINT vk = UINT(wParam);
            auto o = bar->overrides.find(vk);
            const DWORD flags = o == bar->overrides.end() ? 0 : o->second.flags;
            // The parent hears of both the press and the release, the release marked by MOD_KEYUP,
            // and this happens before the bar's own action.
            if (flags & SHMBOF_NOTIFY) {
                const WORD modifiers = msg == WM_KEYUP ? MOD_KEYUP : 0;
                SendMessageW(bar->parent, WM_HOTKEY, vk, MAKELPARAM(modifiers, vk));
            }
            // Bit 30 of lParam is set when the key was already down, so holding a soft key presses
            // its button once. SHMBOF_NODEFAULT leaves the key to the parent alone.
            if (!(flags & SHMBOF_NODEFAULT) && msg == WM_KEYDOWN && !(lParam & (LPARAM(1) << 30)) &&
                (vk == VK_TSOFT1 || vk == VK_TSOFT2)) {
                SoftKey(hwnd, bar, vk);
            }
            return 0;
        }
        case SHCMBM_OVERRIDEKEY: {
            const UINT vk = UINT(wParam);
            const DWORD mask = LOWORD(lParam), values = HIWORD(lParam);
            Override& o = bar->overrides[vk];
            // Only the bits in the mask change: flags 1 with mask 2 and values 2 become 3, and
            // with mask 3 and values 2 they become 2.
            o.flags = (o.flags & ~mask) | (values & mask);
            UpdateRoutes(hwnd, *bar);
            return TRUE;
        }
        case SHCMBM_GETMENU:
            return reinterpret_cast<LRESULT>(bar->menu);
        // The value is tried as a button's command first; when no button has it, it is taken as a
        // position in the bar's menu.
        case SHCMBM_GETSUBMENU: {
            const int i = IndexOf(*bar, WPARAM(lParam));
            if (i >= 0) return reinterpret_cast<LRESULT>(bar->buttons[size_t(i)].menu);
            return reinterpret_cast<LRESULT>(GetSubMenu(bar->menu, int(lParam)));
        }
        // The replaced menu is handed back, not destroyed.
        case SHCMBM_SETSUBMENU: {
            const int i = IndexOf(*bar, wParam);
            if (i < 0) return 0;
            HMENU old = bar->buttons[size_t(i)].menu;
            bar->buttons[size_t(i)].menu = reinterpret_cast<HMENU>(lParam);
            return reinterpret_cast<LRESULT>(old);
        }
        case TB_ENABLEBUTTON:
            SetStateBit(hwnd, bar, wParam, TBSTATE_ENABLED, LOWORD(lParam) != 0);
            return IndexOf(*bar, wParam) >= 0;
        case TB_HIDEBUTTON:
            SetStateBit(hwnd, bar, wParam, TBSTATE_HIDDEN, LOWORD(lParam) != 0);
            return IndexOf(*bar, wParam) >= 0;
        case TB_CHECKBUTTON:
            SetStateBit(hwnd, bar, wParam, TBSTATE_CHECKED, LOWORD(lParam) != 0);
            return IndexOf(*bar, wParam) >= 0;
        case TB_PRESSBUTTON:
            SetStateBit(hwnd, bar, wParam, TBSTATE_PRESSED, LOWORD(lParam) != 0);
            return IndexOf(*bar, wParam) >= 0;
        case TB_ISBUTTONENABLED: {
            const int i = IndexOf(*bar, wParam);
            return i >= 0 && (bar->buttons[size_t(i)].state & TBSTATE_ENABLED);
        }
        case TB_ISBUTTONHIDDEN: {
            const int i = IndexOf(*bar, wParam);
            return i >= 0 && (bar->buttons[size_t(i)].state & TBSTATE_HIDDEN);
        }
        case TB_BUTTONCOUNT:
            // Hidden buttons count; separators do not, as neither loader keeps them.
            return LRESULT(bar->buttons.size());
        case TB_GETBUTTONINFO:
        case TB_SETBUTTONINFO:
            return ButtonInfo(hwnd, bar, wParam, reinterpret_cast<TBBUTTONINFOW*>(lParam),
                              msg == TB_SETBUTTONINFO);
        // The tables are cleared first, under the lock, so that RouteKey cannot find a record
        // about to be freed. The user data is cleared before the delete, so that a later message
        // finds no record.
        case WM_NCDESTROY: {
            {
                std::lock_guard<std::mutex> guard(g_lock);
                Bars().erase(hwnd);
                RoutedKeys().erase(hwnd);
                auto& list = ByOwner()[bar->owner];
                list.erase(std::remove(list.begin(), list.end(), hwnd), list.end());
                // Drops the owner's entry with its last bar, including one that the lookup above
                // has just created.
                if (list.empty()) ByOwner().erase(bar->owner);
            }
            SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
            if (bar->menu) DestroyMenu(bar->menu);
            delete bar;
            return DefWindowProcW(hwnd, msg, wParam, lParam);
        }
        default:
            return DefWindowProcW(hwnd, msg, wParam, lParam);
    }
}

// Under the window system's lock: only this module's own tables.
HWND RouteKey(HWND topLevel, UINT vk) {
    std::lock_guard<std::mutex> guard(g_lock);
    auto it = ByOwner().find(topLevel);
    if (it == ByOwner().end()) return nullptr;
    // The shown bar on top that takes the key: the one shown last (showing raises it), so that a
    // widget's bar shown over another's gets the soft keys it shows.
    HWND chosen = nullptr;
    // Of two shown bars that take the key, shown 3rd and 5th, the 5th gets it, whichever was
    // created first. Null means that no bar takes it.
    uint64_t newest = 0;
    for (HWND bar : it->second) {
        auto keys = RoutedKeys().find(bar);
        if (keys == RoutedKeys().end()) continue;
        if (std::find(keys->second.begin(), keys->second.end(), vk) == keys->second.end()) continue;
        auto record = Bars().find(bar);
        if (record == Bars().end() || !record->second->shown) continue;
        if (!chosen || record->second->shownAt > newest) {
            chosen = bar;
            newest = record->second->shownAt;
        }
    }
    return chosen;
}

// The static runs once, even when several threads make their first bar together. Its result is
// kept, so a failed registration is not tried again.
bool Registered() {
    static const bool done = [] {
        hs::user::SetKeyRouter(RouteKey);
        return RegisterOwnClass(MENUBAR_CLASS, BarProc) != 0;
    }();
    return done;
}

std::wstring StringOf(HINSTANCE instance, int id) {
    const wchar_t* text = nullptr;
    // With a buffer size of 0, LoadStringW hands back a pointer into the resource itself. That
    // text need not end in a null, so the returned length sets its end.
    const int n = LoadStringW(instance, UINT(id), reinterpret_cast<LPWSTR>(&text), 0);
    return n > 0 && text ? std::wstring(text, size_t(n)) : std::wstring();
}

// SHMENUBAR: WORD menu id, WORD count, then per button 7 WORDs: image, command, state, style,
// string id, 0, sub-menu index (NOMENU: none).
bool FromMenuBarResource(HINSTANCE instance, UINT id, Bar* bar) {
    const void* bytes = nullptr;
    DWORD size = 0;
    if (!hs::modules::FindResourceData(instance, RT_RCDATA, MAKEINTRESOURCE(id), &bytes, &size)) return false;
    // Copied bytewise, as the data need not be aligned for a WORD. It checks no bounds: the size
    // tests below must come before the reads they cover.
    auto word = [&](size_t i) {
        WORD w;
        std::memcpy(&w, static_cast<const BYTE*>(bytes) + 2 * i, 2);
        return w;
    };
    if (size < 4) return false;
    const WORD menuId = word(0), count = word(1);
    // The 4 byte header plus 14 bytes a button: two buttons need 32 bytes.
    if (size < 4 + size_t(count) * 14) {
        SetLastError(ERROR_INVALID_DATA);
        return false;
    }
    bar->menu = menuId ? LoadMenuW(instance, MAKEINTRESOURCE(menuId)) : nullptr;
    for (WORD i = 0; i < count; ++i) {
        // Counted in words: button 0 starts at word 2, button 1 at word 9.
        const size_t at = 2 + size_t(i) * 7;
        Button b;
        // Read as signed, so that 0xFFFE comes out as -2, which is I_IMAGENONE.
        b.image = short(word(at));
        b.command = word(at + 1);
        b.state = BYTE(word(at + 2));
        b.style = BYTE(word(at + 3));
        const WORD text = word(at + 4);
        const WORD sub = word(at + 6);
        if (text) b.text = StringOf(instance, text);
        if (sub != NOMENU && bar->menu) b.menu = GetSubMenu(bar->menu, sub);
        // Separators are left out, so the soft keys and index lookups count real buttons only.
        if (b.style & TBSTYLE_SEP) continue;
        bar->buttons.push_back(b);
    }
    return true;
}

// SHCMBF_HMENU: each top-level item of the menu is a button; a pop-up item opens its menu.
bool FromMenu(HINSTANCE instance, UINT id, Bar* bar) {
    // The bar owns this menu and the buttons borrow its sub-menus, so it must live as long as they
    // do.
    bar->menu = LoadMenuW(instance, MAKEINTRESOURCE(id));
    if (!bar->menu) return false;
    const int n = GetMenuItemCount(bar->menu);
    for (int i = 0; i < n; ++i) {
        wchar_t text[256];
        GetMenuStringW(bar->menu, UINT(i), text, 256, MF_BYPOSITION);
        const UINT state = GetMenuState(bar->menu, UINT(i), MF_BYPOSITION);
        if (state & MF_SEPARATOR) continue;
        Button b;
        b.text = text;
        b.menu = GetSubMenu(bar->menu, i);
        // GetMenuItemID gives -1 for a pop-up item, so such a button gets 0, which Press never
        // posts.
        b.command = b.menu ? 0 : int(GetMenuItemID(bar->menu, i));
        b.style = b.menu ? TBSTYLE_DROPDOWN : TBSTYLE_BUTTON;
        // A greyed item gets no state bits: it is painted in the disabled colour and Press refuses
        // it until TB_ENABLEBUTTON turns it on.
        b.state = (state & (MF_GRAYED | MF_DISABLED)) ? 0 : TBSTATE_ENABLED;
        bar->buttons.push_back(b);
    }
    return true;
}

}  // namespace

// Fills a record from the resource, creates the window, attaches the record, enters it in the
// tables and only then shows it. Until the record is attached each failure must free it and its
// menu here; afterwards WM_NCDESTROY does.
extern "C" BOOL SHCreateMenuBar(SHMENUBARINFO* pmbi) {
    if (!pmbi || (pmbi->cbSize != sizeof(SHMENUBARINFO) && pmbi->cbSize != kPlatformRecordSize) ||
        !IsWindow(pmbi->hwndParent)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    pmbi->hwndMB = nullptr;
    if (!Registered()) return FALSE;
    auto* bar = new Bar;
    bar->sipButton = !(pmbi->dwFlags & SHCMBF_HIDESIPBUTTON);
    // Keys are routed by top-level window, so the owner is found by climbing out of child windows,
    // while commands still go to the window the caller gave.
    HWND owner = pmbi->hwndParent;
    while (GetWindowLongW(owner, GWL_STYLE) & WS_CHILD) owner = GetParent(owner);
    bar->parent = pmbi->hwndParent;
    if (!(pmbi->dwFlags & SHCMBF_EMPTYBAR) && pmbi->nToolBarId) {
        const bool ok = (pmbi->dwFlags & SHCMBF_HMENU)
                            ? FromMenu(pmbi->hInstRes, pmbi->nToolBarId, bar)
                            : FromMenuBarResource(pmbi->hInstRes, pmbi->nToolBarId, bar);
        if (!ok) {
            if (bar->menu) DestroyMenu(bar->menu);
            delete bar;
            // Makes sure a failed load leaves the caller an error code, without replacing one
            // already set.
            if (GetLastError() == ERROR_SUCCESS) SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
            return FALSE;
        }
    }
    const int height = GetSystemMetrics(SM_CYMENU);
    const int width = GetSystemMetrics(SM_CXSCREEN);
    // On a screen 320 high with a bar of 26 the top is 294.
    const int top = GetSystemMetrics(SM_CYSCREEN) - height;
    HWND hwnd = CreateWindowExW(WS_EX_NOACTIVATE, MENUBAR_CLASS, L"", WS_POPUP, 0, top, width, height, owner,
                                nullptr, pmbi->hInstRes, nullptr);
    if (!hwnd) {
        if (bar->menu) DestroyMenu(bar->menu);
        delete bar;
        return FALSE;
    }
    bar->window = hwnd;
    bar->owner = owner;
    // From here on the window owns the record and frees it when destroyed.
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(bar));
    {
        std::lock_guard<std::mutex> guard(g_lock);
        Bars()[hwnd] = bar;
        ByOwner()[owner].push_back(hwnd);
    }
    // Outside the block above, because UpdateRoutes takes g_lock itself and a std::mutex cannot be
    // taken twice by one thread.
    UpdateRoutes(hwnd, *bar);
    // Must come after the record is attached: WM_WINDOWPOSCHANGED marks the bar as shown only
    // then, and RouteKey passes over bars not so marked.
    if (!(pmbi->dwFlags & SHCMBF_HIDDEN)) ShowWindow(hwnd, SW_SHOWNOACTIVATE);
    pmbi->hwndMB = hwnd;
    return TRUE;
}

// Gives the bar created last for this owner, shown or not. Bars are listed under their top-level
// owner, so a child window finds none.
extern "C" HWND SHFindMenuBar(HWND hwnd) {
    std::lock_guard<std::mutex> guard(g_lock);
    auto it = ByOwner().find(hwnd);
    return it == ByOwner().end() || it->second.empty() ? nullptr : it->second.back();
}
