// \Windows\inputpanel.exe: the program that shows the handset's input panel.
#include <fcntl.h>
#include <unistd.h>

#include "handset/host/input_panel.h"

int main() {
    // It outlives whoever started it first: it keeps none of that program's streams open.
    const int null = open("/dev/null", O_RDWR | O_CLOEXEC);
    if (null >= 0) {
        for (int fd = 0; fd <= 2; ++fd) dup2(null, fd);
        close(null);
    }
    return hs::sip::RunPanelHost();
}
