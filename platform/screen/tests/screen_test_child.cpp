// The other process of the screen tests: "draw" draws the test picture on the screen, "check"
// answers 0 when the screen shows it.
#include <cstring>

#include "screen_test_pattern.h"

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    if (std::strcmp(argv[1], "draw") == 0) {
        HDC screen = CreateDCW(L"DISPLAY", nullptr, nullptr, nullptr);
        if (!screen) return 3;
        screen_test::Draw(screen);
        DeleteDC(screen);
        return 0;
    }
    if (std::strcmp(argv[1], "check") == 0) return screen_test::Mismatches(hs::screen::Screen()) == 0 ? 0 : 1;
    return 2;
}
