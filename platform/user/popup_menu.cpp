// Pop-up menus: TrackPopupMenuEx shows a menu (and the sub-menus opened from it) in windows of
// its own above everything, takes the pointer with the capture and reads the thread's keys
// until an item is chosen or the menu is cancelled.
#include <algorithm>
#include <memory>
#include <vector>

#include "handset/gdi.h"
#include "handset/host/chrome.h"
#include "handset/kernel.h"
#include "handset/menus.h"
#include "handset/text.h"
#include "handset/user.h"
#include "menus.h"
#include "metrics.h"

#ifndef ERROR_POPUP_ALREADY_ACTIVE
#define ERROR_POPUP_ALREADY_ACTIVE 1446L
#endif

namespace hs::user {

namespace {
constexpr const wchar_t* kClass = L"HHPopupMenu";
constexpr int kRow = 24;  // before scaling
constexpr int kSeparator = 9;
constexpr int kFontHeight = 13;
constexpr int kMarginLeft = 22;   // room for the check mark
constexpr int kMarginRight = 18;  // room for the sub-menu arrow
constexpr int kMinWidth = 96;

// Set by EndMenu and checked by Run after each message it reads. TrackPopupMenuEx resets it on
// both sides of the menu, so a late request can't close the next one.
thread_local bool t_endMenu = false;
// Either 0 or 1: TrackPopupMenuEx refuses a second menu on a thread that already shows one.
// Sub-menus are levels of the same Tracker and don't count.
thread_local int t_depth = 0;

// One open menu window. rows[i] is the place of items[i], so both vectors must keep the same
// length and order.
struct Level {
    HMENU menu = nullptr;
    std::vector<MenuItemView> items;
    std::vector<RECT> rows;  // client coordinates
    HWND window = nullptr;
    // -1 when no row is highlighted.
    int selected = -1;
    RECT frame{};  // screen
};

// Greyed items can be highlighted; Activate is what refuses to carry them out.
bool Selectable(const MenuItemView& item) {
    return !(item.flags & MF_SEPARATOR);
}
bool Enabled(const MenuItemView& item) {
    return !(item.flags & (MF_GRAYED | MF_DISABLED));
}

void PaintLevel(HWND hwnd, const Level& level) {
    PAINTSTRUCT ps;
    HDC hdc = BeginPaint(hwnd, &ps);
    if (hdc) {
        using namespace chrome;
        RECT r;
        GetClientRect(hwnd, &r);
        Fill(hdc, r, colour::kMenuFace);
        Frame(hdc, r, colour::kMenuBorder);
        HFONT font = Font(kFontHeight, false);
        for (size_t i = 0; i < level.items.size(); ++i) {
            const MenuItemView& item = level.items[i];
            RECT row = level.rows[i];
            if (item.flags & MF_SEPARATOR) {
                // The line is drawn in the middle of the row, as thick as the scale, and stops
                // short of both edges.
                const int mid = (row.top + row.bottom) / 2;
                Fill(hdc, RECT{row.left + Px(6), mid, row.right - Px(6), mid + Scale()},
                     colour::kMenuSeparator);
                continue;
            }
            const bool selected = int(i) == level.selected;
            if (selected) FillGradient(hdc, row, colour::kSelectTop, colour::kSelectBottom);
            const COLORREF ink =
                !Enabled(item) ? colour::kMenuGrey : (selected ? colour::kSelectText : colour::kMenuText);
            if (item.flags & MF_CHECKED) {
                RECT mark{row.left, row.top, row.left + Px(kMarginLeft), row.bottom};
                Text(hdc, mark, (item.flags & MFT_RADIOCHECK) ? L"\u2022" : L"\u2713", ink,
                     Font(kFontHeight, true), DT_CENTER | DT_VCENTER | DT_SINGLELINE);
            }
            RECT label{row.left + Px(kMarginLeft), row.top, row.right - Px(kMarginRight), row.bottom};
            std::wstring text = item.text;
            std::wstring accelerator;
            // The part after a tab is drawn at the right: "Open\tCtrl+O" shows "Open" on the left
            // and "Ctrl+O" on the right of the same row.
            if (size_t tab = text.find(L'\t'); tab != std::wstring::npos) {
                accelerator = text.substr(tab + 1);
                text.resize(tab);
            }
            // Mnemonic marks aren't shown, so "&Open" is drawn as "Open".
            text.erase(std::remove(text.begin(), text.end(), L'&'), text.end());
            Text(hdc, label, text.c_str(), ink, font, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS);
            if (!accelerator.empty())
                Text(hdc, label, accelerator.c_str(), ink, font, DT_RIGHT | DT_VCENTER | DT_SINGLELINE);
            if (item.flags & MF_POPUP) {
                RECT arrow{row.right - Px(kMarginRight), row.top, row.right - Px(2), row.bottom};
                Text(hdc, arrow, L"\u25B8", ink, font, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
            }
        }
    }
    EndPaint(hwnd, &ps);
}

LRESULT CALLBACK Proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    // Null until Open has stored the pointer, so messages that come while the window is being
    // created get the default handling.
    auto* level = reinterpret_cast<Level*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    switch (msg) {
        case WM_PAINT:
            if (level) {
                PaintLevel(hwnd, *level);
                return 0;
            }
            break;
        case WM_ERASEBKGND:
            // Claims the background is erased, since PaintLevel fills the whole client area
            // itself. This avoids a flash between the two.
            return 1;
        case WM_MOUSEACTIVATE:
            return 3;  // MA_NOACTIVATE
        default:
            break;
    }
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}

[[maybe_unused]] const ATOM g_class = chrome::RegisterOwnClass(kClass, Proc);

// Runs one menu from opening to choice. levels_ is a stack from the first menu to the deepest
// sub-menu; Open pushes, CloseLevel pops, and the last level holds the capture. Open must succeed
// before Run, which returns at once when there is no level.
class Tracker {
public:
    Tracker(HWND owner, UINT flags) : owner_(owner), flags_(flags) {}
    // Closes the deepest level first, so the capture passes back down the stack and is released
    // with the last window.
    ~Tracker() {
        while (!levels_.empty()) CloseLevel();
    }

