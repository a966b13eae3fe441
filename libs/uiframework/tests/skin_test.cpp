// The skin manager: both forms of the file, locales, pictures and key colours.
#include <gtest/gtest.h>

#include <string>

#include "qfwSkin.h"
#include "qfw_test_support.h"

namespace {
// Writes a skin file, loads it into global, detail and groups, lets the test read those, and gives
// them back through Release. Pictures are tracked apart, in kept, because a test may still draw
// one after its descriptions are released.
class SkinManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        qfwtest::WriteFile(L"\\Windows\\qfw_bg.png", qfwtest::SolidPng(40, 20, 200, 100, 50, 255));
    }
    void TearDown() override {
        // The image manager is one instance shared by all tests, so a picture not given back here
        // would still be held when later tests run.
        for (IqBitmap* image : kept) CqImageManager::GetInstance()->ReleaseImage(image);
    }
    void Write(const wchar_t* name, const std::string& xml) {
        qfwtest::WriteFile(std::wstring(L"\\Windows\\") + name, xml);
    }
    // Loads skin and scene; the descriptions stay for the test to read.
    long Load(const wchar_t* skin, const wchar_t* scene, const wchar_t* country = L"0409") {
        // The skin has to be loaded before a scene can be looked up in it. If that fails, its
        // result is returned and groups is left as it was.
        long result = manager.LoadSkin(skin, &global, country);
        if (result != 0) return result;
        // Clears what an earlier Load in the same test left, so its values cannot pass for newly
        // read ones.
        detail = SkinSceneDetail{};
        return manager.LoadScene(scene, &detail, &groups);
    }
    // Pointers obtained through Control must not be used after this. Clearing groups keeps a
    // second call from releasing the same list twice.
    void Release() {
        if (groups) manager.ReleaseControls(groups);
        groups = nullptr;
        manager.ReleaseSceneDetail(&detail);
        manager.ReleaseGlobalInfo(&global);
    }
    // Index is the place within the group, not the Id: in kNewer, Control(0) is the Button with Id
    // 100 and Control(1) the Static with Id 101. Nothing is range-checked, so a test first makes
    // sure the entry exists.
    SkinCtrlStruct* Control(int index, int group = 0) {
        return (*groups)[static_cast<size_t>(group)]->controls[static_cast<size_t>(index)];
    }
    // Each call adds one release in TearDown, so a picture is handed in once for each time the
    // test received it. Null is skipped, since an absent picture needs no release.
    void Keep(IqBitmap* image) {
        if (image) kept.push_back(image);
    }

    CqSkinManager manager{CqImageManager::GetInstance()};
    SkinGlobalInfo global;
    SkinSceneDetail detail;
    SkinGroupList* groups = nullptr;
    std::vector<IqBitmap*> kept;
};

// Several oddities here are what the tests look for, so they must stay: two locales that differ
// only in case, a locale font weight of 100 that must not win, one Style in decimal and one in
// hexadecimal, and extra images 1, 2 and 4 without a 3.
const char* kNewer = R"(<?xml version="1.0"?>
<UI version="%VERSION%">
  <Global ResFilePath="" CountryCode="0409">
    <FontList FontSizeUnit="Pixel">
      <Font Id="1" FontName="Tahoma" FontSize="20" FontStyle="1" FontWeight="700"/>
    </FontList>
    <ColorList>
      <Color Id="5" ColorValue="255,0,0"/>
    </ColorList>
  </Global>
  <LocaleList>
    <Locale CountryCode="040C" ResFilePath="">
      <FontList FontSizeUnit="Point"><Font Id="1" FontName="Serif" FontSize="9" FontStyle="2" FontWeight="100"/>
        <Font Id="2" FontName="Extra" FontSize="7"/></FontList>
      <ColorList><Color Id="5" ColorValue="0,0,255"/><Color Id="6" ColorValue="1,2,3"/></ColorList>
    </Locale>
    <Locale CountryCode="040c" ResFilePath=""><ColorList><Color Id="5" ColorValue="9,9,9"/></ColorList></Locale>
  </LocaleList>
  <Scene name="Main_P" Pos="0,0,480,900" BgColorId="5">
    <Button Id="100" Style="268435456" ExStyle="8" Pos="10,20,110,60" TextId="7" TextColorId="5,6,7"
            Margin="1,2,3,4" FriendlyName="ok" SipLayout="3" HitTExpan="5,6,7,8"
            BgImage="qfw_bg.png" BgImgBlock="2" BgImgOpCode="33" BgImgGrid="2,2,18,18">
      <ExtraImage1 ExtraImage="qfw_bg.png" Block="4"/>
      <ExtraImage2 ExtraImage="qfw_bg.png"/>
      <ExtraImage4 ExtraImage="qfw_bg.png"/>
      <CtrlExtended Interval="3" MovePixel="4" IsMove2Target="1" ThumbPos="1,2,3,4"/>
    </Button>
    <Static Id="101" Style="0x10000000" BgImage="" BgImageId="0"/>
    <div name="Floating"><Viewport Pos="0,40,480,640"/></div>
  </Scene>
