/*
 * Turns an HTML mail body into plain text while the ekhtml tokenizer calls back for start tags,
 * end tags and text. Convert loads what the output already holds into text_, feeds the bytes and
 * writes text_ back at the end. In between, OnStartTag and OnEndTag keep the stack of open
 * elements, and OnData asks the innermost one whether its text is shown. Shown text is widened and
 * its white space collapsed as it is added. Character references are replaced last, over the whole
 * text, so one split between two chunks is still found and the blanks it gives are not collapsed.
 */
#include "data/html_text.h"

#include <climits>
#include <cstring>
#include <string_view>

#include "data/code_page.h"

namespace {

struct Reference {
    std::wstring_view name;  // with "&" and ";"
    std::wstring_view replacement;
};

// In table order; a name appears once, so order only matters for reading.
constexpr Reference kReferences[] = {
    {L"&quot;", L"\""},
    {L"&amp;", L"&"},
    {L"&lt;", L"<"},
    {L"&gt;", L">"},
    {L"&nbsp;", L" "},
    {L"&#39;", L"'"},
    {L"&#8230;", L"..."},
    {L"&#43;", L"+"},
    {L"&#153;", L"\u2122"},
    {L"&#8482;", L"\u2122"},
    {L"&#160;", L" "},
    {L"&#163;", L"\u00A3"},
    {L"&#164;", L"\u00A4"},
    {L"&#165;", L"\u00A5"},
    {L"&#169;", L"\u00A9"},
    {L"&#174;", L"\u00AE"},
    {L"&#176;", L"\u00B0"},
    {L"&#177;", L"\u00B1"},
    // Named references: their HTML 4.01 characters, but the wide spaces are blanks and three
    // letter-like symbols are plain letters or a hyphen.
    {L"&Aacute;", L"\u00C1"},
    {L"&aacute;", L"\u00E1"},
    {L"&acirc;", L"\u00E2"},
    {L"&Acirc;", L"\u00C2"},
    {L"&acute;", L"\u00B4"},
    {L"&AElig;", L"\u00C6"},
    {L"&aelig;", L"\u00E6"},
    {L"&agrave;", L"\u00E0"},
    {L"&Agrave;", L"\u00C0"},
    {L"&aring;", L"\u00E5"},
    {L"&Aring;", L"\u00C5"},
    {L"&atilde;", L"\u00E3"},
    {L"&Atilde;", L"\u00C3"},
    {L"&Auml;", L"\u00C4"},
    {L"&auml;", L"\u00E4"},
    {L"&bdquo;", L"\u201E"},
    {L"&brvbar;", L"\u00A6"},
    {L"&bull;", L"\u2022"},
    {L"&ccedil;", L"\u00E7"},
    {L"&Ccedil;", L"\u00C7"},
    {L"&cedil;", L"\u00B8"},
    {L"&cent;", L"\u00A2"},
    {L"&circ;", L"\u02C6"},
    {L"&copy;", L"\u00A9"},
    {L"&curren;", L"\u00A4"},
    {L"&dagger;", L"\u2020"},
    {L"&Dagger;", L"\u2021"},
    {L"&deg;", L"\u00B0"},
    {L"&divide;", L"\u00F7"},
    {L"&eacute;", L"\u00E9"},
    {L"&Eacute;", L"\u00C9"},
    {L"&Ecirc;", L"\u00CA"},
    {L"&ecirc;", L"\u00EA"},
    {L"&Egrave;", L"\u00C8"},
    {L"&egrave;", L"\u00E8"},
    {L"&emsp;", L" "},
    {L"&ensp;", L" "},
    {L"&ETH;", L"\u00D0"},
    {L"&eth;", L"\u00F0"},
    {L"&euml;", L"\u00EB"},
    {L"&Euml;", L"\u00CB"},
    {L"&euro;", L"\u20AC"},
    {L"&fnof;", L"\u0192"},
    {L"&frac12;", L"\u00BD"},
    {L"&frac14;", L"\u00BC"},
    {L"&frac34;", L"\u00BE"},
    {L"&hellip;", L"\u2026"},
    {L"&Iacute;", L"\u00CD"},
    {L"&iacute;", L"\u00ED"},
    {L"&Icirc;", L"\u00CE"},
    {L"&icirc;", L"\u00EE"},
    {L"&iexcl;", L"\u00A1"},
    {L"&igrave;", L"\u00EC"},
    {L"&Igrave;", L"\u00CC"},
    {L"&image;", L"I"},
    {L"&iquest;", L"\u00BF"},
    {L"&iuml;", L"\u00EF"},
    {L"&Iuml;", L"\u00CF"},
    {L"&laquo;", L"\u00AB"},
    {L"&ldquo;", L"\u201C"},
    {L"&lsaquo;", L"\u2039"},
    {L"&lsquo;", L"\u2018"},
    {L"&macr;", L"\u00AF"},
    {L"&mdash;", L"\u2014"},
    {L"&micro;", L"\u00B5"},
    {L"&middot;", L"\u00B7"},
    {L"&minus;", L"-"},
    {L"&ndash;", L"\u2013"},
    {L"&not;", L"\u00AC"},
    {L"&Ntilde;", L"\u00D1"},
    {L"&ntilde;", L"\u00F1"},
    {L"&Oacute;", L"\u00D3"},
    {L"&oacute;", L"\u00F3"},
    {L"&Ocirc;", L"\u00D4"},
    {L"&ocirc;", L"\u00F4"},
    {L"&OElig;", L"\u0152"},
    {L"&oelig;", L"\u0153"},
    {L"&Ograve;", L"\u00D2"},
    {L"&ograve;", L"\u00F2"},
    {L"&ordf;", L"\u00AA"},
    {L"&ordm;", L"\u00BA"},
    {L"&Oslash;", L"\u00D8"},
    {L"&oslash;", L"\u00F8"},
    {L"&otilde;", L"\u00F5"},
    {L"&Otilde;", L"\u00D5"},
    {L"&Ouml;", L"\u00D6"},
    {L"&ouml;", L"\u00F6"},
    {L"&para;", L"\u00B6"},
    {L"&permil;", L"\u2030"},
    {L"&plusmn;", L"\u00B1"},
    {L"&pound;", L"\u00A3"},
    {L"&raquo;", L"\u00BB"},
    {L"&rdquo;", L"\u201D"},
    {L"&real;", L"R"},
    {L"&reg;", L"\u00AE"},
    {L"&rsaquo;", L"\u203A"},
    {L"&rsquo;", L"\u2019"},
    {L"&sbquo;", L"\u201A"},
    {L"&scaron;", L"\u0161"},
    {L"&Scaron;", L"\u0160"},
    {L"&sect;", L"\u00A7"},
    {L"&shy;", L"\u00AD"},
    {L"&sup1;", L"\u00B9"},
    {L"&sup2;", L"\u00B2"},
    {L"&sup3;", L"\u00B3"},
    {L"&szlig;", L"\u00DF"},
    {L"&thinsp;", L" "},
    {L"&thorn;", L"\u00FE"},
    {L"&THORN;", L"\u00DE"},
    {L"&tilde;", L"\u02DC"},
    {L"&times;", L"\u00D7"},
    {L"&trade;", L"\u2122"},
    {L"&uacute;", L"\u00FA"},
    {L"&Uacute;", L"\u00DA"},
    {L"&ucirc;", L"\u00FB"},
    {L"&Ucirc;", L"\u00DB"},
    {L"&ugrave;", L"\u00F9"},
    {L"&Ugrave;", L"\u00D9"},
    {L"&uml;", L"\u00A8"},
    {L"&uuml;", L"\u00FC"},
    {L"&Uuml;", L"\u00DC"},
    {L"&yacute;", L"\u00FD"},
    {L"&Yacute;", L"\u00DD"},
    {L"&yen;", L"\u00A5"},
    {L"&yuml;", L"\u00FF"},
    {L"&Yuml;", L"\u0178"},
};
static_assert(std::size(kReferences) == 144);

// Counts the "&" and the ";". ReplaceReferences drops longer candidates without searching the
// table, so a longer name added above is found only if this limit grows with it.
constexpr size_t kLongestReference = 8;  // "&frac12;"

bool IsBreak(wchar_t c) {
    return c == L'\r' || c == L'\n';
}

// The element name upper-cased as UTF-8; the tokenizer has upper-cased ASCII letters already, so
// only a name with other characters goes through the wide conversion.
void NameOf(const ekhtml_string* name, std::string& out) {
    // The raw bytes go in first and stay as the name when one of the conversions below fails, so
    // an element always has a name to be matched by.
    out.assign(name->str, name->len);
    bool ascii = true;
    for (char c : out) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
    if (ascii) {
        for (char& c : out) c = c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c;
        return;
    }
    CStr wide;
    if (!UTF8ToWideStr(name->str, int(name->len), wide, FALSE) || wide.IsNull()) return;
    for (UINT i = 0; i < wide.GetLength(); ++i) wide.GetBuffer()[i] = towupper(wide.GetBuffer()[i]);
    // This call only measures. The length is passed explicitly, so no terminator is counted and
    // `out` gets exactly the bytes of the name.
    int size = WideCharToMultiByte(CP_UTF8, 0, wide.GetBuffer(), int(wide.GetLength()), nullptr, 0, nullptr,
                                   nullptr);
    if (size <= 0) return;
    out.resize(size_t(size));
    WideCharToMultiByte(CP_UTF8, 0, wide.GetBuffer(), int(wide.GetLength()), out.data(), size, nullptr,
                        nullptr);
}

}  // namespace

