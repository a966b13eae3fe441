// handset rotate [portrait|landscape] | sip [show|hide] | type TEXT: the display's orientation and
// the input panel.
#include <cstdio>
#include <string>

#include "handset/display.h"
#include "handset/host/display.h"
#include "handset/host/input_panel.h"
#include "handset/host/root.h"
#include "handset/host/screen.h"
#include "handset/host/text.h"
#include "handset/sip.h"
#include "verbs.h"

namespace handset_tool {

int RunRotate(const Args& args) {
    if (args.size() > 1) return UsageError("rotate", "rotate takes portrait, landscape or nothing");
    const hs::screen::FrameBuffer now = hs::screen::Screen();
    // A screen of 240x320 turns to landscape and one of 320x240 to portrait. A square one counts
    // as portrait here.
    bool landscape = now.width <= now.height;  // nothing: the other way
    if (args.size() == 1) {
        if (args[0] != "portrait" && args[0] != "landscape")
            return UsageError("rotate", "\"" + args[0] + "\" is neither portrait nor landscape");
        landscape = args[0] == "landscape";
    }
    // The handset's own shape needs no turn; the other is a quarter turn.
    const hs::HandsetSize made = hs::ScreenSize();
    const bool madeLandscape = made.width > made.height;
    // The angle is relative to the shape the handset was made with, not to how it stands now. On a
    // handset made 240x320, portrait is DMDO_0 and landscape DMDO_90; on one made 320x240 it is
    // the reverse.
    const DWORD orientation = landscape == madeLandscape ? DMDO_0 : DMDO_90;
    if (!hs::display::Rotate(orientation)) return Failure("rotate", "the display did not turn");
    // The screen is read again since the values in now are from before the turn.
    const hs::screen::FrameBuffer after = hs::screen::Screen();
    std::printf("%dx%d\n", after.width, after.height);
    return 0;
}

int RunSip(const Args& args) {
    if (args.empty()) {
        const hs::sip::PanelState panel = hs::sip::CurrentPanel();
        // The four numbers are left, top, right and bottom, not a width and height.
        std::printf("%s %d %d %d %d %s\n", panel.on ? "on" : "off", int(panel.rect.left), int(panel.rect.top),
                    int(panel.rect.right), int(panel.rect.bottom), hs::ToUtf8(panel.inputClass).c_str());
        return 0;
    }
    if (args.size() != 1 || (args[0] != "show" && args[0] != "hide"))
        return UsageError("sip", "sip takes show, hide or nothing");
    if (!hs::sip::ShowPanelForUser(args[0] == "show")) return Failure("sip", "the input panel did not start");
    return 0;
}

int RunType(const Args& args) {
    if (args.size() != 1 || args[0].empty()) return UsageError("type", "type takes one TEXT");
    // Characters go out one by one, and the first that finds no foreground window ends the verb.
    // Those before it have already been typed and are not taken back.
    for (wchar_t c : hs::FromUtf8(args[0])) {
        if (!hs::sip::TypeAsPanel(c)) return Failure("type", "no window has the foreground");
    }
    return 0;
}

}  // namespace handset_tool
