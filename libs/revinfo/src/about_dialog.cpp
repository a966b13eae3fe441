/*
 * Builds the text lines of an About box, lays them out and draws them, either in a modal dialog or
 * straight into a caller's window. Both routes end in LayoutAndDraw, which measures and draws in
 * one pass and leaves the content height that sizing and scrolling work from. DoModal publishes
 * the object through one file-wide pointer, so messages reach OnMessage while the dialog runs.
 * Texts are looked up by English id plus a language offset, and missing version data is read from
 * the running executable. Fonts are made on first use and kept until the object is destroyed.
 */
#include "about_dialog.h"

#include <algorithm>
#include <array>
#include <vector>

#include "resource.h"
#include "rev_trace.h"

namespace revinfo {
namespace {

// The offset is added to an English string id: with language 1031, id 7 becomes 4007.
struct LanguageBlock {
    LANGID language;
    int offset;
};

// Languages match on the whole LANGID, so a regional variant that is not listed gets offset 0.
// 3082 and 1034 share one block of strings.
constexpr std::array<LanguageBlock, 25> kBlocks = {{
    {1028, 1000},  {1029, 2000},  {1030, 3000},  {1031, 4000},  {1032, 5000},  {1035, 6000},  {1036, 7000},
    {1038, 8000},  {1040, 9000},  {1041, 10000}, {1042, 11000}, {1043, 12000}, {1044, 13000}, {1045, 14000},
    {1046, 15000}, {1048, 16000}, {1049, 17000}, {1051, 18000}, {1053, 19000}, {1055, 20000}, {2052, 21000},
    {2070, 22000}, {3082, 23000}, {1034, 23000}, {1027, 24000},
}};

constexpr LANGID kHungarian = 1038;
constexpr wchar_t kNumberPair[] = L"%d.%d";
constexpr wchar_t kNoticeWord[] = L"Copyright";
constexpr wchar_t kLogoFile[] = L"\\windows\\QORABOUTLOGO.bmp";
constexpr COLORREF kTextColour = RGB(220, 220, 220);
constexpr COLORREF kNoticeColour = RGB(172, 172, 172);

// Only this library's own "%d.%d" and "%s" are filled in: a translated text is never a format
// of its own, so a stray "%" stays as it is.
std::wstring WithPair(const std::wstring& text, int first, int second) {
    // Only the first pair is replaced: "Version %d.%d" with 2 and 5 becomes "Version 2.5". Text
    // without a pair comes back unchanged.
    const size_t at = text.find(kNumberPair);
    if (at == std::wstring::npos) return text;
    return text.substr(0, at) + std::to_wstring(first) + L"." + std::to_wstring(second) +
           text.substr(at + wcslen(kNumberPair));
}

// Without a pair, find gives npos and substr returns the whole text, while AfterPair returns
// nothing. The two halves therefore never repeat a text.
std::wstring BeforePair(const std::wstring& text) {
    return text.substr(0, text.find(kNumberPair));
}

std::wstring AfterPair(const std::wstring& text) {
    const size_t at = text.find(kNumberPair);
    return at == std::wstring::npos ? std::wstring() : text.substr(at + wcslen(kNumberPair));
}

std::wstring WithText(const std::wstring& format, const std::wstring& value) {
    // The 2 added below is the length of "%s". The value is inserted as it is, so a "%s" inside it
    // is not expanded.
    const size_t at = format.find(L"%s");
    if (at == std::wstring::npos) return format;
    return format.substr(0, at) + value + format.substr(at + 2);
}

std::wstring YearsText(int first, int last) {
    std::wstring line = std::wstring(kNoticeWord) + L" " + wchar_t(169) + L" " + std::to_wstring(first);
    if (last != first) line += L" - " + std::to_wstring(last);
    return line;
}

// Gives the height of one unwrapped line. The earlier font is selected back because a font still
// selected into a DC must not be deleted.
LONG LineHeight(HDC dc, HFONT font) {
    HGDIOBJ previous = SelectObject(dc, font);
    TEXTMETRICW metrics{};
    GetTextMetricsW(dc, &metrics);
    SelectObject(dc, previous);
    return metrics.tmHeight + metrics.tmExternalLeading;
}

LONG TextWidth(HDC dc, HFONT font, const std::wstring& text) {
    HGDIOBJ previous = SelectObject(dc, font);
    SIZE size{};
    GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
    SelectObject(dc, previous);
    return size.cx;
}

// One About box at a time: the dialog procedure finds its object here.
CAboutDialog* g_modal = nullptr;

}  // namespace

int LanguageOffset(LANGID language) {
    // An unknown language, including the 0 that GetUILanguage returns on failure, ends up at
    // offset 0.
    for (const LanguageBlock& block : kBlocks)
        if (block.language == language) return block.offset;
    return 0;
}

LANGID GetUILanguage() {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, L"MUI", 0, 0, &key) != ERROR_SUCCESS) return 0;
    DWORD value = 0, type = 0, size = sizeof value;
    const LONG read =
        RegQueryValueExW(key, L"CurLang", nullptr, &type, reinterpret_cast<BYTE*>(&value), &size);
    // The key is closed before the result is judged, so success and failure both release it. A
    // value that is not a REG_DWORD counts as missing.
    RegCloseKey(key);
    return read == ERROR_SUCCESS && type == REG_DWORD ? static_cast<LANGID>(value) : 0;
}

