// Upper case to go with hs::FoldCase: the same scripts, mapped the other way.
#pragma once

namespace hs::format {

wchar_t UpperChar(wchar_t c);

}  // namespace hs::format
