/*
 * Gives the text that markup would show by loading it into a temporary blank HtmlPage, or an empty
 * string on failure.
 */
#include "handset/host/html_text.h"

#include "handset/errors.h"
#include "html_page.h"

namespace hs::htmldoc {

std::wstring ShownText(std::wstring_view markup) {
    std::unique_ptr<HtmlPage> page = HtmlPage::Blank();
    if (!page || FAILED(page->SetBodyHtml(markup))) return L"";
    return page->BodyText();
}

}  // namespace hs::htmldoc
