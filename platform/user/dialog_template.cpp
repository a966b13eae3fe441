/*
 * Turns the bytes of a dialog template into a DialogTemplate with its items, for both the classic
 * and the extended layout. One Reader walks the bytes from front to back, so the order of the
 * reads is the format itself and must not be changed. Any read past the end makes the whole parse
 * return false, and the output may then be partly filled. Strings and creation data are copied, so
 * the result does not depend on the input bytes afterwards.
 */
#include "dialog_template.h"

#include <cstdint>
#include <cstring>

#include "handset/dialogs.h"

namespace hs::user {

namespace {
constexpr size_t kMaxItems = 1024;

// A cursor over the bytes. A failed Take leaves both the position and the output value as they
// were.
class Reader {
public:
    Reader(const BYTE* bytes, size_t size) : bytes_(bytes), size_(size) {}

    bool Word(WORD* out) { return Take(out, 2); }
    bool Dword(DWORD* out) { return Take(out, 4); }
    bool Short(short* out) { return Take(out, 2); }
    bool Byte(BYTE* out) { return Take(out, 1); }
    // Zero-terminated UTF-16.
    bool Text(std::wstring* out) {
        out->clear();
        for (;;) {
            WORD c;
            if (!Word(&c)) return false;
            if (!c) return true;
            // A surrogate pair becomes one wchar_t: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200
            // = 0x1F600.
            if (c >= 0xD800 && c < 0xDC00) {
                WORD low;
                if (!Word(&low)) return false;
                out->push_back(wchar_t(0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00)));
            } else {
                out->push_back(wchar_t(c));
            }
        }
    }
    // The first word decides: 0 means no name and leaves `out` as it was, 0xFFFF announces an
    // ordinal, and anything else is already the first character of a string.
    bool Name(NameOrOrdinal* out) {
        WORD first;
        if (!Word(&first)) return false;
        if (first == 0) return true;
        if (first == 0xFFFF) {
            out->isOrdinal = true;
            return Word(&out->ordinal);
        }
        // Steps back over that character so that Text reads it again.
        pos_ -= 2;
        return Text(&out->text);
    }
    bool Skip(size_t n) {
        // Needs pos_ to be within size_, or the subtraction wraps. Both uses satisfy this: one is
        // at the start, the other follows a successful read.
        if (n > size_ - pos_) return false;
        pos_ += n;
        return true;
    }
    // Rounds up to a multiple of 4 counted from the template's start: 18 becomes 20. This can pass
    // the end, which is why Take tests pos_ first.
    void AlignDword() { pos_ = (pos_ + 3) & ~size_t(3); }
    const BYTE* Here() const { return bytes_ + pos_; }

private:
    bool Take(void* out, size_t n) {
        if (pos_ > size_ || n > size_ - pos_) return false;
        std::memcpy(out, bytes_ + pos_, n);
        pos_ += n;
        return true;
    }
    const BYTE* bytes_;
    size_t size_;
    size_t pos_ = 0;
};

// The layouts differ in more than the help id: the extended one has exStyle before style and a
// 32-bit id, the classic one style first and a 16-bit id.
bool ReadItem(Reader& r, bool extended, DialogItem* item) {
    r.AlignDword();
    if (extended) {
        DWORD help;
        if (!r.Dword(&help) || !r.Dword(&item->exStyle) || !r.Dword(&item->style)) return false;
    } else if (!r.Dword(&item->style) || !r.Dword(&item->exStyle)) {
        return false;
    }
    if (!r.Short(&item->x) || !r.Short(&item->y) || !r.Short(&item->cx) || !r.Short(&item->cy)) return false;
    if (extended) {
        if (!r.Dword(&item->id)) return false;
    } else {
        WORD id;
        if (!r.Word(&id)) return false;
        item->id = id;
    }
    WORD extra;
    if (!r.Name(&item->className) || !r.Name(&item->title) || !r.Word(&extra)) return false;
    // `extra` counts the bytes of creation data that follow it. Their address is taken before Skip
    // checks the length and moves on.
    if (extra) {
        const BYTE* data = r.Here();
        if (!r.Skip(extra)) return false;
        item->creationData.assign(data, data + extra);
    }
    return true;
}
}  // namespace

bool ParseDialogTemplate(const void* bytes, size_t size, DialogTemplate* out) {
    *out = DialogTemplate{};
    if (!bytes) return false;
    Reader r(static_cast<const BYTE*>(bytes), size);
    WORD version = 0, signature = 0;
    {
        // A second reader looks ahead, so `r` is still at the start if these four bytes prove to
        // be a classic template's style.
        Reader peek(static_cast<const BYTE*>(bytes), size);
        if (!peek.Word(&version) || !peek.Word(&signature)) return false;
    }
    WORD count = 0;
    if (version == 1 && signature == 0xFFFF) {
        out->extended = true;
        DWORD help;
        if (!r.Skip(4) || !r.Dword(&help) || !r.Dword(&out->exStyle) || !r.Dword(&out->style)) return false;
    } else if (!r.Dword(&out->style) || !r.Dword(&out->exStyle)) {
        return false;
    }
    if (!r.Word(&count) || !r.Short(&out->x) || !r.Short(&out->y) || !r.Short(&out->cx) || !r.Short(&out->cy))
        return false;
    // Checked before the resize below, as the count comes straight from the data and could ask for
    // 65535 items.
    if (count > kMaxItems) return false;
    if (!r.Name(&out->menu) || !r.Name(&out->className) || !r.Text(&out->title)) return false;
    // The font fields are present only with this style bit. Reading them without it, or leaving
    // them unread with it, would shift every item after them.
    if (out->style & DS_SETFONT) {
        out->hasFont = true;
        if (!r.Word(&out->pointSize)) return false;
        if (out->extended) {
            BYTE italic, charset;
            // The charset is not kept, but it must be read to reach the face name.
            if (!r.Word(&out->weight) || !r.Byte(&italic) || !r.Byte(&charset)) return false;
            out->italic = italic != 0;
        }
        if (!r.Text(&out->face)) return false;
    }
    out->items.resize(count);
    for (DialogItem& item : out->items) {
        if (!ReadItem(r, out->extended, &item)) return false;
    }
    return true;
}

// Names the predefined control class an item gives by number; an unknown number gives an empty
// string.
std::wstring ItemClassOfOrdinal(WORD ordinal) {
    switch (ordinal) {
        case 0x80:
            return L"BUTTON";
        case 0x81:
            return L"EDIT";
        case 0x82:
            return L"STATIC";
        case 0x83:
            return L"LISTBOX";
        case 0x84:
            return L"SCROLLBAR";
        case 0x85:
            return L"COMBOBOX";
        default:
            return std::wstring();
    }
}

}  // namespace hs::user