// The registry is read on each call, so a changed language shows at the next text lookup without
// any reset.
int GetLocalizedStringId(int englishId) {
    return englishId + LanguageOffset(GetUILanguage());
}

bool GetModuleVersion(int kind, int* high, int* low) {
    wchar_t path[MAX_PATH] = {};
    // A null module means the executable of the process, not this library. On each failure path
    // the two outputs are left untouched.
    if (!GetModuleFileNameW(nullptr, path, MAX_PATH)) return false;
    DWORD handle = 0;
    const DWORD size = GetFileVersionInfoSizeW(path, &handle);
    if (size == 0) return false;
    std::vector<BYTE> block(size);
    if (!GetFileVersionInfoW(path, handle, size, block.data())) return false;
    // VerQueryValueW returns a pointer into the block, so the info may be used only while the
    // vector lives.
    VS_FIXEDFILEINFO* info = nullptr;
    UINT length = 0;
    if (!VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&info), &length) || !info ||
        length < sizeof(VS_FIXEDFILEINFO))
        return false;
    // Each DWORD packs two 16-bit parts. For file version 1.2.1534.6, kind 1 gives 1 and 2, and
    // kind 2 gives 1534 and 6.
    const DWORD part = kind == 1 ? info->dwFileVersionMS : info->dwFileVersionLS;
    *high = HIWORD(part);
    *low = LOWORD(part);
    return true;
}

int ScreenClass(int width, int height) {
    // Sorting the sides first makes 240 x 320 and 320 x 240 the same class, so rotating the screen
    // does not change it.
    const int longer = std::max(width, height), shorter = std::min(width, height);
    if (shorter == 176 && longer == 220) return 0;
    if (shorter == 240 && longer == 320) return 1;
    if (shorter == 480 && longer == 640) return 2;
    if (shorter == 480 && longer == 800) return 3;
    return -1;
}

CAboutDialog::CAboutDialog(HINSTANCE resources) : m_resources(resources) {
    wchar_t platform[64] = {};
    // If the platform query fails, the flag stays false and the Pocket PC layout and menu bar are
    // used.
    m_smartphone = SystemParametersInfoW(SPI_GETPLATFORMTYPE, sizeof platform, platform, 0) &&
                   _wcsicmp(platform, L"Smartphone") == 0;
    m_screenClass = ScreenClass(GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN));
    HDC screen = GetDC(nullptr);
    // Without a screen DC the header's 96 dpi defaults remain, and the measures below still work.
    if (screen) {
        m_dpiX = GetDeviceCaps(screen, LOGPIXELSX);
        m_dpiY = GetDeviceCaps(screen, LOGPIXELSY);
        ReleaseDC(nullptr, screen);
    }
    // Integer arithmetic rounds down: 96 dpi gives 108 * 4 / 96 = 4 pixels, 192 dpi gives 816 / 96
    // = 8.
    m_margin = (m_dpiX + 12) * 4 / 96;
    // Unknown screens (-1) take the tighter gap along with the small ones: 2 pixels at 96 dpi,
    // against 4 for the larger classes.
    m_lineGap = m_screenClass > 1 ? (m_dpiY + 12) * 4 / 96 : (m_dpiY + 24) * 2 / 96;
    // Other densities keep the offsets and padding the header initialises.
    if (m_dpiY == 192) {
        m_paintLeft = 18, m_paintTop = 12, m_bottomPadding = 10;
    } else if (m_dpiY == 131) {
        m_paintLeft = 9, m_paintTop = 6, m_bottomPadding = 2;
    }
}

