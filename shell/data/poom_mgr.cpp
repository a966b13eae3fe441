/*
 * Keeps one logged-on session with the calendar store and turns date questions into restriction
 * strings for its item collection. Instance runs Init until it has succeeded once; Init builds the
 * chain of application, hidden window, folder and items, and Deinit takes it apart again. The
 * queries go through Find and the follow-up calls through FindNext, so another query in between
 * changes what they continue from. FillRecord copies matches into flat records. Changes arrive
 * through the window procedure or a registry callback, and both reach the listeners through
 * Dispatch under the lock.
 */
#include "data/poom_mgr.h"

#include <vector>

#include "base/trace.h"
#include "data/globals.h"

namespace {

constexpr wchar_t kWindowClass[] = L"POOMMgrClass";
constexpr LCID kDateLocale = 0x0800;  // system default
constexpr LCID kTimeLocale = 0x0400;  // user default
constexpr DWORD kTimeFlags = TIME_NOSECONDS | TIME_NOTIMEMARKER | TIME_FORCE24HOURFORMAT;
constexpr int64_t kDay = 864000000000LL;

struct DateText {
    explicit DateText(const SYSTEMTIME* t) {
        // The buffer starts zeroed, so a failed format leaves an empty text, and the limit of 50
        // keeps the 51st character as a terminator.
        GetDateFormatW(kDateLocale, DATE_SHORTDATE, t, nullptr, text, 50);
    }
    wchar_t text[51] = {};
};

struct TimeText {
    explicit TimeText(const SYSTEMTIME* t) { GetTimeFormatW(kTimeLocale, kTimeFlags, t, nullptr, text, 50); }
    wchar_t text[51] = {};
};

// Goes through FILETIME so that month and year ends carry: 30 January plus 3 days is 2 February at
// the same time of day. A date that cannot be converted comes back unchanged.
SYSTEMTIME AddDays(const SYSTEMTIME& t, int days) {
    FILETIME ft;
    SYSTEMTIME out = t;
    if (!SystemTimeToFileTime(&t, &ft)) return out;
    uint64_t ticks =
        ((uint64_t(ft.dwHighDateTime) << 32) | ft.dwLowDateTime) + uint64_t(int64_t(days) * kDay);
    ft.dwLowDateTime = DWORD(ticks);
    ft.dwHighDateTime = DWORD(ticks >> 32);
    FileTimeToSystemTime(&ft, &out);
    return out;
}

}  // namespace

TPOOMMgr* TPOOMMgr::Instance() {
    TPOOMMgr& manager = GlobalPoomMgr();
    if (manager.initialised_) return &manager;
    if (FAILED(manager.Init())) {
        DebugTrace(L"TPOOMMgr::Instance: m_POOMMgr.Init failed.\n\r");
        return nullptr;
    }
    manager.initialised_ = true;
    return &manager;
}

TPOOMMgr::~TPOOMMgr() {
    // The lock exists only after a first Init. Deinit comes before CoUninitialize because the
    // interfaces must be released while COM is still up.
    if (!attempted_) return;
    Deinit();
    if (comStarted_) CoUninitialize();
    DeleteCriticalSection(&lock_);
}

HRESULT TPOOMMgr::Init() {
    if (!attempted_) {
        attempted_ = true;
        // The lock outlives a failed attempt: listeners may be added to a later one.
        InitializeCriticalSection(&lock_);
        comStarted_ = SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED));
    }
    // Clears whatever an earlier attempt left, so a retry begins from null pointers and an
    // unregistered class.
    Deinit();
    HRESULT hr = CoCreateInstance(CLSID_Application, nullptr, CLSCTX_INPROC_SERVER, IID_IPOutlookApp2,
                                  reinterpret_cast<void**>(&app_));
    if (FAILED(hr)) {
        app_ = nullptr;
        return hr;
    }
    if (FAILED(MyRegisterClass())) {
        DebugTrace(L"TPOOMMgr::Init: MyRegisterClass failed.\n\r");
        Deinit();
        return E_FAIL;
    }
    window_ = CreateWindowExW(0, kWindowClass, L"", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
    if (window_ == nullptr) {
        DebugTrace(L"TPOOMMgr::Init: CreateWindow failed.\n\r");
        Deinit();
        return E_FAIL;
    }
    hr = app_->Logon(reinterpret_cast<LONG_PTR>(window_));
    if (SUCCEEDED(hr)) hr = app_->GetDefaultFolder(olFolderCalendar, &folder_);
    if (SUCCEEDED(hr)) hr = folder_->get_Items(&items_);
    if (SUCCEEDED(hr)) hr = items_->put_IncludeRecurrences(VARIANT_TRUE);
    if (FAILED(hr)) {
        Deinit();
        return hr;
    }
    RegistryNotifyCallback(HKEY_CURRENT_USER, L"System\\State\\Appointments\\Next", L"Start Time",
                           OnNextStartTimeChanged, reinterpret_cast<DWORD_PTR>(this), nullptr,
                           &startTimeWatch_);
    return S_OK;
}

