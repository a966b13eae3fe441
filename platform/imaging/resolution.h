// The resolution a picture file states: PNG pHYs (pixels per metre), JPEG JFIF density (per inch
// or per centimetre), BMP pixels per metre. GIF files state none.
#pragma once

#include "decoders.h"

namespace hs::imaging {

struct Resolution {
    double x = 96.0;
    double y = 96.0;
    bool stated = false;  // from the file; otherwise the 96 dpi default
};

// Reads headers only; a header that is cut short or holds zero counts as stating nothing.
Resolution ReadResolution(FileBytes file);

}  // namespace hs::imaging