</UI>
)";

std::string Skin(const char* version) {
    std::string xml = kNewer;
    // The 9 is the length of "%VERSION%". If the marker were missing, find would answer npos and
    // replace would throw.
    xml.replace(xml.find("%VERSION%"), 9, version);
    return xml;
}
}  // namespace

TEST_F(SkinManagerTest, NewerFormReadsItsAttributes) {
    Write(L"qfw_new.xml", Skin("1.0"));
    ASSERT_EQ(Load(L"qfw_new.xml", L"Main_P"), 0);
    // Version 1.0 selects the newer form; the next test shows that 2.0 and a missing version do
    // not.
    EXPECT_TRUE(manager.IsNewerForm());
    EXPECT_STREQ(detail.name, L"Main_P");
    EXPECT_EQ(detail.comm.pos.bottom, 900);
    // Controls placed directly in the scene form the first group, and the div adds a second one
    // with its own name.
    ASSERT_EQ(groups->size(), 2u);
    EXPECT_STREQ((*groups)[1]->name, L"Floating");
    SkinCtrlStruct* button = Control(0);
    EXPECT_STREQ(button->typeName, L"Button");
    EXPECT_EQ(button->id, 100);
    EXPECT_EQ(button->comm.style, 0x10000000u);  // decimal
    EXPECT_EQ(Control(1)->comm.style, 0u);       // hexadecimal is not read
    EXPECT_EQ(button->comm.exStyle, 8u);
    EXPECT_EQ(button->comm.textColorCount, 3);
    EXPECT_EQ(button->comm.margin[3], 4);
    EXPECT_STREQ(button->friendlyName, L"ok");
    EXPECT_EQ(button->sipLayout, 3);
    EXPECT_EQ(button->hitExp[0], 5);
    EXPECT_EQ(button->hitExp[3], 8);
    // The child element CtrlExtended gives the control an extra record, so the pointer is checked
    // before its fields are read.
    ASSERT_NE(button->ext, nullptr);
    EXPECT_EQ(button->ext->MovePixel, 4);
    ASSERT_NE(button->newImg, nullptr);
    IqBitmap* bg = manager.GetIqBitmapFromPicSt(SKIN_PIC_BG, &button->img, button->newImg, 0);
    ASSERT_NE(bg, nullptr);
    // The picture goes to kept for TearDown, as Release is called only for the descriptions.
    Keep(bg);
    EXPECT_EQ(bg->GetOPCode(), 33u);
    EXPECT_EQ(bg->GetBitmapBlock(), 2u);
    // ExtraImage1, 2 and 4: reading stops at the missing 3.
    ASSERT_NE(button->newImg->extras, nullptr);
    EXPECT_EQ(button->newImg->extras->size(), 2u);
    // Extra pictures are numbered from 1: with two of them read, number 2 is the last and number 3
    // answers null.
    EXPECT_NE(manager.GetIqBitmapFromPicSt(SKIN_PIC_EXTRA, nullptr, button->newImg, 2), nullptr);
    EXPECT_EQ(manager.GetIqBitmapFromPicSt(SKIN_PIC_EXTRA, nullptr, button->newImg, 3), nullptr);
    // BgImage empty and BgImageId 0: absent.
    EXPECT_EQ(Control(1)->newImg->bg, nullptr);
    Release();
}

