// CqDialog: modal dialogs with a menu bar and a screen mode.
#include <cstring>
#include <new>

#include "message_map.h"
#include "qfwWnd.h"
#include "shell_calls.h"
#include "trace.h"

namespace {
// The built-in template: the 18-byte header, then empty menu, class and title (one zero word each).
constexpr size_t kBuiltInTemplateSize = sizeof(DLGTEMPLATE) + 3 * sizeof(WORD);

// Cuts the value to its low 32 bits to fit the %08x fields of the log. On a 64-bit build the upper
// half is lost, so the result is for logging and can't be turned back into a handle.
unsigned Hex(const void* pointer) {
    return static_cast<unsigned>(reinterpret_cast<UINT_PTR>(pointer));
}
unsigned Hex(UINT_PTR value) {
    return static_cast<unsigned>(value);
}

// The low word of WM_ACTIVATE holds the activation state and the high word is non-zero for a
// minimised window. So 0x00000002, a click activation, passes, while 0x00010001, an activation
// while minimised, does not.
bool IsActivation(WPARAM wParam) {
    return (LOWORD(wParam) == WA_ACTIVE || LOWORD(wParam) == WA_CLICKACTIVE) && HIWORD(wParam) == 0;
}

// Links messages to handlers for WndProc. OnInitDialog has two overloads, and the entry's type
// picks the one taking WPARAM and LPARAM, which then calls the one without parameters.
const qfw::MessageMapEntry<CqDialog> kDialogMap[] = {
    {WM_INITDIALOG, &CqDialog::OnInitDialog},
    {WM_DESTROY, &CqDialog::OnDestroy},
    {WM_CLOSE, &CqDialog::OnClose},
    {WM_SIZE, &CqDialog::OnSize},
    {WM_SETTINGCHANGE, &CqDialog::OnSettingChange},
    {WM_ACTIVATE, &CqDialog::OnActivate},
    {WM_COMMAND, &CqDialog::OnCommand},
};
}  // namespace

struct CqDialogData {
    ~CqDialogData() { delete[] builtIn; }
    LPCWSTR templateName = nullptr;  // an ID stored as an integer resource name, or the caller's name
    BYTE* builtIn = nullptr;
    HWND parent = nullptr;
    int menuBarId = 0;
    DWORD menuBarFlags = 0;
    HWND menuBar = nullptr;
    EM_SCREENMODE screenMode = SCREENMODE_OK;
};

// The buffer is allocated without throwing, so it may be null; DoModal checks for that before it
// falls back to the built-in template. With no template name set, that fallback is what this
// constructor leads to.
CqDialog::CqDialog() : m_dialog(new CqDialogData) {
    m_dialog->builtIn = new (std::nothrow) BYTE[kBuiltInTemplateSize]();
    QFW_INFO(L"CqDialog::CqDialog(void)");
}

CqDialog::CqDialog(HINSTANCE instance, UINT templateId, HWND parent) : CqDialog() {
    QFW_INFO(L"CqDialog::CqDialog(hInst=0x%08x, nIDTemplate=%d, hWndParent=0x%08x)", Hex(instance),
             templateId, Hex(parent));
    SetInstance(instance);
    m_dialog->templateName = MAKEINTRESOURCE(templateId);
    m_dialog->parent = parent;
}

CqDialog::CqDialog(HINSTANCE instance, LPCWSTR templateName, HWND parent) : CqDialog() {
    // An integer resource name is an ID dressed up as a pointer, so passing it to %s would read
    // from an invalid address.
    QFW_INFO(L"CqDialog::CqDialog(hInst=0x%08x, lpszTemplateName=%s, hWndParent=0x%08x)", Hex(instance),
             templateName && !IS_INTRESOURCE(templateName) ? templateName : L"", Hex(parent));
    SetInstance(instance);
    // Only the pointer is kept, so the caller's string must stay valid until DoModal has looked up
    // the resource.
    m_dialog->templateName = templateName;
    m_dialog->parent = parent;
}

CqDialog::~CqDialog() {
    QFW_INFO(L"CqDialog::~CqDialog(void)");
    delete m_dialog;
}

// The result stays 0 unless running the map sets it.
LRESULT CqDialog::WndProc(UINT message, WPARAM wParam, LPARAM lParam) {
    LRESULT result = 0;
    qfw::RunMessageMap(kDialogMap, this, message, wParam, lParam, &result);
    return result;
}

