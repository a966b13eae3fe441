// The About box: what the caller set, the screen's measures, the fonts, and the layout that draws
// it into the dialog or into a caller's window.
#pragma once

#include <windows.h>

#include <string>

namespace revinfo {

constexpr size_t kTextCapacity = 260;

// The UI language's block offset for the texts, 0 (English) when the language has no block.
int LanguageOffset(LANGID language);
// The "CurLang" value of HKCU "MUI", 0 when missing.
LANGID GetUILanguage();
int GetLocalizedStringId(int englishId);
// Kind 1: the executable's file version's first two parts, kind 2 its last two. False when the
// executable has no readable version resource.
bool GetModuleVersion(int kind, int* high, int* low);
// 0 for 176 x 220, 1 for 320 x 240, 2 for 640 x 480, 3 for 800 x 480 (either way round), else -1.
int ScreenClass(int width, int height);

class CAboutDialog {
public:
    // Texts and templates come from `resources` (the library itself, or a test program carrying
    // the same script).
    explicit CAboutDialog(HINSTANCE resources);
    ~CAboutDialog();
    CAboutDialog(const CAboutDialog&) = delete;
    CAboutDialog& operator=(const CAboutDialog&) = delete;

    void SetOption(int option) { m_option = option; }
    void SetAppName(LPCWSTR name) { Copy(m_appName, name); }
    void SetVersionText(LPCWSTR text) { Copy(m_versionText, text); }
    void SetVersion(int major, int minor) {
        m_major = major;
        m_minor = minor;
    }
    void SetBuildText(LPCWSTR text) { Copy(m_buildText, text); }
    void SetNoticeYears(int first, int last) {
        m_firstYear = first;
        m_lastYear = last;
    }
    void SetDescription(LPCWSTR text);
    INT_PTR DoModal(HWND parent);
    void Paint(HWND window, HDC dc);

    // The lines as laid out (exposed for the tests of their rules).
    std::wstring PlatformLine() const;
    std::wstring VersionLine() const;
    std::wstring NoticeLine() const;
    const std::wstring& Description() const { return m_description; }
    bool IsSmartphone() const { return m_smartphone; }
    int ScreenClassOf() const { return m_screenClass; }
    int FontPoints(int index) const;
    int ContentHeight() const { return m_contentHeight; }

private:
    static INT_PTR CALLBACK DialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
    INT_PTR OnMessage(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
    void OnInitDialog(HWND dialog);
    void OnSize(HWND dialog, WPARAM kind, int height);
    void OnVScroll(HWND dialog, int request, int thumb);
    static void Copy(std::wstring& to, LPCWSTR from);
    std::wstring Text(int englishId) const;
    std::wstring MakerLine() const;
    void CreateFonts();
    void DeleteFonts();
    void LayoutAndDraw(HWND window, HDC dc);
    int DrawLine(HDC dc, HFONT font, const std::wstring& text, RECT area, UINT align);

    HINSTANCE m_resources;
    int m_option = 0;
    std::wstring m_appName, m_versionText, m_buildText, m_description;
    int m_major = 0, m_minor = 0;
    int m_firstYear = 0, m_lastYear = 0;
    bool m_smartphone = false;
    int m_screenClass = -1;
    int m_dpiX = 96, m_dpiY = 96;
    int m_margin = 0, m_lineGap = 0;
    HFONT m_fonts[4] = {};
    int m_paintLeft = 9, m_paintTop = 6, m_bottomPadding = 4;
    int m_contentHeight = 0, m_rangeEnd = 0, m_visibleHeight = 0;
    bool m_paintIntoCaller = false;
    int m_template = 101;
    DWORD m_initFlags = 45;
};

}  // namespace revinfo