// Either flag holds back the next blank, so any mix of line ends and blanks gives one blank:
// "a\r\n  b" becomes "a b". Other characters, a tab among them, are copied as they are and clear
// both flags.
void AppendCollapsed(std::wstring& output, const wchar_t* text, size_t count) {
    // Starting from the output's last character makes collapsing work across calls: text that
    // begins with a blank adds none after a chunk that ended in one, or after the line break of
    // EnsureLineBreak. An empty output holds nothing back, so a leading blank is kept.
    bool afterBlank = !output.empty() && output.back() == L' ';
    bool afterBreak = !output.empty() && IsBreak(output.back());
    for (size_t i = 0; i < count; ++i) {
        wchar_t c = text[i];
        if (IsBreak(c)) {
            if (!afterBlank && !afterBreak) output.push_back(L' ');
            afterBreak = true;
            afterBlank = false;
        } else if (c == L' ') {
            if (!afterBlank && !afterBreak) output.push_back(L' ');
            afterBlank = true;
            afterBreak = false;
        } else {
            output.push_back(c);
            afterBlank = afterBreak = false;
        }
    }
}

// Copies the text between matches in whole pieces: `copied` marks the end of what `out` already
// has, `amp` the "&" being tried. In "a &lt; b" the match covers 2 to 5, so "a " and "<" are
// appended and `copied` becomes 6.
void ReplaceReferences(std::wstring& text) {
    size_t amp = text.find(L'&');
    if (amp == std::wstring::npos) return;
    std::wstring out;
    out.reserve(text.size());
    size_t copied = 0;
    while (amp != std::wstring::npos) {
        size_t semi = text.find(L';', amp + 1);
        const Reference* match = nullptr;
        // The length check keeps a stray "&" far from the next ";" from costing a table search.
        if (semi != std::wstring::npos && semi - amp + 1 <= kLongestReference) {
            std::wstring_view candidate(text.data() + amp, semi - amp + 1);
            for (const Reference& r : kReferences) {
                if (r.name == candidate) {
                    match = &r;
                    break;
                }
            }
        }
        if (match == nullptr) {
            // Go on just one character later, not after the ";", because a real reference may
            // start in between: in "& b &lt;" the first candidate is the whole text and fails, the
            // second is "&lt;". `copied` stays, so the skipped "&" is copied as text later.
            amp = text.find(L'&', amp + 1);
            continue;
        }
        out.append(text, copied, amp - copied);
        out.append(match->replacement);
        copied = semi + 1;
        amp = text.find(L'&', copied);
    }
    out.append(text, copied, std::wstring::npos);
    text.swap(out);
}

