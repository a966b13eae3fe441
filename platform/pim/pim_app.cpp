// Pocket Outlook's application, its calendar folder, the folder's item collection and its
// appointments, over the phone store's calendar.
#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>

#include "handset/clock.h"
#include "handset/host/calendar_store.h"
#include "handset/host/com.h"
#include "handset/host/not_supported.h"
#include "handset/pimstore.h"
#include "item_notifier.h"
#include "restriction.h"

// Each line gives an interface, its IID and the interface below it; IPOutlookApp2 alone stands on
// something other than IDispatch, namely IPOutlookApp.
HS_COM_INTERFACE(IPOutlookApp, IID_IPOutlookApp, IDispatch);
HS_COM_INTERFACE(IPOutlookApp2, IID_IPOutlookApp2, IPOutlookApp);
HS_COM_INTERFACE(IFolder, IID_IFolder, IDispatch);
HS_COM_INTERFACE(IPOutlookItemCollection, IID_IPOutlookItemCollection, IDispatch);
HS_COM_INTERFACE(IItem, IID_IItem, IDispatch);
HS_COM_INTERFACE(IAppointment, IID_IAppointment, IDispatch);

namespace hs::pim {

namespace {

// Joins the two halves of a FILETIME into one count of 100-nanosecond units. The high half is
// widened before the shift, since shifting a 32-bit value by 32 is undefined. High 1 and low 2
// give 4294967298.
int64_t Ticks(const FILETIME& t) {
    return int64_t((uint64_t(t.dwHighDateTime) << 32) | t.dwLowDateTime);
}

}  // namespace

// An IDispatch-based interface without late binding: nothing of the system calls by name.
template <class Interface>
class EarlyBound : public com::WithoutTypeInfo<Interface> {
public:
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) final {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*,
                                     UINT*) final {
        return E_NOTIMPL;
    }
};

}  // namespace hs::pim

// EarlyBound is a wrapper and has no IID of its own, so its traits hand on the base and the IID of
// the interface it wraps. The specialization has to stand in a namespace that encloses hs::com,
// and ahead of the classes below that build on com::Object.
template <class Interface>
struct hs::com::InterfaceTraits<hs::pim::EarlyBound<Interface>> {
    using Base = typename InterfaceTraits<Interface>::Base;
    static const IID& Id() { return InterfaceTraits<Interface>::Id(); }
};

