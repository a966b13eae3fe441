// A stream driver for the host's tests, prefix TST. Its I/O controls: 1 echoes the input into the
// output, 2 writes 0xAB over the output's first 4 bytes only, 3 faults, 4 answers FALSE with
// ERROR_BAD_LENGTH, 5 writes the hosting program's module file name (UTF-8); any other code
// records itself. Every call is appended to the log that
// TestDriverLog gives.
#include <windows.h>

#include <cstdint>
#include <cstring>
#include <mutex>
#include <string>

namespace {
std::mutex g_lock;
std::string g_log;
char g_data[64] = "driver data";
size_t g_position = 0;

// A write to an address no process maps, as a broken driver makes it; not a sanitizer's finding.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Warray-bounds"
__attribute__((no_sanitize("address", "undefined"), noinline)) void Fault() {
    *reinterpret_cast<volatile int*>(uintptr_t(16)) = 1;
}
#pragma GCC diagnostic pop

void Log(const std::string& line) {
    std::lock_guard<std::mutex> guard(g_lock);
    g_log += line + "\n";
}
}  // namespace

extern "C" {

const char* TestDriverLog() {
    static std::string copy;
    std::lock_guard<std::mutex> guard(g_lock);
    copy = g_log;
    return copy.c_str();
}

DWORD_PTR TST_Init(DWORD_PTR context, LPCVOID) {
    Log("init " + std::to_string(context));
    return 0x5000 + context;
}

BOOL TST_Deinit(DWORD_PTR deviceContext) {
    Log("deinit " + std::to_string(deviceContext));
    return TRUE;
}

DWORD_PTR TST_Open(DWORD_PTR deviceContext, DWORD access, DWORD) {
    Log("open " + std::to_string(deviceContext) + " " + std::to_string(access));
    return 0x77;
}

BOOL TST_Close(DWORD_PTR openContext) {
    Log("close " + std::to_string(openContext));
    return TRUE;
}

DWORD TST_Read(DWORD_PTR, LPVOID buffer, DWORD count) {
    size_t left = std::strlen(g_data) - g_position;
    size_t n = count < left ? count : left;
    std::memcpy(buffer, g_data + g_position, n);
    g_position += n;
    return DWORD(n);
}

DWORD TST_Write(DWORD_PTR, LPCVOID buffer, DWORD count) {
    Log("write " + std::string(static_cast<const char*>(buffer), count));
    return count;
}

DWORD TST_Seek(DWORD_PTR, LONG amount, WORD type) {
    if (type != 0 || amount < 0) return 0xFFFFFFFFu;
    g_position = size_t(amount);
    return DWORD(amount);
}

BOOL TST_IOControl(DWORD_PTR context, DWORD code, PBYTE in, DWORD inBytes, PBYTE out, DWORD outBytes,
                   PDWORD actual) {
    switch (code) {
        case 1:
            if (!in || !out || outBytes < inBytes) return FALSE;
            std::memcpy(out, in, inBytes);
            *actual = inBytes;
            return TRUE;
        case 2:
            if (!out || outBytes < 4) return FALSE;
            std::memset(out, 0xAB, 4);
            *actual = 4;
            return TRUE;
        case 3:
            Fault();
            return TRUE;
        case 4:
            SetLastError(ERROR_BAD_LENGTH);
            return FALSE;
        case 5: {
            wchar_t name[MAX_PATH] = {};
            GetModuleFileNameW(nullptr, name, MAX_PATH);
            std::string text;
            for (const wchar_t* c = name; *c; ++c) text += char(*c < 0x80 ? *c : '?');
            if (!out || outBytes < text.size()) return FALSE;
            std::memcpy(out, text.data(), text.size());
            *actual = DWORD(text.size());
            return TRUE;
        }
        default:
            Log("ioctl " + std::to_string(context) + " " + std::to_string(code) + " in " +
                (in ? std::to_string(inBytes) : "null") + " out " +
                (out ? std::to_string(outBytes) : "null"));
            return TRUE;
    }
}

}  // extern "C"
