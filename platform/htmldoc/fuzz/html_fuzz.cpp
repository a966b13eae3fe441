// Fuzz target: any bytes set as a page's body give a body, its text and a title, never a crash.
#include <cstddef>
#include <cstdint>
#include <string>

#include "handset/host/text.h"
#include "html_page.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto page = hs::htmldoc::HtmlPage::Blank();
    if (!page) return 0;
    std::wstring markup = hs::FromUtf8(std::string_view(reinterpret_cast<const char*>(data), size));
    if (page->SetBodyHtml(markup) >= 0) {
        page->BodyHtml();
        page->BodyText();
        page->Title();
    }
    return 0;
}