    bool Open(HMENU menu, int x, int y, const RECT* exclude) {
        auto level = std::make_unique<Level>();
        level->menu = menu;
        // Sent before the menu is read, so the owner can still change its items.
        if (owner_ && !(flags_ & TPM_NONOTIFY))
            SendMessageW(owner_, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(menu),
                         MAKELPARAM(levels_.size(), FALSE));
        if (!ReadMenu(menu, &level->items) || level->items.empty()) return false;
        using namespace chrome;
        HFONT font = Font(kFontHeight, false);
        // Height starts at 1 for the top border and gets 1 more at the end. Two items with a
        // separator between them take 1 + 24 + 9 + 24 + 1 = 59 pixels at scale 1.
        int width = Px(kMinWidth), height = 1;  // inside a one-pixel border
        for (const MenuItemView& item : level->items) {
            const int rowHeight = (item.flags & MF_SEPARATOR) ? Px(kSeparator) : Px(kRow);
            // The right edge is filled in below, once the widest item is known.
            level->rows.push_back(RECT{1, height, 0, height + rowHeight});
            height += rowHeight;
            std::wstring text = item.text;
            for (auto& c : text) {
                // Measured as a space so that label and accelerator, which are drawn in the same
                // row, both fit.
                if (c == L'\t') c = L' ';
            }
            width = std::max(width, TextWidth(text.c_str(), font) + Px(kMarginLeft + kMarginRight + 8));
        }
        height += 1;
        const RECT screen = ScreenRect();
        // Also keeps the clamps below valid, as they need a lower bound that isn't above the upper
        // one.
        width = std::min<int>(width, screen.right - screen.left);
        height = std::min<int>(height, screen.bottom - screen.top);
        for (RECT& row : level->rows) row.right = width - 1;
        // Placement: the alignment flags, then kept on the screen and off the excluded rectangle.
        int left = x, top = y;
        if (flags_ & TPM_RIGHTALIGN) left = x - width;
        if (flags_ & TPM_CENTERALIGN) left = x - width / 2;
        if (flags_ & TPM_BOTTOMALIGN) top = y - height;
        if (flags_ & TPM_VCENTERALIGN) top = y - height / 2;
        // Only the vertical overlap is tested. With an excluded band from 200 to 220, a 100-pixel
        // menu placed at 210 moves up to 100. With a band from 60 to 80 there is no room above, so
        // the menu goes to 80.
        if (exclude && top < exclude->bottom && top + height > exclude->top) {
            top = exclude->top - height >= screen.top ? exclude->top - height : exclude->bottom;
        }
        left = std::clamp<int>(left, screen.left, screen.right - width);
        top = std::clamp<int>(top, screen.top, screen.bottom - height);
        level->frame = RECT{left, top, left + width, top + height};
        level->window = CreateWindowExW(WS_EX_TOPMOST | WS_EX_NOACTIVATE, kClass, L"", WS_POPUP, left, top,
                                        width, height, nullptr, nullptr, nullptr, nullptr);
        if (!level->window) return false;
        // The window keeps a plain pointer to the Level, which stays valid because the Level lives
        // on the heap and doesn't move when levels_ grows. It is set before the window is shown,
        // so the first paint finds it.
        SetWindowLongPtrW(level->window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(level.get()));
        ShowWindow(level->window, SW_SHOWNOACTIVATE);
        levels_.push_back(std::move(level));
        // The newest level takes over the pointer. Run treats any other capture owner as a reason
        // to cancel.
        SetCapture(levels_.back()->window);
        if (levels_.size() == 1 && owner_) SendMessageW(owner_, WM_ENTERMENULOOP, TRUE, 0);
        return true;
    }

