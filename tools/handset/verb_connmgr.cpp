// handset connmgr [dest add GUID TEXT | conn add DEST-GUID TEXT | remove GUID|TEXT]: the connection
// manager's destination networks and their connections.
#include <cstdio>

#include "handset/host/connmgr_store.h"
#include "handset/host/text.h"
#include "verbs.h"

namespace handset_tool {

namespace {
int PrintConnMgr() {
    std::vector<hs::phone::ConnMgrDestination> destinations;
    std::vector<hs::phone::ConnMgrConnection> connections;
    std::string error;
    // Both lists are read before anything is printed, so an error in the second leaves no half
    // listing on stdout.
    if (!hs::phone::ReadConnMgrDestinations(&destinations, &error) ||
        !hs::phone::ReadConnMgrConnections(&connections, &error))
        return Failure("connmgr", error);
    for (const auto& d : destinations) {
        std::printf("dest %s %s%s\n", hs::phone::GuidText(d.guid).c_str(), hs::ToUtf8(d.description).c_str(),
                    d.standard ? " (standard)" : "");
    }
    // The identifier shown here is that of the destination the connection belongs to, and so
    // matches a "dest" line above.
    for (const auto& c : connections) {
        std::printf("conn %s %s\n", hs::phone::GuidText(c.destination).c_str(),
                    hs::ToUtf8(c.description).c_str());
    }
    return 0;
}

// Reads args[0] to args[3] unchecked: RunConnMgr calls it only with four words, the first being
// "dest" or "conn".
int Add(const Args& args) {
    GUID guid;
    if (!hs::phone::ParseGuidText(args[2], &guid))
        return UsageError("connmgr",
                          "\"" + args[2] + "\" is no identifier ({XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX})");
    const std::wstring text = hs::FromUtf8(args[3]);
    std::string error;
    // The text is checked ahead of the store call, so a bad text is reported as a usage error and
    // a store that cannot take the entry as a failure.
    if (!hs::phone::ValidConnMgrText(text, &error)) return UsageError("connmgr", error);
    const bool added = args[0] == "dest" ? hs::phone::AddConnMgrDestination(guid, text, &error)
                                         : hs::phone::AddConnMgrConnection(guid, text, &error);
    return added ? 0 : Failure("connmgr", error);
}
}  // namespace

int RunConnMgr(const Args& args) {
    if (args.empty()) return PrintConnMgr();
    if (args.size() == 4 && (args[0] == "dest" || args[0] == "conn") && args[1] == "add") return Add(args);
    if (args.size() == 2 && args[0] == "remove") {
        // The word is passed on as typed, whether GUID or text. One call may remove several
        // entries, so their number is printed; a word that matches nothing counts as a failure,
        // not as a removal already done.
        int removed = 0;
        std::string error;
        if (!hs::phone::RemoveConnMgrEntries(args[1], &removed, &error)) return Failure("connmgr", error);
        if (removed == 0) return Failure("connmgr", "no destination or connection \"" + args[1] + "\"");
        std::printf("removed %d\n", removed);
        return 0;
    }
    return UsageError("connmgr", "expected dest add GUID TEXT, conn add DEST-GUID TEXT or remove GUID|TEXT");
}

}  // namespace handset_tool
