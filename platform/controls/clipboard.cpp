/*
 * Keeps one text in a named memory section and moves it in and out under a lock stored beside it.
 * Writing and reading both go through Held, so neither sees the other's half-finished copy. The
 * text is counted by its length and has no terminating zero.
 */
#include "clipboard.h"

#include <pthread.h>

#include <cwchar>

#include "handset/host/region.h"
#include "handset/host/shared_lock.h"

namespace hs::controls {

namespace {
constexpr size_t kClipboardChars = 64 * 1024;

struct Clipboard {
    pthread_mutex_t lock;
    uint32_t length;
    wchar_t text[kClipboardChars];
};

// A holder that died mid-copy leaves a text of unknown length: the clipboard is emptied.
void Repair(void* memory) {
    static_cast<Clipboard*>(memory)->length = 0;
}

Clipboard& Shared() {
    static Clipboard* clipboard =
        static_cast<Clipboard*>(RegionSection("controls.clipboard", sizeof(Clipboard), [](void* memory) {
            InitSharedLock(&static_cast<Clipboard*>(memory)->lock);
        }));
    return *clipboard;
}

// Holds the lock for as long as it lives. It cannot be copied, since a second destructor would
// unlock again.
class Held {
public:
    Held() : c_(Shared()) { TakeSharedLock(&c_.lock, Repair, &c_, "the clipboard's lock"); }
    ~Held() { pthread_mutex_unlock(&c_.lock); }
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;
    Clipboard& operator*() { return c_; }

private:
    Clipboard& c_;
};
}  // namespace

void PutClipboardText(const std::wstring& text) {
    Held held;
    Clipboard& c = *held;
    const size_t n = text.size() < kClipboardChars ? text.size() : kClipboardChars;
    std::wmemcpy(c.text, text.data(), n);
    c.length = uint32_t(n);
}

std::wstring ClipboardText() {
    Held held;
    Clipboard& c = *held;
    // A length beyond the array reads as empty text, so the copy stays inside it.
    const size_t n = c.length <= kClipboardChars ? c.length : 0;
    // The string is built before Held unlocks.
    return std::wstring(c.text, n);
}

}  // namespace hs::controls
