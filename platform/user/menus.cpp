// Menus: items with their texts, commands, sub-menus and states, kept by the process that made
// them, and RT_MENU resources read into them.
#include "menus.h"

#include <cstring>
#include <map>
#include <memory>
#include <mutex>

#include "handset/host/modules.h"
#include "handset/menus.h"
#include "handset/modules.h"

#ifndef ERROR_INVALID_MENU_HANDLE
#define ERROR_INVALID_MENU_HANDLE 1401L
#endif
#ifndef ERROR_MENU_ITEM_NOT_FOUND
#define ERROR_MENU_ITEM_NOT_FOUND 1456L
#endif

namespace hs::user {

namespace {
// MakeItem keeps just these bits and kStateBits of the caller's flags, so lookup flags such as
// MF_BYPOSITION never end up stored in an item.
constexpr UINT kTypeBits = MF_SEPARATOR | MF_POPUP | MF_BITMAP | MF_OWNERDRAW | MFT_RADIOCHECK |
                           MF_MENUBARBREAK | MF_MENUBREAK | MF_RIGHTJUSTIFY;
constexpr UINT kStateBits = MF_GRAYED | MF_DISABLED | MF_CHECKED | MF_HILITE | MF_DEFAULT;
// Bounds the recursion in Locate, DestroyLocked and MenuReader::Level. Depth starts at 0 and the
// tests are `depth > kMaxDepth`, so 17 nested levels are handled and an 18th is refused.
constexpr int kMaxDepth = 16;
// The most items InsertMenuW lets one menu hold, and the most a template level may have before its
// MF_END.
constexpr size_t kMaxItems = 4096;

// Type and state bits share `flags`. MF_POPUP in it decides whether `sub` counts: readers test the
// flag and not the handle, so the two must change together.
struct Item {
    UINT flags = 0;
    UINT id = 0;
    HMENU sub = nullptr;
    std::wstring text;
    // The application's own value: the last argument of an MF_OWNERDRAW item, or what
    // SetMenuItemInfoW stores.
    ULONG_PTR data = 0;
};
struct Menu {
    bool popup = false;
    std::vector<Item> items;
};

// Guards g_next, the table and the items of every menu. It is not recursive, so code that holds it
// must use the helpers here and not the exported calls, which take it themselves.
std::mutex g_lock;
uintptr_t g_next = 0x10000;
std::map<uintptr_t, std::unique_ptr<Menu>>& Table() {
    // Built on first use and never deleted, so menu calls made while static objects are being
    // destroyed still find the table.
    static auto* table = new std::map<uintptr_t, std::unique_ptr<Menu>>;
    return *table;
}

// Call with g_lock held. The pointer is good only until the lock is released or the menu is
// destroyed. On failure the last error is already set.
Menu* Find(HMENU h) {
    auto it = Table().find(reinterpret_cast<uintptr_t>(h));
    if (it == Table().end()) {
        SetLastError(ERROR_INVALID_MENU_HANDLE);
        return nullptr;
    }
    return it->second.get();
}

HMENU Make(bool popup) {
    std::lock_guard<std::mutex> guard(g_lock);
    // Handles count up in steps of 4, the first being 0x10004, so the handle of a destroyed menu
    // is not handed to the next one made and a stale handle finds nothing.
    g_next += 4;
    auto menu = std::make_unique<Menu>();
    menu->popup = popup;
    Table()[g_next] = std::move(menu);
    return reinterpret_cast<HMENU>(g_next);
}

// The item that `position` names (by position or by command, searching sub-menus), with its menu.
Item* Locate(Menu* menu, UINT position, UINT flags, Menu** owner = nullptr, size_t* index = nullptr,
             int depth = 0) {
    // Accepts null so that callers can pass the result of Find straight in. `owner` and `index`
    // are written only when an item is found.
    if (!menu || depth > kMaxDepth) return nullptr;
    // A position counts in the given menu alone; sub-menus are searched for commands only.
    if (flags & MF_BYPOSITION) {
        if (position >= menu->items.size()) return nullptr;
        if (owner) *owner = menu;
        if (index) *index = position;
        return &menu->items[position];
    }
    // The menu's own items are tried before any sub-menu, so when a command occurs twice the outer
    // one wins. Items that open a sub-menu are passed over: they can be reached by position only.
    for (size_t i = 0; i < menu->items.size(); ++i) {
        Item& item = menu->items[i];
        if (!(item.flags & MF_POPUP) && item.id == position) {
            if (owner) *owner = menu;
            if (index) *index = i;
            return &item;
        }
    }
    for (Item& item : menu->items) {
        if (!(item.flags & MF_POPUP)) continue;
        auto it = Table().find(reinterpret_cast<uintptr_t>(item.sub));
        // An item may still name a sub-menu that has been destroyed; its handle is no longer in
        // the table and the search goes on with the next item.
        if (it == Table().end()) continue;
        if (Item* found = Locate(it->second.get(), position, flags, owner, index, depth + 1)) return found;
    }
    return nullptr;
}

// Fills `out` from the arguments of an insert or modify call, under g_lock. It fails only for
// MF_POPUP with a handle that is not in the table, and Find has then set the error.
bool MakeItem(UINT flags, UINT_PTR idOrMenu, LPCWSTR text, Item* out) {
    out->flags = flags & (kTypeBits | kStateBits);
    if (flags & MF_POPUP) {
        out->sub = reinterpret_cast<HMENU>(idOrMenu);
        if (!Find(out->sub)) return false;
        // The handle cut to a UINT. GetMenuItemID does not show it, but GetMenuItemInfoW does.
        out->id = UINT(idOrMenu);
    } else {
        out->id = UINT(idOrMenu);
    }
    // For these three types the last argument is not a string to copy. An owner-drawn item keeps
    // the pointer itself as its data, and the text stays empty.
    if (!(flags & (MF_SEPARATOR | MF_BITMAP | MF_OWNERDRAW)) && text) out->text = text;
    if (flags & MF_OWNERDRAW) out->data = reinterpret_cast<ULONG_PTR>(text);
    return true;
}

// Destroys a menu and all the sub-menus below it, under g_lock. A handle already gone is ignored.
void DestroyLocked(uintptr_t handle, int depth) {
    auto it = Table().find(handle);
    if (it == Table().end() || depth > kMaxDepth) return;
    // The menu leaves the table before its children are visited, so a chain of sub-menus that
    // leads back to it finds nothing and ends. The local pointer keeps the items alive for the
    // loop.
    std::unique_ptr<Menu> menu = std::move(it->second);
    Table().erase(it);
    for (const Item& item : menu->items) {
        if (item.flags & MF_POPUP) DestroyLocked(reinterpret_cast<uintptr_t>(item.sub), depth + 1);
    }
}

// RT_MENU: a header (version 0, header size), then items: flags, the command unless MF_POPUP,
// the text; MF_END marks the last item of each level.
class MenuReader {
public:
    MenuReader(const BYTE* bytes, size_t size) : bytes_(bytes), size_(size) {}

