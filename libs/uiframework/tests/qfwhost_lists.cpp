// qfwhost's list verbs and shared options.
#include "qfwhost_lists.h"

#include <cwchar>

#include "qfwLists.h"

namespace {
bool Number(const std::wstring& word, int* value) {
    if (word.empty()) return false;
    wchar_t* end = nullptr;
    const long parsed = wcstol(word.c_str(), &end, 10);
    if (*end != 0) return false;
    *value = static_cast<int>(parsed);
    return true;
}

}  // namespace

bool ParseHostOptions(const std::vector<std::wstring>& argv, size_t first, HostOptions* options) {
    for (size_t i = first; i < argv.size(); ++i) {
        const std::wstring& word = argv[i];
        int id = 0, count = 0;
        if (word == L"--items" && i + 2 < argv.size() && Number(argv[i + 1], &id) &&
            Number(argv[i + 2], &count) && count >= 0) {
            options->fills.emplace_back(id, count);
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
