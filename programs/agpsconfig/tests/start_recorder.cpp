// Stands for the settings program: records its command line to <root>/standins/ZuzuConfig.log.
#include <windows.h>

#include "handset/host/text.h"
#include "standin_log.h"

int main() {
    standin::Record("ZuzuConfig", "start\t" + hs::ToUtf8(GetCommandLineW()));
    return 0;
}