CAboutDialog::~CAboutDialog() {
    DeleteFonts();
}

// A null source leaves the target empty. Longer texts are cut to 259 characters, one below the
// capacity.
void CAboutDialog::Copy(std::wstring& to, LPCWSTR from) {
    to.clear();
    if (!from) return;
    for (; *from && to.size() < kTextCapacity - 1; ++from) to += *from;
}

// Works like Copy but drops line feeds, which do not count towards the 259 characters. Line breaks
// in the box therefore come from word wrapping.
void CAboutDialog::SetDescription(LPCWSTR text) {
    m_description.clear();
    if (!text) return;
    for (; *text && m_description.size() < kTextCapacity - 1; ++text)
        if (*text != L'\n') m_description += *text;
}

std::wstring CAboutDialog::Text(int englishId) const {
    wchar_t buffer[kTextCapacity] = {};
    int length = LoadStringW(m_resources, GetLocalizedStringId(englishId), buffer, kTextCapacity);
    // A block without this text keeps English, as a language without a block does.
    if (length <= 0) length = LoadStringW(m_resources, englishId, buffer, kTextCapacity);
    // The length that LoadStringW reports sets the string's size, and 0 for both ids yields an
    // empty string that callers must cope with.
    return length > 0 ? std::wstring(buffer, length) : std::wstring();
}

// The maker's line is the same in every language.
std::wstring CAboutDialog::MakerLine() const {
    wchar_t buffer[kTextCapacity] = {};
    const int length = LoadStringW(m_resources, IDS_MAKER_LINE, buffer, kTextCapacity);
    return length > 0 ? std::wstring(buffer, length) : std::wstring();
}

// Index 0 is the large name font, 1 the body and the fallback for a wide name, 2 the notice block.
// The index must be 0 to 3, and an unknown screen gets the small set.
int CAboutDialog::FontPoints(int index) const {
    static constexpr int kSmall[4] = {14, 10, 8, 5};
    static constexpr int kLarge[4] = {16, 10, 8, 5};
    return (m_screenClass <= 1 ? kSmall : kLarge)[index];
}

void CAboutDialog::CreateFonts() {
    // The first handle stands for the whole set, so repeated calls from Paint, OnInitDialog and
    // LayoutAndDraw cost nothing once the fonts exist.
    if (m_fonts[0]) return;
    LOGFONTW system{};
    GetObjectW(GetStockObject(SYSTEM_FONT), sizeof system, &system);
    // This asks the system for its language rather than reading "CurLang", so font smoothing can
    // follow a different language from the texts.
    const LANGID ui = GetUserDefaultUILanguage();
    const bool eastAsian = ui == 1028 || ui == 1041 || ui == 1042 || ui == 2052;
    for (int i = 0; i < 4; ++i) {
        LOGFONTW font{};
        // A positive lfHeight asks for a cell height: 14 points at 96 dpi gives 14 * 96 / 72 = 18
        // pixels.
        font.lfHeight = FontPoints(i) * m_dpiY / 72;
        font.lfWeight = i < 2 ? 700 : 500;
        font.lfCharSet = DEFAULT_CHARSET;
        font.lfQuality = eastAsian ? ANTIALIASED_QUALITY : CLEARTYPE_QUALITY;
        // The structure starts zeroed and at most LF_FACESIZE - 1 characters are copied, so the
        // face name stays terminated.
        wcsncpy(font.lfFaceName, system.lfFaceName, LF_FACESIZE - 1);
        m_fonts[i] = CreateFontIndirectW(&font);
    }
}

void CAboutDialog::DeleteFonts() {
    for (HFONT& font : m_fonts) {
        if (font) DeleteObject(font);
        // Clearing the handle lets CreateFonts build the set again and makes a second call
        // harmless.
        font = nullptr;
    }
}

