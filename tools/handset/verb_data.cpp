// handset data [KIND on|off | proxy TEXT|none]: the phone's data links and the operator's proxy.
#include <cstdio>

#include "handset/host/text.h"
#include "handset/host/phone.h"
#include "verbs.h"

namespace handset_tool {

namespace {
int PrintDataLinks() {
    hs::phone::DataLinks links;
    std::string error;
    if (!hs::phone::ReadDataLinks(&links, &error)) return Failure("data", error);
    // The proxy is optional: with no value the line reads "proxy none", the same word that clears
    // it in RunData. The converted text is a temporary that lives until printf returns.
    std::printf("cellular %s\nwifi %s\ndesktop %s\nproxy %s\n", links.cellular ? "on" : "off",
                links.wifi ? "on" : "off", links.desktop ? "on" : "off",
                links.proxy ? hs::ToUtf8(*links.proxy).c_str() : "none");
    return 0;
}
}  // namespace

int RunData(const Args& args) {
    if (args.empty()) return PrintDataLinks();
    if (args.size() != 2) return UsageError("data", "expected KIND on|off or proxy TEXT|none");
    std::string error;
    if (args[0] == "proxy") {
        // Stays empty for "none", which tells SetProxyText that there is no proxy. Only a real
        // text goes through ValidProxyText.
        std::optional<std::wstring> text;
        if (args[1] != "none") {
            text = hs::FromUtf8(args[1]);
            if (!hs::phone::ValidProxyText(*text, &error)) return UsageError("data", error);
        }
        if (!hs::phone::SetProxyText(text, &error)) return Failure("data", error);
        return 0;
    }
    std::optional<hs::phone::DataLink> link = hs::phone::ParseDataLink(args[0]);
    if (!link) return UsageError("data", "unknown kind \"" + args[0] + "\" (cellular, wifi or desktop)");
    // Checked here because the call below only compares with "on": without this test a mistyped
    // word would switch the link off.
    if (args[1] != "on" && args[1] != "off")
        return UsageError("data", "expected on or off, not \"" + args[1] + "\"");
    if (!hs::phone::SetDataLink(*link, args[1] == "on", &error)) return Failure("data", error);
    return 0;
}

}  // namespace handset_tool
