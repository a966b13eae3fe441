// The handset this process belongs to: its root directory and how a new one is made.
#pragma once

#include <string>

namespace hs {

// The root of this process's handset: HANDSET_ROOT, else the default handset. The first call
// creates the handset from the default image when the directory holds none.
const std::string& RootDir();
// From now on this process makes no handset: when its root holds none, the first use of the
// root prints "handset: WHO: no handset at DIR" and ends the process with exit code 1.
void RequireExistingHandset(const std::string& who);
// Path below the root, e.g. RootPath("registry.db").
std::string RootPath(const std::string& relative);
// Where the default handset lives when HANDSET_ROOT is not set.
std::string DefaultRootDir();
// The default image (the project's device/ folder).
std::string DeviceImageDir();
// The folder holding the built programs and modules (where libhandset.so is).
std::string BinDir();

struct HandsetSize {
    int width = 480;
    int height = 640;
};
// Parses "WxH"; only the screen sizes the handset supports are accepted.
bool ParseHandsetSize(const std::string& text, HandsetSize* size);
// Makes a new handset at dir from the default image. Fails when dir already holds one.
bool CreateHandset(const std::string& dir, const HandsetSize& size, std::string* error);
// The screen size the handset was made with.
HandsetSize ScreenSize();

}  // namespace hs