    // The command chosen, 0 when cancelled.
    UINT Run() {
        while (!done_ && !levels_.empty()) {
            MSG msg;
            const BOOL got = GetMessageW(&msg, nullptr, 0, 0);
            if (got <= 0) {
                // WM_QUIT was meant for the thread's own loop, so it is posted again with its exit
                // code before the menu ends.
                if (!got) PostQuitMessage(int(msg.wParam));
                break;
            }
            // EndMenu posts WM_NULL to get GetMessageW to return here. Whatever message was read
            // is dropped.
            if (t_endMenu) break;
            if (msg.message >= WM_MOUSEFIRST && msg.message <= WM_MOUSELAST) {
                // msg.pt is in screen coordinates, which is what HitTest compares with the level
                // frames.
                Pointer(msg.message, msg.pt);
            } else if (msg.message == WM_KEYDOWN) {
                Key(UINT(msg.wParam));
            } else if (msg.message == WM_KEYUP || msg.message == WM_CHAR) {
                // Keys belong to the menu while it is up.
            } else if (msg.message == WM_CAPTURECHANGED && IsOurs(msg.hwnd)) {
                break;
            } else {
                // Other messages go on to their windows, so painting and timers continue while the
                // menu is up.
                TranslateMessage(&msg);
                DispatchMessageW(&msg);
            }
            // Tested after each message, because handling one may have moved the capture. Opening
            // or closing a level sets it to the new last level, so this passes then.
            if (!done_ && !levels_.empty() && GetCapture() != levels_.back()->window) {
                // Someone else took the pointer: the menu goes.
                break;
            }
        }
        return chosen_;
    }

private:
    bool IsOurs(HWND hwnd) const {
        for (const auto& l : levels_) {
            if (l->window == hwnd) return true;
        }
        return false;
    }

    void CloseLevel() {
        // Taken out of the stack but kept alive until the end of this method, because the window
        // still points to it while it is being destroyed.
        std::unique_ptr<Level> level = std::move(levels_.back());
        levels_.pop_back();
        if (GetCapture() == level->window) ReleaseCapture();
        DestroyWindow(level->window);
        // The menu below gets the pointer back; without this Run would see a foreign capture and
        // cancel.
        if (!levels_.empty()) SetCapture(levels_.back()->window);
    }

    // Repaints only on a real change, so pointer moves within one row cost nothing.
    void Select(Level& level, int index) {
        if (level.selected == index) return;
        level.selected = index;
        InvalidateRect(level.window, nullptr, FALSE);
    }

