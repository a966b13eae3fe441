// The platform's name patterns: '*' any run of characters, '?' one character, without case.
// "name.*" also finds "name" and "*." finds names without a dot, so "*.*" finds every name.
#pragma once

#include <string_view>

namespace hs::files {

bool MatchesPattern(std::wstring_view pattern, std::wstring_view name);

}  // namespace hs::files
