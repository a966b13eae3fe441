// A request the layer does not serve says so, once per process and the same way everywhere: one
// record of the debug log "handset: <what> is not supported", on stderr too in debug builds.
#pragma once

#include <string_view>

namespace hs {

// `what` names the request, e.g. "RedrawWindow with a region" or
// "GetProcAddress of \"Foo\" in aygshell.dll". Later calls with the same text say nothing more.
void NotSupported(std::string_view what);

}  // namespace hs