    // The level and row under a screen point; false when the point is on none of the menus.
    bool HitTest(POINT pt, size_t* levelIndex, int* row) const {
        // Searches from the deepest level, because sub-menus lie over the menus they were opened
        // from.
        for (size_t i = levels_.size(); i-- > 0;) {
            const Level& l = *levels_[i];
            if (!PtInRect(&l.frame, pt)) continue;
            *levelIndex = i;
            *row = -1;
            // The window has no frame of its own, so subtracting its corner gives client
            // coordinates, as used in rows. On the border or a separator the row stays -1 but the
            // point still counts as on the menu.
            POINT local{pt.x - l.frame.left, pt.y - l.frame.top};
            for (size_t r = 0; r < l.rows.size(); ++r) {
                if (PtInRect(&l.rows[r], local) && Selectable(l.items[r])) *row = int(r);
            }
            return true;
        }
        return false;
    }

    // row must be a valid index. An item with a sub-menu opens it and the menu goes on; a plain
    // item ends the loop with its id.
    void Activate(size_t levelIndex, int row) {
        Level& level = *levels_[levelIndex];
        const MenuItemView& item = level.items[size_t(row)];
        if (!Enabled(item)) return;
        if (item.flags & MF_POPUP) {
            while (levels_.size() > levelIndex + 1) CloseLevel();
            const RECT& r = level.rows[size_t(row)];
            const int top = level.frame.top + r.top;
            const int right = level.frame.right;
            const UINT saved = flags_;
            // x and top are already the wanted corner, so the caller's alignment must not shift
            // the sub-menu. The flags are put back afterwards.
            flags_ &= ~UINT(TPM_RIGHTALIGN | TPM_CENTERALIGN | TPM_BOTTOMALIGN | TPM_VCENTERALIGN);
            // To the right of the item when there is room, else over the menu's left part.
            const RECT screen = ScreenRect();
            int x = right - chrome::Px(4);
            // The test uses the minimum width, as the real one isn't known yet. On a 240-pixel
            // screen at scale 1 a menu ending at 200 gives 196 + 96 = 292, so the sub-menu is
            // right-aligned instead.
            if (x + chrome::Px(kMinWidth) > screen.right) {
                flags_ |= TPM_RIGHTALIGN;
                x = level.frame.left + chrome::Px(24);
            }
            Open(item.sub, x, top, nullptr);
            flags_ = saved;
            // The extra level exists only if Open succeeded; an empty sub-menu leaves nothing to
            // select.
            if (levels_.size() > levelIndex + 1) Select(*levels_.back(), FirstSelectable(*levels_.back(), 1));
            return;
        }
        chosen_ = item.id;
        done_ = true;
    }

    // Searches from the top for a positive direction, otherwise from the bottom. Returns -1 if the
    // menu holds only separators.
    int FirstSelectable(const Level& l, int direction) const {
        const int n = int(l.items.size());
        for (int step = 0; step < n; ++step) {
            const int i = direction > 0 ? step : n - 1 - step;
            if (Selectable(l.items[size_t(i)])) return i;
        }
        return -1;
    }

    void Pointer(UINT message, POINT pt) {
        size_t levelIndex = 0;
        int row = -1;
        const bool on = HitTest(pt, &levelIndex, &row);
        if (message == WM_LBUTTONDOWN || message == WM_LBUTTONDBLCLK) {
            if (!on) {
                done_ = true;  // a tap outside cancels
                return;
            }
            pressed_ = true;
        }
        if (!on) {
            // Off the menus the highlight is cleared, but a release there doesn't close anything.
            if (!levels_.empty()) Select(*levels_.back(), -1);
            return;
        }
        while (levels_.size() > levelIndex + 1 && message != WM_MOUSEMOVE) CloseLevel();
        // Moves highlight rows only while the pointer is pressed. They also never close sub-menus,
        // whereas a press or release on an earlier level closes those above it.
        if (message == WM_MOUSEMOVE && !pressed_) return;
        Select(*levels_[levelIndex], row);
        // Items are chosen on release, not on press, so the user can slide to another row first. A
        // release on a separator or the border has row -1 and chooses nothing.
        if (message == WM_LBUTTONUP) {
            pressed_ = false;
            if (row >= 0) Activate(levelIndex, row);
        }
    }

