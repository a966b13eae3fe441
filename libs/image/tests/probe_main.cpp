// qorimage_probe.exe <CE path of a PNG> <inside event> <release event>: decodes the PNG, stopping
// once the PNG mutex is held until the release event is set (after setting the inside event).
// Exit code 0 when a 32-bit bitmap came back.
#include <windows.h>

#include <cstring>
#include <string>
#include <vector>

#include "png_reader.h"
#include "qorImage.h"

namespace {

struct Events {
    HANDLE inside;
    HANDLE release;
};

void StopInside(void* context) {
    Events* events = static_cast<Events*>(context);
    SetEvent(events->inside);
    WaitForSingleObject(events->release, INFINITE);
}

std::wstring Widen(const char* text) {
    return std::wstring(text, text + std::strlen(text));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) return 2;
    std::vector<std::wstring> words = {Widen(argv[1]), Widen(argv[2]), Widen(argv[3])};
    Events events{OpenEventW(EVENT_ALL_ACCESS, FALSE, words[1].c_str()),
                  OpenEventW(EVENT_ALL_ACCESS, FALSE, words[2].c_str())};
    if (!events.inside || !events.release) return 3;
    qorimage::SetPngLockedHookForTesting(StopInside, &events);
    HBITMAP bitmap = qorLoadImageFromFile(words[0].c_str());
    BITMAP info = {};
    bool ok = bitmap && GetObjectW(bitmap, sizeof info, &info) && info.bmBitsPixel == 32;
    if (bitmap) DeleteObject(bitmap);
    CloseHandle(events.inside);
    CloseHandle(events.release);
    return ok ? 0 : 1;
}
