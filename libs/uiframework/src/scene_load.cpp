// CqScene's loading from skins: fonts, colours, the caption, the viewport and one control per
// description, made anew or, in a reload without clearing, the program's own control kept.
#include <cstdio>
#include <memory>

#include "library.h"
#include "qfwControls.h"
#include "qfwLists.h"
#include "QorScroll.h"
#include "scene_data.h"
#include "shell_calls.h"
#include "trace.h"

// Fills a scene from a skin file, with 0 as the result for success. InitScene connects the scroll
// object and calls LoadScene, which reads the skin's fonts and colours, then the scene's size and
// background, and then walks the groups, asking MakeControl for a control per description. Fonts
// and colours come first because scene and control descriptions refer to them by id. What the skin
// manager hands out is held while controls are being set up and is given back on the failure paths
// too.
int SceneScrollEventProc(int event, int direction, int a, int b, DWORD_PTR user);

namespace {
constexpr int kCaptionId = -1;

unsigned Hex(const void* pointer) {
    return static_cast<unsigned>(reinterpret_cast<UINT_PTR>(pointer));
}
}  // namespace

long CqScene::InitScene() {
    qfw::RegisterExtraControls();
    // An existing scroll object is reused, but Init runs again so that its events carry this scene
    // as their user value. Without one the scene still loads, with scrolling off.
    if (!m_data->scroll) ScrollModule::Instance().CreateInstance(&m_data->scroll);
    if (m_data->scroll)
        m_data->scroll->Init(&SceneScrollEventProc, reinterpret_cast<DWORD_PTR>(this));
    else
        m_data->scrolling = false;
    // The names passed are the stored ones, so alwaysLoad must be true: with false they would
    // compare equal in LoadScene and nothing would be loaded.
    const long result = LoadScene(m_data->skinFile, m_data->sceneName, true, true);
    if (m_data->sipWindow && IsWindow(m_data->sipWindow)) DestroyWindow(m_data->sipWindow);
    m_data->sipWindow = CreateWindowExW(0, L"SIPPREF", L"", WS_CHILD, 0, 0, 0, 0, GetGlueWnd(), nullptr,
                                        GetGlueInstance(), nullptr);
    return result;
}

// Returns null for a type name outside the known seven, before the id is even looked up. With
// clearScene false, a control already held under the id comes back untouched with *isNew false.
// Otherwise one is created and *isNew is true; it is not yet in the scene, and LoadScene has to
// pass it to AddControl.
CqControl* CqScene::MakeControl(const SkinCtrlStruct& d, bool clearScene, bool* isNew) {
    *isNew = false;
    const std::wstring_view type = d.typeName ? d.typeName : L"";
    const bool known = type == L"Static" || type == L"Button" || type == L"Edit" || type == L"Slider" ||
                       type == L"Progress" || type == L"Listbox" || type == L"Combobox";
    if (!known) return nullptr;
    if (!clearScene) {
        if (CqControl* kept = GetControl(d.id)) return kept;
    }
    HWND window = GetGlueWnd();
    CqControl* control = nullptr;
    if (type == L"Static") {
        // Static, Button and Combobox are created through their own type because their Create
        // takes an extra leading argument, null here.
        auto* label = new CqStatic(this, this);
        label->Create(nullptr, d.comm.style, d.comm.pos, window, d.id);
        control = label;
    } else if (type == L"Button") {
        auto* button = new CqButton(this, this);
        button->Create(nullptr, d.comm.style, d.comm.pos, window, d.id);
        control = button;
    } else if (type == L"Edit") {
        control = new CqEdit(this, this);
        control->Create(d.comm.style, d.comm.pos, window, d.id);
    } else if (type == L"Listbox") {
        control = new CqListBox(this, this);
        control->Create(d.comm.style, d.comm.pos, window, d.id);
    } else if (type == L"Combobox") {
        auto* combo = new CqCombo(this, this);
        combo->Create(nullptr, d.comm.style, d.comm.pos, window, d.id);
        control = combo;
    } else if (type == L"Slider") {
        control = new CqSlider(this, this);
        control->Create(d.comm.style, d.comm.pos, window, d.id);
    } else {
        control = new CqProgress(this, this);
        control->Create(d.comm.style, d.comm.pos, window, d.id);
    }
    *isNew = true;
    return control;
}

