// The handset's text clipboard: what an edit field cut or copied last, shared by every process.
#pragma once

#include <string>

namespace hs::controls {

// Texts longer than the clipboard holds (64 Ki characters) are cut there.
void PutClipboardText(const std::wstring& text);
std::wstring ClipboardText();

}  // namespace hs::controls