    bool Header() {
        // The second word gives the number of bytes between the header and the first item.
        WORD version, skip;
        return Word(&version) && Word(&skip) && version == 0 && Skip(skip);
    }
    // Reads one level into `menu`. The items of a sub-menu follow directly after the item that
    // opens it, so the recursive call continues at the same read position and, on return, this
    // level goes on after them. False means the data ended early, nested too deep or had no
    // MF_END.
    bool Level(HMENU menu, int depth) {
        if (depth > kMaxDepth) return false;
        for (size_t n = 0; n < kMaxItems; ++n) {
            WORD flags, id = 0;
            if (!Word(&flags)) return false;
            if (!(flags & MF_POPUP) && !Word(&id)) return false;
            std::u16string raw;
            if (!Text(&raw)) return false;
            std::wstring text(raw.begin(), raw.end());
            // MF_END has the same value as MF_HILITE (0x80), which is a state bit that items keep.
            // Left in, it would make the last item of each level highlighted.
            const UINT itemFlags = flags & ~UINT(MF_END);
            if (flags & MF_POPUP) {
                HMENU sub = CreatePopupMenu();
                if (!Level(sub, depth + 1)) {
                    // Not yet attached to `menu`, so destroying the outer menu would not reach it.
                    // Sub-menus appended earlier go with their parent.
                    DestroyMenu(sub);
                    return false;
                }
                AppendMenuW(menu, itemFlags, reinterpret_cast<UINT_PTR>(sub), text.c_str());
            } else if (id == 0 && text.empty() && !(flags & ~UINT(MF_END))) {
                AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
            } else {
                AppendMenuW(menu, itemFlags, id, text.c_str());
            }
            // Tested on the flags of this level's item, after its sub-menu has been read, so the
            // MF_END inside a sub-menu ends only that sub-menu.
            if (flags & MF_END) return true;
        }
        return false;
    }

private:
    bool Word(WORD* out) {
        if (pos_ + 2 > size_) return false;
        // Copied rather than read through a WORD pointer, because the bytes need not be aligned.
        std::memcpy(out, bytes_ + pos_, 2);
        pos_ += 2;
        return true;
    }
    bool Skip(size_t n) {
        // pos_ never passes size_, so the subtraction cannot wrap, while pos_ + n could.
        if (n > size_ - pos_) return false;
        pos_ += n;
        return true;
    }
    bool Text(std::u16string* out) {
        for (;;) {
            WORD c;
            if (!Word(&c)) return false;
            if (!c) return true;
            out->push_back(char16_t(c));
        }
    }
    const BYTE* bytes_;
    size_t size_;
    size_t pos_ = 0;
};

// Must run without g_lock, as the reader builds the menu through the exported calls. On failure
// DestroyMenu also removes whatever was already attached, and the error is set after it so that it
// is the one the caller sees.
HMENU FromTemplate(const void* bytes, size_t size) {
    MenuReader reader(static_cast<const BYTE*>(bytes), size);
    HMENU menu = CreateMenu();
    if (!reader.Header() || !reader.Level(menu, 0)) {
        DestroyMenu(menu);
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return menu;
}
}  // namespace

// Copies the items under the lock, so the caller can draw or walk them while other threads change
// the menu. On failure `items` is left as it was.
bool ReadMenu(HMENU h, std::vector<MenuItemView>* items) {
    std::lock_guard<std::mutex> guard(g_lock);
    Menu* menu = Find(h);
    if (!menu) return false;
    items->clear();
    for (const Item& item : menu->items)
        items->push_back(MenuItemView{item.flags, item.id, item.sub, item.text});
    return true;
}

}  // namespace hs::user

using namespace hs::user;

extern "C" HMENU CreateMenu(void) {
    return Make(false);
}

extern "C" HMENU CreatePopupMenu(void) {
    return Make(true);
}

extern "C" BOOL DestroyMenu(HMENU hMenu) {
    std::lock_guard<std::mutex> guard(g_lock);
    if (!Find(hMenu)) return FALSE;
    DestroyLocked(reinterpret_cast<uintptr_t>(hMenu), 0);
    return TRUE;
}

extern "C" BOOL IsMenu(HMENU hMenu) {
    std::lock_guard<std::mutex> guard(g_lock);
    // Asks the table directly and not through Find, so a handle that is no menu leaves the last
    // error alone.
    return Table().count(reinterpret_cast<uintptr_t>(hMenu)) != 0;
}

extern "C" BOOL InsertMenuW(HMENU hMenu, UINT uPosition, UINT uFlags, UINT_PTR uIDNewItem,
                            LPCWSTR lpNewItem) {
    std::lock_guard<std::mutex> guard(g_lock);
    Menu* menu = Find(hMenu);
    Item item;
    // The item is complete before anything is changed, so a failed call leaves the menu as it was.
    if (!menu || !MakeItem(uFlags, uIDNewItem, lpNewItem, &item)) return FALSE;
    // A menu that directly contained itself would send searches by command round in circles down
    // to the depth limit.
    if (item.sub == hMenu) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    Menu* owner = menu;
    size_t index = menu->items.size();
    // Position -1 with MF_BYPOSITION means the end, which `index` already holds; this is how
    // AppendMenuW calls. Without that flag, -1 is looked up as a command.
    if (uPosition != UINT(-1) || !(uFlags & MF_BYPOSITION)) {
        // A command may be found in a sub-menu. `owner` then becomes that sub-menu, and the new
        // item goes in there, just before the one found.
        if (!Locate(menu, uPosition, uFlags, &owner, &index)) {
            // Past the end by position, or a command that is not there: appended, as the platform does.
            owner = menu;
            index = menu->items.size();
        }
    }
    if (owner->items.size() >= kMaxItems) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return FALSE;
    }
    owner->items.insert(owner->items.begin() + std::ptrdiff_t(index), std::move(item));
    return TRUE;
}

