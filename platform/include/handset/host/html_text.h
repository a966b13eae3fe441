// What other parts of the layer need of the document control: the text a page shows.
#pragma once

#include <string>
#include <string_view>

namespace hs::htmldoc {

// The text the document control shows for `markup` as its body (its innerText: lines end in
// "\r\n", white space collapsed, entities read, scripts and styles left out); "" for markup it
// refuses.
std::wstring ShownText(std::wstring_view markup);

}  // namespace hs::htmldoc