    void Key(UINT vk) {
        Level& level = *levels_.back();
        const int n = int(level.items.size());
        switch (vk) {
            case VK_UP:
            case VK_DOWN: {
                const int direction = vk == VK_DOWN ? 1 : -1;
                int i = level.selected;
                for (int step = 0; step < n; ++step) {
                    // Wraps at both ends: with 5 items, going up from 0 gives (0 - 1 + 5) % 5 = 4.
                    // With no selection it starts at the first or last item. Separators are
                    // stepped over, and n steps at most keep the loop finite.
                    i = i < 0 ? (direction > 0 ? 0 : n - 1) : (i + direction + n) % n;
                    if (Selectable(level.items[size_t(i)])) break;
                }
                Select(level, i);
                break;
            }
            case VK_RETURN:
            case VK_RIGHT:
                // Return acts on any highlighted item, Right only on one that has a sub-menu.
                if (level.selected >= 0 &&
                    (vk == VK_RETURN || (level.items[size_t(level.selected)].flags & MF_POPUP)))
                    Activate(levels_.size() - 1, level.selected);
                break;
            case VK_LEFT:
            case VK_ESCAPE:
                // Goes back one level, or cancels the whole menu from the first one.
                if (levels_.size() > 1) {
                    CloseLevel();
                } else {
                    done_ = true;
                }
                break;
            case VK_TSOFT1:
            case VK_TSOFT2:
            case VK_THOME:
            case VK_TEND:
                done_ = true;
                break;
            default:
                break;
        }
    }

    HWND owner_;
    UINT flags_;
    std::vector<std::unique_ptr<Level>> levels_;
    bool done_ = false;
    bool pressed_ = false;
    // 0 also stands for cancelled, so an item with id 0 can't be told from no choice.
    UINT chosen_ = 0;
};

}  // namespace

}  // namespace hs::user

using namespace hs::user;

extern "C" BOOL TrackPopupMenuEx(HMENU hMenu, UINT uFlags, int x, int y, HWND hWnd, LPTPMPARAMS lptpm) {
    if (!IsMenu(hMenu)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // The counter is per thread, so menus on different threads don't block each other.
    if (t_depth > 0) {
        SetLastError(ERROR_POPUP_ALREADY_ACTIVE);
        return FALSE;
    }
    ++t_depth;
    t_endMenu = false;
    UINT chosen = 0;
    {
        // The block destroys the tracker, and with it all menu windows and the capture, before the
        // owner hears that the menu has ended.
        Tracker tracker(hWnd, uFlags);
        if (tracker.Open(hMenu, x, y, lptpm ? &lptpm->rcExclude : nullptr)) chosen = tracker.Run();
    }
    --t_depth;
    t_endMenu = false;
    // The owner may have been destroyed while the menu was up, as its messages were still
    // dispatched.
    if (hWnd && IsWindow(hWnd)) SendMessageW(hWnd, WM_EXITMENULOOP, TRUE, 0);
    // With TPM_RETURNCMD the result is the chosen id, 0 if cancelled. Otherwise the choice is
    // posted as WM_COMMAND and the result is TRUE even without one.
    if (uFlags & TPM_RETURNCMD) return BOOL(chosen);
    if (chosen && hWnd) PostMessageW(hWnd, WM_COMMAND, MAKEWPARAM(chosen, 0), 0);
    return TRUE;
}

extern "C" BOOL TrackPopupMenu(HMENU hMenu, UINT uFlags, int x, int y, int, HWND hWnd, const RECT* prcRect) {
    TPMPARAMS params{sizeof(TPMPARAMS), prcRect ? *prcRect : RECT{}};
    // The exclusion is passed on only if the caller gave a rectangle; an empty one would still
    // take part in the overlap test.
    return TrackPopupMenuEx(hMenu, uFlags, x, y, hWnd, prcRect ? &params : nullptr);
}

extern "C" BOOL EndMenu(void) {
    if (t_depth == 0) return FALSE;
    t_endMenu = true;
    // Run may be asleep in GetMessageW, and the flag alone wouldn't wake it.
    PostThreadMessageW(GetCurrentThreadId(), WM_NULL, 0, 0);
    return TRUE;
}
