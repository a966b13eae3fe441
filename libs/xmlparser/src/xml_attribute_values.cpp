// Colours and rectangles as attribute texts hold them.
#include "xml_attribute_values.h"

#include <cstring>

#include "xml_memory.h"

namespace qorxml {

namespace {

// A writable copy of an attribute text: wcstok cuts the text it splits.
class TextCopy {
public:
    explicit TextCopy(const wchar_t* text) {
        size_t length = std::wcslen(text);
        m_text = length < _countof(m_inline)
                     ? m_inline
                     : static_cast<wchar_t*>(qorxml::Allocate((length + 1) * sizeof(wchar_t)));
        if (m_text) std::wmemcpy(m_text, text, length + 1);
    }
    ~TextCopy() {
        if (m_text != m_inline) qorxml::Free(m_text);
    }
    TextCopy(const TextCopy&) = delete;
    TextCopy& operator=(const TextCopy&) = delete;
    wchar_t* Text() { return m_text; }

private:
    wchar_t m_inline[64];
    wchar_t* m_text;
};

// Splits text at the delimiters and reads up to count pieces with _wtol; returns the number of
// pieces found (up to count), or -1 when memory ran out.
int ReadNumbers(const wchar_t* text, const wchar_t* delimiters, LONG* numbers, int count) {
    TextCopy copy(text);
    if (!copy.Text()) return -1;
    int found = 0;
    for (wchar_t* piece = wcstok(copy.Text(), delimiters); piece && found < count;
         piece = wcstok(nullptr, delimiters)) {
        numbers[found++] = _wtol(piece);
    }
    return found;
}

}  // namespace

COLORREF ReadColor(const wchar_t* text) {
    constexpr COLORREF kMalformed = 0x010101;
    if (std::wcslen(text) < 2) return kMalformed;
    LONG rgb[3];
    if (ReadNumbers(text, L",", rgb, 3) != 3) return kMalformed;
    return static_cast<COLORREF>(rgb[0] & 0xFF) | (static_cast<COLORREF>(rgb[1] & 0xFF) << 8) |
           (static_cast<COLORREF>(rgb[2] & 0xFF) << 16);
}

RectText ReadRect(const wchar_t* text, RECT* out) {
    LONG numbers[4];
    int found = ReadNumbers(text, L", \t", numbers, 4);
    if (found < 0) return RectText::kNoMemory;
    if (found < 4) {
        *out = RECT{0, 0, 0, 0};
        return RectText::kTooFewNumbers;
    }
    *out = RECT{numbers[0], numbers[1], numbers[2], numbers[3]};
    return RectText::kRect;
}

}  // namespace qorxml