extern "C" BOOL AppendMenuW(HMENU hMenu, UINT uFlags, UINT_PTR uIDNewItem, LPCWSTR lpNewItem) {
    return InsertMenuW(hMenu, UINT(-1), uFlags | MF_BYPOSITION, uIDNewItem, lpNewItem);
}

extern "C" BOOL ModifyMenuW(HMENU hMenu, UINT uPosition, UINT uFlags, UINT_PTR uIDNewItem,
                            LPCWSTR lpNewItem) {
    std::lock_guard<std::mutex> guard(g_lock);
    Item replacement;
    Item* item = Locate(Find(hMenu), uPosition, uFlags);
    if (!item) {
        SetLastError(ERROR_MENU_ITEM_NOT_FOUND);
        return FALSE;
    }
    // Built before the old sub-menu is destroyed, so a bad handle leaves the item untouched. The
    // whole item is replaced: a tick or grey state not given again in uFlags is lost.
    if (!MakeItem(uFlags, uIDNewItem, lpNewItem, &replacement)) return FALSE;
    // The old sub-menu goes with the item, unless the caller passes the same handle again to
    // change just the text or state.
    if ((item->flags & MF_POPUP) && item->sub != replacement.sub)
        DestroyLocked(reinterpret_cast<uintptr_t>(item->sub), 0);
    *item = std::move(replacement);
    return TRUE;
}