// Each pointer is tested and then nulled, so this can run twice or after an Init that stopped
// halfway. Items and folder go before the application they came from, and the window before its
// class, which cannot be unregistered while a window uses it. Listeners and the lock stay.
void TPOOMMgr::Deinit() {
    if (items_ != nullptr) {
        items_->Release();
        items_ = nullptr;
    }
    if (folder_ != nullptr) {
        folder_->Release();
        folder_ = nullptr;
    }
    if (app_ != nullptr) {
        app_->Logoff();
        app_->Release();
        app_ = nullptr;
    }
    if (window_ != nullptr) {
        DestroyWindow(window_);
        window_ = nullptr;
    }
    UnregisterClassW(kWindowClass, nullptr);
    delete[] dayFlags_;
    dayFlags_ = nullptr;
    if (startTimeWatch_ != nullptr) {
        RegistryCloseNotification(startTimeWatch_);
        startTimeWatch_ = nullptr;
    }
}

HRESULT TPOOMMgr::MyRegisterClass() {
    WNDCLASSW wc = {};
    wc.style = CS_DBLCLKS;
    wc.lpfnWndProc = WndProc;
    wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    wc.lpszClassName = kWindowClass;
    return RegisterClassW(&wc) != 0 ? S_OK : E_FAIL;
}

