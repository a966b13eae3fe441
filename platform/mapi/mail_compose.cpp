// MailComposeMessage starts the composer with its fields as arguments, each quoted; a quote inside
// a field is escaped as the program's command line reads it (\" and doubled backslashes before
// it), so no text can add an argument of its own.
#include "handset/mail_compose.h"

#include <string>

#include "handset/errors.h"
#include "handset/handles.h"
#include "handset/kernel.h"

namespace {

constexpr DWORD kKnownFlags = MCF_ACCOUNT_BY_NAME | MCF_ACCOUNT_IS_NAME | MCF_RUN_IN_BACKGROUND;

// One quoted argument: backslashes are literal unless they come before a quote, so those (and the
// ones before the closing quote) are doubled and each quote gets one of its own.
std::wstring Quoted(const wchar_t* text) {
    std::wstring out = L"\"";
    size_t backslashes = 0;
    for (const wchar_t* c = text;; ++c) {
        if (*c == L'\\') {
            ++backslashes;
            continue;
        }
        if (*c == L'\0' || *c == L'"') out.append(backslashes, L'\\');
        out.append(backslashes, L'\\');
        backslashes = 0;
        if (*c == L'\0') break;
        if (*c == L'"') out += L'\\';
        out += *c;
    }
    return out + L'"';
}

void AddField(std::wstring* line, const wchar_t* option, LPCWSTR value) {
    if (value != nullptr) *line += std::wstring(line->empty() ? L"" : L" ") + option + L" " + Quoted(value);
}

}  // namespace

extern "C" HRESULT MailComposeMessage(MAILCOMPOSEFIELDS* pmcf) {
    if (pmcf == nullptr || pmcf->cbSize != sizeof(MAILCOMPOSEFIELDS) || (pmcf->dwFlags & ~kKnownFlags) ||
        (pmcf->cAttachments != 0 && pmcf->ppszAttachments == nullptr))
        return E_INVALIDARG;
    std::wstring line;
    AddField(&line, L"-service", pmcf->pszAccount);
    AddField(&line, L"-to", pmcf->pszTo);
    AddField(&line, L"-cc", pmcf->pszCc);
    AddField(&line, L"-bcc", pmcf->pszBcc);
    AddField(&line, L"-subject", pmcf->pszSubject);
    AddField(&line, L"-body", pmcf->pszBody);
    for (DWORD i = 0; i < pmcf->cAttachments; ++i) AddField(&line, L"-attach", pmcf->ppszAttachments[i]);
    AddField(&line, L"-class", pmcf->pszMsgClass);
    PROCESS_INFORMATION process = {};
    if (!CreateProcessW(L"\\Windows\\tmail.exe", line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        nullptr, &process))
        return E_FAIL;
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return S_OK;
}
