/*
 * Picks the dialog's rectangles for the current screen. SetScreenSize stores the size that decides
 * the orientation, while the screen class comes from the system metrics, and GetAreaRect looks
 * both up in one table. SetScreenSize has to run first: the initial 0 by 0 counts as portrait.
 */
#include "screen.h"

#include <algorithm>

#include "trace.h"

namespace geotos {

namespace {

int g_width = 0, g_height = 0;
int g_class = 0;

struct AreaRect {
    int area, screenClass;
    bool landscape;
    RECT rect;
};

// Only class 3 has landscape rows, so a lookup for another class in landscape finds nothing.
constexpr AreaRect kAreas[] = {
    {kTermsScene, 1, false, {0, 32, 240, 267}},   {kTermsScene, 2, false, {0, 65, 480, 531}},
    {kTermsScene, 3, false, {0, 65, 480, 691}},   {kTermsScene, 3, true, {0, 65, 800, 371}},
    {kTermsLabel, 1, false, {8, 113, 232, 168}},  {kTermsLabel, 2, false, {30, 235, 450, 315}},
    {kTermsLabel, 3, false, {30, 235, 450, 315}}, {kTermsLabel, 3, true, {30, 180, 770, 250}},
    {kHtmlView, 1, false, {0, 32, 240, 268}},     {kHtmlView, 2, false, {0, 52, 480, 533}},
    {kHtmlView, 3, false, {0, 52, 480, 693}},     {kHtmlView, 3, true, {0, 52, 800, 371}},
};

}  // namespace

void SetScreenSize(int width, int height) {
    TOS_INFO(L"SetScreenSize(%d, %d)", width, height);
    g_width = width;
    g_height = height;
}

bool StoredLandscape() {
    return g_width > g_height;
}

// Stored 480 by 800 against a real 800 by 480 passes both tests and gives true.
bool OrientationChanged() {
    const int width = GetSystemMetrics(SM_CXSCREEN), height = GetSystemMetrics(SM_CYSCREEN);
    if (StoredLandscape() && width > height) return false;
    if (!StoredLandscape() && height > width) return false;
    return true;
}

int ScreenClass() {
    if (g_class != 0) return g_class;
    // Taking the longer side keeps the class the same after a rotation.
    const int side = std::max(GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN));
    g_class = side == 320 ? 1 : side == 640 ? 2 : side == 800 ? 3 : 0;
    return g_class;
}

// A null rect only asks whether the area exists; on failure the rectangle is left untouched.
bool GetAreaRect(int area, RECT* rect) {
    const int screenClass = ScreenClass();
    const bool landscape = StoredLandscape();
    for (const AreaRect& a : kAreas) {
        if (a.area == area && a.screenClass == screenClass && a.landscape == landscape) {
            if (rect != nullptr) *rect = a.rect;
            return true;
        }
    }
    return false;
}

}  // namespace geotos