TEST_F(SkinManagerTest, OlderFormIgnoresTheNewerAttributes) {
    // Both a version other than 1.0 and no version at all must lead to the older form.
    for (const char* version : {"2.0", ""}) {
        std::string xml = Skin(version);
        // An empty version leaves an attribute of 11 characters, counting the leading space, and
        // this removes it whole. The XML declaration is not hit, because its version is not empty.
        if (!*version) xml.replace(xml.find(" version=\"\""), 11, "");
        Write(L"qfw_old.xml", xml);
        ASSERT_EQ(Load(L"qfw_old.xml", L"Main_P", L"040c"), 0) << version;
        EXPECT_FALSE(manager.IsNewerForm());
        SkinCtrlStruct* button = Control(0);
        EXPECT_EQ(button->comm.margin[0], 0);
        EXPECT_STREQ(button->friendlyName, L"");
        EXPECT_EQ(button->sipLayout, 0);
        // In the older form the picture sits in img and newImg stays null, so code that reads
        // newImg has to check it first.
        EXPECT_EQ(button->newImg, nullptr);
        // Older pictures load plain and opaque.
        ASSERT_NE(button->img.bg, nullptr);
        Keep(button->img.bg);
        // The skin asks for operation code 33, but that attribute belongs to the newer form, so
        // the picture keeps 0.
        EXPECT_EQ(button->img.bg->GetOPCode(), 0u);
        // No locale is merged in the older form.
        EXPECT_EQ(global.colors[0]->ColorValue, RGB(255, 0, 0));
        Release();
    }
}

TEST_F(SkinManagerTest, LocaleMatchIgnoresCaseAndKeepsWeights) {
    Write(L"qfw_new.xml", Skin("1.0"));
    ASSERT_EQ(manager.LoadSkin(L"qfw_new.xml", &global, L"040c"), 0);
    // The global part says Pixel and the locale says Point, so the 2 shows that the locale's unit
    // replaced the global one.
    EXPECT_EQ(global.FontSizeUnit, 2);
    // The locale's font 1 overwrites the entry with the same Id, and font 2 is added behind it.
    // That makes two entries and not three.
    ASSERT_EQ(global.fonts.size(), 2u);
    EXPECT_STREQ(global.fonts[0]->FontName, L"Serif");
    EXPECT_EQ(global.fonts[0]->FontSize, 9);
    EXPECT_EQ(global.fonts[0]->FontStyle, 2);
    EXPECT_EQ(global.fonts[0]->FontWeight, 700);  // the weight stays
    EXPECT_EQ(global.fonts[1]->FontWeight, 0);    // a new Id comes with weight 0
    ASSERT_EQ(global.colors.size(), 2u);
    EXPECT_EQ(global.colors[0]->ColorValue, RGB(0, 0, 255));  // the first match only
    // The same structure is filled again below, so the first load's contents must be given back
    // before that.
    manager.ReleaseGlobalInfo(&global);

    // No locale has this country code, which is no error: the global font and colour simply stand.
    ASSERT_EQ(manager.LoadSkin(L"qfw_new.xml", &global, L"0411"), 0);
    EXPECT_STREQ(global.fonts[0]->FontName, L"Tahoma");
    EXPECT_EQ(global.colors[0]->ColorValue, RGB(255, 0, 0));
    manager.ReleaseGlobalInfo(&global);
}

TEST_F(SkinManagerTest, SkinFaults) {
    // An element in the wrong list and broken XML both give 1, while a skin without a Global
    // element loads, its root taking that part.
    struct Case {
        const char* what;
        std::string xml;
        long expected;
    } cases[] = {
        {"a Color inside FontList",
         R"(<UI><Global><FontList><Font Id="1"/><Color Id="2"/></FontList></Global></UI>)", 1},
        {"a Font inside ColorList", R"(<UI><Global><ColorList><Font Id="1"/></ColorList></Global></UI>)", 1},
        {"no Global: the root serves", R"(<UI ResFilePath="" CountryCode="x"><Scene name="A"/></UI>)", 0},
        {"not XML", "<UI><Global>", 1},
    };
    for (const Case& c : cases) {
        Write(L"qfw_bad.xml", c.xml);
        // Each case starts with an empty structure and releases it even after a fault, so nothing
        // carries over to the next one.
        SkinGlobalInfo info;
        EXPECT_EQ(manager.LoadSkin(L"qfw_bad.xml", &info, L"0409"), c.expected) << c.what;
        manager.ReleaseGlobalInfo(&info);
    }
    SkinGlobalInfo info;
    // An empty name has its own result, 2, apart from the 1 for a malformed skin. For an absent
    // file only a non-zero result is required.
    EXPECT_EQ(manager.LoadSkin(L"", &info, L"0409"), 2);
    EXPECT_NE(manager.LoadSkin(L"qfw_absent.xml", &info, L"0409"), 0);
}

