// Fonts shared by the whole shell: one reference-counted Font per distinct face, size and
// attributes, handed out by FontFactory.
#pragma once

#include <windows.h>

#include "base/cstr.h"

// One 32-bit count, 1 at creation; the object deletes itself when the last reference goes.
template <typename T>
class ReferenceCount {
public:
    ReferenceCount() = default;
    ReferenceCount(const ReferenceCount&) = delete;
    ReferenceCount& operator=(const ReferenceCount&) = delete;

    LONG AddRef() { return InterlockedIncrement(&count_); }
    LONG Release() {
        LONG count = InterlockedDecrement(&count_);
        if (count == 0) delete this;
        return count;
    }
    LONG GetCount() const { return count_; }

protected:
    // No live object has this count: a use after the last release shows in a debugger.
    virtual ~ReferenceCount() { count_ = LONG(0xC0000001); }

private:
    volatile LONG count_ = 1;
};

class Font : public ReferenceCount<Font> {
public:
    Font();

    HRESULT Create(const wchar_t* face, int size, bool bold, bool italic, bool noClearType, int escapement);
    // E_FAIL without a GDI font; otherwise keeps the font it replaces for Unselect.
    HRESULT Select(HDC dc);
    void Unselect(HDC dc);
    // WM_SETFONT with redraw.
    void SetToWindow(HWND window);

    HFONT GetHandle() const { return font_; }
    const CStr& GetFace() const { return face_; }
    int GetSize() const { return size_; }
    bool IsBold() const { return bold_; }
    bool IsItalic() const { return italic_; }
    bool GetNoClearType() const { return noClearType_; }
    int GetEscapement() const { return escapement_; }

protected:
    ~Font() override;

private:
    HFONT font_ = nullptr;
    CStr face_;
    int size_ = 12;
    bool bold_ = false;
    bool italic_ = false;
    bool noClearType_ = true;
    int escapement_ = 0;
    HGDIOBJ previousFont_ = nullptr;
};
