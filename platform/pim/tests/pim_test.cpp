// Pocket Outlook's calendar over the phone store: restrictions, recurrences, properties and the
// item notifications of local and remote changes.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "handset/host/calendar_store.h"
#include "handset/pimstore.h"

namespace {

using hs::phone::Appointment;
using hs::phone::ChangeOrigin;

// Converts a wall-clock time to UTC through the zone that SetUp installs, so it must run after
// SetUp: with the bias of -120 minutes, 9:00 on 3/4 becomes 7:00 UTC. The zero after the month is
// the day of the week, which SystemTimeToFileTime ignores. The conversions are not checked, so
// callers must give a date that exists.
FILETIME Local(int y, int mo, int d, int h, int mi) {
    SYSTEMTIME st = {WORD(y), WORD(mo), 0, WORD(d), WORD(h), WORD(mi), 0, 0};
    FILETIME local, utc;
    SystemTimeToFileTime(&st, &local);
    LocalFileTimeToFileTime(&local, &utc);
    return utc;
}

// `weekly` is the number of weekly occurrences: 3 from March 1 gives the 1st, 8th and 15th, and 0
// is a single appointment. A failed add is reported with the store's error text, but the calling
// test goes on.
int64_t Add(const FILETIME& start, const FILETIME& end, const wchar_t* subject, int weekly = 0,
            ChangeOrigin origin = ChangeOrigin::kPhone) {
    Appointment a;
    a.start = start;
    a.end = end;
    a.subject = subject;
    a.weekly = weekly;
    int64_t id = 0;
    std::string error;
    EXPECT_TRUE(hs::phone::AddAppointment(a, &id, &error, origin)) << error;
    return id;
}

// Gives each test a fixed time zone, an empty calendar and an application object that is not yet
// logged on. Tests call Open when they want a session, and may add appointments before or after
// it.
class Calendar : public testing::Test {
protected:
    void SetUp() override {
        // Local time two hours ahead of UTC, so that local and UTC times cannot be mistaken.
        TIME_ZONE_INFORMATION zone = {};
        zone.Bias = -120;
        // Must come before any call of Local. UTC is local time plus the bias, hence the negative
        // value for a zone ahead of UTC.
        ASSERT_TRUE(SetTimeZoneInformation(&zone));
        // S_FALSE would mean COM was already initialized on this thread, so this also checks that
        // the previous TearDown balanced its call.
        ASSERT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
        ASSERT_EQ(CoCreateInstance(CLSID_Application, nullptr, CLSCTX_INPROC_SERVER, IID_IPOutlookApp2,
                                   reinterpret_cast<void**>(&app_)),
                  S_OK);
        // Tests leave their appointments in the store, and leftovers would spoil the counts and
        // searches. The list is a separate vector, so deleting does not disturb the loop.
        std::vector<Appointment> all;
        ASSERT_TRUE(hs::phone::ListAppointments(&all));
        for (const Appointment& a : all) ASSERT_TRUE(hs::phone::DeleteAppointment(a.id));
    }
    // Runs even when a failed assertion cut SetUp or Open short, hence the null checks. COM is
    // closed last because the interface pointers must be released while it is still up.
    void TearDown() override {
        if (items_) items_->Release();
        if (folder_) folder_->Release();
        if (app_) {
            app_->Logoff();
            app_->Release();
        }
        CoUninitialize();
    }

    // The order is fixed: the folder is refused before Logon, and the items come from the folder.
    // A failed assertion here leaves only Open, not the calling test. The window, if there is one,
    // receives the change notifications.
    void Open(HWND window = nullptr, bool recurrences = true) {
        ASSERT_EQ(app_->Logon(reinterpret_cast<LONG_PTR>(window)), S_OK);
        ASSERT_EQ(app_->GetDefaultFolder(olFolderCalendar, &folder_), S_OK);
        ASSERT_EQ(folder_->get_Items(&items_), S_OK);
        ASSERT_EQ(items_->put_IncludeRecurrences(recurrences ? VARIANT_TRUE : VARIANT_FALSE), S_OK);
    }

