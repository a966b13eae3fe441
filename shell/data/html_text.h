// HtmlTextExtractor: the plain text of an HTML mail body for its preview. It drives the HTML
// tokenizer, keeps a stack of open elements to know which text is visible, turns a few elements
// into line breaks or blanks, collapses white space as a browser does and finally replaces the
// character references of its table. One document per extractor, on the calling thread.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "base/cstr.h"
#include "data/ekhtml.h"

struct HtmlTagEntry {
    std::string name;  // upper-cased, UTF-8
    BYTE show = 1;     // text directly inside is shown
    BYTE hidden = 0;   // the element or an ancestor is HEAD, STYLE or SCRIPT
};

class HtmlTextExtractor {
public:
    // The text is appended to `output` (none: nothing is written).
    explicit HtmlTextExtractor(CStr* output);
    virtual ~HtmlTextExtractor();
    HtmlTextExtractor(const HtmlTextExtractor&) = delete;
    HtmlTextExtractor& operator=(const HtmlTextExtractor&) = delete;

    // Tokenizes all bytes; an unfinished tag or comment at the very end is dropped. Answers 1.
    int Convert(const char* bytes, int count);

private:
    static void OnStartTag(void* self, ekhtml_string* name, ekhtml_attr* attrs);
    static void OnEndTag(void* self, ekhtml_string* name);
    static void OnData(void* self, ekhtml_string* text);

    void EnsureLineBreak();
    void AppendLiteral(const wchar_t* literal, bool collapse);
    void AppendText(const char* bytes, size_t count, bool collapse);

    CStr* output_;
    std::wstring text_;  // the output while the document is read
    ekhtml_parser* parser_;
    std::vector<HtmlTagEntry> stack_;  // innermost last
    std::wstring wide_;                // a text chunk being converted
};

// Appends with white-space collapsing: a line end becomes one blank, runs of blanks shrink to
// one and blanks after a line end are dropped; the output's last character counts.
void AppendCollapsed(std::wstring& output, const wchar_t* text, size_t count);

// Replaces the references of the preview's table in one pass: a replacement is never read again,
// so "&amp;lt;" gives "&lt;". References are matched exactly; any other stays as written.
void ReplaceReferences(std::wstring& text);
