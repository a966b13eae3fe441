// Menus of this process: the items behind each HMENU, for the pop-up menu and the menu bars.
#pragma once

#include <string>
#include <vector>

#include "handset/base.h"

namespace hs::user {

struct MenuItemView {
    UINT flags = 0;  // MF_* of type and state
    UINT id = 0;
    HMENU sub = nullptr;
    std::wstring text;
};

// A copy of the menu's items; false for a handle that is no menu of this process.
bool ReadMenu(HMENU menu, std::vector<MenuItemView>* items);

}  // namespace hs::user
