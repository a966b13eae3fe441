// The caption table's lookup.
#include "library.h"
#include "qfwCaptions.h"

// Finds a caption's string resource for the user's interface language: GetCaptionBase gives the
// number where the language's block starts, and LoadCaption adds the offset and loads the string
// from the library's module. For 0x0407 and offset 5 the id is 11300 + 5 = 11305. The whole
// identifier has to match, so another regional form of a listed language gets the default, 9100.
int GetCaptionBase() {
    switch (GetUserDefaultUILanguage()) {
        case 0x0404:
            return 100;
        case 0x0804:
        case 0x0C04:
            return 4100;
        case 0x0411:
            return 9200;
        case 0x0412:
            return 9300;
        case 0x040E:
            return 9400;
        case 0x0415:
            return 9500;
        case 0x0418:
            return 9600;
        case 0x041B:
            return 9700;
        case 0x0419:
            return 9800;
        case 0x0403:
            return 9900;
        case 0x0410:
            return 10000;
        case 0x0413:
            return 10100;
        case 0x0414:
            return 10200;
        case 0x041D:
            return 10300;
        case 0x0406:
            return 10400;
        case 0x040B:
            return 10500;
        case 0x040C:
            return 10600;
        case 0x0416:
            return 10700;
        case 0x0816:
            return 10800;
        case 0x0C0A:
            return 10900;
        case 0x0408:
            return 11000;
        case 0x041F:
            return 11100;
        case 0x0405:
            return 11200;
        case 0x0407:
            return 11300;
        default:
            return 9100;
    }
}

bool LoadCaption(int offset, wchar_t (&buffer)[kCaptionLength]) {
    // Leaves an empty string when the load fails; an empty resource also counts as failure.
    buffer[0] = 0;
    return LoadStringW(qfw::Library().module, static_cast<UINT>(GetCaptionBase() + offset), buffer,
                       kCaptionLength) > 0;
}
