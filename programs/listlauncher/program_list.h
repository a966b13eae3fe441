// The Start menu's programs as the list launcher shows them: every shortcut below the Start menu
// folder, sorted by name, each with the icon the Start menu's icon registry gives it.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "handset/base.h"

namespace listlauncher {

// How a row's icon is drawn.
enum class IconKind : DWORD {
    Shortcut = 0,  // the shortcut's own (shell) icon: no Start-menu icon entry
    Source = 1,    // the entry's icon source, per-pixel alpha: no 32-pixel picture
    Picture = 2,   // the entry's 32-pixel picture in \Windows, per-pixel alpha
};

struct ProgramEntry {
    std::wstring displayName;
    std::wstring path;        // the shortcut
    std::wstring iconSource;  // the Start-menu icon entry ("Icon"), kinds 1 and 2
    std::wstring picture;     // kind 2 only
    HICON shellIcon = nullptr;
    IconKind kind = IconKind::Shortcut;

    ProgramEntry() = default;
    ProgramEntry(const ProgramEntry&) = delete;
    ProgramEntry& operator=(const ProgramEntry&) = delete;
    ~ProgramEntry();
};

class CProgramList {
public:
    // Searches the Start menu folder (all of it but "Qor Debug Tools" folders, hidden entries and
    // "icon.lnk") and sorts by display name. An empty list when the folder is unknown.
    void Fill();
    void Clear() { entries_.clear(); }
    size_t Count() const { return entries_.size(); }
    ProgramEntry& At(size_t index) { return *entries_[index]; }

private:
    void Search(const std::wstring& folder);
    std::vector<std::unique_ptr<ProgramEntry>> entries_;
};

// The shell's icon of the entry's shortcut, then the kind from the Start-menu icon registry
// under the Programs folder. False when the shell knows nothing of the path (kind 0, no icon).
bool ResolveIcon(ProgramEntry* entry);

// Kind and picture of a Start-menu "Icon" value: 2 with the picture when "\windows\BASE_32.png"
// or "\windows\FOLDER_BASE_32.png" exists, else 1 (a file name too short for an extension
// gives no picture name at all).
IconKind KindOfIconSource(const std::wstring& iconSource, std::wstring* picture);

}  // namespace listlauncher
