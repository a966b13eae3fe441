// What the operator editions change on the home tab: the cell-broadcast line (10), the home-zone
// mark (3), the missed-call, launch and feed buttons (4, 6, 11), and nothing of theirs in edition 0.
#include <cstdio>
#include <cstring>

#include "handset/host/phone_state.h"
#include "home_fixture.h"

namespace {

using namespace home_test;

constexpr wchar_t kHomeKey[] = L"\\SOFTWARE\\Qor\\Pelara2D\\Home";

// A Text without a buffer reads as empty, because a std::wstring must not be built from a null
// pointer.
std::wstring Shown(const Text& text) {
    const wchar_t* chars = text.GetText().GetBuffer();
    return chars != nullptr ? chars : L"";
}

TEST_F(HomeWidgetTest, EditionTenShowsACellBroadcastWithoutItsTrailingBlanks) {
    // The edition must be in the registry before the widget is built: the constructor reads it
    // once, and a later change would have no effect.
    SetDword(HKEY_LOCAL_MACHINE, kHomeKey, L"OPERATOR", 10);
    HomeWidget& home = Build();
    // The watch on the log is created before the message is sent, so the line cannot slip by. The
    // text is set on another thread, and waiting for its trace line is what orders the check after
    // it.
    LogWatch log;
    ASSERT_TRUE(hs::phone::SendCellBroadcast(L"Storm warning   "));
    ASSERT_TRUE(log.Wait("QorHome HomeWidget::RILResultProc(80000004)"));
    {
        std::lock_guard<std::recursive_mutex> guard(home.StateLock());
        EXPECT_EQ(Shown(home.GetBroadcastText()), L"Storm warning");
    }
    // The radio's buffer is read within its size and never written; blanks only stay.
    struct Case {
        DWORD code;
        const wchar_t* data;
        DWORD chars;
        const wchar_t* shown;
    } cases[] = {
        {RIL_NOTIFY_CELLBROADCAST, L"   ", 4, L"   "},
        {RIL_NOTIFY_CELLBROADCAST, L"abcdef", 3, L"abc"},
        {RIL_NOTIFY_CELLBROADCAST, nullptr, 0, L"abc"},
        {RIL_NOTIFY_GPRSCONNECTIONSTATUS, L"x", 2, L"abc"},
    };
    // The rows build on each other: each starts from the text the previous one left. Three
    // characters of "abcdef" show "abc", since the size and not the terminator ends the text. The
    // null data and the other notification code then leave "abc" in place.
    for (const Case& c : cases) {
        // The routine receives the case's own characters, so a copy taken beforehand reveals
        // trimming done in place.
        std::wstring before = c.data != nullptr ? c.data : L"";
        HomeWidget::RILResultProc(c.code, c.data, c.chars * sizeof(wchar_t), DWORD_PTR(&home));
        EXPECT_EQ(Shown(home.GetBroadcastText()), c.shown);
        if (c.data != nullptr) {
            EXPECT_EQ(std::wstring(c.data), before);
        }
    }
}

// Writes a feed stand-in's file: one "entry" line per entry, and the speed when given.
void WriteFeed(const wchar_t* path, const std::vector<std::string>& entries, int speed = -1) {
    // Opening with "w" empties an existing file, so an empty list leaves a feed without entries.
    // Fields are separated by tabs. A failed ASSERT leaves this helper only; the calling test goes
    // on.
    FILE* file = _wfopen(path, L"w");
    ASSERT_NE(file, nullptr);
    if (speed >= 0) std::fprintf(file, "speed\t%d\n", speed);
    for (const std::string& entry : entries) std::fprintf(file, "entry\t%s\n", entry.c_str());
    std::fclose(file);
}

// Pairs of a property id and its value, either a rectangle as left, top, right, bottom or a point.
// The taps and the ticker's distances in the tests below repeat these numbers, so both must change
// together.
const std::vector<std::pair<int, std::wstring>> kKolvaLayout = {
    {30, L"16,470,232,520"},  {32, L"24,476"},           {33, L"80,470,232,520"},  {200, L"248,470,464,520"},
    {202, L"256,476"},        {203, L"300,470,464,520"}, {310, L"16,530,464,590"}, {312, L"16,530,76,590"},
    {313, L"84,534,464,560"}, {314, L"84,560,464,586"},
};

class KolvaTest : public HomeWidgetTest {
protected:
    // The order matters: edition, constructor, properties, Initialize, Resize, activation. Results
    // for the shared layout are ignored, but each of this edition's own properties has to be
    // accepted.
    HomeWidget& BuildKolva() {
        SetDword(HKEY_LOCAL_MACHINE, kHomeKey, L"OPERATOR", 4);
        widget_ = new HomeWidget;
        for (auto& [id, value] : Layout()) widget_->SetProperty(id, value.c_str());
        for (auto& [id, value] : kKolvaLayout) EXPECT_TRUE(widget_->SetProperty(id, value.c_str()));
        EXPECT_EQ(widget_->Initialize(480), S_OK);
        CPosRect area(0, 0, 480, 600), title(0, 0, 480, 56);
        widget_->Resize(&area, &title);
        widget_->OnActivate();
        return *widget_;
    }
};

TEST_F(KolvaTest, TheMissedCallButtonShowsTheCountAndOpensTheCallLog) {
    HomeWidget& home = BuildKolva();
    KolvaMissedCallBtn& missed = home.GetKolvaMissedCallBtn();
    EXPECT_EQ(Shown(missed.GetCountText()), L"") << "no missed call: the idle picture alone";
    {
        // The count reaches the button through a registry watch on another thread. The wait object
        // is therefore set up before the write, and the text is read only once the wait has
        // succeeded.
        AfterTheWidget after(HKEY_CURRENT_USER, L"System\\State\\Phone", L"Missed Call Count");
        SetDword(HKEY_CURRENT_USER, L"System\\State\\Phone", L"Missed Call Count", 3);
        ASSERT_TRUE(after.Wait());
    }
    EXPECT_EQ(Shown(missed.GetCountText()), L"3");
    StandIn standIn("cprog");
    Tap(home, {16, 470, 232, 520});
    EXPECT_EQ(standIn.Log(), "start\t-calllog missed\n");
    // The phone program stays until it is closed.
    StandIn closing("cprog");
    ASSERT_TRUE(PostMessageW(FindWindowW(L"PhoneCanvasWorkerCls", nullptr), WM_CLOSE, 0, 0));
    EXPECT_NE(closing.Log().find("close"), std::string::npos);
}

TEST_F(KolvaTest, TheLaunchButtonOpensThePortalInTheBrowser) {
    HomeWidget& home = BuildKolva();
    StandIn standIn("OperaL");
    Tap(home, {248, 470, 464, 520});
    EXPECT_EQ(standIn.Log(), "start\thttp://portal.kolva.example/?cp22=v22Wendrel\n");
}

TEST_F(KolvaTest, TheTickerSlidesEachEntryInRestsAndTakesTheNext) {
    std::string longTitle(300, 'T');  // more than the title's field: the library leaves no terminator
    WriteFeed(L"\\Windows\\Zumeldcddll.feed",
              {"First\tline one\t\t1", longTitle + "\tline two\t\\none.png\t0"}, 150);
    HomeWidget& home = BuildKolva();
    KolvaRSSBtn& feed = home.GetKolvaFeedBtn();
    bool handled = false;
    // Activation is sent straight to the widget's message routine, and the entries and the speed
    // from the file are expected right after it.
    home.OnWndProc(nullptr, WM_ACTIVATE, WA_ACTIVE, 0, &handled);
    EXPECT_EQ(feed.GetEntryCount(), 2);
    EXPECT_TRUE(feed.IsEnabled());
    EXPECT_EQ(feed.GetSpeed(), 150);
    // The three values fit 450 - 3 * speed with a floor of 100: speed 66 gives 450 - 198 = 252,
    // while 150 would give 0 and is held at 100.
    EXPECT_EQ(KolvaRSSBtn::TickerPeriod(150), 100u);
    EXPECT_EQ(KolvaRSSBtn::TickerPeriod(0), 450u);
    EXPECT_EQ(KolvaRSSBtn::TickerPeriod(66), 252u);
    // A change of the count fetches an entry, and the start of the ticker the one after it.
    EXPECT_EQ(Shown(feed.GetTitleText()), std::wstring(254, L'T')) << "read within its field";
    EXPECT_EQ(feed.GetTitleText().GetColor(), RGB(150, 156, 161));

    // From below the button up to the rest in steps of an eighth of its height.
    int start = feed.GetTitleTop();
    // The distance is the bottom of property 314 less the top of property 313 in the layout, 52
    // pixels, so the title starts fully below its place.
    EXPECT_EQ(start, feed.GetRestTop() + (586 - 534));
    int ticks = 0;
    // The bound of 100 ends the loop if the title never arrives; the checks below then fail
    // instead of the test hanging.
    while (feed.GetTitleTop() > feed.GetRestTop() && ticks < 100) {
        home.OnWndProc(nullptr, WM_TIMER, 2226, 0, &handled);
        EXPECT_TRUE(handled);
        ++ticks;
    }
    EXPECT_EQ(feed.GetTitleTop(), feed.GetRestTop());
    // Seven ticks cover 49 pixels. The eighth has only 3 left to go and must stop at the rest
    // position, not pass it.
    EXPECT_EQ(ticks, 8) << "52 pixels at 60 / 8 = 7 a tick";
    // Sixteen ticks at rest, then the next entry comes in from below.
    for (int i = 0; i < 16; ++i) home.OnWndProc(nullptr, WM_TIMER, 2226, 0, &handled);
    EXPECT_EQ(feed.GetTitleTop(), start);
    // With two entries the ticker comes round: after the second, long one it shows the first
    // again, whose last field of 1 goes with the white title.
    EXPECT_EQ(Shown(feed.GetTitleText()), L"First");
    EXPECT_EQ(feed.GetTitleText().GetColor(), RGB(255, 255, 255)) << "highlighted";

    StandIn standIn("Zumeldcddll");

    Tap(home, {16, 530, 464, 590});
    EXPECT_EQ(standIn.Log(), "detail\t1\n");

    // The feed runs dry: the ticker empties and is disabled at once.
    WriteFeed(L"\\Windows\\Zumeldcddll.feed", {});
    home.OnWndProc(nullptr, WM_ACTIVATE, WA_ACTIVE, 0, &handled);
    home.OnWndProc(nullptr, WM_TIMER, 2228, 0, &handled);
    feed.Refresh(1, true);
    EXPECT_FALSE(feed.IsEnabled());
    EXPECT_EQ(Shown(feed.GetTitleText()), L"");
}

// Counts on there being no feed file. The feed button is then disabled, and the up key has to pass
// over it to the missed-call button.
TEST_F(KolvaTest, WithoutAFeedTheUpKeyEndsOnTheMissedCallButton) {
    HomeWidget& home = BuildKolva();
    bool handled = false;
    home.OnWndProc(nullptr, WM_ACTIVATE, WA_ACTIVE, 0, &handled);
    EXPECT_FALSE(home.GetKolvaFeedBtn().IsEnabled());
    home.OnKeyDown(VK_UP, 0);
    EXPECT_EQ(Control::GetFocusControl(), &home.GetKolvaMissedCallBtn());
    EXPECT_TRUE(ClockBtn::IsFlipClockType()) << "edition 4 always shows the flip clock";
}

TEST_F(HomeWidgetTest, EditionElevenShowsTheNewsEntryUntilCallsAreMissed) {
    WriteFeed(L"\\Windows\\VantorRssInterface.feed", {"Headline\tthe story\t\t0"});
    SetDword(HKEY_LOCAL_MACHINE, kHomeKey, L"OPERATOR", 11);
    // The widget is built by hand here because the news button's properties have to be set before
    // Initialize.
    widget_ = new HomeWidget;
    for (auto& [id, value] : Layout()) widget_->SetProperty(id, value.c_str());
    for (auto& [id, value] : std::vector<std::pair<int, std::wstring>>{{300, L"16,470,464,530"},
                                                                       {302, L"24,474,464,500"},
                                                                       {303, L"24,500,464,526"},
                                                                       {310, L"16,470,464,530"}})
        EXPECT_TRUE(widget_->SetProperty(id, value.c_str()));
    ASSERT_EQ(widget_->Initialize(480), S_OK);
    CPosRect area(0, 0, 480, 600), title(0, 0, 480, 56);
    widget_->Resize(&area, &title);
    HomeWidget& home = *widget_;
    MorvekRSSBtn& news = home.GetMorvekFeedBtn();
    // The entry is already there after Initialize and Resize; this test sends no activation.
    EXPECT_TRUE(news.IsEnabled());
    EXPECT_TRUE(news.HasEntry());
    EXPECT_EQ(Shown(news.GetTitleText()), L"Headline");
    EXPECT_TRUE(news.GetTitleText().IsVisible());
    EXPECT_FALSE(news.GetLabelText().IsVisible());
    StandIn standIn("VantorRssInterface");
    Tap(home, {16, 470, 464, 530});
    EXPECT_EQ(standIn.Log(), "detail\t1\n");
    {
        AfterTheWidget after(HKEY_CURRENT_USER, L"System\\State\\Phone", L"Missed Call Count");
        SetDword(HKEY_CURRENT_USER, L"System\\State\\Phone", L"Missed Call Count", 2);
        ASSERT_TRUE(after.Wait());
    }
    // Held because the watch's thread changes these controls. With calls missed, both the headline
    // and the "No news" line must be hidden: the entry gives way without the empty-feed line
    // taking its place.
    std::lock_guard<std::recursive_mutex> guard(home.StateLock());
    EXPECT_FALSE(news.IsEnabled());
    EXPECT_FALSE(news.GetTitleText().IsVisible());
    EXPECT_FALSE(news.GetLabelText().IsVisible());
}

// With no feed written, the label takes the place of the title. This is the line that must stay
// hidden in the test above.
TEST_F(HomeWidgetTest, EditionElevenWithoutEntriesShowsItsNoNewsLine) {
    SetDword(HKEY_LOCAL_MACHINE, kHomeKey, L"OPERATOR", 11);
    HomeWidget& home = Build();
    EXPECT_FALSE(home.GetMorvekFeedBtn().HasEntry());
    EXPECT_TRUE(home.GetMorvekFeedBtn().GetLabelText().IsVisible());
    EXPECT_EQ(Shown(home.GetMorvekFeedBtn().GetLabelText()), L"No news");
}

TEST_F(HomeWidgetTest, EditionThreeShowsTheHomeZoneMarkAsTheRegistryChanges) {
    SetDword(HKEY_LOCAL_MACHINE, kHomeKey, L"OPERATOR", 3);
    SetString(HKEY_LOCAL_MACHINE, L"\\Software\\Qor\\HZI", L"Tag", L"City zone");
    HomeWidget& home = Build();
    HomeZoneMark& mark = home.GetHomeZoneMark();
    EXPECT_TRUE(mark.IsShown()) << "a tag without a type shows at start";
    EXPECT_FALSE(mark.IsIconShown());
    struct Step {
        DWORD type;
        // Type 1 shows the tag with its icon, 0 hides both, and 2 shows the tag alone.
        bool shown, icon;
    } steps[] = {{1, true, true}, {0, false, false}, {2, true, false}};
    for (const Step& step : steps) {
        AfterTheWidget after(HKEY_LOCAL_MACHINE, L"\\Software\\Qor\\HZI", L"Type");
        SetDword(HKEY_LOCAL_MACHINE, L"\\Software\\Qor\\HZI", L"Type", step.type);
        ASSERT_TRUE(after.Wait());
        // Taken only after the wait and released at the end of each round. Held during the wait,
        // it would block the very update being waited for.
        std::lock_guard<std::recursive_mutex> guard(home.StateLock());
        EXPECT_EQ(mark.IsShown(), step.shown) << step.type;
        EXPECT_EQ(mark.IsIconShown(), step.icon) << step.type;
    }
    EXPECT_EQ(Shown(mark.GetTagText()), L"City zone");
    {
        AfterTheWidget after(HKEY_LOCAL_MACHINE, L"\\Software\\Qor\\HZI", L"Type");
        DeleteValue(HKEY_LOCAL_MACHINE, L"\\Software\\Qor\\HZI", L"Type");
        SetDword(HKEY_LOCAL_MACHINE, L"\\Software\\Qor\\HZI", L"Other", 1);
        // Called directly, the update runs on this thread, so the check below needs no
        // notification. The same missing type that showed the tag at start now hides it.
        home.UpdateHomeZone();
    }
    EXPECT_FALSE(mark.IsShown()) << "after a change, a missing type hides both";
}

TEST_F(HomeWidgetTest, EditionSixLaunchesTheOperatorsHomePage) {
    SetDword(HKEY_LOCAL_MACHINE, kHomeKey, L"OPERATOR", 6);
    widget_ = new HomeWidget;
    for (auto& [id, value] : Layout()) widget_->SetProperty(id, value.c_str());
    // The launch button's rectangle, which the tap below repeats; it is set before Initialize like
    // the rest of the layout.
    widget_->SetProperty(200, L"248,470,464,520");
    ASSERT_EQ(widget_->Initialize(480), S_OK);
    CPosRect area(0, 0, 480, 600), title(0, 0, 480, 56);
    widget_->Resize(&area, &title);
    EXPECT_EQ(Shown(widget_->GetLaunchBtn().GetLabelText()), L"Home page");
    StandIn standIn("OperaL");
    Tap(*widget_, {248, 470, 464, 520});
    EXPECT_EQ(standIn.Log(), "start\thttp://www.operator.example/\n");
}

TEST_F(HomeWidgetTest, EditionZeroHasNoOperatorPieces) {
    // A feed file is present on purpose: the count of 0 below then shows that this edition does
    // not read it, not merely that there was nothing to read.
    WriteFeed(L"\\Windows\\Zumeldcddll.feed", {"First\tline\t\t1"});
    HomeWidget& home = Build();
    EXPECT_TRUE(home.SetProperty(300, L"1,2,3,4")) << "taken and left alone";
    bool handled = false;
    home.OnWndProc(nullptr, WM_ACTIVATE, WA_ACTIVE, 0, &handled);
    EXPECT_EQ(home.GetKolvaFeedBtn().GetEntryCount(), 0);
    EXPECT_FALSE(home.GetHomeZoneMark().IsShown());
    // The point lies inside the rectangle that edition 11 gives its news button, yet here no
    // control takes the press.
    EXPECT_FALSE(home.OnLButtonDown(240, 500));
}

TEST_F(HomeWidgetTest, MissedCallLinesTakeTheSingularForOneAndTheBadgeCentresOnTheButton) {
    Build();
    MissedCallBtn plain;
    ASSERT_EQ(plain.Initialize(0, nullptr, nullptr, true), S_OK);
    KolvaMissedCallBtn kolva;
    ASSERT_EQ(kolva.Initialize(0, nullptr, nullptr, true), S_OK);
    struct Case {
        DWORD count;
        const wchar_t* plain;
        const wchar_t* kolva;
    } cases[] = {{0, L"No missed calls", L""}, {1, L"1 missed call", L"1"}, {12, L"12 missed calls", L"12"}};
    for (const Case& c : cases) {
        // Setting 0 on a fresh button must answer true as well, and it gives the plain button its
        // "No missed calls" line while the other stays blank.
        EXPECT_TRUE(plain.SetCount(c.count));
        EXPECT_EQ(Shown(plain.GetCountText()), c.plain);
        EXPECT_TRUE(kolva.SetCount(c.count));
        EXPECT_EQ(Shown(kolva.GetCountText()), c.kolva);
    }
    Image badge;
    // Loaded only for its height, so the expected positions below follow the picture's real size.
    ASSERT_EQ(badge.Initialize((std::wstring(kFolder) + kPictures[kAlarmOn]).c_str(), 0, 0, 0, TRUE), S_OK);
    const int h = badge.GetHeight();
    // On this button property 300 is a picture number, whereas the widget in edition 11 takes 300
    // as a rectangle: ids have a meaning only together with their receiver.
    kolva.SetProperty(300, std::to_wstring(kAlarmOn).c_str());
    kolva.SetProperty(33, L"60,100,200,120");
    // The button is 10 pixels taller than the badge. Half of the spare height plus one is 6, so
    // the badge moves from the text's top at 100 to 106.
    kolva.SetProperty(30, (L"0,90,200," + std::to_wstring(90 + h + 10)).c_str());
    EXPECT_EQ(kolva.GetBadgePos().y, 100 + 10 / 2 + 1) << "taller than the badge: centred, one pixel down";
    // One pixel too short for the badge: the spare height would be negative, so no centring is
    // applied.
    kolva.SetProperty(30, (L"0,90,200," + std::to_wstring(90 + h - 1)).c_str());
    EXPECT_EQ(kolva.GetBadgePos().y, 100) << "shorter: at the top of the text";
    EXPECT_EQ(kolva.GetBadgePos().x, 60);
}

}  // namespace
