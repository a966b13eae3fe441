// What the DebLog tests do around the client programs: arrange the registry before a client's
// copy initialises, start the client and wait for it, then read the debug log and the log file.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace deblog_test {

// Registry below HKEY_LOCAL_MACHINE.
void CreateKey(const std::wstring& path);
void DeleteKey(const std::wstring& path);
void SetDword(const std::wstring& path, const wchar_t* name, DWORD value);
void SetText(const std::wstring& path, const wchar_t* name, const std::wstring& text);
void SetBinary(const std::wstring& path, const wchar_t* name, const std::string& bytes);
void DeleteValue(const std::wstring& path, const wchar_t* name);
bool KeyExists(const std::wstring& path);
// The value's type and its data as a DWORD; false when it is missing.
bool QueryDword(const std::wstring& path, const wchar_t* name, DWORD* type, DWORD* value);

// SOFTWARE\Qor\DebLogger with these globals and its Zone key, as a former run left them.
void ArrangeGlobals(DWORD outputType, DWORD severity, DWORD fileMode, DWORD timeFormat);

// Starts \Windows\<program> with the arguments, waits for it and returns its exit code.
DWORD RunClient(const std::wstring& program, const std::wstring& arguments);

// The texts of the debug log's records that this program wrote, in order.
std::vector<std::string> DebugRecords(const std::string& program);
bool HasRecord(const std::vector<std::string>& records, const std::string& regex);
bool AnyContains(const std::vector<std::string>& records, const std::string& text);
size_t CountMatching(const std::vector<std::string>& records, const std::string& regex);

// The host path of a CE path below the handset's fs/.
std::string HostPath(const std::string& cePath);
bool HostExists(const std::string& cePath);
// A log file's bytes, and its text (without the byte-order mark) split into lines at "\n".
std::string ReadBytes(const std::string& cePath);
std::vector<std::string> LogLines(const std::string& bytes);

// The system's message text for an error code, as the platform gives it.
std::string SystemText(DWORD code);

}  // namespace deblog_test