namespace hs::pim {
namespace {

// The logon of one application object: the window the notifications go to and their thread.
struct Session {
    // Guards the two fields below, which change together: a notifier is present exactly while
    // loggedOn is true. Folders share the session, so holding the lock also keeps the notifier
    // from being taken away by Logoff while its flags are read or set.
    std::mutex lock;
    bool loggedOn = false;
    std::unique_ptr<ItemNotifier> notifier;
};

// GetProps' answer: the values, then the texts they point to, in one block.
HRESULT AnswerProps(const CEPROPID* ids, ULONG flags, WORD count, CEPROPVAL** values, ULONG* size,
                    HANDLE heap, const phone::Appointment* item, DWORD folderFlags) {
    // Serves both appointments and the folder: with an item the appointment properties are
    // answered, with a null item only the folder's notification flags. The work is done in two
    // passes, one to measure and one to fill, and both ask the same lambda which ids carry text,
    // so the measured size and the written size agree.
    if (ids == nullptr || values == nullptr || size == nullptr || count == 0) return E_INVALIDARG;
    auto text = [&](CEPROPID id) -> const std::wstring* {
        if (item == nullptr) return nullptr;
        if (id == PIMPR_SUBJECT) return &item->subject;
        // An empty location counts as absent and ends up as CEDB_PROPNOTFOUND, while an empty
        // subject is still answered, as an empty string.
        if (id == PIMPR_LOCATION && !item->location.empty()) return &item->location;
        return nullptr;
    };
    // Each text adds its characters and a terminator. Two ids of which one is the subject "Lunch"
    // need 2 * sizeof(CEPROPVAL) + 6 * 2 bytes. An id asked for twice is counted, and later
    // copied, twice.
    size_t bytes = sizeof(CEPROPVAL) * count;
    for (WORD i = 0; i < count; ++i) {
        if (const std::wstring* t = text(ids[i])) bytes += (t->size() + 1) * sizeof(wchar_t);
    }
    // The size is reported through a 32-bit ULONG, so a larger block could not be described to the
    // caller.
    if (bytes > 0xFFFFFFFFu) return E_OUTOFMEMORY;
    BYTE* block = nullptr;
    // With this flag a fresh block comes from the given heap, or from the process heap if none is
    // given, and is the caller's to free there. Whatever *values held before is neither read nor
    // freed.
    if (flags & CEDB_ALLOWREALLOC) {
        block = static_cast<BYTE*>(HeapAlloc(heap ? heap : GetProcessHeap(), HEAP_ZERO_MEMORY, bytes));
        if (block == nullptr) return E_OUTOFMEMORY;
    } else {
        // Without the flag the caller's own buffer is filled. A null or short buffer gets the
        // needed byte count in *size and leaves *values alone, so a caller can ask once for the
        // size and again with enough room.
        if (*values == nullptr || *size < bytes) {
            *size = ULONG(bytes);
            return HRESULT_FROM_WIN32(ERROR_INSUFFICIENT_BUFFER);
        }
        block = reinterpret_cast<BYTE*>(*values);
        std::memset(block, 0, bytes);
    }
    auto* out = reinterpret_cast<CEPROPVAL*>(block);
    // Texts start right behind the array of values and are packed one after another. The values
    // hold absolute pointers into this same block, so a bytewise copy of it elsewhere would still
    // point at the original.
    auto* strings = reinterpret_cast<wchar_t*>(block + sizeof(CEPROPVAL) * count);
    for (WORD i = 0; i < count; ++i) {
        CEPROPVAL& v = out[i];
        v.propid = ids[i];
        if (const std::wstring* t = text(ids[i])) {
            std::wmemcpy(strings, t->c_str(), t->size() + 1);
            v.val.lpwstr = strings;
            strings += t->size() + 1;
        } else if (item != nullptr && ids[i] == PIMPR_START) {
            // The store's times are UTC, and callers get local time, as with the times they write
            // in a Find restriction.
            FileTimeToLocalFileTime(&item->start, &v.val.filetime);
        } else if (item != nullptr && ids[i] == PIMPR_END) {
            FileTimeToLocalFileTime(&item->end, &v.val.filetime);
        } else if (item != nullptr && ids[i] == PIMPR_OID) {
            v.val.lVal = LONG(item->id);
        } else if (item == nullptr && ids[i] == PIMPR_FOLDERNOTIFICATIONS) {
            v.val.ulVal = folderFlags;
        } else {
            // A property that cannot be answered is marked in its own slot and the call as a whole
            // still succeeds, so callers have to look at wFlags before using a value.
            v.wFlags = CEDB_PROPNOTFOUND;
        }
    }
    *values = out;
    *size = ULONG(bytes);
    return S_OK;
}

// ---------------------------------------------------------------------------------------------

class AppointmentItem final : public com::Object<EarlyBound<IAppointment>, EarlyBound<IItem>> {
public:
    // Keeps its own copy of the record, so the getters go on answering with the values as read
    // even if the store changes later.
    explicit AppointmentItem(phone::Appointment a) : a_(std::move(a)) {}

    // IDispatch is a base of both IAppointment and IItem, so the cast has to name one of them; a
    // direct conversion to IDispatch would be ambiguous. On failure *item is left untouched, which
    // is why callers set it to null first.
    static HRESULT Make(const phone::Appointment& a, IDispatch** item) {
        auto* made = new (std::nothrow) AppointmentItem(a);
        if (made == nullptr) return E_OUTOFMEMORY;
        *item = static_cast<IAppointment*>(made);
        return S_OK;
    }

