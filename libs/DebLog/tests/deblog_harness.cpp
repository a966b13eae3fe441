/*
 * Helpers that arrange the registry, run a client program to its end and read back what it left
 * behind. The setters open or create a key below HKEY_LOCAL_MACHINE, write one value and close the
 * key again, so no handle outlives a call. The readers parse the debug log or a log file afresh on
 * each call and keep no state here. Tests must arrange the registry before RunClient and read
 * after it returns, because the client has then exited.
 */
#include "deblog_harness.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <regex>
#include <sstream>
#include <sys/stat.h>

#include "handset/host/debuglog.h"
#include "handset/host/text.h"
#include "handset/testing/handset_test.h"

namespace deblog_test {

namespace {

// Opens the key if it is there and creates it otherwise. The caller owns the handle and must close
// it. A failure is recorded but does not stop the test, so the handle may then be NULL.
HKEY OpenOrCreate(const std::wstring& path) {
    HKEY key = NULL;
    DWORD disposition = 0;
    LONG status = RegCreateKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, NULL, 0, KEY_ALL_ACCESS, NULL, &key,
                                  &disposition);
    EXPECT_EQ(status, ERROR_SUCCESS) << hs::ToUtf8(path);
    return key;
}

void SetValue(const std::wstring& path, const wchar_t* name, DWORD type, const void* data, DWORD size) {
    HKEY key = OpenOrCreate(path);
    EXPECT_EQ(RegSetValueExW(key, name, 0, type, static_cast<const BYTE*>(data), size), ERROR_SUCCESS);
    RegCloseKey(key);
}

}  // namespace

void CreateKey(const std::wstring& path) {
    RegCloseKey(OpenOrCreate(path));
}

void DeleteKey(const std::wstring& path) {
    LONG status = RegDeleteKeyW(HKEY_LOCAL_MACHINE, path.c_str());
    // A key that is already gone counts as success, so a test may delete without checking first.
    EXPECT_TRUE(status == ERROR_SUCCESS || status == ERROR_FILE_NOT_FOUND) << status;
}

void SetDword(const std::wstring& path, const wchar_t* name, DWORD value) {
    SetValue(path, name, REG_DWORD, &value, sizeof(value));
}

