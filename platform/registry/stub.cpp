// Placeholder until the registry lands.
#include "handset/host/registry.h"
namespace hs::registry {
bool ImportRegFile(const std::string&, std::string* error) {
    *error = "registry not built yet";
    return true;
}
}  // namespace hs::registry