std::wstring CAboutDialog::PlatformLine() const {
    const std::wstring line =
        WithText(Text(IDS_PLATFORM_LINE), Text(m_smartphone ? IDS_SMARTPHONE : IDS_POCKETPC));
    // A "%" left over means a placeholder was not filled. The single space still takes up a line,
    // so the lines below keep their place.
    if (line.size() < 2 || line.find(L'%') != std::wstring::npos) return L" ";
    return line;
}

std::wstring CAboutDialog::VersionLine() const {
    const std::wstring version = Text(IDS_VERSION), build = Text(IDS_BUILD);
    std::wstring line;
    int high = 0, low = 0;
    // The caller's numbers win over the caller's text, which wins over the executable's version.
    // 0.0 counts as not set.
    if (m_major != 0 || m_minor != 0) {
        line = WithPair(version, m_major, m_minor);
    } else if (!m_versionText.empty()) {
        // In Hungarian the number goes in front of the word, so the text after the pair is used
        // instead of the text before it.
        line = GetUILanguage() == kHungarian ? m_versionText + AfterPair(version)
                                             : BeforePair(version) + m_versionText;
    } else if (GetModuleVersion(1, &high, &low)) {
        line = WithPair(version, high, low);
    }
    // The build part is chosen separately, so a caller's version can be joined to the executable's
    // build. BeforePair cuts off whatever follows the numbers, hence the bracket added here.
    if (!m_buildText.empty()) {
        line += BeforePair(build) + m_buildText + L")";
    } else if (GetModuleVersion(2, &high, &low)) {
        line += WithPair(build, high, low);
    }
    return line;
}

std::wstring CAboutDialog::NoticeLine() const {
    if (m_firstYear != 0) {
        // Years 2003 and 2007 print as a range, 2005 twice prints once, and a first year later
        // than the last, such as 2008 and 2006, falls back to 2000 - 2006.
        if (m_firstYear < m_lastYear) return YearsText(m_firstYear, m_lastYear);
        if (m_firstYear == m_lastYear) return YearsText(m_firstYear, m_firstYear);
        return YearsText(2000, m_lastYear);
    }
    if (m_lastYear != 0) return YearsText(2000, m_lastYear);
    int build = 0, revision = 0;
    // With no years set, the last year comes from the hundreds digit of the build: 1534 / 100 % 10
    // is 5, giving 2000 - 2005. Without version data the digit is 0 and 2000 stands alone.
    const int hundreds = GetModuleVersion(2, &build, &revision) ? build / 100 % 10 : 0;
    return YearsText(2000, 2000 + hundreds);
}

INT_PTR CAboutDialog::DoModal(HWND parent) {
    if (m_smartphone) {
        m_template = IDD_ABOUT_SMARTPHONE;
        m_initFlags = SHIDIF_SIZEDLGFULLSCREEN;
    } else {
        m_template = IDD_ABOUT_POCKETPC;
        m_initFlags = SHIDIF_DONEBUTTON | SHIDIF_SIZEDLGFULLSCREEN | SHIDIF_SIPDOWN | SHIDIF_EMPTYMENU;
    }
    // An earlier Paint may have left this set. LayoutAndDraw has to take its origin from the
    // dialog's marker control here.
    m_paintIntoCaller = false;
    // Must be set before the dialog is made, since WM_INITDIALOG arrives inside DialogBoxParamW.
    // It is cleared once the dialog is gone.
    g_modal = this;
    const INT_PTR result = DialogBoxParamW(m_resources, MAKEINTRESOURCE(m_template), parent, &DialogProc, 0);
    g_modal = nullptr;
    if (result == -1) RevTrace(L"DoModal: the dialog %d could not be made (%u)", m_template, GetLastError());
    return result;
}

void CAboutDialog::Paint(HWND window, HDC dc) {
    CreateFonts();
    // Makes the layout start from the fixed paint offsets, as a caller's window need not contain
    // the marker control.
    m_paintIntoCaller = true;
    LayoutAndDraw(window, dc);
}

INT_PTR CALLBACK CAboutDialog::DialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    // A message that arrives with no object set is reported as unhandled, which leaves it to the
    // dialog manager.
    return g_modal ? g_modal->OnMessage(dialog, message, wParam, lParam) : FALSE;
}

