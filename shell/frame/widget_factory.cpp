// The widget factory and the assembly of the layout's tabs into the tab strip.
#include <cwchar>
#include <iterator>
#include <new>

#include "base/image_factory.h"
#include "base/reg_helper.h"
#include "frame/frame_control.h"
#include "frame/qor_home_settings.h"
#include "frame/tab_icon.h"
#include "frame/tab_widget.h"
#include "frame/widget.h"

// The tabs' widget makers, defined by the tab libraries linked into the program; a tab that is not
// linked in leaves its maker null, and its row makes no widget.
Widget* NewHomeWidget() __attribute__((weak));
Widget* NewWeatherWidget() __attribute__((weak));

namespace {

struct WidgetRow {
    const wchar_t* word;
    FrameControl::WidgetMaker maker;  // null while that tab's widget is not part of the program
    int typeId;
    const wchar_t* titleKey;  // under HKEY_LOCAL_MACHINE; null: no title
};

// Tried in this order; a tab name selects the first row whose word it begins with.
const WidgetRow kWidgetRows[] = {
    {L"Home", NewHomeWidget, kWidgetHome, L"\\Software\\Qor\\Pelara2D\\Home"},
    {L"People", nullptr, kWidgetPeople, L"\\Software\\Qor\\Pelara2D\\People"},
    {L"Weather", NewWeatherWidget, kWidgetWeather, L"\\Software\\Qor\\Pelara2D\\Weather"},
    {L"Launcher", nullptr, kWidgetLauncher, L"\\Software\\Qor\\Pelara2D\\Launcher"},
    {L"Profile", nullptr, kWidgetProfile, nullptr},
    {L"Operator", nullptr, kWidgetOperator, L"\\Software\\Qor\\Pelara2D\\Operator"},
    {L"Music", nullptr, kWidgetMusic, L"\\Software\\Qor\\Pelara2D\\Music"},
    {L"Kindra", nullptr, kWidgetKindra, nullptr},
    {L"Photo", nullptr, kWidgetPhoto, L"\\Software\\Qor\\Pelara2D\\Photo"},
    {L"Email", nullptr, kWidgetEmail, L"\\Software\\Qor\\Pelara2D\\Mail"},
    {L"Messaging", nullptr, kWidgetMessaging, L"\\Software\\Qor\\Pelara2D\\Message"},
    {L"Internet", nullptr, kWidgetInternet, L"\\Software\\Qor\\Pelara2D\\InternetWidget"},
    {L"Settings", nullptr, kWidgetSettings, L"\\Software\\Qor\\Pelara2D\\Settings"},
    {L"Location", nullptr, kWidgetLocation, L"\\Software\\Qor\\Pelara2D\\Maps"},
    {L"Tavrins", nullptr, kWidgetTavrins, nullptr},
    {L"TV", nullptr, kWidgetTV, nullptr},
};

// Rows registered beyond this number are dropped silently.
constexpr int kMaxExtraRows = 16;
struct ExtraRow {
    wchar_t word[32];
    FrameControl::WidgetMaker maker;
    int typeId;
};
// Only the first g_extraRowCount entries are valid. Each holds its own copy of the word, so the
// caller's string need not outlive the registration.
ExtraRow g_extraRows[kMaxExtraRows];
int g_extraRowCount = 0;

// A case-sensitive prefix test: "Home2" begins with "Home", but "home" does not.
bool BeginsWith(const wchar_t* name, const wchar_t* word) {
    return wcsncmp(name, word, wcslen(word)) == 0;
}

// The edition number that turns the internet tab into its operator form.
DWORD OperatorEdition() {
    // Stays 0, which means no special edition, when the key can't be opened.
    DWORD edition = 0;
    CRegHelper reg;
    if (reg.Open(HKEY_LOCAL_MACHINE, L"\\Software\\Qor\\Pelara2D\\Home"))
        reg.QueryDWORD(L"OPERATOR", &edition);
    return edition;
}

}  // namespace

// Adds a row behind those already registered. A null word or maker empties the list instead, which
// is how a caller starts afresh.
void FrameControl::SetExtraWidgetRow(const wchar_t* word, WidgetMaker maker, int typeId) {
    if (word == nullptr || maker == nullptr) {
        g_extraRowCount = 0;
        return;
    }
    if (g_extraRowCount == kMaxExtraRows) return;
    ExtraRow& row = g_extraRows[g_extraRowCount++];
    // At most 31 characters are copied. wcsncpy writes no terminator when the word fills that
    // space, so the next line sets it.
    wcsncpy(row.word, word, std::size(row.word) - 1);
    row.word[std::size(row.word) - 1] = 0;
    row.maker = maker;
    row.typeId = typeId;
}

