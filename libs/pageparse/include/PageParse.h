// PageParse.dll: HTML to plain text through the platform's browser document control. The
// library keeps one hidden window "MiniPIE" per process that hosts the control on an empty page;
// each parse puts the HTML into the page's body and reads the body's text back.
//
// Calling order: CreateParseHTML, InitParseHTML, then ParseHTML as often as needed while the
// creating thread runs its message loop, and DestoryParseHTML at the end (on the creating thread;
// its WM_QUIT ends that loop). InitParseHTML and ParseHTML may come from another thread of the
// process. Every export answers 0: a failed ParseHTML shows only as an output left as it was.
#pragma once

#define PAGEPARSE_API extern "C" __attribute__((visibility("default")))

PAGEPARSE_API int CreateParseHTML();
PAGEPARSE_API int InitParseHTML();
// Writes the text of `html` into `out` (at most `outChars` characters with the terminating zero;
// longer text is cut). The second argument is not used.
PAGEPARSE_API int ParseHTML(const wchar_t* html, int unused, wchar_t* out, int outChars);
PAGEPARSE_API int DestoryParseHTML();
