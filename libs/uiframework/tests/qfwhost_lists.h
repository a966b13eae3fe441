// qfwhost's list verbs and the options its verbs share.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include <windows.h>

class CqControl;

struct HostOptions {
    int mode = -1;                           // screen mode, -1 when not given
    std::vector<std::pair<int, int>> fills;  // --items ID N
    bool fullParent = false;
    bool autoTest = false;
};

// Reads [MODE] [--items ID N]... [--fullparent] [--autotest] from argv[first]; false (with a line
// in the debug log) for a word it does not know.
bool ParseHostOptions(const std::vector<std::wstring>& argv, size_t first, HostOptions* options);
// qfwhost listview N [--fullparent] [--autotest]: N rows of a test item in a list view; a tapped
// row is deleted from its own click. false leaves argv to the other verbs.
bool RunListVerb(HINSTANCE instance, const std::vector<std::wstring>& argv, int* exitCode);
// "Item 1" to "Item N" into a list box or combo box.
void FillList(CqControl* control, int count);