TEST_F(SkinManagerTest, UnknownSceneHasNoControls) {
    Write(L"qfw_new.xml", Skin("1.0"));
    // An unknown scene still returns 0 and one empty group, so a caller learns of it only by
    // looking at the controls.
    ASSERT_EQ(Load(L"qfw_new.xml", L"Nowhere_P"), 0);
    ASSERT_EQ(groups->size(), 1u);
    EXPECT_TRUE((*groups)[0]->controls.empty());
    Release();
    // The scene name is compared with its case.
    ASSERT_EQ(Load(L"qfw_new.xml", L"main_p"), 0);
    EXPECT_TRUE((*groups)[0]->controls.empty());
    Release();
}

// One manager makes all three loads, and the colours it remembers outlive Release. That is why the
// third skin's own colour 9 does not count.
TEST_F(SkinManagerTest, KeyColoursComeFromTheOldestSkinThatDefinedThem) {
    // Builds a skin with a single colour whose red part is colour and whose Id is id, while the
    // control always asks for key colour 9. So keyed(10, 8) leaves 9 undefined, and keyed(20, 9)
    // defines it as 20,0,0.
    auto keyed = [](int colour, int id) {
        return "<UI version=\"1.0\"><Global><ColorList><Color Id=\"" + std::to_string(id) +
               "\" ColorValue=\"" + std::to_string(colour) +
               ",0,0\"/></ColorList></Global><Scene name=\"S\"><Static Id=\"1\" "
               "BgImage=\"qfw_bg.png\" BgImgOpCode=\"16\" BgImgKeyColorId=\"9\"/></Scene></UI>";
    };
    // First skin: no colour 9 yet, the key colour stays black.
    Write(L"qfw_a.xml", keyed(10, 8));
    ASSERT_EQ(Load(L"qfw_a.xml", L"S"), 0);
    IqBitmap* first = Control(0)->newImg->bg->image;
    ASSERT_NE(first, nullptr);
    Keep(first);
    Release();
    // Cached pictures keep their first properties; a second picture file shows the lookup.
    qfwtest::WriteFile(L"\\Windows\\qfw_bg2.png", qfwtest::SolidPng(4, 4, 1, 1, 1, 255));
    std::string second = keyed(20, 9);
    // The 10 is the length of "qfw_bg.png"; only the control's picture name changes and the
    // colours stay.
    second.replace(second.find("qfw_bg.png"), 10, "qfw_bg2.png");
    Write(L"qfw_b.xml", second);
    ASSERT_EQ(Load(L"qfw_b.xml", L"S"), 0);
    // The picture pointer is reached through the descriptions, so it must be taken before Release.
    Keep(Control(0)->newImg->bg->image);
    Release();
    std::string third = keyed(30, 9);
    qfwtest::WriteFile(L"\\Windows\\qfw_bg3.png", qfwtest::SolidPng(4, 4, 20, 0, 0, 255));
    third.replace(third.find("qfw_bg.png"), 10, "qfw_bg3.png");
    Write(L"qfw_c.xml", third);
    ASSERT_EQ(Load(L"qfw_c.xml", L"S"), 0);
    IqBitmap* keyedImage = Control(0)->newImg->bg->image;
    ASSERT_NE(keyedImage, nullptr);
    Keep(keyedImage);
    Release();
    // qfw_bg3 is red 20: the key colour from the second skin (20,0,0) hides it, the third's (30) would not.
    qfwtest::Dib target(4, 4, 16);
    // A fill value that stands out: if the pixel still holds it after Draw, the picture was not
    // drawn there.
    target.Fill16(0x1234);
    qfwtest::DibDC dc(target);
    // The descriptions are already released at this point; the picture can still be drawn because
    // TearDown has yet to give it back.
    keyedImage->Draw(dc, RECT{0, 0, 4, 4}, 0, nullptr);
    EXPECT_EQ(target.Pixel16(0, 0), 0x1234);
}