void SetText(const std::wstring& path, const wchar_t* name, const std::wstring& text) {
    // A REG_SZ size is in bytes and includes the terminating null: L"1" is stored as (1 + 1) *
    // sizeof(wchar_t) bytes.
    SetValue(path, name, REG_SZ, text.c_str(), static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
}

void SetBinary(const std::wstring& path, const wchar_t* name, const std::string& bytes) {
    SetValue(path, name, REG_BINARY, bytes.data(), static_cast<DWORD>(bytes.size()));
}

void DeleteValue(const std::wstring& path, const wchar_t* name) {
    // This creates a missing key, and the delete below then fails its expectation because the
    // value is not there.
    HKEY key = OpenOrCreate(path);
    EXPECT_EQ(RegDeleteValueW(key, name), ERROR_SUCCESS);
    RegCloseKey(key);
}

bool KeyExists(const std::wstring& path) {
    HKEY key;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
    RegCloseKey(key);
    return true;
}

bool QueryDword(const std::wstring& path, const wchar_t* name, DWORD* type, DWORD* value) {
    HKEY key;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
    // Data longer than 64 bytes makes the query fail, and the caller gets false as for a missing
    // value.
    BYTE data[64] = {};
    DWORD size = sizeof(data);
    LONG status = RegQueryValueExW(key, name, NULL, type, data, &size);
    RegCloseKey(key);
    if (status != ERROR_SUCCESS) return false;
    *value = 0;
    // Copies at most four bytes over a zeroed result, so shorter data leaves the upper bytes 0.
    // The type is not checked here; a caller that needs a REG_DWORD must test it.
    memcpy(value, data, size < sizeof(DWORD) ? size : sizeof(DWORD));
    return true;
}

void ArrangeGlobals(DWORD outputType, DWORD severity, DWORD fileMode, DWORD timeFormat) {
    const std::wstring key = L"SOFTWARE\\Qor\\DebLogger";
    SetDword(key, L"OutputType", outputType);
    SetDword(key, L"Severity", severity);
    SetDword(key, L"FileMode", fileMode);
    SetDword(key, L"TimeFormat", timeFormat);
    CreateKey(key + L"\\Zone");
}

DWORD RunClient(const std::wstring& program, const std::wstring& arguments) {
    std::wstring path = L"\\Windows\\" + program;
    // CreateProcessW takes a writable command line, hence the copy of the const argument.
    std::wstring commandLine = arguments;
    PROCESS_INFORMATION process = {};
    if (!CreateProcessW(path.c_str(), commandLine.data(), NULL, NULL, FALSE, 0, NULL, NULL, NULL, &process)) {
        ADD_FAILURE() << "CreateProcessW " << hs::ToUtf8(path) << " failed: " << GetLastError();
        // Differs from the 0 that the tests expect, so a failed start also fails their comparison.
        return 0xFFFFFFFFu;
    }
    EXPECT_EQ(WaitForSingleObject(process.hProcess, INFINITE), WAIT_OBJECT_0);
    DWORD exitCode = 0xFFFFFFFFu;
    EXPECT_TRUE(GetExitCodeProcess(process.hProcess, &exitCode));
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return exitCode;
}

std::vector<std::string> DebugRecords(const std::string& program) {
    std::vector<std::string> texts;
    std::ifstream in(hs::debuglog::Path(), std::ios::binary);
    std::string line;
    while (std::getline(in, line)) {
        hs::debuglog::Record record;
        // Lines that do not parse are skipped. The whole log is read, so the result also holds the
        // records of earlier runs of the same program.
        if (hs::debuglog::ParseRecord(line, &record) && record.process == program)
            texts.push_back(record.text);
    }
    return texts;
}

bool HasRecord(const std::vector<std::string>& records, const std::string& regex) {
    return CountMatching(records, regex) > 0;
}

size_t CountMatching(const std::vector<std::string>& records, const std::string& regex) {
    std::regex pattern(regex);
    size_t count = 0;
    // The pattern must cover the whole record, not just a part of it; AnyContains is the one for
    // substrings.
    for (const std::string& text : records) count += std::regex_match(text, pattern) ? 1 : 0;
    return count;
}

bool AnyContains(const std::vector<std::string>& records, const std::string& text) {
    for (const std::string& record : records) {
        if (record.find(text) != std::string::npos) return true;
    }
    return false;
}

std::string HostPath(const std::string& cePath) {
    std::string path = hs::testing::TestRoot() + "/fs";
    for (char c : cePath) path += c == '\\' ? '/' : c;
    return path;
}

bool HostExists(const std::string& cePath) {
    struct stat info;
    return stat(HostPath(cePath).c_str(), &info) == 0;
}

std::string ReadBytes(const std::string& cePath) {
    std::ifstream in(HostPath(cePath), std::ios::binary);
    // A file that cannot be opened gives an empty string.
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<std::string> LogLines(const std::string& bytes) {
    // Drops the first two bytes unchecked, so a test that cares about the mark must look at the
    // raw bytes. Splitting at "\n" keeps a preceding "\r" in the line.
    std::string text = hs::ToUtf8(hs::FromUtf16LeBytes(bytes.size() >= 2 ? bytes.substr(2) : std::string()));
    std::vector<std::string> lines;
    std::stringstream stream(text);
    std::string line;
    while (std::getline(stream, line)) lines.push_back(line);
    return lines;
}

std::string SystemText(DWORD code) {
    wchar_t text[1025] = {};
    FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, NULL, code, 0, text, 1025,
                   NULL);
    // Without a message for the code the zeroed buffer gives an empty string. Trailing line ends
    // are removed so that the text can be compared with a single record.
    std::string out = hs::ToUtf8(text);
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
    return out;
}

}  // namespace deblog_test
