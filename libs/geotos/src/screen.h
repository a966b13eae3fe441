// The dialog's screen: the size it last laid out for, the screen class by the longer side, and the
// rectangles of its areas by class and orientation.
#pragma once

#include <windows.h>

namespace geotos {

enum Area : int { kTermsScene = 1, kTermsLabel = 104, kHtmlView = 1001 };

void SetScreenSize(int width, int height);
bool StoredLandscape();
// The real screen differs in orientation from the stored size (a square one always does).
bool OrientationChanged();
// 1 (320), 2 (640), 3 (800) or 0; a nonzero class is kept for the process.
int ScreenClass();
bool GetAreaRect(int area, RECT* rect);

}  // namespace geotos