// The tokenizer keeps `this` and hands it to the static callbacks as `self`, so the extractor must
// stay at one address while the parser lives. The null tag name registers the callbacks for
// elements in general, not for one name.
HtmlTextExtractor::HtmlTextExtractor(CStr* output) : output_(output), parser_(ekhtml_parser_new(this)) {
    ekhtml_parser_startcb_add(parser_, nullptr, OnStartTag);
    ekhtml_parser_endcb_add(parser_, nullptr, OnEndTag);
    ekhtml_parser_datacb_set(parser_, OnData);
}

HtmlTextExtractor::~HtmlTextExtractor() {
    ekhtml_parser_destroy(parser_);
}

// Neither the stack nor the tokenizer is reset here, which is why an extractor serves one
// document. Null or empty input still runs the flush and the write-back.
int HtmlTextExtractor::Convert(const char* bytes, int count) {
    if (output_ != nullptr && !output_->IsNull()) text_ = output_->GetBuffer();
    if (bytes != nullptr && count > 0) {
        ekhtml_string all{bytes, size_t(count)};
        ekhtml_parser_feed(parser_, &all);
    }
    // Must come before text_ is finished, since text the tokenizer still holds can reach OnData
    // from here.
    ekhtml_parser_flush(parser_, 0);
    if (output_ != nullptr) {
        ReplaceReferences(text_);
        output_->Assign(text_.c_str());
    }
    return 1;
}