    // IAppointment
    HRESULT STDMETHODCALLTYPE get_Subject(BSTR* out) override { return Text(a_.subject, out); }
    HRESULT STDMETHODCALLTYPE get_Location(BSTR* out) override { return Text(a_.location, out); }
    HRESULT STDMETHODCALLTYPE get_Duration(LONG* minutes) override {
        // A minute is 600,000,000 ticks, and the division drops any part of one: 10:00:00 to
        // 10:30:59 gives 30.
        if (minutes == nullptr) return E_POINTER;
        *minutes = LONG((Ticks(a_.end) - Ticks(a_.start)) / (60LL * 10000000));
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_IsRecurring(VARIANT_BOOL* recurring) override {
        if (recurring == nullptr) return E_POINTER;
        *recurring = a_.weekly > 0 ? VARIANT_TRUE : VARIANT_FALSE;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_Oid(LONG* oid) override {
        if (oid == nullptr) return E_POINTER;
        *oid = LONG(a_.id);
        return S_OK;
    }
    // Save and Delete hand the store just the id; no field of the copy held here is passed along.
    HRESULT STDMETHODCALLTYPE Save() override { return phone::SaveAppointment(a_.id) ? S_OK : E_FAIL; }
    HRESULT STDMETHODCALLTYPE Delete() override { return phone::DeleteAppointment(a_.id) ? S_OK : E_FAIL; }

    // IItem
    HRESULT STDMETHODCALLTYPE GetProps(const CEPROPID* ids, ULONG flags, WORD count, CEPROPVAL** values,
                                       ULONG* size, HANDLE heap) override {
        return AnswerProps(ids, flags, count, values, size, heap, &a_, 0);
    }
    HRESULT STDMETHODCALLTYPE SetProps(ULONG, WORD, CEPROPVAL*) override {
        NotSupported("IItem::SetProps of an appointment");
        return E_NOTIMPL;
    }

private:
    // Gives the caller a new BSTR to release with SysFreeString. An empty text still yields an
    // allocated, empty string, so a null result means that memory ran out.
    static HRESULT Text(const std::wstring& text, BSTR* out) {
        if (out == nullptr) return E_POINTER;
        *out = SysAllocString(text.c_str());
        return *out ? S_OK : E_OUTOFMEMORY;
    }

    phone::Appointment a_;
};

// ---------------------------------------------------------------------------------------------

class ItemCollection final : public com::Object<EarlyBound<IPOutlookItemCollection>> {
public:
    HRESULT STDMETHODCALLTYPE get_Count(int* count) override {
        if (count == nullptr) return E_POINTER;
        // Count and Item each read the store afresh, so a commit between two calls can change the
        // count or move an appointment to another index.
        std::vector<phone::Appointment> items;
        if (!Read(&items)) return E_FAIL;
        *count = int(items.size());
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Item(int index, IDispatch** item) override {
        if (item == nullptr) return E_POINTER;
        *item = nullptr;
        std::vector<phone::Appointment> items;
        if (!Read(&items)) return E_FAIL;
        // Indexes start at 1: with three items, 1 to 3 are valid and 3 fetches items[2]; 0 and 4
        // are refused.
        if (index < 1 || size_t(index) > items.size()) return E_INVALIDARG;
        return AppointmentItem::Make(items[size_t(index) - 1], item);
    }
    HRESULT STDMETHODCALLTYPE Find(BSTR restriction, IDispatch** item) override {
        if (item == nullptr) return E_POINTER;
        *item = nullptr;
        std::lock_guard<std::mutex> guard(lock_);
        // The previous search is dropped before the new text is looked at. A failed Parse can
        // leave some clauses behind, so searching_ is cleared as well and FindNext then answers
        // E_UNEXPECTED instead of using them.
        found_.clear();
        next_ = 0;
        if (restriction == nullptr || !restriction_.Parse(restriction)) {
            searching_ = false;
            return E_INVALIDARG;
        }
        searching_ = true;
        // Takes a snapshot that FindNext walks, so later commits, or a change of
        // IncludeRecurrences, do not disturb a search under way.
        if (!Read(&found_)) return E_FAIL;
        return NextLocked(item);
    }
    HRESULT STDMETHODCALLTYPE FindNext(IDispatch** item) override {
        if (item == nullptr) return E_POINTER;
        *item = nullptr;
        std::lock_guard<std::mutex> guard(lock_);
        if (!searching_) return E_UNEXPECTED;
        return NextLocked(item);
    }
    HRESULT STDMETHODCALLTYPE get_IncludeRecurrences(VARIANT_BOOL* include) override {
        if (include == nullptr) return E_POINTER;
        *include = recurrences_ ? VARIANT_TRUE : VARIANT_FALSE;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_IncludeRecurrences(VARIANT_BOOL include) override {
        // Any nonzero value turns recurrences on, and the getter then reports VARIANT_TRUE
        // whatever was passed in. The setting takes effect at the next read of the store.
        recurrences_ = include != VARIANT_FALSE;
        return S_OK;
    }

private:
    // The collection now: every occurrence, or every appointment once (a series at its first).
    bool Read(std::vector<phone::Appointment>* items) const {
        return recurrences_ ? phone::ListOccurrences(items) : phone::ListAppointments(items);
    }

    // The search goes on over the collection as the last Find read it.
    HRESULT NextLocked(IDispatch** item) {
        // Needs lock_ held by the caller. next_ moves past each appointment as it is examined, so
        // the following call resumes behind the last match.
        while (next_ < found_.size()) {
            const phone::Appointment& a = found_[next_++];
            if (restriction_.Matches(Ticks(a.start), Ticks(a.end))) return AppointmentItem::Make(a, item);
        }
        // Running out of matches is not an error: the result is S_OK with the null item that Find
        // or FindNext stored beforehand.
        return S_OK;
    }

    std::atomic<bool> recurrences_{false};
    std::mutex lock_;
    Restriction restriction_;
    bool searching_ = false;
    std::vector<phone::Appointment> found_;
    size_t next_ = 0;
};

// ---------------------------------------------------------------------------------------------

class CalendarFolder final : public com::Object<EarlyBound<IFolder>, EarlyBound<IItem>> {
public:
    explicit CalendarFolder(std::shared_ptr<Session> session) : session_(std::move(session)) {}

    HRESULT STDMETHODCALLTYPE get_Items(IPOutlookItemCollection** items) override {
        if (items == nullptr) return E_POINTER;
        // Every call makes a separate collection with its own search position and recurrence
        // setting, so two callers do not disturb each other's searches.
        auto* made = new (std::nothrow) ItemCollection;
        *items = made;
        return made ? S_OK : E_OUTOFMEMORY;
    }
    HRESULT STDMETHODCALLTYPE get_DefaultItemType(int* type) override {
        if (type == nullptr) return E_POINTER;
        *type = 1;  // olAppointmentItem
        return S_OK;
    }

    // IItem: the folder's own properties.
    HRESULT STDMETHODCALLTYPE GetProps(const CEPROPID* ids, ULONG flags, WORD count, CEPROPVAL** values,
                                       ULONG* size, HANDLE heap) override {
        DWORD folderFlags = 0;
        {
            // The lock is held just long enough to copy the flags; the answer is built without it.
            // After Logoff there is no notifier and the flags read as 0.
            std::lock_guard<std::mutex> guard(session_->lock);
            if (session_->notifier) folderFlags = session_->notifier->CalendarFlags();
        }
        return AnswerProps(ids, flags, count, values, size, heap, nullptr, folderFlags);
    }
    HRESULT STDMETHODCALLTYPE SetProps(ULONG, WORD count, CEPROPVAL* values) override {
        if (values == nullptr || count == 0) return E_INVALIDARG;
        // All ids are checked before any value is applied, so a request with one unsupported
        // property changes nothing.
        for (WORD i = 0; i < count; ++i) {
            if (values[i].propid != PIMPR_FOLDERNOTIFICATIONS) {
                NotSupported("IItem::SetProps of a folder property other than PIMPR_FOLDERNOTIFICATIONS");
                return E_NOTIMPL;
            }
        }
        std::lock_guard<std::mutex> guard(session_->lock);
        if (!session_->notifier) return E_UNEXPECTED;
        // If the property is given more than once, the last value stays in force.
        for (WORD i = 0; i < count; ++i) session_->notifier->SetCalendarFlags(values[i].val.ulVal);
        return S_OK;
    }
    // SetProps takes effect at once, so nothing is left to be written here.
    HRESULT STDMETHODCALLTYPE Save() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE Delete() override { return E_ACCESSDENIED; }

private:
    // Shared with the application, so a folder that outlives it still has a valid session, merely
    // one that is logged off.
    std::shared_ptr<Session> session_;
};

// ---------------------------------------------------------------------------------------------

class Application final : public com::Object<EarlyBound<IPOutlookApp2>> {
public:
    static HRESULT Create(IUnknown* outer, REFIID riid, void** object) {
        return com::CreateInstance<Application>(outer, riid, object);
    }

    HRESULT STDMETHODCALLTYPE Logon(LONG_PTR window) override {
        std::lock_guard<std::mutex> guard(session_->lock);
        // A repeated Logon succeeds without looking at its argument: notifications keep going to
        // the window of the first one until Logoff.
        if (session_->loggedOn) return S_OK;
        auto notifier = std::make_unique<ItemNotifier>(reinterpret_cast<HWND>(window));
        // The session is changed only once the notifier is running, so a failed Logon leaves it
        // logged off and can be tried again. The notifier's flags start at 0, so nothing is posted
        // until the folder's SetProps sets them.
        if (!notifier->ok()) return E_FAIL;
        session_->notifier = std::move(notifier);
        session_->loggedOn = true;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Logoff() override {
        // Declared outside the locked block so that it is destroyed after the lock is released.
        // Its destructor waits for the thread, and calls on the session's folders need not wait
        // along with it. The thread has ended by the time Logoff returns.
        std::unique_ptr<ItemNotifier> ending;
        {
            std::lock_guard<std::mutex> guard(session_->lock);
            if (!session_->loggedOn) return S_OK;
            ending = std::move(session_->notifier);
            session_->loggedOn = false;
        }
        return S_OK;  // `ending` joins its thread outside the lock
    }
    HRESULT STDMETHODCALLTYPE get_Version(BSTR* version) override {
        if (version == nullptr) return E_POINTER;
        *version = SysAllocString(L"6.0");
        return *version ? S_OK : E_OUTOFMEMORY;
    }
    HRESULT STDMETHODCALLTYPE GetDefaultFolder(int folder, IFolder** out) override {
        if (out == nullptr) return E_POINTER;
        *out = nullptr;
        {
            // The logon is checked ahead of the folder number, so before Logon every folder gives
            // CO_E_NOTINITIALIZED.
            std::lock_guard<std::mutex> guard(session_->lock);
            if (!session_->loggedOn) return CO_E_NOTINITIALIZED;
        }
        if (folder != olFolderCalendar) {
            NotSupported("GetDefaultFolder of a folder other than the calendar");
            return E_INVALIDARG;
        }
        auto* made = new (std::nothrow) CalendarFolder(session_);
        if (made == nullptr) return E_OUTOFMEMORY;
        *out = made;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetItemFromOid(LONG oid, IDispatch** item) override {
        if (item == nullptr) return E_POINTER;
        *item = nullptr;
        phone::Appointment a;
        // An id the store does not find gets the same E_INVALIDARG as one that is zero or
        // negative.
        if (oid <= 0 || !phone::FindAppointment(oid, &a)) return E_INVALIDARG;
        return AppointmentItem::Make(a, item);
    }

private:
    // Folders may still hold the session, so letting go of it would not necessarily end the
    // thread; Logoff does. It does nothing if the session is already logged off.
    ~Application() override { Logoff(); }

    std::shared_ptr<Session> session_ = std::make_shared<Session>();
};

}  // namespace

}  // namespace hs::pim

namespace {
// A namespace-scope object, constructed with the program's static data, that pairs the class id
// and program id with the creating function.
const hs::com::ClassRegistration kApplicationClass(CLSID_Application, L"PocketOutlook.Application",
                                                   &hs::pim::Application::Create);
}
