// text-sample [FILE.png]: draws a sample of the text styles into a 5-6-5 DIB on the handset's fonts
// and writes it as a PNG (text-sample.png in the current folder by default), for a person to look
// at. The pixels that tests hold to are in the shell's reference-picture test of its text items.
#include <cstdio>
#include <filesystem>
#include <string>

#include "canvas.h"
#include "handset/host/screen.h"

namespace {

using hs::text::testing::Canvas;
using hs::text::testing::Font;

}  // namespace

// Draws the styles from top to bottom, then two turned texts, and writes the canvas out. Returns 2
// for wrong arguments, 1 when the canvas or the file cannot be made, and 0 otherwise.
int main(int argc, char** argv) {
    if (argc > 2) {
        std::fprintf(stderr, "usage: text-sample [FILE.png]\n");
        return 2;
    }
    Canvas canvas(480, 360);
    if (!canvas.ok()) {
        std::fprintf(stderr, "text-sample: cannot make the picture\n");
        return 1;
    }
    canvas.Clear(RGB(24, 32, 48));
    SetTextColor(canvas.dc(), RGB(255, 255, 255));
    // One row of the sample; DT_SINGLELINE is added to each row's format when it is drawn.
    struct Line {
        LOGFONTW font;
        const wchar_t* text;
        UINT format;
    };
    // A negative height asks for the height of the characters themselves, without the font's
    // internal leading.
    LOGFONTW bold = Font(L"Tahoma", -26, FW_BOLD);
    LOGFONTW italic = Font(L"Helvetica Neue OTS", -26);
    italic.lfItalic = TRUE;
    LOGFONTW mono = Font(L"Tahoma", -22);
    mono.lfQuality = NONANTIALIASED_QUALITY;
    LOGFONTW underline = Font(L"Tahoma", -22);
    underline.lfUnderline = TRUE;
    // DrawTextW takes & as a prefix mark, so "&Prefix" shows no ampersand and an underlined P. The
    // row after it is meant to be too long for its box, to show the ellipsis.
    const Line lines[] = {
        {Font(L"Tahoma", -26), L"Tahoma 13 pt: The quick brown fox", DT_LEFT},
        {bold, L"Tahoma bold: jumps over", DT_LEFT},
        {Font(L"Helvetica Neue OTS", -26), L"Helvetica Neue OTS: the lazy dog", DT_CENTER},
        {italic, L"Helvetica italic, centred", DT_CENTER},
        {Font(L"HelveticaNeue LT 35 Thin", -44), L"12:45 thin", DT_RIGHT},
        {mono, L"Not antialiased &Prefix", DT_LEFT},
        {underline, L"Underlined, then cut short at the end of the line", DT_LEFT | DT_END_ELLIPSIS},
        {Font(L"Tahoma", -24),
         L"\u4e2d\u6587 \u65e5\u672c\u8a9e \ud55c\uad6d\uc5b4 \u0420\u0443\u0441 \u0395\u03bb "
         L"\u0639\u0631\u0628",
         DT_LEFT},
    };
    int y = 8;
    for (const Line& line : lines) {
        canvas.UseFont(line.font);
        // 12 pixels stay free on either side of the 480-pixel canvas.
        RECT box{12, y, 468, y + 40};
        // DrawTextW returns the height of the text, so rows follow one another by their own height
        // plus 4 pixels, whatever the font.
        y += DrawTextW(canvas.dc(), line.text, -1, &box, line.format | DT_SINGLELINE) + 4;
    }
    // The angle is in tenths of a degree, counterclockwise: 900 makes the text run upwards from
    // its starting point near the lower right corner.
    canvas.UseFont(Font(L"Tahoma", -20, FW_NORMAL, 900));
    ExtTextOutW(canvas.dc(), 440, 350, 0, nullptr, L"Turned 90", 9, nullptr);
    canvas.UseFont(Font(L"Tahoma", -20, FW_NORMAL, 150));
    RECT tilted{250, 300, 430, 350};
    DrawTextW(canvas.dc(), L"Tilted 15 degrees", -1, &tilted, DT_CENTER | DT_VCENTER | DT_SINGLELINE);

    // FrameBuffer carries a pointer to the pixels, so the canvas has to outlive the writing of the
    // file.
    hs::screen::FrameBuffer picture{canvas.bits(), canvas.width(), canvas.height(), canvas.stride()};
    std::string path = argc == 2 ? argv[1] : (std::filesystem::current_path() / "text-sample.png").string();
    std::string error;
    if (!hs::screen::WritePng(picture, path, &error)) {
        std::fprintf(stderr, "text-sample: %s\n", error.c_str());
        return 1;
    }
    std::printf("text sample: %s\n", path.c_str());
    return 0;
}