INT_PTR CAboutDialog::OnMessage(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_INITDIALOG:
            OnInitDialog(dialog);
            return TRUE;
        case WM_ERASEBKGND: {
            RECT client;
            GetClientRect(dialog, &client);
            // wParam carries the DC to erase. The text colours are light, so the default dialog
            // background must not show.
            FillRect(reinterpret_cast<HDC>(wParam), &client,
                     static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
            return 1;
        }
        case WM_PAINT:
            // With a null DC the layout calls BeginPaint itself, which validates the window.
            // Otherwise WM_PAINT would keep coming.
            LayoutAndDraw(dialog, nullptr);
            return TRUE;
        case WM_SIZE:
            OnSize(dialog, wParam, HIWORD(lParam));
            return FALSE;
        case WM_HELP:
            PostMessageW(GetParent(dialog), WM_HELP, 0, 0);
            return 1;
        case WM_HOTKEY:
            // The Back key arrives as a hotkey because OnInitDialog overrides it on the menu bar.
            // Acting on the key's release closes the box once per press.
            if (HIWORD(lParam) == VK_TBACK && (LOWORD(lParam) & MOD_KEYUP)) {
                EndDialog(dialog, 1);
                return 1;
            }
            return 0;
        case WM_COMMAND:
            // 1 and 2 are IDOK and IDCANCEL, and both close the box with the same result.
            if (LOWORD(wParam) == 1 || LOWORD(wParam) == 2) EndDialog(dialog, 2);
            return FALSE;
        case WM_VSCROLL:
            OnVScroll(dialog, LOWORD(wParam), static_cast<short>(HIWORD(wParam)));
            return FALSE;
        case WM_KEYUP:
            // The keys page only when some content is out of view. They go through WM_VSCROLL so
            // that OnVScroll applies the same limits.
            if (m_visibleHeight < m_contentHeight) {
                if (wParam == VK_UP) SendMessageW(dialog, WM_VSCROLL, SB_PAGEUP, 0);
                if (wParam == VK_DOWN) SendMessageW(dialog, WM_VSCROLL, SB_PAGEDOWN, 0);
            }
            return 1;
        default:
            return FALSE;
    }
}

void CAboutDialog::OnInitDialog(HWND dialog) {
    CreateFonts();
    // The bar comes first: sizing the dialog to the screen leaves out a bar that is already there.
    SHMENUBARINFO bar{};
    bar.cbSize = sizeof bar;
    bar.hwndParent = dialog;
    if (m_smartphone) {
        bar.dwFlags = SHCMBF_HMENU;
        bar.nToolBarId = IDM_ABOUT_DONE;
        bar.hInstRes = m_resources;
        if (SHCreateMenuBar(&bar)) {
            // Both bits are in the mask and the value: the shell's default Back action is turned
            // off and the dialog is notified instead.
            SendMessageW(bar.hwndMB, SHCMBM_OVERRIDEKEY, VK_TBACK,
                         MAKELPARAM(SHMBOF_NODEFAULT | SHMBOF_NOTIFY, SHMBOF_NODEFAULT | SHMBOF_NOTIFY));
            // pszText is not const, so the text needs a writable buffer that lives until
            // SendMessageW returns.
            std::wstring done = Text(IDS_DONE);
            TBBUTTONINFOW button{};
            button.cbSize = sizeof button;
            button.dwMask = TBIF_TEXT;
            button.pszText = done.data();
            button.cchText = static_cast<int>(done.size());
            SendMessageW(bar.hwndMB, TB_SETBUTTONINFO, 1, reinterpret_cast<LPARAM>(&button));
        } else {
            RevTrace(L"WM_INITDIALOG: no menu bar (%u)", GetLastError());
        }
        SetWindowTextW(dialog, m_appName.c_str());
    } else {
        bar.dwFlags = SHCMBF_EMPTYBAR | SHCMBF_HIDESIPBUTTON;
        if (!SHCreateMenuBar(&bar)) RevTrace(L"WM_INITDIALOG: no menu bar (%u)", GetLastError());
    }
    // Uses the flags DoModal picked for the platform.
    SHINITDLGINFO init{SHIDIM_FLAGS, dialog, m_initFlags};
    SHInitDialog(&init);
}