// Tries the named dialog resource first and uses the built-in empty template if any step of the
// lookup fails. The object travels as the init parameter to qorWndProc, so it must outlive this
// call, which returns when the dialog ends. A non-null parent replaces the one given to the
// constructor and is kept for later calls.
INT_PTR CqDialog::DoModal(HWND parent) {
    QFW_INFO(L"CqDialog::DoModal(0x%08x)", Hex(parent));
    if (parent) m_dialog->parent = parent;
    HINSTANCE instance = GetInstance();
    const LPCWSTR name = m_dialog->templateName;
    if (name && (IS_INTRESOURCE(name) || *name)) {
        if (HRSRC resource = FindResourceW(instance, name, RT_DIALOG)) {
            if (HGLOBAL loaded = LoadResource(instance, resource)) {
                const auto* dialog = static_cast<LPCDLGTEMPLATE>(LockResource(loaded));
                if (dialog)
                    return DialogBoxIndirectParamW(instance, dialog, m_dialog->parent, &qorWndProc,
                                                   reinterpret_cast<LPARAM>(this));
            }
        }
    }
    if (!m_dialog->builtIn) return IDCANCEL;
    // The zeroed bytes after the header serve as empty menu, class and title entries, and the zero
    // item count means no controls. The size below is in dialog units, not pixels.
    std::memset(m_dialog->builtIn, 0, kBuiltInTemplateSize);
    auto* header = reinterpret_cast<DLGTEMPLATE*>(m_dialog->builtIn);
    header->style = WS_POPUP | WS_CAPTION;
    header->dwExtendedStyle = WS_EX_CAPTIONOKBTN;
    header->cx = 100;
    header->cy = 100;
    return DialogBoxIndirectParamW(instance, header, m_dialog->parent, &qorWndProc,
                                   reinterpret_cast<LPARAM>(this));
}

// The system EndDialog marks the dialog as finished; the window goes away after the running
// message handler returns. Code after this call can therefore still use the window.
void CqDialog::EndDialog(int code) {
    QFW_INFO(L"CqDialog::EndDialog(0x%08x)", static_cast<unsigned>(code));
    ::EndDialog(GetSafeHwnd(), code);
    qfw::ShowSip(false);
}

BOOL CqDialog::OnInitDialog() {
    CreateMenuBar();
    qfw::ApplyScreenMode(GetSafeHwnd(), m_dialog->screenMode, true, true);
    return TRUE;
}

void CqDialog::OnOK() {
    EndDialog(IDOK);
}
void CqDialog::OnCancel() {
    EndDialog(IDCANCEL);
}

LRESULT CqDialog::OnInitDialog(WPARAM, LPARAM) {
    QFW_INFO(L"CqDialog::OnInitDialog() hWnd=0x%08x", Hex(GetSafeHwnd()));
    return OnInitDialog();
}

LRESULT CqDialog::OnDestroy(WPARAM, LPARAM) {
    QFW_INFO(L"CqDialog::OnDestroy() hWnd=0x%08x", Hex(GetSafeHwnd()));
    if (m_dialog->menuBar) DestroyWindow(m_dialog->menuBar);
    // Clearing the handle stops a later CreateMenuBar from destroying a window that is already
    // gone.
    m_dialog->menuBar = nullptr;
    return 0;
}

// Treats closing as cancelling, so DoModal returns IDCANCEL.
LRESULT CqDialog::OnClose(WPARAM, LPARAM) {
    OnCancel();
    return 1;
}

LRESULT CqDialog::OnActivate(WPARAM wParam, LPARAM lParam) {
    QFW_INFO(L"CqDialog::OnActivate(0x%08x, 0x%08x)", Hex(wParam), Hex(static_cast<UINT_PTR>(lParam)));
    if (IsActivation(wParam)) qfw::ApplyScreenMode(GetSafeHwnd(), m_dialog->screenMode, true, true);
    return 1;
}

LRESULT CqDialog::OnCommand(WPARAM wParam, LPARAM lParam) {
    QFW_INFO(L"CqDialog::OnCommand(0x%08x, 0x%08x)", Hex(wParam), Hex(static_cast<UINT_PTR>(lParam)));
    // The test looks at the ID alone, so a menu item, key or button with IDOK or IDCANCEL ends up
    // here. Other commands return 0.
    if (LOWORD(wParam) == IDOK) {
        OnOK();
        return 1;
    }
    if (LOWORD(wParam) == IDCANCEL) {
        OnCancel();
        return 1;
    }
    return 0;
}

// Stores the values for the next CreateMenuBar, which OnInitDialog calls, so set them before
// DoModal.
void CqDialog::SetMenuBarData(int menuBarId, DWORD flags) {
    m_dialog->menuBarId = menuBarId;
    m_dialog->menuBarFlags = flags;
}

// Replaces an existing bar rather than adding a second one. In SCREENMODE_FULLNOBAR it returns
// false before touching anything.
bool CqDialog::CreateMenuBar() {
    if (m_dialog->screenMode == SCREENMODE_FULLNOBAR) return false;
    if (m_dialog->menuBar) DestroyWindow(m_dialog->menuBar);
    m_dialog->menuBar =
        qfw::CreateShellMenuBar(GetSafeHwnd(), m_dialog->menuBarId, m_dialog->menuBarFlags, GetInstance());
    return m_dialog->menuBar != nullptr;
}

HWND CqDialog::GetMenuBar() const {
    return m_dialog->menuBar;
}
// Stores the mode without applying it. It takes effect when the dialog is initialised or next
// activated.
void CqDialog::SetScreenMode(EM_SCREENMODE mode) {
    m_dialog->screenMode = mode;
}
EM_SCREENMODE CqDialog::GetScreenMode() const {
    return m_dialog->screenMode;
}
