/*
 * Passes work to other programs on the phone. A number goes to the dialer window as one fixed-size
 * block, converted to UTF-16 on the way; with no digits or no window, the phone program is started
 * instead. The mail setup path is a plain registry read.
 */
#include "base/phone_helpers.h"

#include <cstddef>
#include <cstring>

namespace {

constexpr ULONG_PTR kDialDigitsTag = 505;
constexpr int kDialTextUnits = 260;

// The dialer's block as the phone program reads it: fixed UTF-16 text whatever wchar_t is here.
struct DialBlock {
    DWORD command;  // 1: dial these digits
    char16_t text[kDialTextUnits];
};
// 4 bytes of command plus 260 x 2 bytes of text make 524, with no padding.
static_assert(sizeof(DialBlock) == 524, "the dialer expects a 524-byte block");

// Copies text as UTF-16 into the field, cut to fit with its terminator; a cut never splits a
// surrogate pair.
void CopyAsUtf16(LPCWSTR text, char16_t* field, int units) {
    int at = 0;
    for (; *text != 0; ++text) {
        auto c = static_cast<uint32_t>(*text);
        // Surrogate values and anything above 0x10FFFF become U+FFFD, the replacement character.
        if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = 0xFFFD;
        if (c > 0xFFFF) {
            // At index 258 of 260 a pair would need 258 and 259, but 259 is kept for the
            // terminator, so the whole pair is dropped.
            if (at + 2 > units - 1) break;
            c -= 0x10000;
            // U+1F600 leaves 0xF600 after the subtraction, which gives 0xD83D and then 0xDE00.
            field[at++] = static_cast<char16_t>(0xD800 + (c >> 10));
            field[at++] = static_cast<char16_t>(0xDC00 + (c & 0x3FF));
        } else {
            if (at + 1 > units - 1) break;
            field[at++] = static_cast<char16_t>(c);
        }
    }
    field[at] = 0;
}

void StartPhoneProgram() {
    PROCESS_INFORMATION info{};
    if (CreateProcessW(L"\\Windows\\cprog.exe", nullptr, nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                       nullptr, &info)) {
        // Closing the handles does not end the program; it only releases this process's hold on
        // it.
        CloseHandle(info.hThread);
        CloseHandle(info.hProcess);
    }
}

}  // namespace

void SendDigitsToDialer(LPCWSTR digits) {
    HWND dialer = nullptr;
    if (digits != nullptr && digits[0] != 0)
        dialer = FindWindowW(L"PhoneCanvasWorkerCls", L"PhoneCanvasWorker");
    if (dialer == nullptr) {
        StartPhoneProgram();
        return;
    }
    DialBlock block;
    // The whole block crosses to another process, so the text after the terminator must not carry
    // old stack bytes.
    std::memset(&block, 0, sizeof(block));
    block.command = 1;
    CopyAsUtf16(digits, block.text, kDialTextUnits);
    COPYDATASTRUCT data{kDialDigitsTag, sizeof(block), &block};
    // SendMessageW returns only after the window has handled the message, so the block may live on
    // this stack.
    SendMessageW(dialer, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data));
}

BOOL GetMailSetupProgramPath(LPWSTR buffer, int size) {
    if (buffer == nullptr || size < 1) return FALSE;
    return SUCCEEDED(RegistryGetString(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Qor\\Postwright", L"SetEmailAPPath",
                                       buffer, static_cast<UINT>(size)));
}