namespace {
BOOL Take(HMENU hMenu, UINT uPosition, UINT uFlags, bool destroy) {
    std::lock_guard<std::mutex> guard(g_lock);
    Menu* owner = nullptr;
    size_t index = 0;
    Item* item = Locate(Find(hMenu), uPosition, uFlags, &owner, &index);
    if (!item) {
        SetLastError(ERROR_MENU_ITEM_NOT_FOUND);
        return FALSE;
    }
    // Read before the erase, after which `item` no longer points at this item.
    const HMENU sub = (item->flags & MF_POPUP) ? item->sub : nullptr;
    owner->items.erase(owner->items.begin() + std::ptrdiff_t(index));
    // RemoveMenu leaves the sub-menu in the table, so its handle can be attached elsewhere or
    // destroyed by the caller. DeleteMenu destroys it with all below it.
    if (destroy && sub) DestroyLocked(reinterpret_cast<uintptr_t>(sub), 0);
    return TRUE;
}
}  // namespace

extern "C" BOOL RemoveMenu(HMENU hMenu, UINT uPosition, UINT uFlags) {
    return Take(hMenu, uPosition, uFlags, false);
}

extern "C" BOOL DeleteMenu(HMENU hMenu, UINT uPosition, UINT uFlags) {
    return Take(hMenu, uPosition, uFlags, true);
}

extern "C" DWORD CheckMenuItem(HMENU hMenu, UINT uIDCheckItem, UINT uCheck) {
    std::lock_guard<std::mutex> guard(g_lock);
    // uCheck serves twice: MF_BYPOSITION in it chooses the lookup and MF_CHECKED the new state.
    // The result is the old state, 0 or MF_CHECKED, and -1 when there is no such item.
    Item* item = Locate(Find(hMenu), uIDCheckItem, uCheck);
    if (!item) return DWORD(-1);
    const DWORD old = item->flags & MF_CHECKED;
    item->flags = (item->flags & ~UINT(MF_CHECKED)) | (uCheck & MF_CHECKED);
    return old;
}

extern "C" BOOL EnableMenuItem(HMENU hMenu, UINT uIDEnableItem, UINT uEnable) {
    std::lock_guard<std::mutex> guard(g_lock);
    Item* item = Locate(Find(hMenu), uIDEnableItem, uEnable);
    if (!item) return BOOL(-1);
    const BOOL old = BOOL(item->flags & (MF_GRAYED | MF_DISABLED));
    // MF_ENABLED is 0, so passing it clears both bits. MF_GRAYED and MF_DISABLED are kept as
    // separate bits.
    item->flags = (item->flags & ~UINT(MF_GRAYED | MF_DISABLED)) | (uEnable & (MF_GRAYED | MF_DISABLED));
    return old;
}

