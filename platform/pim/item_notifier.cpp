/*
 * A worker thread waits on a change feed over two calendar tables of the phone store and posts one
 * window message for each change whose side, local or remote, the flags let through. The
 * constructor subscribes first and starts the thread last; the destructor signals, joins, and only
 * then lets the feed go.
 */
#include "item_notifier.h"

#include "../phone/phone_store.h"
#include "handset/host/calendar_store.h"
#include "handset/handles.h"
#include "handset/kernel.h"
#include "handset/pimstore.h"
#include "handset/user.h"

namespace hs::pim {

ItemNotifier::ItemNotifier(HWND window) : window_(window) {
    store::Database* db = phone::PhoneDatabase();
    if (db == nullptr) return;
    feed_ = std::make_unique<feed::Subscription>(
        *db, std::vector<std::string>{phone::kAppointmentsTable, phone::kPartnerAppointments});
    if (!feed_->ok()) return;
    // Manual-reset, so once set it stays signalled even if the thread is busy posting at that
    // moment.
    stop_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (stop_ != nullptr) thread_ = CreateThread(nullptr, 0, ThreadMain, this, 0, nullptr);
}

ItemNotifier::~ItemNotifier() {
    if (thread_ != nullptr) {
        SetEvent(stop_);
        WaitForSingleObject(thread_, INFINITE);
        CloseHandle(thread_);
    }
    if (stop_ != nullptr) CloseHandle(stop_);
}

DWORD WINAPI ItemNotifier::ThreadMain(LPVOID self) {
    static_cast<ItemNotifier*>(self)->Run();
    return 0;
}

void ItemNotifier::Run() {
    // The stop event comes first because the lowest signalled index is returned: with both
    // signalled the loop ends.
    const HANDLE waits[2] = {stop_, feed_->event()};
    while (WaitForMultipleObjects(2, waits, FALSE, INFINITE) == WAIT_OBJECT_0 + 1) {
        std::vector<feed::CommittedBatch> batches;
        if (!feed_->Read(&batches)) continue;
        for (const feed::CommittedBatch& batch : batches) {
            for (const feed::Change& change : batch.changes) Post(change);
        }
    }
}

void ItemNotifier::Post(const feed::Change& change) {
    bool remote = change.table == phone::kPartnerAppointments;
    DWORD wanted = remote ? PIMFOLDERNOTIFICATION_REMOTE : PIMFOLDERNOTIFICATION_LOCAL;
    // Flags are read for each change, so a new setting applies from the next one, even within a
    // batch.
    if ((CalendarFlags() & wanted) == 0) return;
    UINT message = 0;
    switch (change.kind) {
        case feed::ChangeKind::kInsert:
            message = remote ? PIM_ITEM_CREATED_REMOTE : PIM_ITEM_CREATED_LOCAL;
            break;
        case feed::ChangeKind::kDelete:
            message = remote ? PIM_ITEM_DELETED_REMOTE : PIM_ITEM_DELETED_LOCAL;
            break;
        case feed::ChangeKind::kUpdate:
            message = remote ? PIM_ITEM_CHANGED_REMOTE : PIM_ITEM_CHANGED_LOCAL;
            break;
    }
    PostMessageW(window_, message, WPARAM(change.row), olFolderCalendar);
}

}  // namespace hs::pim