void CAboutDialog::OnSize(HWND dialog, WPARAM kind, int height) {
    if (kind != SIZE_RESTORED) return;
    // The content height is 0 until something has been laid out, so sizes arriving before that are
    // just recorded.
    if (m_contentHeight > 0) {
        // Lay out for the new size without showing it: the content height follows the width.
        HDC screen = GetDC(dialog);
        HDC memory = CreateCompatibleDC(screen);
        RECT client;
        GetClientRect(dialog, &client);
        // The bitmap is made from the window's DC because a fresh memory DC is monochrome. The
        // minimum of 1 keeps an empty client area from asking for a zero-sized bitmap.
        HBITMAP canvas =
            CreateCompatibleBitmap(screen, std::max<LONG>(client.right, 1), std::max<LONG>(client.bottom, 1));
        HGDIOBJ previous = SelectObject(memory, canvas);
        LayoutAndDraw(dialog, memory);
        // The canvas has to be deselected before it can be deleted.
        SelectObject(memory, previous);
        DeleteObject(canvas);
        DeleteDC(memory);
        ReleaseDC(dialog, screen);
    }
    m_visibleHeight = height;
    // Must follow the layout above, which refreshes the content height. When everything fits, the
    // range equals the window height and there is nowhere to scroll.
    m_rangeEnd = std::max(m_contentHeight, height);
}

void CAboutDialog::OnVScroll(HWND dialog, int request, int thumb) {
    SCROLLINFO info{sizeof(SCROLLINFO), SIF_POS, 0, 0, 0, 0, 0};
    if (!GetScrollInfo(dialog, SB_VERT, &info)) return;
    const int page = m_visibleHeight;
    int position = info.nPos;
    switch (request) {
        case SB_LINEUP:
            position -= page / 10;
            break;
        case SB_LINEDOWN:
            position += page / 10;
            break;
        case SB_PAGEUP:
            position -= page;
            break;
        case SB_PAGEDOWN:
            position += page;
            break;
        case SB_THUMBPOSITION:
        case SB_THUMBTRACK:
            position = thumb;
            break;
        default:
            return;
    }
    // The last position puts the end of the content at the window's lower edge: a range of 500
    // with 300 visible allows 0 to 200.
    position = std::clamp(position, 0, std::max(m_rangeEnd - m_visibleHeight, 0));
    if (position == info.nPos) return;
    SCROLLINFO moved{sizeof(SCROLLINFO),
                     SIF_RANGE | SIF_PAGE | SIF_POS,
                     0,
                     m_rangeEnd,
                     static_cast<UINT>(std::max(m_visibleHeight, 0)),
                     position,
                     0};
    SetScrollInfo(dialog, SB_VERT, &moved, TRUE);
    // Moving from position 0 to 100 shifts the picture by -100, that is, upwards. The uncovered
    // strip is erased and repainted with the new position.
    ScrollWindowEx(dialog, 0, info.nPos - position, nullptr, nullptr, nullptr, nullptr,
                   SW_INVALIDATE | SW_ERASE);
}

// DrawTextW returns the height of all wrapped lines together, and the external leading is added
// once. DT_NOPREFIX keeps an "&" in a name visible.
int CAboutDialog::DrawLine(HDC dc, HFONT font, const std::wstring& text, RECT area, UINT align) {
    HGDIOBJ previous = SelectObject(dc, font);
    TEXTMETRICW metrics{};
    GetTextMetricsW(dc, &metrics);
    const int drawn =
        DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &area, align | DT_WORDBREAK | DT_NOPREFIX);
    SelectObject(dc, previous);
    return metrics.tmExternalLeading + drawn;
}