// Unticks the items of the range and gives idCheck the tick and the radio mark. True only if
// idCheck was met in the range. With 10 to 12 and idCheck 11, items 10 and 12 lose their tick and
// 11 gets it.
extern "C" BOOL CheckMenuRadioItem(HMENU hMenu, UINT idFirst, UINT idLast, UINT idCheck, UINT uFlags) {
    std::lock_guard<std::mutex> guard(g_lock);
    Menu* menu = Find(hMenu);
    if (!menu) return FALSE;
    bool found = false;
    if (uFlags & MF_BYPOSITION) {
        for (UINT i = idFirst; i <= idLast && i < menu->items.size(); ++i) {
            Item& item = menu->items[i];
            item.flags =
                (item.flags & ~UINT(MF_CHECKED)) | (i == idCheck ? UINT(MF_CHECKED | MFT_RADIOCHECK) : 0u);
            found = found || i == idCheck;
        }
        return found;
    }
    for (UINT id = idFirst; id <= idLast; ++id) {
        if (Item* item = Locate(menu, id, MF_BYCOMMAND)) {
            item->flags =
                (item->flags & ~UINT(MF_CHECKED)) | (id == idCheck ? UINT(MF_CHECKED | MFT_RADIOCHECK) : 0u);
            found = found || id == idCheck;
        }
        // With idLast at the largest UINT, ++id would wrap to 0 and the loop would never end.
        if (id == UINT(-1)) break;
    }
    return found;
}

extern "C" HMENU GetSubMenu(HMENU hMenu, int nPos) {
    std::lock_guard<std::mutex> guard(g_lock);
    Menu* menu = Find(hMenu);
    if (!menu || nPos < 0 || size_t(nPos) >= menu->items.size()) return nullptr;
    const Item& item = menu->items[size_t(nPos)];
    return (item.flags & MF_POPUP) ? item.sub : nullptr;
}

extern "C" int GetMenuItemCount(HMENU hMenu) {
    std::lock_guard<std::mutex> guard(g_lock);
    Menu* menu = Find(hMenu);
    // -1 tells a bad handle from an empty menu, which gives 0.
    return menu ? int(menu->items.size()) : -1;
}

extern "C" UINT GetMenuItemID(HMENU hMenu, int nPos) {
    std::lock_guard<std::mutex> guard(g_lock);
    Menu* menu = Find(hMenu);
    if (!menu || nPos < 0 || size_t(nPos) >= menu->items.size()) return UINT(-1);
    const Item& item = menu->items[size_t(nPos)];
    // A sub-menu has no command to report, so it gives the same -1 as a position outside the menu.
    return (item.flags & MF_POPUP) ? UINT(-1) : item.id;
}

extern "C" UINT GetMenuState(HMENU hMenu, UINT uId, UINT uFlags) {
    std::lock_guard<std::mutex> guard(g_lock);
    Item* item = Locate(Find(hMenu), uId, uFlags);
    if (!item) return UINT(-1);
    if (item->flags & MF_POPUP) {
        Menu* sub = Find(item->sub);
        const UINT count = sub ? UINT(sub->items.size()) : 0;
        // For a sub-menu the item count goes above the low byte of flags: three items and MF_POPUP
        // (0x10) give 0x310.
        return (count << 8) | (item->flags & 0xFF);
    }
    return item->flags & (kTypeBits | kStateBits);
}

extern "C" int GetMenuStringW(HMENU hMenu, UINT uIDItem, LPWSTR lpString, int cchMax, UINT flags) {
    std::lock_guard<std::mutex> guard(g_lock);
    Item* item = Locate(Find(hMenu), uIDItem, flags);
    if (!item) return 0;
    // Without a buffer the answer is the length needed, not counting the final null.
    if (!lpString || cchMax <= 0) return int(item->text.size());
    // Leaves room for the null: "Open" with cchMax 3 is copied as "Op" and the result is 2.
    const size_t n = item->text.size() < size_t(cchMax - 1) ? item->text.size() : size_t(cchMax - 1);
    std::wmemcpy(lpString, item->text.data(), n);
    lpString[n] = 0;
    return int(n);
}

