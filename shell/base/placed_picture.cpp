#include "base/placed_picture.h"

void PlacedPicture::SetPosition(int x, int y) {
    if (destructing_) return;
    rect_.x = x;
    rect_.y = y;
}

void PlacedPicture::GetRect(RECT* rect) const {
    if (destructing_ || rect == nullptr) return;
    rect_.ToRECT(rect);
}
