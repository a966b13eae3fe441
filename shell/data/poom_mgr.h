// TPOOMMgr: the shell's calendar manager over Pocket Outlook. It logs on once, keeps the calendar
// folder's item collection (occurrences of series included), answers date queries with
// restriction strings in the locale's date and time texts, fills flat AppointmentRecords and tells
// listeners about item changes and changes of the next appointment's start time.
//
// Listeners are called on the thread that made the first successful Instance (item changes, by
// its hidden window) and on the state-and-notifications thread (0x8110), always under the
// manager's lock. All queries share one item collection and its FindNext position.
#pragma once

#include <windows.h>

#include <list>

#include "handset/pimstore.h"
#include "handset/state_notify.h"

struct AppointmentRecord {
    SYSTEMTIME start;  // local time
    SYSTEMTIME end;
    wchar_t subject[256];  // at most 127 characters are filled
    wchar_t location[256];
    DWORD itemId;  // the item (of an occurrence, its series)
    DWORD value;   // the appointment's duration in minutes
};

// Codes: 1 created, 2 deleted, 3 changed (item null when it is gone), 0x8110 the next appointment's
// start time changed (no item).
typedef void (*POOMListenerProc)(DWORD code, IDispatch* item);

constexpr DWORD kPoomItemCreated = 1;
constexpr DWORD kPoomItemDeleted = 2;
constexpr DWORD kPoomItemChanged = 3;
constexpr DWORD kPoomNextStartChanged = 0x8110;

class TPOOMMgr {
public:
    TPOOMMgr() = default;
    virtual ~TPOOMMgr();
    TPOOMMgr(const TPOOMMgr&) = delete;
    TPOOMMgr& operator=(const TPOOMMgr&) = delete;

    // The process's manager, initialised on first use; null while that fails (the next call tries
    // again).
    static TPOOMMgr* Instance();

    virtual HRESULT SetFolderNotifications(int folder, DWORD flags);
    virtual HRESULT AddListener(POOMListenerProc listener);
    // Removes every registration of the listener.
    virtual HRESULT RemoveListener(POOMListenerProc listener);
    // One flag per day from the first: 1 when an appointment starts that day. The buffer stays the
    // manager's and is replaced by the next query.
    virtual HRESULT QueryAppointments(const SYSTEMTIME* firstDay, int days, BYTE** flags);
    virtual HRESULT HasAppointmentOn(const SYSTEMTIME* day, bool* found);
    // The first appointment that ends from `now` up to the start of the third day after it.
    virtual HRESULT GetNextAppointment(const SYSTEMTIME* now, AppointmentRecord* record);
    // The next one of the same search; E_FAIL at its end.
    virtual HRESULT GetFollowingAppointment(AppointmentRecord* record);
    // An appointment that has begun by `time` and not ended before it.
    virtual HRESULT IsDuringAppointment(const SYSTEMTIME* time, bool* during, AppointmentRecord* record);
    virtual HRESULT FindFollowing(bool* found, AppointmentRecord* record);
    // Writes the record's appointment back (its listeners see it changed).
    virtual HRESULT InvokeAppointmentAction(const AppointmentRecord* record);

    HRESULT Init();
    void Deinit();

private:
    static LRESULT CALLBACK WndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    static void OnNextStartTimeChanged(HREGNOTIFY notify, DWORD_PTR self, const BYTE* data, const UINT size);

    HRESULT MyRegisterClass();
    HRESULT FindUpcoming(const SYSTEMTIME* now, IDispatch** item);
    HRESULT Find(const wchar_t* restriction, IDispatch** item);
    HRESULT FillRecord(IDispatch* item, AppointmentRecord* record);
    void Dispatch(DWORD code, IDispatch* item);
    BYTE* AllocDayFlags(int days);

    IPOutlookApp2* app_ = nullptr;
    HWND window_ = nullptr;
    BYTE* dayFlags_ = nullptr;
    std::list<POOMListenerProc> listeners_;
    IFolder* folder_ = nullptr;
    IPOutlookItemCollection* items_ = nullptr;
    CRITICAL_SECTION lock_ = {};
    HREGNOTIFY startTimeWatch_ = nullptr;
    bool attempted_ = false;
    bool initialised_ = false;
    bool comStarted_ = false;
};