long CqScene::LoadScene(LPCWSTR skinFile, LPCWSTR sceneName, bool clearScene, bool alwaysLoad) {
    CqSceneData& m = *m_data;
    QFW_REGRESSION(L"CqScene::LoadScene(%s, %s, bClearScene=%d, bAlwaysLoad=%d) hwnd=0x%08x",
                   skinFile ? skinFile : L"", sceneName ? sceneName : L"", clearScene, alwaysLoad,
                   Hex(GetGlueWnd()));
    // The shortcut needs both names: the skin file is compared without regard to case, the scene
    // name exactly. A null name stands for the stored one and leads to a full load.
    if (!alwaysLoad && skinFile && sceneName && _wcsicmp(skinFile, m.skinFile) == 0 &&
        wcscmp(sceneName, m.sceneName) == 0)
        return 0;
    HWND window = GetGlueWnd();
    // The old caption is deleted here because captions are not passed to AddControl; m.caption is
    // what holds them.
    delete m.caption;
    auto* caption = new CqStatic(this, this);
    caption->Create(nullptr, 0x10000200, RECT{}, window, kCaptionId);
    caption->SetFloating(true);
    m.caption = caption;
    // The names may be the scene's own buffers: copy before storing.
    std::wstring skin = skinFile ? skinFile : L"", scene = sceneName ? sceneName : L"";
    if (skinFile) SetSkinFilename(skin.c_str());
    if (sceneName) SetSceneName(scene.c_str());

    CqSkinManager* manager = GetSkinManager();
    if (!manager) return 1;
    ClearGlobalRes();
    if (clearScene) ClearScene();

    SkinGlobalInfo global;
    wchar_t country[8];
    // A LANGID has 16 bits, so four hex digits and the terminator fit the buffer: 0x0409 gives
    // "0409".
    swprintf(country, 8, L"%04x", static_cast<unsigned>(GetUserDefaultUILanguage()));
    if (long result = manager->LoadSkin(m.skinFile, &global, country); result != 0) {
        DEBLOG_MSG_AT(DEBLOG_ZONE_QORFRAME, DEBLOG_ERROR, L"CqScene::LoadScene - Failed to load skin file");
        manager->ReleaseGlobalInfo(&global);
        return result;
    }
    for (const SkinFontStyle* entry : global.fonts) {
        const wchar_t* face = entry->FontName;
        // Declared inside the loop body because face may point into it until the font has been
        // created below.
        FontGaugeRecord record;
        if ((!face || !*face || _wcsicmp(face, L"Tahoma") == 0) && qfw::Library().fontEntry &&
            qfw::AskFontGauge(21002, &record))
            face = record.faceName;
        // Bit 0x10 makes CreateFontByPixels choose ClearType even for the languages that otherwise
        // get plain antialiasing.
        const DWORD flags = entry->FontStyle | (IsLowResScreen() ? 0x10u : 0u);
        // A negative height asks for character height rather than cell height, so a pixel size of
        // 12 is passed as -12. CreateFontByPoints does its own negation and takes the size as it
        // is.
        HFONT font = global.FontSizeUnit == 1
                         ? qfw::CreateFontByPixels(-entry->FontSize, flags, face, entry->FontWeight)
                         : qfw::CreateFontByPoints(entry->FontSize, flags, face, entry->FontWeight, nullptr);
        m.fonts.emplace_back(entry->Id, font);
    }
    for (const SkinColorStyle* entry : global.colors) m.colours.emplace_back(entry->Id, entry->ColorValue);

    SkinSceneDetail detail;
    SkinGroupList* groups = nullptr;
    // Captures by reference, so it sees groups as it stands when called: still null if the scene
    // load gave no list, in which case there are no controls to release.
    auto releaseAll = [&] {
        if (groups) manager->ReleaseControls(groups);
        manager->ReleaseSceneDetail(&detail);
        manager->ReleaseGlobalInfo(&global);
    };
    if (long result = manager->LoadScene(m.sceneName, &detail, &groups); result != 0) {
        DEBLOG_MSG_AT(DEBLOG_ZONE_QORFRAME, DEBLOG_ERROR, L"CqScene::LoadScene - Failed to load scene");
        releaseAll();
        return result;
    }
    m.sceneSize =
        SIZE{detail.comm.pos.right - detail.comm.pos.left, detail.comm.pos.bottom - detail.comm.pos.top};
    if (window) ::InvalidateRect(window, nullptr, FALSE);
    COLORREF colour;
    if (GetColor(detail.comm.bgColorId, &colour)) m.bgColour = colour;
    SetBGBitmap(manager->GetIqBitmapFromPicSt(SKIN_PIC_BG, &detail.img, detail.newImg, 0));
    // A scene without groups counts as a failure, although its size and background have been
    // applied by now.
    if (!groups || groups->empty()) {
        QFW_REGRESSION(L"CqScene::LoadScene - There is no group in this scene");
        releaseAll();
        return 1;
    }

    // Stays all zero unless a Viewport description occurs in a floating group. With several the
    // last one wins, and one in another group is passed over.
    RECT viewport{};
    for (SkinGroup* group : *groups) {
        if (group->controls.empty()) {
            QFW_REGRESSION(L"CqScene::LoadScene - There is no control in this group");
            continue;
        }
        const bool floating = group->name && wcscmp(group->name, L"Floating") == 0;
        for (SkinCtrlStruct* d : group->controls) {
            const std::wstring_view type = d->typeName ? d->typeName : L"";
            CqControl* control = nullptr;
            bool isNew = false;
            const bool isCaption = type == L"SceneCaption";
            // The caption's picture goes to the scene, not to the control, and the control already
            // exists. That is why the steps below leave out its position, its background bitmap
            // and AddControl.
            if (isCaption) {
                SetCaptionBGBitmap(manager->GetIqBitmapFromPicSt(SKIN_PIC_BG, &d->img, d->newImg, 0));
                control = m.caption;
            } else if (type == L"Viewport") {
                if (floating) viewport = d->comm.pos;
                continue;
            } else {
                control = MakeControl(*d, clearScene, &isNew);
                if (!control) continue;
            }
            // A reload keeps the program's high style bits of a control it already holds.
            const DWORD style = (!isCaption && !isNew)
                                    ? ((control->GetStyle() & 0xFFFF0000) | (d->comm.style & 0xFFFF))
                                    : d->comm.style;
            control->SetFloating(floating || isCaption);
            // For example, a kept control with style 0x50000001 and a skin style of 0x10000002
            // gets 0x50000002, so its visible and child bits survive the reload.
            control->SetStyle(style);
            control->SetExStyle(d->comm.exStyle);
            if (!isCaption) control->SetPos(d->comm.pos, false, true);
            control->SetMargin(d->comm.margin[0], d->comm.margin[1], d->comm.margin[2], d->comm.margin[3],
                               false);
            // An empty rectangle means the skin gives no text position, and the control's present
            // one stays. Fonts and colours whose ids are not found are likewise left alone.
            if (!IsRectEmpty(&d->comm.textPos)) control->SetTextPos(d->comm.textPos, false);
            HFONT font;
            if (GetFont(d->comm.fontId, &font)) control->SetFont(font, false);
            for (int i = 0; i < d->comm.textColorCount; ++i)
                if (GetColor(d->comm.textColorIds[i], &colour)) control->SetTextColor(colour, i, false);
            // A kept control is left out so that text the program has set survives a reload. The
            // caption is new on each load and needs its text again.
            if (isCaption || clearScene || isNew) {
                if (wchar_t* text =
                        qfw::LoadResString(GetGlueInstance(), static_cast<UINT>(d->comm.textId))) {
                    control->SetText(text, false);
                    delete[] text;
                }
            }
            control->SetName(d->friendlyName);
            control->SetHitExp(d->hitExp[0], d->hitExp[1], d->hitExp[2], d->hitExp[3]);
            if (!isCaption) {
                if (IqBitmap* image = manager->GetIqBitmapFromPicSt(SKIN_PIC_BG, &d->img, d->newImg, 0))
                    control->SetBkgBmp(image, true);
            }
            if (GetColor(d->comm.bgColorId, &colour)) control->SetBgColor(colour, false);
            if (type == L"Button") {
                if ((d->newImg || d->img.icon)) {
                    if (IqBitmap* icon =
                            manager->GetIqBitmapFromPicSt(SKIN_PIC_ICON, &d->img, d->newImg, 0)) {
                        // Only the newImg form carries an icon position; an icon from img gets an
                        // empty rectangle.
                        RECT iconRect = d->newImg && d->newImg->icon ? d->newImg->icon->pos : RECT{};
                        static_cast<CqButton*>(control)->SetIcon(iconRect, icon, true);
                    }
                }
            } else if (type == L"Edit") {
                static_cast<CqEdit*>(control)->SetSIPLayout(d->sipLayout);
            } else if (type == L"Slider") {
                if (IqBitmap* thumb = manager->GetIqBitmapFromPicSt(SKIN_PIC_EXTRA, &d->img, d->newImg, 1))
                    static_cast<CqSlider*>(control)->SetThumbBmp(thumb, true);
            }
            // A new control in a reload is added as well, so that nothing made is left unowned.
            if (!isCaption && (clearScene || isNew)) AddControl(control);
        }
    }
    // The descriptions behind d and group end here, so nothing below may use them; viewport is a
    // copy.
    releaseAll();
    SetViewportPos(viewport);
    // A cleared scene starts again at the origin, while a reload keeps its scroll position and
    // just repaints.
    if (clearScene)
        SetScrollPos(POINT{0, 0});
    else if (window)
        ::InvalidateRect(window, nullptr, FALSE);
    return 0;
}
