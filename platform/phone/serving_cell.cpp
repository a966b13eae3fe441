/*
 * Stores the phone's serving cell in the registry as four decimal numbers in one string and reads
 * it back. Writing goes through ServingCellText and reading through ParseServingCell, so both must
 * keep the same field order. A value that is missing, has another type or does not parse reads as
 * no cell.
 */
#include "handset/host/serving_cell.h"

#include <sstream>

#include "handset/host/registry.h"
#include "handset/host/text.h"
#include "windows.h"

namespace hs::phone {

namespace {
constexpr wchar_t kPhoneKey[] = L"Software\\Handset\\Phone";
constexpr wchar_t kCellValue[] = L"ServingCell";
}  // namespace

std::optional<ServingCell> ParseServingCell(const std::string& text) {
    std::istringstream in(text);
    long long fields[4];
    for (long long& field : fields) {
        std::string word;
        // Nine digits at most keep stoll from overflowing, and the digit check refuses signs, so
        // "-1" gives nullopt.
        if (!(in >> word) || word.empty() || word.size() > 9 ||
            word.find_first_not_of("0123456789") != std::string::npos)
            return std::nullopt;
        field = std::stoll(word);
    }
    std::string rest;
    // A fifth word refuses the whole text; trailing spaces do not.
    if (in >> rest) return std::nullopt;
    if (fields[0] > 999 || fields[1] > 999 || fields[2] > 65535 || fields[3] > 268435455) return std::nullopt;
    return ServingCell{uint32_t(fields[0]), uint32_t(fields[1]), uint32_t(fields[2]), uint32_t(fields[3])};
}

std::string ServingCellText(const ServingCell& cell) {
    return std::to_string(cell.mcc) + " " + std::to_string(cell.mnc) + " " + std::to_string(cell.lac) + " " +
           std::to_string(cell.cell);
}

std::optional<ServingCell> ReadServingCell() {
    DWORD type = 0;
    std::string data;
    if (registry::QueryStoredValue(HKEY_LOCAL_MACHINE, kPhoneKey, kCellValue, &type, &data) !=
            ERROR_SUCCESS ||
        type != REG_SZ)
        return std::nullopt;
    std::wstring text = FromUtf16LeBytes(data);
    // SetServingCell stores the terminator too; left in, it would stick to the last number and
    // fail the digit check.
    if (size_t nul = text.find(L'\0'); nul != std::wstring::npos) text.resize(nul);
    return ParseServingCell(ToUtf8(text));
}

bool SetServingCell(const std::optional<ServingCell>& cell, std::string* error) {
    HKEY key = nullptr;
    if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, kPhoneKey, 0, nullptr, 0, 0, nullptr, &key, nullptr) !=
        ERROR_SUCCESS) {
        if (error) *error = "the phone's key cannot be opened";
        return false;
    }
    LONG result;
    if (cell) {
        const std::wstring text = FromUtf8(ServingCellText(*cell));
        // The length is in bytes and counts the terminator.
        result = RegSetValueExW(key, kCellValue, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                                DWORD((text.size() + 1) * sizeof(wchar_t)));
    } else {
        result = RegDeleteValueW(key, kCellValue);
        // Clearing a cell that was not stored counts as success.
        if (result == ERROR_FILE_NOT_FOUND) result = ERROR_SUCCESS;
    }
    RegFlushKey(key);
    RegCloseKey(key);
    if (result != ERROR_SUCCESS && error) *error = "the serving cell cannot be stored";
    return result == ERROR_SUCCESS;
}

}  // namespace hs::phone
