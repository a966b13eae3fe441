// Window classes: registered per process, as on the phone. Windows keep the class's name, style
// and brush in the shared table; the record itself stays here.
#pragma once

#include <string>

#include "handset/base.h"
#include "handset/user.h"

namespace hs::user {

struct WindowClass {
    std::wstring name;
    ATOM atom = 0;
    UINT style = 0;
    WNDPROC proc = nullptr;
    int clsExtra = 0;
    int wndExtra = 0;
    HINSTANCE instance = nullptr;
    HICON icon = nullptr;
    HCURSOR cursor = nullptr;
    HBRUSH background = nullptr;
    LPCWSTR menuName = nullptr;  // the caller's, as given (often a resource id)
};

// The class a name or an atom (MAKEINTATOM) names in this process, or null. The record stays
// valid for the life of the process.
const WindowClass* FindClass(LPCWSTR nameOrAtom);

}  // namespace hs::user