namespace {
// The item that the *MenuItemInfo calls name, with the error set when there is none. Under g_lock.
Item* InfoItem(HMENU hMenu, UINT uItem, BOOL fByPosition, const void* info) {
    if (!info) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    Item* item = Locate(Find(hMenu), uItem, fByPosition ? MF_BYPOSITION : MF_BYCOMMAND);
    if (!item) SetLastError(ERROR_MENU_ITEM_NOT_FOUND);
    return item;
}
}  // namespace

extern "C" BOOL GetMenuItemInfoW(HMENU hMenu, UINT uItem, BOOL fByPosition, LPMENUITEMINFOW lpmii) {
    std::lock_guard<std::mutex> guard(g_lock);
    Item* item = InfoItem(hMenu, uItem, fByPosition, lpmii);
    if (!item) return FALSE;
    // Only the fields that fMask asks for are written; the others keep the caller's values.
    if (lpmii->fMask & MIIM_STATE) lpmii->fState = item->flags & kStateBits;
    if (lpmii->fMask & MIIM_ID) lpmii->wID = item->id;
    if (lpmii->fMask & MIIM_SUBMENU) lpmii->hSubMenu = (item->flags & MF_POPUP) ? item->sub : nullptr;
    if (lpmii->fMask & MIIM_DATA) lpmii->dwItemData = item->data;
    if (lpmii->fMask & MIIM_TYPE) {
        lpmii->fType = item->flags & (MF_SEPARATOR | MFT_RADIOCHECK | MF_MENUBREAK | MF_MENUBARBREAK);
        if (lpmii->dwTypeData && lpmii->cch > 0) {
            const size_t n = item->text.size() < lpmii->cch - 1 ? item->text.size() : lpmii->cch - 1;
            std::wmemcpy(lpmii->dwTypeData, item->text.data(), n);
            lpmii->dwTypeData[n] = 0;
        }
        // Reports the full length even when the copy was cut, so a caller can ask with no buffer,
        // allocate cch + 1 and ask again.
        lpmii->cch = UINT(item->text.size());
    }
    return TRUE;
}

extern "C" BOOL SetMenuItemInfoW(HMENU hMenu, UINT uItem, BOOL fByPosition, LPCMENUITEMINFOW lpmii) {
    std::lock_guard<std::mutex> guard(g_lock);
    Item* item = InfoItem(hMenu, uItem, fByPosition, lpmii);
    if (!item) return FALSE;
    // All state bits are replaced together: one that is missing from fState is cleared.
    if (lpmii->fMask & MIIM_STATE) item->flags = (item->flags & ~kStateBits) | (lpmii->fState & kStateBits);
    if (lpmii->fMask & MIIM_ID) item->id = lpmii->wID;
    if (lpmii->fMask & MIIM_SUBMENU) {
        item->sub = lpmii->hSubMenu;
        // The flag follows the handle, since lookups and destruction go by MF_POPUP. The sub-menu
        // that was here before is not destroyed.
        item->flags = lpmii->hSubMenu ? (item->flags | MF_POPUP) : (item->flags & ~UINT(MF_POPUP));
    }
    if (lpmii->fMask & MIIM_DATA) item->data = lpmii->dwItemData;
    if (lpmii->fMask & MIIM_TYPE) {
        item->flags = (item->flags & ~UINT(MF_SEPARATOR | MFT_RADIOCHECK)) |
                      (lpmii->fType & (MF_SEPARATOR | MFT_RADIOCHECK));
        // An item turned into a separator keeps its old text, as does one given no new string.
        if (!(lpmii->fType & MF_SEPARATOR) && lpmii->dwTypeData) item->text = lpmii->dwTypeData;
    }
    return TRUE;
}

extern "C" HMENU LoadMenuW(HINSTANCE hInstance, LPCWSTR lpMenuName) {
    const void* bytes = nullptr;
    DWORD size = 0;
    if (!hs::modules::FindResourceData(hInstance, RT_MENU, lpMenuName, &bytes, &size)) return nullptr;
    // The menu copies its texts out of the resource, so it does not depend on these bytes
    // afterwards.
    return FromTemplate(bytes, size);
}

extern "C" HMENU LoadMenuIndirectW(const void* lpMenuTemplate) {
    if (!lpMenuTemplate) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return FromTemplate(lpMenuTemplate, SIZE_MAX);
}