// Returns the type id of the widget made, or 0 with *widget null when none was. Both outputs are
// reset before any check, so they hold no stale values after a failure. The caller owns the
// widget.
int FrameControl::CreateWidget(const wchar_t* name, Widget** widget, CStr* title) {
    if (widget != nullptr) *widget = nullptr;
    if (title != nullptr) title->Assign(L"");
    if (name == nullptr || widget == nullptr) return 0;

    int typeId = 0;
    const wchar_t* titleKey = nullptr;
    for (const WidgetRow& row : kWidgetRows) {
        // The table's order matters, as the search ends at the first matching word even when that
        // row makes nothing. "Weather1", for example, selects the Weather row and, if its maker is
        // linked in, returns 5.
        if (!BeginsWith(name, row.word)) continue;
        if (row.maker != nullptr) *widget = row.maker();
        if (*widget != nullptr) {
            typeId = row.typeId;
            if (typeId == kWidgetInternet && OperatorEdition() == 7) typeId = kWidgetInternetEdition7;
            titleKey = row.titleKey;
        }
        break;
    }
    // A row whose widget is not part of the program leaves the name to the extra rows.
    for (int i = 0; *widget == nullptr && i < g_extraRowCount; ++i) {
        if (!BeginsWith(name, g_extraRows[i].word)) continue;
        *widget = g_extraRows[i].maker();
        // An extra row brings its type id but no title key. With "People", whose table row has no
        // maker, a registered People row makes the widget and the title stays empty.
        if (*widget != nullptr) typeId = g_extraRows[i].typeId;
        break;
    }
    if (*widget == nullptr) return 0;

    // The title is optional: a missing key or value leaves it empty and the widget is still
    // returned.
    if (titleKey != nullptr && title != nullptr) {
        wchar_t text[MAX_PATH] = {};
        CRegHelper reg;
        if (reg.Open(HKEY_LOCAL_MACHINE, titleKey) && reg.QueryString(L"Title", text, MAX_PATH - 1)) {
            title->Assign(text);
        }
    }
    return typeId;
}

// Makes all three images of a tab or returns null. The caller owns the icon until the tab strip
// accepts it.
TabIcon* FrameControl::CreateTabIcon(const TAB_INFO* tab) {
    ImageFactory* factory = ImageFactory::Instance();
    if (factory == nullptr || tab == nullptr) return nullptr;
    TabIcon* icon = new (std::nothrow) TabIcon();
    if (icon == nullptr) return nullptr;
    struct Pair {
        const int* indices;
        HBITMAP* image;
        HBITMAP* mask;
    };
    const Pair pairs[] = {
        {tab->tabIcon, &icon->tabIcon, &icon->tabIconMask},
        {tab->tabBgIcon, &icon->stripIcon, &icon->stripIconMask},
        {tab->bigIcon, &icon->bigIcon, &icon->bigIconMask},
    };
    // In each pair the first index names the image and the second its mask. The image is required;
    // without a mask name a null mask target is passed and the picture is loaded alone.
    for (const Pair& pair : pairs) {
        const wchar_t* image = factory->GetImageName(pair.indices[0]);
        const wchar_t* mask = factory->GetImageName(pair.indices[1]);
        if (image == nullptr ||
            !LoadBitmapPair(factory, image, mask, pair.image, mask ? pair.mask : nullptr)) {
            delete icon;
            return nullptr;
        }
    }
    return icon;
}

// Adds the tabs in the order of the settings and stops at the first failure. Tabs added before
// that stay in the strip, so E_FAIL does not mean that the strip is empty.
HRESULT FrameControl::AddTabs(CQorHomeSettings* settings, TabWidget* tabStrip) {
    if (settings == nullptr || tabStrip == nullptr || settings->GetTabCount() == 0) return E_FAIL;
    for (int i = 0; i < settings->GetTabCount(); ++i) {
        TAB_INFO* tab = settings->GetTab(i);
        if (tab == nullptr) return E_FAIL;
        Widget* widget = nullptr;
        CStr title;
        int typeId = CreateWidget(tab->name.GetBuffer(), &widget, &title);
        // One name that no row can serve fails the whole assembly, not just its own tab.
        if (widget == nullptr) return E_FAIL;
        TabIcon* icon = CreateTabIcon(tab);
        if (icon == nullptr) {
            delete widget;
            return E_FAIL;
        }
        // On success the strip takes over the widget and the icon; when it refuses them both are
        // still owned here and must be deleted.
        if (!tabStrip->AddTab(widget, typeId, icon, title.GetBuffer())) {
            delete widget;
            delete icon;
            return E_FAIL;
        }
    }
    return S_OK;
}

// CreateTabIcon looks its image names up in the factory, so the list has to be handed over before
// AddTabs runs.
bool FrameControl::LoadImageNameList(CQorHomeSettings* settings, ImageFactory* factory) {
    if (factory == nullptr || settings == nullptr) return false;
    factory->GetImageNames()->TakeFrom(*settings->GetImageNames());
    return true;
}
