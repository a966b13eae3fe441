// Fuzz target: any bytes, read as a skin file, must neither crash nor leak: the skin, every scene
// with every picture its descriptions name, the same scenes loaded by a scene without a window,
// and the releases.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "qfwScene.h"
#include "qorXMLParser.h"

namespace {
// Writes the input to one fixed path, because the loaders take a file name, and drives the skin
// code from there in two passes. First a separate parser collects scene names, and the skin
// manager loads those scenes, looks up their pictures and releases them. Then a scene object
// without a window loads the same names through the same manager. A refused skin or scene is a
// normal outcome and merely skips the steps that depend on it.
constexpr wchar_t kSkin[] = L"\\Windows\\qfw_fuzz.xml";

class HeadlessScene : public CqScene {
public:
    explicit HeadlessScene(CqSkinManager* manager) : m_manager(manager) {}
    HWND GetGlueWnd() override { return nullptr; }
    HINSTANCE GetGlueInstance() override { return GetModuleHandleW(nullptr); }
    CqSkinManager* GetSkinManager() override { return m_manager; }

private:
    CqSkinManager* m_manager;
};

void WriteSkin(const uint8_t* data, size_t size) {
    // CREATE_ALWAYS empties the file, so no tail of a longer earlier input remains. The share mode
    // is 0, so the handle must be closed before a loader opens the file.
    HANDLE file =
        CreateFileW(kSkin, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return;
    DWORD written = 0;
    WriteFile(file, data, static_cast<DWORD>(size), &written, nullptr);
    CloseHandle(file);
}

void CollectSceneNames(XmlNode* node, std::vector<std::wstring>* names, int depth) {
    // Bounds the recursion on deeply nested input: the root is depth 0 and nodes below depth 64
    // are ignored.
    if (!node || depth > 64) return;
    XmlNode* child = nullptr;
    std::vector<XmlNode*> children;
    for (BOOL more = node->GetFirstChild(&child); more && child; more = node->GetNextChild(&child))
        children.push_back(child);
    for (XmlNode* element : children) {
        if (std::wstring(element->GetName()) == L"Scene")
            names->push_back(element->GetAttribute(L"name", L""));
        CollectSceneNames(element, names, depth + 1);
    }
}

// The descriptions hold one reference of every picture they name.
void ReleasePictures(SkinImgStruct& older, SkinNewImgStruct* newer) {
    CqImageManager* images = CqImageManager::GetInstance();
    for (IqBitmap* image : {older.bg, older.icon, older.extra1, older.extra2})
        if (image) images->ReleaseImage(image);
    if (!newer) return;
    for (ST_PICTURE_INFO* picture : {newer->bg, newer->icon})
        if (picture && picture->image) images->ReleaseImage(picture->image);
    if (newer->extras)
        for (ST_PICTURE_INFO* picture : *newer->extras)
            if (picture->image) images->ReleaseImage(picture->image);
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    WriteSkin(data, size);
    std::vector<std::wstring> names;
    XmlParserInstance* parser = nullptr;
    if (qorCreateXmlParserInstance(&parser) == 0 && parser->LoadFile(kSkin) == 0)
        CollectSceneNames(parser->Root(), &names, 0);
    qorReleaseXmlParserInstance(parser);
    // Caps the work one input can cause, since both passes load each name.
    if (names.size() > 8) names.resize(8);

    CqSkinManager manager(CqImageManager::GetInstance());
    SkinGlobalInfo global;
    if (manager.LoadSkin(kSkin, &global, L"0409") == 0) {
        for (const std::wstring& name : names) {
            SkinSceneDetail detail;
            SkinGroupList* groups = nullptr;
            if (manager.LoadScene(name.c_str(), &detail, &groups) == 0 && groups) {
                for (SkinGroup* group : *groups)
                    for (SkinCtrlStruct* control : group->controls) {
                        for (int kind : {1, 2, 3, 7})
                            manager.GetIqBitmapFromPicSt(kind, &control->img, control->newImg, 1);
                        // Must come before ReleaseControls, as it reads the picture pointers out
                        // of the controls.
                        ReleasePictures(control->img, control->newImg);
                    }
            }
            ReleasePictures(detail.img, detail.newImg);
            if (groups) manager.ReleaseControls(groups);
            manager.ReleaseSceneDetail(&detail);
        }
    }
    manager.ReleaseGlobalInfo(&global);

    for (const std::wstring& name : names) {
        HeadlessScene scene(&manager);
        scene.LoadScene(kSkin, name.c_str(), true, true);
        scene.LoadScene(kSkin, name.c_str(), false, true);
        scene.OnDestroy(0, 0);
    }
    return 0;
}
