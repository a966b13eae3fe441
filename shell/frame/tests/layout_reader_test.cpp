// The layout file reader: what it keeps of a file, what it refuses, and the properties it hands to
// the widgets.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/reg_helper.h"
#include "frame/qor_home_settings.h"
#include "test_widget.h"

namespace {

constexpr wchar_t kPath[] = L"\\windows\\layout_test.xml";

// Replaces the file of the test before. The bytes are written as given, without an XML declaration
// or byte order mark, and a partial write counts as a failure.
bool WriteLayout(const std::string& text) {
    HANDLE file =
        CreateFileW(kPath, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    DWORD done = 0;
    BOOL ok = WriteFile(file, text.data(), DWORD(text.size()), &done, nullptr);
    CloseHandle(file);
    return ok && done == text.size();
}

// One rectangle is separated by commas and the other by spaces, so a file built here depends on
// the reader taking both forms.
std::string Root(const std::string& inner) {
    return "<QorHome portrait=\"0,0,240,320\" landscape=\"0 0 320 240\">" + inner + "</QorHome>";
}

class LayoutReaderTest : public ::testing::Test {
protected:
    // S_OK is demanded exactly: if COM were already initialised on this thread the answer would be
    // S_FALSE. TearDown balances the call, so each test starts from the same state.
    void SetUp() override { ASSERT_EQ(S_OK, CoInitializeEx(nullptr, COINIT_MULTITHREADED)); }
    void TearDown() override { CoUninitialize(); }

    // A failed write is reported but does not stop the load. The result is that of the reader
    // alone, so tests for refused files can expect false.
    bool Load(const std::string& text) {
        EXPECT_TRUE(WriteLayout(text));
        return settings_.Load(kPath);
    }
    // Copies the names in list order, so that a whole list can be compared at once.
    std::vector<std::wstring> Images() {
        std::vector<std::wstring> names;
        CStrList* list = settings_.GetImageNames();
        for (int i = 0; i < list->GetCount(); ++i) names.push_back(list->GetAt(i));
        return names;
    }

    CQorHomeSettings settings_;
};

TEST_F(LayoutReaderTest, TabsImagesRectanglesAndPropertiesAreKeptInFileOrder) {
    // The enable values 1, 0 and 2 show that a value other than 1 can also keep a tab. The
    // unreadable tab_bg_icon of the disabled Second does not make the file invalid.
    ASSERT_TRUE(
        Load(Root("<ImageList path=\"\\Windows\\P\"><Image index=\"0\" name=\"a.png\"/>"
                  "<Image index=\"5\" name=\"b.png\"/><Image index=\"1\" name=\"c.png\"/></ImageList>"
                  "<Tabs><First enable=\"1\" tab_bg_icon=\"3 4\" tab_icon=\"1,2,9\" big_icon=\"5\"/>"
                  "<Second enable=\"0\" tab_bg_icon=\"x\"/>"
                  "<Third enable=\"2\" tab_bg_icon=\"0,0\" tab_icon=\"0,0\" big_icon=\"7,8\"/></Tabs>"
                  "<WidgetProperty><TabWidget><Property id=\"3\" value=\"48,48\"/></TabWidget>"
                  "<Third><Property id=\"1\" value=\"a\"/><Property id=\"02\" value=\"b\"/></Third>"
                  "<Second><Property id=\"1\" value=\"skipped\"/></Second>"
                  "</WidgetProperty>")));
    CPosRect portrait, landscape;
    settings_.GetFrameRect(0, &portrait);
    settings_.GetFrameRect(1, &landscape);
    EXPECT_EQ(240, portrait.width);
    EXPECT_EQ(320, portrait.height);
    EXPECT_EQ(320, landscape.width);
    EXPECT_EQ(240, landscape.height);

    // Index 5 is appended as the second name, then replaced by index 1.
    EXPECT_EQ((std::vector<std::wstring>{L"\\Windows\\P\\a.png", L"\\Windows\\P\\c.png"}), Images());

    ASSERT_EQ(2, settings_.GetTabCount()) << "the disabled tab is not kept";
    TAB_INFO* home = settings_.GetTab(0);
    EXPECT_STREQ(L"First", home->name.GetBuffer());
    EXPECT_EQ(3, home->tabBgIcon[0]);
    EXPECT_EQ(4, home->tabBgIcon[1]);
    EXPECT_EQ(1, home->tabIcon[0]);
    // Of the three numbers in "1,2,9" the first two are taken, and the surplus one does not make
    // the file invalid.
    EXPECT_EQ(2, home->tabIcon[1]);
    EXPECT_EQ(5, home->bigIcon[0]);
    EXPECT_EQ(0, home->bigIcon[1]) << "a missing number is 0";
    // The skipped Second leaves no gap: Third moves up to index 1, the index ApplyProperties needs
    // for it below.
    EXPECT_STREQ(L"Third", settings_.GetTab(1)->name.GetBuffer());
    EXPECT_EQ(nullptr, settings_.GetTab(2));

    // The call log is shared by the whole process, so entries of earlier tests are dropped first.
    frame_test::CallLog::Get().Clear();
    frame_test::TestWidget strip(L"strip"), people(L"people");
    // Index -1 stands for the tab strip, whose properties come from TabWidget, and 0 upwards for
    // the kept tabs. With two tabs, 2 and -2 are both refused.
    EXPECT_TRUE(settings_.ApplyProperties(-1, &strip));
    EXPECT_TRUE(settings_.ApplyProperties(1, &people));
    EXPECT_TRUE(settings_.ApplyProperties(0, &people)) << "a tab without properties";
    EXPECT_FALSE(settings_.ApplyProperties(2, &people));
    EXPECT_FALSE(settings_.ApplyProperties(-2, &people));
    EXPECT_FALSE(settings_.ApplyProperties(0, nullptr));
    std::vector<std::wstring> calls;
    // Only the property calls are compared. The id "02" arrives as the number 2, and the property
    // of the disabled Second must not turn up.
    for (const std::wstring& line : frame_test::CallLog::Get().Lines()) {
        if (line.find(L"SetProperty") != std::wstring::npos) calls.push_back(line);
    }
    EXPECT_EQ((std::vector<std::wstring>{L"strip SetProperty 3 48,48", L"people SetProperty 1 a",
                                         L"people SetProperty 2 b"}),
              calls);
}

TEST_F(LayoutReaderTest, OnlyTheImageListOfTheDeviceColourIsRead) {
    HKEY key = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_LOCAL_MACHINE, L"Software\\Qor\\QorGetIDColor", 0, nullptr,
                                             0, 0, nullptr, &key, nullptr));
    // An array and not a pointer, so that sizeof gives the size in bytes with the terminator, as a
    // REG_SZ value needs.
    const wchar_t colour[] = L"Silver";
    RegSetValueExW(key, L"Color", 0, REG_SZ, reinterpret_cast<const BYTE*>(colour), sizeof(colour));
    RegCloseKey(key);
    // Only the list for Black is dropped; a missing or an empty device_color fits every device.
    // Black and Silver both use index 0, so if both were read, the wrong picture could take the
    // first place.
    ASSERT_TRUE(Load(
        Root("<ImageList device_color=\"Black\" path=\"\\A\"><Image index=\"0\" name=\"x\"/></ImageList>"
             "<ImageList device_color=\"Silver\" path=\"\\B\"><Image index=\"0\" name=\"y\"/></ImageList>"
             "<ImageList path=\"\\C\"><Image index=\"1\" name=\"z\"/></ImageList>"
             "<ImageList device_color=\"\" path=\"\\D\"><Image index=\"2\" name=\"w\"/></ImageList>")));
    EXPECT_STREQ(L"Silver", settings_.GetDeviceColor());
    EXPECT_EQ((std::vector<std::wstring>{L"\\B\\y", L"\\C\\z", L"\\D\\w"}), Images());
}