LRESULT CALLBACK TPOOMMgr::WndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    TPOOMMgr& manager = GlobalPoomMgr();
    // The range test relies on the item messages having consecutive values. A non-null app_ also
    // shows that Init has already created the lock entered next.
    if (message >= PIM_ITEM_CREATED_LOCAL && message <= PIM_ITEM_CHANGED_REMOTE && manager.app_ != nullptr) {
        EnterCriticalSection(&manager.lock_);
        IDispatch* item = nullptr;
        if (FAILED(manager.app_->GetItemFromOid(LONG(wParam), &item))) item = nullptr;
        DWORD code = kPoomItemChanged;
        if (message == PIM_ITEM_CREATED_LOCAL || message == PIM_ITEM_CREATED_REMOTE) code = kPoomItemCreated;
        if (message == PIM_ITEM_DELETED_LOCAL || message == PIM_ITEM_DELETED_REMOTE) code = kPoomItemDeleted;
        manager.Dispatch(code, item);
        // The reference ends here, so a listener that keeps the item must add its own.
        if (item != nullptr) item->Release();
        LeaveCriticalSection(&manager.lock_);
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

void TPOOMMgr::OnNextStartTimeChanged(HREGNOTIFY, DWORD_PTR self, const BYTE*, const UINT) {
    auto* manager = reinterpret_cast<TPOOMMgr*>(self);
    EnterCriticalSection(&manager->lock_);
    manager->Dispatch(kPoomNextStartChanged, nullptr);
    LeaveCriticalSection(&manager->lock_);
}

// Under the lock. A listener may add or remove listeners: the calls go to those registered now.
void TPOOMMgr::Dispatch(DWORD code, IDispatch* item) {
    // A critical section can be entered again by its owner, so a listener may call AddListener or
    // RemoveListener from here; looping over the copy keeps those calls from invalidating the
    // iterator. A listener removed during the round is still called in it.
    std::vector<POOMListenerProc> now(listeners_.begin(), listeners_.end());
    for (POOMListenerProc listener : now) listener(code, item);
}

HRESULT TPOOMMgr::SetFolderNotifications(int folder, DWORD flags) {
    if (app_ == nullptr) return E_FAIL;
    IFolder* target = nullptr;
    HRESULT hr = app_->GetDefaultFolder(folder, &target);
    if (FAILED(hr)) return hr;
    IItem* item = nullptr;
    hr = target->QueryInterface(IID_IItem, reinterpret_cast<void**>(&item));
    if (SUCCEEDED(hr)) {
        CEPROPVAL value = {};
        value.propid = PIMPR_FOLDERNOTIFICATIONS;
        value.val.ulVal = flags;
        hr = item->SetProps(0, 1, &value);
        item->Release();
    }
    target->Release();
    return hr;
}

HRESULT TPOOMMgr::AddListener(POOMListenerProc listener) {
    if (listener == nullptr) return E_FAIL;
    EnterCriticalSection(&lock_);
    listeners_.push_back(listener);
    LeaveCriticalSection(&lock_);
    return S_OK;
}

HRESULT TPOOMMgr::RemoveListener(POOMListenerProc listener) {
    EnterCriticalSection(&lock_);
    listeners_.remove(listener);
    LeaveCriticalSection(&lock_);
    return S_OK;
}

BYTE* TPOOMMgr::AllocDayFlags(int days) {
    delete[] dayFlags_;
    // The extra byte gives a count of 0 or less a valid, non-null buffer, and the empty
    // parentheses zero it. Null then means only that memory ran out.
    dayFlags_ = new (std::nothrow) BYTE[size_t(days > 0 ? days : 0) + 1]();
    return dayFlags_;
}

// Success with a null item means no match. The collection remembers this restriction, and FindNext
// carries on from it.
HRESULT TPOOMMgr::Find(const wchar_t* restriction, IDispatch** item) {
    *item = nullptr;
    if (items_ == nullptr) return E_FAIL;
    BSTR text = SysAllocString(restriction);
    if (text == nullptr) return E_OUTOFMEMORY;
    HRESULT hr = items_->Find(text, item);
    SysFreeString(text);
    return hr;
}

HRESULT TPOOMMgr::QueryAppointments(const SYSTEMTIME* firstDay, int days, BYTE** flags) {
    if (firstDay == nullptr) {
        DebugTrace(L"TPOOMMgr::QueryAppointments: pTime == NULL.\n\r");
        return E_FAIL;
    }
    BYTE* buffer = AllocDayFlags(days);
    if (buffer == nullptr) {
        DebugTrace(L"TPOOMMgr::QueryAppointments: GetDateStatus failed.\n\r");
        return E_FAIL;
    }
    HRESULT hr = S_OK;
    SYSTEMTIME day = *firstDay;
    // With 30 January and 3 days, the passes ask for 30 January, 31 January and 1 February and
    // fill flags 0 to 2. The result returned is that of the last pass; an earlier failure shows
    // only as a 0 flag.
    for (int i = 0; i < days; ++i) {
        wchar_t restriction[100];
        StringCchPrintfW(restriction, 100, L"[Start] = \"%s\"", DateText(&day).text);
        IDispatch* item = nullptr;
        hr = Find(restriction, &item);
        buffer[i] = SUCCEEDED(hr) && item != nullptr ? 1 : 0;
        if (item != nullptr) item->Release();
        day = AddDays(day, 1);
    }
    if (flags != nullptr) *flags = buffer;
    return hr;
}

HRESULT TPOOMMgr::HasAppointmentOn(const SYSTEMTIME* day, bool* found) {
    if (day == nullptr) return E_FAIL;
    wchar_t restriction[100];
    StringCchPrintfW(restriction, 100, L"[Start] = \"%s\"", DateText(day).text);
    IDispatch* item = nullptr;
    HRESULT hr = Find(restriction, &item);
    if (SUCCEEDED(hr) && found != nullptr) *found = item != nullptr;
    if (item != nullptr) item->Release();
    return hr;
}

// Tests the end, so an appointment already under way counts. For 10 March 14:30:45 the end must
// lie between 10 March 14:30, since TimeText drops the seconds, and 13 March, given as a bare
// date.
HRESULT TPOOMMgr::FindUpcoming(const SYSTEMTIME* now, IDispatch** item) {
    SYSTEMTIME later = AddDays(*now, 3);
    wchar_t restriction[100];
    StringCchPrintfW(restriction, 100, L"[End] >= \"%s %s\" AND [End] <= \"%s\"", DateText(now).text,
                     TimeText(now).text, DateText(&later).text);
    HRESULT hr = Find(restriction, item);
    // No match becomes E_FAIL, so a success guarantees the caller an item.
    if (SUCCEEDED(hr) && *item == nullptr) return E_FAIL;
    return hr;
}

HRESULT TPOOMMgr::GetNextAppointment(const SYSTEMTIME* now, AppointmentRecord* record) {
    if (now == nullptr) return E_FAIL;
    IDispatch* item = nullptr;
    HRESULT hr = FindUpcoming(now, &item);
    if (SUCCEEDED(hr)) hr = FillRecord(item, record);
    if (item != nullptr) item->Release();
    return hr;
}

HRESULT TPOOMMgr::GetFollowingAppointment(AppointmentRecord* record) {
    if (items_ == nullptr) return E_FAIL;
    IDispatch* item = nullptr;
    HRESULT hr = items_->FindNext(&item);
    if (FAILED(hr)) return hr;
    if (item == nullptr) return E_FAIL;
    hr = FillRecord(item, record);
    item->Release();
    return hr;
}

// At 14:30 an appointment from 14:00 to 15:00 matches, and so does one that ends at 14:30, because
// both limits are inclusive.
HRESULT TPOOMMgr::IsDuringAppointment(const SYSTEMTIME* time, bool* during, AppointmentRecord* record) {
    if (time == nullptr) return E_FAIL;
    DateText date(time);
    TimeText clock(time);
    wchar_t started[100];
    wchar_t ending[100];
    wchar_t restriction[100];
    StringCchPrintfW(started, 100, L"[Start] <= \"%s %s\" ", date.text, clock.text);
    StringCchPrintfW(ending, 100, L"[End] >= \"%s %s\"", date.text, clock.text);
    StringCchPrintfW(restriction, 100, L"%s AND %s", started, ending);
    IDispatch* item = nullptr;
    HRESULT hr = Find(restriction, &item);
    // Set before the error returns, so the caller gets a definite false both for a failed search
    // and for no match.
    if (during != nullptr) *during = SUCCEEDED(hr) && item != nullptr;
    if (FAILED(hr)) return hr;
    if (item == nullptr) return E_FAIL;
    if (record != nullptr) hr = FillRecord(item, record);
    item->Release();
    return hr;
}

// With a null record it only tests for a further match, but the shared search position still moves
// on.
HRESULT TPOOMMgr::FindFollowing(bool* found, AppointmentRecord* record) {
    if (items_ == nullptr) return E_FAIL;
    IDispatch* item = nullptr;
    HRESULT hr = items_->FindNext(&item);
    if (found != nullptr) *found = SUCCEEDED(hr) && item != nullptr;
    if (FAILED(hr)) return hr;
    if (item == nullptr) return E_FAIL;
    if (record != nullptr) hr = FillRecord(item, record);
    item->Release();
    return hr;
}

HRESULT TPOOMMgr::InvokeAppointmentAction(const AppointmentRecord* record) {
    if (record == nullptr || app_ == nullptr) return E_FAIL;
    IDispatch* item = nullptr;
    // Only itemId is read from the record; the stored item is fetched by it and saved as it
    // stands.
    HRESULT hr = app_->GetItemFromOid(LONG(record->itemId), &item);
    if (FAILED(hr)) return hr;
    IAppointment* appointment = nullptr;
    hr = item->QueryInterface(IID_IAppointment, reinterpret_cast<void**>(&appointment));
    if (SUCCEEDED(hr)) {
        hr = appointment->Save();
        appointment->Release();
    }
    item->Release();
    return hr;
}

HRESULT TPOOMMgr::FillRecord(IDispatch* item, AppointmentRecord* record) {
    // A null item or record is no error, so callers may leave out the record and still learn from
    // the result that a match exists.
    if (item == nullptr || record == nullptr) return S_OK;
    *record = AppointmentRecord{};
    IItem* props = nullptr;
    if (FAILED(item->QueryInterface(IID_IItem, reinterpret_cast<void**>(&props)))) return S_OK;
    const CEPROPID ids[] = {PIMPR_SUBJECT, PIMPR_LOCATION, PIMPR_START, PIMPR_END, PIMPR_OID};
    CEPROPVAL* values = nullptr;
    ULONG size = 0;
    HANDLE heap = GetProcessHeap();
    // With a null buffer and CEDB_ALLOWREALLOC the call allocates from the heap given, and the
    // values come back in the order of ids, which the indexes below follow.
    HRESULT hr = props->GetProps(ids, CEDB_ALLOWREALLOC, 5, &values, &size, heap);
    if (SUCCEEDED(hr) && values != nullptr) {
        auto text = [](const CEPROPVAL& v, wchar_t* field) {
            if ((v.wFlags & CEDB_PROPNOTFOUND) == 0 && v.val.lpwstr != nullptr)
                StringCchCopyNW(field, 256, v.val.lpwstr, 127);
        };
        text(values[0], record->subject);
        text(values[1], record->location);
        FileTimeToSystemTime(&values[2].val.filetime, &record->start);
        FileTimeToSystemTime(&values[3].val.filetime, &record->end);
        record->itemId = DWORD(values[4].val.lVal);
        IAppointment* appointment = nullptr;
        if (SUCCEEDED(item->QueryInterface(IID_IAppointment, reinterpret_cast<void**>(&appointment)))) {
            LONG minutes = 0;
            if (SUCCEEDED(appointment->get_Duration(&minutes))) record->value = DWORD(minutes);
            appointment->Release();
        }
    }
    // The subject and location strings belong to this same allocation, so it is freed only after
    // they are copied.
    if (values != nullptr) HeapFree(heap, 0, values);
    props->Release();
    return hr;
}