void CAboutDialog::LayoutAndDraw(HWND window, HDC given) {
    PAINTSTRUCT paint{};
    HDC dc = given ? given : BeginPaint(window, &paint);
    if (!dc) return;
    CreateFonts();
    RECT client;
    GetClientRect(window, &client);
    int shift = 0;
    // The scroll position counts only for a window that has a vertical scroll bar. It is
    // subtracted from the positions below to move the content up.
    if (GetWindowLongW(window, GWL_STYLE) & WS_VSCROLL) shift = GetScrollPos(window, SB_VERT);

    FillRect(dc, &client, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, kTextColour);

    POINT reference{client.left + m_paintLeft, client.top + m_paintTop};
    if (!m_paintIntoCaller) {
        reference = POINT{0, 0};
        // The marker's screen position is converted to client coordinates. If the template has no
        // such control, the origin stays at 0,0.
        if (HWND marker = GetDlgItem(window, IDC_ABOUT_REFERENCE)) {
            RECT placed;
            GetWindowRect(marker, &placed);
            reference = POINT{placed.left, placed.top};
            ScreenToClient(window, &reference);
        }
    }
    const LONG width = client.right - client.left;
    RECT content{reference.x + m_margin, reference.y, reference.x + width - m_margin, client.bottom};
    const LONG contentWidth = content.right - content.left;
    const bool portrait = GetSystemMetrics(SM_CYSCREEN) > GetSystemMetrics(SM_CXSCREEN);
    // The share of the window height left free above the name: a 300 pixel high client on a
    // portrait screen starts at 90, or at 105 for class 3.
    const double factor = portrait ? (m_screenClass == 3 ? 0.35 : 0.3) : (m_screenClass == 3 ? 0.2 : 0.1);
    int y = content.top + static_cast<int>((client.bottom - client.top) * factor) - shift;

    auto line = [&](HFONT font, const std::wstring& text, UINT align) {
        // The deep rectangle leaves room for wrapping. Each call moves y down by the height
        // actually drawn, so the order of calls is the order on screen.
        RECT area{content.left, y, content.right, y + 0x3FFF};
        y += DrawLine(dc, font, text, area, align);
    };

    // The name in the large font, the smaller one when too wide, wrapped at the left when still so.
    HFONT nameFont = m_fonts[0];
    UINT nameAlign = DT_CENTER;
    if (TextWidth(dc, nameFont, m_appName) > contentWidth) {
        nameFont = m_fonts[1];
        if (TextWidth(dc, nameFont, m_appName) > contentWidth) nameAlign = DT_LEFT;
    }
    line(nameFont, m_appName, nameAlign);
    y += m_lineGap;
    line(m_fonts[1], PlatformLine(), DT_CENTER);
    y += m_lineGap;
    line(m_fonts[1], VersionLine(), DT_CENTER);
    y += m_lineGap;
    if (!m_description.empty()) line(m_fonts[1], m_description, DT_CENTER);

    const std::wstring rights = Text(IDS_RIGHTS);
    int bottomBlock = 2 * m_lineGap;
    // Room for three notice lines, counted as unwrapped. With a gap of 2 and a line height of 12
    // the block is 4 + 36 = 40 pixels.
    if (rights.size() > 1) bottomBlock += 3 * LineHeight(dc, m_fonts[2]);
    // The bottom block hangs from the window's lower edge, not from the description, and scrolls
    // along with the rest.
    const int bottom = client.bottom - shift;

    // The logo is optional: a file that does not load is skipped. It is loaded and released again
    // on each pass.
    if (HBITMAP logo = SHLoadDIBitmap(kLogoFile)) {
        BITMAP size{};
        GetObjectW(logo, sizeof size, &size);
        if (size.bmWidth > 1 && size.bmHeight > 1) {
            HDC source = CreateCompatibleDC(dc);
            HGDIOBJ previous = SelectObject(source, logo);
            const int left = content.left + (contentWidth - size.bmWidth) / 2;
            // The logo's lower edge reaches 12 pixels into the reserved block: with a block of 40
            // it ends 28 above the bottom.
            const int top = bottom - (bottomBlock - 12) - size.bmHeight;
            BitBlt(dc, left, top, size.bmWidth, size.bmHeight, source, 0, 0, SRCCOPY);
            SelectObject(source, previous);
            DeleteDC(source);
        }
        DeleteObject(logo);
    }

    // The block's two line gaps come first, above the notice.
    y = bottom - bottomBlock + 2 * m_lineGap;
    SetTextColor(dc, kNoticeColour);
    line(m_fonts[2], NoticeLine(), DT_CENTER);
    line(m_fonts[2], MakerLine(), DT_CENTER);
    if (rights.size() > 1) line(m_fonts[2], rights, DT_CENTER);
    // Adding the shift back makes the height independent of the scroll position: y at 340 while
    // scrolled by 50 counts as 390, plus the padding.
    m_contentHeight = y + shift + m_bottomPadding;

    // EndPaint pairs with the BeginPaint above, so a DC given by the caller is left for the caller
    // to release.
    if (!given) EndPaint(window, &paint);
}

}  // namespace revinfo