    // The subjects and start minutes ("Sub@D H:MM") a Find and its FindNexts give.
    std::wstring Search(const wchar_t* restriction) {
        std::wstring out;
        BSTR text = SysAllocString(restriction);
        IDispatch* item = nullptr;
        // A refused restriction fails here and gives "error", which differs from the empty string
        // of a valid search without matches.
        HRESULT hr = items_->Find(text, &item);
        SysFreeString(text);
        if (FAILED(hr)) return L"error";
        while (item != nullptr) {
            out += Describe(item) + L";";
            item->Release();
            // The end of a search is a success with a null item, so the released pointer must not
            // linger and be taken for another match.
            item = nullptr;
            if (FAILED(items_->FindNext(&item))) return out + L"error";
        }
        return out;
    }

    // Borrows the item: the caller still releases it. Gives "?" when the properties cannot be
    // read.
    static std::wstring Describe(IDispatch* item) {
        IItem* props = nullptr;
        if (FAILED(item->QueryInterface(IID_IItem, reinterpret_cast<void**>(&props)))) return L"?";
        const CEPROPID ids[] = {PIMPR_SUBJECT, PIMPR_START};
        CEPROPVAL* values = nullptr;
        ULONG size = 0;
        // With a null block and CEDB_ALLOWREALLOC, GetProps allocates the result from the heap
        // passed in, and the caller frees it.
        HRESULT hr = props->GetProps(ids, CEDB_ALLOWREALLOC, 2, &values, &size, GetProcessHeap());
        props->Release();
        if (FAILED(hr)) return L"?";
        SYSTEMTIME st;
        FileTimeToSystemTime(&values[1].val.filetime, &st);  // local time
        // Minutes are padded and hours are not, as in "A@4 9:00". The subject points into the
        // returned block, so it is copied before the block is freed.
        std::wstring out = std::wstring(values[0].val.lpwstr) + L"@" + std::to_wstring(st.wDay) + L" " +
                           std::to_wstring(st.wHour) + L":" + (st.wMinute < 10 ? L"0" : L"") +
                           std::to_wstring(st.wMinute);
        HeapFree(GetProcessHeap(), 0, values);
        return out;
    }

