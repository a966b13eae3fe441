// Which threads have initialised COM, for the calls that need it.
#pragma once

namespace hs::com {

// True when the calling thread initialised COM, or when some thread of the process holds the
// multithreaded apartment (which then takes in every thread that initialised nothing).
bool CallerMayUseCom();

}  // namespace hs::com