void HtmlTextExtractor::OnStartTag(void* self, ekhtml_string* name, ekhtml_attr*) {
    auto* me = static_cast<HtmlTextExtractor*>(self);
    HtmlTagEntry entry;
    NameOf(name, entry.name);
    const std::string& n = entry.name;
    if (n == "BR") {
        me->EnsureLineBreak();
        return;
    }
    // An empty element: it holds no text, so it hides none.
    if (n == "META") return;
    // HTML hides only the text directly inside it; `hidden` stays 0, so BODY below it is shown.
    // HEAD, STYLE and SCRIPT set `hidden`, which the elements inside take over: a TITLE in HEAD is
    // hidden too.
    if (n == "HTML") {
        entry.show = 0;
    } else if (n == "HEAD" || n == "STYLE" || n == "SCRIPT") {
        entry.show = 0;
        entry.hidden = 1;
    }
    if (!me->stack_.empty() && !entry.hidden) entry.hidden = me->stack_.back().hidden;
    entry.show = entry.show && !entry.hidden;
    me->stack_.push_back(std::move(entry));
}

// Breaks and blanks are added for the element's name alone, whether or not it is on the stack. A
// row with cells "a" and "b" gives "a b " and then a line break.
void HtmlTextExtractor::OnEndTag(void* self, ekhtml_string* name) {
    auto* me = static_cast<HtmlTextExtractor*>(self);
    if (me->stack_.empty()) return;
    std::string upper;
    NameOf(name, upper);
    if (upper == "BR") return;
    if (upper == "DIV" || upper == "P" || upper == "TABLE" || upper == "TR") {
        me->EnsureLineBreak();
    } else if (upper == "TD" || upper == "TH") {
        me->AppendLiteral(L" ", true);
    }
    // Search from the innermost element outwards and drop the match with everything opened inside
    // it, so elements that never get an end tag leave with their parent. With HTML, BODY, DIV, B
    // open, the end of DIV leaves HTML, BODY. An end tag without a match leaves the stack alone.
    for (size_t i = me->stack_.size(); i-- > 0;) {
        if (me->stack_[i].name == upper) {
            me->stack_.resize(i);
            break;
        }
    }
}

void HtmlTextExtractor::OnData(void* self, ekhtml_string* text) {
    auto* me = static_cast<HtmlTextExtractor*>(self);
    // With no element open the text is shown, so a body that is a bare fragment still gives a
    // preview.
    if (!me->stack_.empty() && me->stack_.back().show == 0) return;
    me->AppendText(text->str, text->len, true);
}

void HtmlTextExtractor::EnsureLineBreak() {
    if (output_ == nullptr) return;
    // Several breaks in a row give one line end, as when a P closes inside a DIV. An empty text
    // does get one.
    if (text_.empty() || !IsBreak(text_.back())) text_.push_back(L'\n');
}

void HtmlTextExtractor::AppendLiteral(const wchar_t* literal, bool collapse) {
    if (output_ == nullptr) return;
    if (collapse)
        AppendCollapsed(text_, literal, wcslen(literal));
    else
        text_.append(literal);
}

void HtmlTextExtractor::AppendText(const char* bytes, size_t count, bool collapse) {
    // The conversion below takes an int length, so a larger chunk is dropped rather than cut.
    if (output_ == nullptr || count == 0 || count > size_t(INT_MAX)) return;
    // The text ends at a NUL, as a C string would.
    count = strnlen(bytes, count);
    wide_.clear();
    bool ascii = true;
    // Pure ASCII is widened byte by byte without the system call. An empty chunk also takes this
    // way, so the conversion below is never asked for zero bytes, which it treats as an error.
    for (size_t i = 0; i < count && ascii; ++i) ascii = static_cast<unsigned char>(bytes[i]) < 0x80;
    if (ascii) {
        wide_.assign(bytes, bytes + count);
    } else {
        int size = MultiByteToWideChar(CP_UTF8, 0, bytes, int(count), nullptr, 0);
        if (size <= 0) return;
        wide_.resize(size_t(size));
        MultiByteToWideChar(CP_UTF8, 0, bytes, int(count), wide_.data(), size);
    }
    if (collapse)
        AppendCollapsed(text_, wide_.data(), wide_.size());
    else
        text_.append(wide_);
}