TEST(SkinFiles, FoundInTheProgramFolderThenWindowsNeverCut) {
    qfwtest::WriteFile(L"\\Windows\\qfw_found.xml", "<UI/>");
    wchar_t path[260];
    // The 260 counts characters. Passing sizeof(path) instead would claim twice the room, as a
    // wchar_t has two bytes on Windows.
    EXPECT_TRUE(CqSkinManager::_GetFullPathByFileName(L"qfw_found.xml", path, 260));
    EXPECT_STREQ(path, L"\\Windows\\qfw_found.xml");
    EXPECT_FALSE(CqSkinManager::_GetFullPathByFileName(L"", path, 260));
    // A name that only fits when cut is not found, even if the cut name exists.
    std::wstring longName(250, L'a');
    // Only a file with the first 240 characters of the name is written, so a lookup that shortened
    // the name to that length would wrongly succeed.
    qfwtest::WriteFile(L"\\Windows\\" + longName.substr(0, 250 - 10), "x");
    EXPECT_FALSE(CqSkinManager::_GetFullPathByFileName(longName.c_str(), path, 260));
    // A failed lookup leaves an empty string, not the path from the successful call above.
    EXPECT_STREQ(path, L"");
}

TEST(ConvertStr2IntArray, ReadsDecimalListsUpToTheCount) {
    int values[4] = {};
    // The text holds five numbers, parted by commas, blanks or both. Reading stops at the fourth,
    // so nothing is written past the end of values.
    EXPECT_EQ(_ConvertStr2IntArray(L"1, 2 -3,4,5", values, 4), 4);
    EXPECT_EQ(values[2], -3);
    // The result is how many numbers were read, so a caller can tell a short list from a full one.
    // Empty and null text both give 0.
    EXPECT_EQ(_ConvertStr2IntArray(L"7", values, 4), 1);
    EXPECT_EQ(_ConvertStr2IntArray(L"", values, 4), 0);
    EXPECT_EQ(_ConvertStr2IntArray(nullptr, values, 4), 0);
}

TEST_F(SkinManagerTest, PicturesByIdentifierComeFromTheResourceLibrary) {
    // The library is found as a file like every other: the program's folder, then \Windows\.
    Write(L"qfw_res.xml", R"(<UI version="1.0"><Global ResFilePath="qfw_resources.dll"/>
        <Scene name="S"><Static Id="1" BgImage="" BgImageId="12" BgImgBlock="2"/>
        <Static Id="2" BgImage="" BgImageId="0"/></Scene></UI>)");
    ASSERT_EQ(Load(L"qfw_res.xml", L"S"), 0);
    ASSERT_NE(manager.GetResourceModule(), nullptr);
    ASSERT_NE(Control(0)->newImg->bg, nullptr);
    IqBitmap* image = Control(0)->newImg->bg->image;
    ASSERT_NE(image, nullptr);
    Keep(image);
    RECT area;
    image->GetSrcArea(area);
    // BgImgBlock is 2, so one block is 32 / 2 = 16 wide.
    EXPECT_EQ(area.right, 16);  // two blocks of the 32-pixel bitmap
    // An identifier of 0 gives no picture entry at all. With the missing library below, the entry
    // exists and only its image is null, so a reader has to check both.
    EXPECT_EQ(Control(1)->newImg->bg, nullptr);
    Release();
    // A library that does not load leaves the module empty and the pictures absent.
    Write(L"qfw_nores.xml", R"(<UI version="1.0"><Global ResFilePath="qfw_missing.dll"/>
        <Scene name="S"><Static Id="1" BgImageId="12"/></Scene></UI>)");
    // A missing resource library does not fail the load: the result is 0 and the controls are
    // there, only without their pictures.
    ASSERT_EQ(Load(L"qfw_nores.xml", L"S"), 0);
    EXPECT_EQ(Control(0)->newImg->bg->image, nullptr);
    Release();
}
