// MailComposeMessage starts the composer with its fields as arguments, each quoted; a field that
// holds a quote is refused, so no text can add an argument of its own.
#include "handset/mail_compose.h"

#include <string>

#include "handset/errors.h"
#include "handset/handles.h"
#include "handset/kernel.h"
#include "mail_program.h"

namespace {

constexpr DWORD kKnownFlags = MCF_ACCOUNT_IS_NAME | MCF_RUN_IN_BACKGROUND;

bool AddField(std::wstring* line, const wchar_t* option, LPCWSTR value) {
    if (value == nullptr) return true;
    std::wstring text(value);
    if (text.find(L'"') != std::wstring::npos) return false;
    *line += std::wstring(line->empty() ? L"" : L" ") + option + L" \"" + text + L"\"";
    return true;
}

}  // namespace

extern "C" HRESULT MailComposeMessage(MAILCOMPOSEFIELDS* pmcf) {
    if (pmcf == nullptr || pmcf->cbSize != sizeof(MAILCOMPOSEFIELDS) || (pmcf->dwFlags & ~kKnownFlags) ||
        (pmcf->cAttachments != 0 && pmcf->ppszAttachments == nullptr))
        return E_INVALIDARG;
    std::wstring line;
    bool ok = AddField(&line, L"-service", pmcf->pszAccount) && AddField(&line, L"-to", pmcf->pszTo) &&
              AddField(&line, L"-cc", pmcf->pszCc) && AddField(&line, L"-bcc", pmcf->pszBcc) &&
              AddField(&line, L"-subject", pmcf->pszSubject) && AddField(&line, L"-body", pmcf->pszBody);
    for (DWORD i = 0; ok && i < pmcf->cAttachments; ++i)
        ok = AddField(&line, L"-attach", pmcf->ppszAttachments[i]);
    if (!ok) return E_INVALIDARG;
    return hs::mapi::StartMessagingProgram(line);
}