    // These three are owned references, released in TearDown. The folder and the items stay null
    // until Open.
    IPOutlookApp2* app_ = nullptr;
    IFolder* folder_ = nullptr;
    IPOutlookItemCollection* items_ = nullptr;
};

// The collection is opened before anything is added, so the searches also show that it sees later
// additions.
TEST_F(Calendar, TheThreeRestrictionShapesInTheLocalesDateAndTime) {
    Open();
    Add(Local(2027, 3, 4, 9, 0), Local(2027, 3, 4, 10, 0), L"A");
    Add(Local(2027, 3, 4, 23, 0), Local(2027, 3, 5, 1, 0), L"B");
    Add(Local(2027, 3, 6, 8, 0), Local(2027, 3, 6, 8, 30), L"C");
    Add(Local(2027, 3, 8, 8, 0), Local(2027, 3, 8, 9, 0), L"D");
    struct Case {
        const wchar_t* restriction;
        const wchar_t* found;
    };
    // A date alone equals its whole day: 3/4 finds A and B, while 3/5 finds nothing because B only
    // ends then. As an upper bound, it means the start of that day: [End] <= 3/6 leaves out C,
    // which ends at 8:30 on the 6th. Names and AND match in either case, and leading zeros are
    // accepted.
    const Case cases[] = {
        {L"[Start] = \"3/4/2027\"", L"A@4 9:00;B@4 23:00;"},
        {L"[Start] = \"3/5/2027\"", L""},
        {L"[End] >= \"3/4/2027 10:00\" AND [End] <= \"3/7/2027\"", L"A@4 9:00;B@4 23:00;C@6 8:00;"},
        {L"[End] >= \"3/4/2027 10:01\" AND [End] <= \"3/6/2027\"", L"B@4 23:00;"},
        // An appointment ending exactly at the time counts as under way.
        {L"[Start] <= \"3/4/2027 10:00\"  AND [End] >= \"3/4/2027 10:00\"", L"A@4 9:00;"},
        {L"[Start] <= \"3/5/2027 0:30\"  AND [End] >= \"3/5/2027 0:30\"", L"B@4 23:00;"},
        {L"[Start] < \"3/4/2027\"", L""},
        {L"[start] >= \"03/06/2027 08:00\" and [END] < \"3/9/2027\"", L"C@6 8:00;D@8 8:00;"},
        {L"[Start] <> \"3/4/2027\"", L"C@6 8:00;D@8 8:00;"},
    };
    for (const Case& c : cases) EXPECT_EQ(Search(c.restriction), c.found) << c.restriction;

    // Each text breaks one rule: empty, an unknown field, no quotes, no year, a day that does not
    // exist, hour 25, OR instead of AND, an unknown operator.
    const wchar_t* bad[] = {L"",
                            L"[Subject] = \"x\"",
                            L"[Start] = 3/4/2027",
                            L"[Start] = \"3/4\"",
                            L"[Start] = \"2/30/2027\"",
                            L"[Start] = \"3/4/2027 25:00\"",
                            L"[Start] = \"3/4/2027\" OR [End] = \"3/4/2027\"",
                            L"[Start] ~ \"3/4/2027\""};
    for (const wchar_t* r : bad) EXPECT_EQ(Search(r), L"error") << r;
    IDispatch* item = nullptr;
    // By COM convention a null BSTR stands for an empty string, and it is refused like one.
    EXPECT_EQ(items_->Find(nullptr, &item), E_INVALIDARG);
    EXPECT_EQ(items_->FindNext(&item), E_UNEXPECTED);  // no search since the refused one
}

// W is a series of three Mondays at noon and S a single appointment: two items as stored, four
// once the series is expanded.
TEST_F(Calendar, RecurrencesAreOccurrencesOfTheSeries) {
    Add(Local(2027, 3, 1, 12, 0), Local(2027, 3, 1, 13, 0), L"W", 3);
    Add(Local(2027, 3, 9, 7, 0), Local(2027, 3, 9, 7, 30), L"S");
    Open(nullptr, false);
    int count = 0;
    EXPECT_EQ(items_->get_Count(&count), S_OK);
    EXPECT_EQ(count, 2);
    // Without recurrences the series stands only at its first start, the 1st, so the 8th is empty.
    EXPECT_EQ(Search(L"[Start] = \"3/8/2027\""), L"");
    // The switch takes effect on the open collection, without fetching it again.
    ASSERT_EQ(items_->put_IncludeRecurrences(VARIANT_TRUE), S_OK);
    EXPECT_EQ(items_->get_Count(&count), S_OK);
    EXPECT_EQ(count, 4);
    EXPECT_EQ(Search(L"[Start] = \"3/8/2027\""), L"W@8 12:00;");
    // The occurrence of the 1st ended before the lower bound. S comes between two occurrences of W
    // although it was added after the series: the order is by start.
    EXPECT_EQ(Search(L"[End] >= \"3/2/2027 0:00\" AND [End] <= \"3/30/2027\""),
              L"W@8 12:00;S@9 7:00;W@15 12:00;");
    // Every occurrence names its series.
    IDispatch* item = nullptr;
    // Positions count from 1 in order of start: W on the 1st, W on the 8th, S on the 9th, W on the
    // 15th. Hence 5 is out of range below.
    ASSERT_EQ(items_->Item(2, &item), S_OK);  // W on the 8th
    IAppointment* appointment = nullptr;
    ASSERT_EQ(item->QueryInterface(IID_IAppointment, reinterpret_cast<void**>(&appointment)), S_OK);
    LONG oid = 0, minutes = 0;
    VARIANT_BOOL recurring = VARIANT_FALSE;
    EXPECT_EQ(appointment->get_Oid(&oid), S_OK);
    EXPECT_EQ(appointment->get_Duration(&minutes), S_OK);
    EXPECT_EQ(appointment->get_IsRecurring(&recurring), S_OK);
    EXPECT_EQ(minutes, 60);
    EXPECT_EQ(recurring, VARIANT_TRUE);
    IDispatch* series = nullptr;
    // The occurrence of the 8th carries the series' id, so the lookup gives the item that starts
    // on the 1st.
    ASSERT_EQ(app_->GetItemFromOid(oid, &series), S_OK);
    EXPECT_EQ(Describe(series), L"W@1 12:00");
    series->Release();
    appointment->Release();
    item->Release();
    EXPECT_EQ(items_->Item(5, &item), E_INVALIDARG);
    EXPECT_EQ(app_->GetItemFromOid(oid + 100, &item), E_INVALIDARG);
    // The variable still held the released pointer before the two refused calls, so null here
    // shows that a failure clears the output.
    EXPECT_EQ(item, nullptr);
}

TEST_F(Calendar, PropertiesComeInOneHeapBlockOrTheCallersBuffer) {
    // Built by hand rather than with Add, because the UTC times are compared with the returned
    // ones below.
    Appointment a;
    a.start = Local(2027, 3, 4, 9, 0);
    a.end = Local(2027, 3, 4, 9, 45);
    a.subject = L"Review";
    int64_t id = 0;
    ASSERT_TRUE(hs::phone::AddAppointment(a, &id));
    Open();
    IDispatch* item = nullptr;
    ASSERT_EQ(app_->GetItemFromOid(LONG(id), &item), S_OK);
    IItem* props = nullptr;
    ASSERT_EQ(item->QueryInterface(IID_IItem, reinterpret_cast<void**>(&props)), S_OK);
    const CEPROPID ids[] = {PIMPR_SUBJECT, PIMPR_LOCATION, PIMPR_START, PIMPR_END, PIMPR_OID, 0x12340013};
    CEPROPVAL* values = nullptr;
    ULONG size = 0;
    // Succeeds although two of the six properties are missing. Each missing one is marked in its
    // own wFlags, and the results keep the order of the ids.
    ASSERT_EQ(props->GetProps(ids, CEDB_ALLOWREALLOC, 6, &values, &size, GetProcessHeap()), S_OK);
    EXPECT_STREQ(values[0].val.lpwstr, L"Review");
    EXPECT_EQ(values[1].wFlags & CEDB_PROPNOTFOUND, CEDB_PROPNOTFOUND);  // no location
    FILETIME localStart, localEnd;
    // The store holds UTC, but the item's properties give local time.
    FileTimeToLocalFileTime(&a.start, &localStart);
    FileTimeToLocalFileTime(&a.end, &localEnd);
    EXPECT_EQ(values[2].val.filetime.dwLowDateTime, localStart.dwLowDateTime);
    EXPECT_EQ(values[3].val.filetime.dwLowDateTime, localEnd.dwLowDateTime);
    EXPECT_EQ(values[4].val.lVal, LONG(id));
    EXPECT_EQ(values[5].wFlags & CEDB_PROPNOTFOUND, CEDB_PROPNOTFOUND);
    // One call frees everything, the subject's text included.
    EXPECT_TRUE(HeapFree(GetProcessHeap(), 0, values));

    // Without reallocation the caller's buffer must hold it all.
    alignas(CEPROPVAL) BYTE buffer[512];
    values = reinterpret_cast<CEPROPVAL*>(buffer);
    // Too small on purpose: the call must fail and put the needed size here, which the second call
    // then passes back unchanged.
    size = 8;
    EXPECT_EQ(props->GetProps(ids, 0, 1, &values, &size, nullptr),
              HRESULT_FROM_WIN32(ERROR_INSUFFICIENT_BUFFER));
    EXPECT_GT(size, 8u);
    ASSERT_LE(size, sizeof buffer);
    EXPECT_EQ(props->GetProps(ids, 0, 1, &values, &size, nullptr), S_OK);
    EXPECT_STREQ(values[0].val.lpwstr, L"Review");
    props->Release();
    item->Release();
}

// A window whose posted messages the test reads.
class Listener {
public:
    // DefWindowProcW is enough, since Next takes the messages from the queue and never dispatches
    // them. The window belongs to the creating thread, so Next must be called on that same thread.
    Listener() {
        WNDCLASSW wc = {};
        wc.lpfnWndProc = DefWindowProcW;
        wc.lpszClassName = L"PimTestListener";
        RegisterClassW(&wc);
        window_ =
            CreateWindowExW(0, L"PimTestListener", L"", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
    }
    ~Listener() { DestroyWindow(window_); }
    HWND window() const { return window_; }

    // The next posted message of the window, or 0 after 5 s.
    MSG Next() {
        MSG msg = {};
        DWORD start = GetTickCount();
        // The unsigned difference stays right when the tick count wraps around.
        while (GetTickCount() - start < 5000) {
            if (PeekMessageW(&msg, window_, 0, 0, PM_REMOVE)) return msg;
            // Wakes for any input of the thread, not just this window's messages, so the loop
            // peeks again.
            MsgWaitForMultipleObjects(0, nullptr, FALSE, 5000 - (GetTickCount() - start), QS_ALLINPUT);
        }
        return MSG{};
    }

private:
    HWND window_ = nullptr;
};

TEST_F(Calendar, ChangesPostTheirNotificationsAsTheFolderAsks) {
    Listener listener;
    ASSERT_NE(listener.window(), nullptr);
    Open(listener.window());
    IItem* folderProps = nullptr;
    ASSERT_EQ(folder_->QueryInterface(IID_IItem, reinterpret_cast<void**>(&folderProps)), S_OK);
    CEPROPVAL flags = {};
    flags.propid = PIMPR_FOLDERNOTIFICATIONS;
    // Asks for local changes only, and the first part of the test relies on it.
    flags.val.ulVal = PIMFOLDERNOTIFICATION_LOCAL;
    ASSERT_EQ(folderProps->SetProps(0, 1, &flags), S_OK);

    // A remote change is not asked for: the local change after it is the next message.
    int64_t remote = Add(Local(2027, 3, 4, 9, 0), Local(2027, 3, 4, 10, 0), L"R", 0, ChangeOrigin::kPartner);
    int64_t local = Add(Local(2027, 3, 5, 9, 0), Local(2027, 3, 5, 10, 0), L"L");
    MSG msg = listener.Next();
    EXPECT_EQ(msg.message, UINT(PIM_ITEM_CREATED_LOCAL));
    // The message carries the appointment's id in wParam and the folder in lParam.
    EXPECT_EQ(msg.wParam, WPARAM(local));
    EXPECT_EQ(msg.lParam, olFolderCalendar);

    flags.val.ulVal = PIMFOLDERNOTIFICATION_ALL;
    ASSERT_EQ(folderProps->SetProps(0, 1, &flags), S_OK);
    // Saving without altering anything still counts as a change.
    ASSERT_TRUE(hs::phone::SaveAppointment(local));
    ASSERT_TRUE(hs::phone::DeleteAppointment(remote, nullptr, ChangeOrigin::kPartner));
    ASSERT_TRUE(hs::phone::DeleteAppointment(local));
    // The order matters: the messages must arrive in the order of the three changes, and the
    // partner's deletion now comes as the remote kind.
    const UINT expected[][2] = {{PIM_ITEM_CHANGED_LOCAL, UINT(local)},
                                {PIM_ITEM_DELETED_REMOTE, UINT(remote)},
                                {PIM_ITEM_DELETED_LOCAL, UINT(local)}};
    for (const auto& e : expected) {
        msg = listener.Next();
        EXPECT_EQ(msg.message, e[0]);
        EXPECT_EQ(msg.wParam, WPARAM(e[1]));
    }
    folderProps->Release();
    app_->Logoff();
    // The store still accepts appointments after Logoff, while the session refuses its folder.
    // TearDown logs off a second time and ignores the result.
    Add(Local(2027, 3, 6, 9, 0), Local(2027, 3, 6, 10, 0), L"After");
    IFolder* after = nullptr;
    EXPECT_EQ(app_->GetDefaultFolder(olFolderCalendar, &after), CO_E_NOTINITIALIZED);
}

// Uses the application object directly, because Open would log on first. The folder pointer must
// remain null through both refusals.
TEST_F(Calendar, OnlyTheCalendarIsServedAndOnlyAfterLogon) {
    IFolder* folder = nullptr;
    EXPECT_EQ(app_->GetDefaultFolder(olFolderCalendar, &folder), CO_E_NOTINITIALIZED);
    ASSERT_EQ(app_->Logon(0), S_OK);
    EXPECT_EQ(app_->GetDefaultFolder(olFolderContacts, &folder), E_INVALIDARG);
    EXPECT_EQ(folder, nullptr);
}

}  // namespace
