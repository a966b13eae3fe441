/*
 * Tests a whole file name against a wildcard pattern with a greedy matcher. When that fails and
 * the name has no dot, it retries with the pattern's final ".*" or "." removed.
 */
#include "wildcard.h"

#include "handset/host/text.h"

namespace hs::files {

namespace {
// Linear-time glob: on a mismatch, the last '*' takes one more character.
bool Glob(std::wstring_view pattern, std::wstring_view name) {
    size_t p = 0, n = 0, starP = std::wstring_view::npos, starN = 0;
    while (n < name.size()) {
        if (p < pattern.size() && pattern[p] == L'*') {
            starP = p++;
            starN = n;
        } else if (p < pattern.size() && (pattern[p] == L'?' || FoldCase(pattern[p]) == FoldCase(name[n]))) {
            ++p;
            ++n;
        } else if (starP != std::wstring_view::npos) {
            // Pattern "*ab" on "aab" fails at the second 'a', so p and n both return to 1 and the
            // rest matches.
            p = starP + 1;
            n = ++starN;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == L'*') ++p;
    return p == pattern.size();
}
}  // namespace

bool MatchesPattern(std::wstring_view pattern, std::wstring_view name) {
    if (Glob(pattern, name)) return true;
    bool dotless = name.find(L'.') == std::wstring_view::npos;
    if (!dotless) return false;
    if (pattern.size() >= 2 && pattern.substr(pattern.size() - 2) == L".*") {
        return Glob(pattern.substr(0, pattern.size() - 2), name);
    }
    // "*." is retried as "*", which only a name without a dot can reach.
    if (!pattern.empty() && pattern.back() == L'.') return Glob(pattern.substr(0, pattern.size() - 1), name);
    return false;
}

}  // namespace hs::files
