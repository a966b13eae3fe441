// PelaraDesktop: the desktop module the Today item loads into the Today screen before it shows
// itself. This build has nothing to set up there; answering 1 lets the item go on.
#include <windows.h>

extern "C" BOOL Initialize() {
    return 1;
}