TEST_F(LayoutReaderTest, TheRegistryDecidesOverATabsEnableValue) {
    CRegHelper reg;
    ASSERT_TRUE(reg.Open(HKEY_LOCAL_MACHINE, L"\\SOFTWARE\\Qor\\Pelara2D"));
    // Both values contradict the file or fill a gap in it: Weather has no enable attribute and is
    // kept through its 1, while Home says enable 1 and is dropped through its 0. They must be
    // written before the load.
    ASSERT_TRUE(reg.SetDWORD(L"Weather", 1));
    ASSERT_TRUE(reg.SetDWORD(L"Home", 0));
    ASSERT_TRUE(
        Load(Root("<Tabs><Home enable=\"1\" tab_bg_icon=\"0,0\" tab_icon=\"0,0\" big_icon=\"0,0\"/>"
                  "<Weather tab_bg_icon=\"1,1\" tab_icon=\"1,1\" big_icon=\"1,1\"/></Tabs>"
                  "<WidgetProperty><Home><Property id=\"1\" value=\"a\"/></Home>"
                  "<Weather><Property id=\"2\" value=\"b\"/></Weather></WidgetProperty>")));
    ASSERT_EQ(1, settings_.GetTabCount());
    EXPECT_STREQ(L"Weather", settings_.GetTab(0)->name.GetBuffer()) << "enabled without an enable attribute";
    ASSERT_EQ(1, settings_.GetTab(0)->properties.GetCount()) << "the disabled Home's properties are skipped";
    // Id 2 belongs to Weather. Home's property has id 1, so a mix-up of the two tabs would show
    // here.
    EXPECT_EQ(2, (*settings_.GetTab(0)->properties.GetAt(0))->id);
}

