// The handset's program table, the modules of this process and their resources, for the other
// parts of the layer; and the registration points that the code generated into each module calls.
#pragma once

#include <cstddef>
#include <string>

#include "handset/base.h"

namespace hs::modules {

// The built file behind a CE path such as L"\\Windows\\Pelara2D.exe" or a bare module name
// such as L"qorImage.dll" (names match without case). False when the handset has no such file.
bool ResolveProgram(const std::wstring& cePath, std::string* hostPath);

// Puts an optional program or library of the table (one of the software that not every phone
// carries) into the handset's \Windows\, from where it resolves from then on. False for a name the
// table does not list as optional.
bool InstallProgram(const std::wstring& ceName);

// The CE file name (L"Pelara2D.exe") of a built file of the program table. False when the file is
// not in the table.
bool ProgramCeName(const std::string& hostPath, std::wstring* ceName);

// Makes sure <root>/fs/Windows holds a small regular file for each entry of the program table, so
// that listing \Windows\ shows them. Runs once per process: the first lookup of a CE path runs it
// (ResolveProgram, LoadLibrary, GetFileVersionInfo ...); the files module may call it before listing
// \Windows\. Cheap when all are there (one folder listing).
void EnsureWindowsEntries();

// The running program's instance handle, as WinMain receives it.
HINSTANCE ProgramInstance();

// The raw bytes of a resource of a module (NULL: the program), found as FindResourceW finds it.
// The bytes stay valid while the module is loaded.
bool FindResourceData(HMODULE module, LPCWSTR type, LPCWSTR name, const void** data, DWORD* size);

// The language that FindResourceW and LoadStringW prefer after the neutral one; 0 (the default)
// follows the user-interface language (HKCU\MUI "CurLang").
void SetPreferredResourceLanguage(LANGID language);
LANGID PreferredResourceLanguage();

}  // namespace hs::modules

// Called by the code that cmake/HandsetResources.cmake builds into a module. `anchor` is any
// address inside the module; it tells the layer which module is speaking.
struct HandsetExport {
    WORD ordinal;
    BYTE noName;  // exported by ordinal only: GetProcAddress by name does not find it
    const char* name;
};

extern "C" {
void HandsetRegisterResources(const void* anchor, const unsigned char* blob, size_t size);
// library NULL: the module's own exports. Otherwise the platform library of that CE name (such
// as "aygshell.dll"), whose functions this module serves.
void HandsetRegisterExports(const void* anchor, const char* library, const HandsetExport* exports,
                            size_t count);
// The module's DllMain; dso is the module's __dso_handle, so that detach runs when it unloads.
void HandsetRegisterEntry(const void* anchor, void* dso, BOOL (*entry)(HINSTANCE, DWORD, LPVOID));
}
