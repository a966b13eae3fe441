// The text of a rendered HTML tree, as a browser's innerText gives it.
#pragma once

#include <libxml/tree.h>

#include <string>

namespace hs::htmldoc {

// The rendered text of `root`'s content. Children named `skip` (the page's head) are left out.
// Lines end in "\r\n", as the platform's text does.
std::wstring RenderedText(xmlNodePtr root, const char* skip = nullptr);

}  // namespace hs::htmldoc