TEST_F(LayoutReaderTest, AnInvalidFileKeepsNoTabsOrProperties) {
    // A complete tab, so that a text containing it is refused for its other part and not for the
    // tab.
    const std::string tab = "<First enable=\"1\" tab_bg_icon=\"0,0\" tab_icon=\"0,0\" big_icon=\"0,0\"/>";
    // 300 characters are more than MAX_PATH, which is 260.
    const std::string longPath(300, 'p');
    // Each text breaks one rule, named in why. The tab without enable is called First, for which
    // these tests write no registry value; Weather above gets by without the attribute only
    // because it has one.
    struct Case {
        const char* why;
        std::string text;
    } cases[] = {
        {"another root", "<Home portrait=\"0,0,1,1\" landscape=\"0,0,1,1\"/>"},
        {"a root without landscape", "<QorHome portrait=\"0,0,1,1\"/>"},
        {"an unknown element", Root("<Tabs>" + tab + "</Tabs><Skin/>")},
        {"an element below Image",
         Root("<ImageList path=\"\\A\"><Image index=\"0\" name=\"a\"><x/></Image></ImageList>")},
        {"an element below a tab",
         Root("<Tabs><Home enable=\"1\" tab_bg_icon=\"0\" tab_icon=\"0\" big_icon=\"0\">"
              "<Icon/></Home></Tabs>")},
        {"an element below Property", Root("<Tabs>" + tab +
                                           "</Tabs><WidgetProperty><Home><Property id=\"1\" "
                                           "value=\"a\"><x/></Property></Home></WidgetProperty>")},
        {"a tab without big_icon",
         Root("<Tabs><First enable=\"1\" tab_bg_icon=\"0\" tab_icon=\"0\"/></Tabs>")},
        {"a tab without enable",
         Root("<Tabs><First tab_bg_icon=\"0\" tab_icon=\"0\" big_icon=\"0\"/></Tabs>")},
        {"an image without a name", Root("<ImageList path=\"\\A\"><Image index=\"0\"/></ImageList>")},
        {"a path too long",
         Root("<ImageList path=\"" + longPath + "\"><Image index=\"0\" name=\"a\"/></ImageList>")},
        {"a property without a value", Root("<Tabs>" + tab +
                                            "</Tabs><WidgetProperty><TabWidget><Property id=\"1\"/>"
                                            "</TabWidget></WidgetProperty>")},
        {"a broken document", Root("<Tabs>" + tab)},
        {"the names are case-sensitive", Root("<tabs>" + tab + "</tabs>")},
    };
    // One settings object goes through all the cases. In some of them a valid tab comes before the
    // error, as in the one with the unknown Skin element, and that tab must not be left behind.
    for (const Case& c : cases) {
        EXPECT_FALSE(Load(c.text)) << c.why;
        EXPECT_EQ(0, settings_.GetTabCount()) << c.why;
        EXPECT_EQ(0, settings_.GetTabStripProperties().GetCount()) << c.why;
    }
    EXPECT_FALSE(settings_.Load(L"\\windows\\missing.xml"));
}

// The count is 0 as after a refused file, so only the result of Load tells the two apart.
TEST_F(LayoutReaderTest, AnEmptyTabListIsAValidFile) {
    ASSERT_TRUE(Load(Root("<Tabs/>")));
    EXPECT_EQ(0, settings_.GetTabCount());
}

TEST_F(LayoutReaderTest, TheDefaultLayoutOfTheImageReadsAndNamesPicturesThatExist) {
    CRegHelper reg;
    ASSERT_TRUE(reg.Open(HKEY_LOCAL_MACHINE, L"\\SOFTWARE\\Qor\\Pelara2D"));
    // The registry decides over the file, and an earlier test may have left Home at 0. All five
    // tabs are therefore switched on before the load.
    for (const wchar_t* tab : {L"Home", L"People", L"Messaging", L"Email", L"Weather"}) reg.SetDWORD(tab, 1);
    ASSERT_TRUE(settings_.Load());
    EXPECT_EQ(5, settings_.GetTabCount());
    CStrList* images = settings_.GetImageNames();
    // Keeps the loop below from passing on an empty or nearly empty list.
    ASSERT_GT(images->GetCount(), 10);
    for (int i = 0; i < images->GetCount(); ++i) {
        // The names already include the path of their image list, so they can be looked up as they
        // are.
        EXPECT_NE(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(images->GetAt(i))) << i;
    }
    EXPECT_EQ(18, settings_.GetTabStripProperties().GetCount()) << "every property of the tab strip";
}

}  // namespace
