/*
 * Turns committed changes of the mail tables into MAPI notifications. The first registration
 * subscribes to the feed, records where folders and messages live and starts the thread; if that
 * fails, the next registration tries again. From then on Run reads batches, Events turns each
 * batch into events with the help of the two remembered maps, and Deliver filters them per
 * registration and calls the sinks. lock_ guards the registrations and calling_, through which
 * Remove waits out a call to the sink it is about to release.
 */
#include "advise_hub.h"

#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "../phone/phone_store.h"
#include "entry_ids.h"
#include "handset/handles.h"
#include "handset/host/change_feed.h"
#include "handset/host/mail_store.h"
#include "handset/kernel.h"

namespace hs::mapi {

namespace {

// What a sink asked for. Deliver works on plain copies, which add no reference, so the one taken
// in Add has to outlast a call in progress.
struct Registration {
    int64_t store;
    int64_t object;
    ULONG mask;
    IMAPIAdviseSink* sink;  // one reference held
};

// One change as a sink sees it.
struct Event {
    ULONG type;
    int64_t store;
    Kind kind;
    int64_t id;
    int64_t parent;     // the folder of a message, 0 for a folder
    int64_t oldId;      // of a copy: its source; of a move: the message itself
    int64_t oldParent;  // the folder it was copied or moved from
};

class Hub {
public:
    static Hub& Get() {
        static Hub* hub = new Hub;  // lives to the end: sinks may be advised until then
        return *hub;
    }

    // Start and registration share one hold of the lock, so two first callers cannot start two
    // threads. Connections count from 1, which leaves 0 to mean failure; a failed start takes no
    // reference.
    ULONG Add(const Registration& r) {
        std::lock_guard<std::mutex> guard(lock_);
        if (!StartLocked()) return 0;
        r.sink->AddRef();
        ULONG connection = ++lastConnection_;
        registrations_[connection] = r;
        return connection;
    }

    // Erases the entry first, so that Deliver begins no new call through it, then waits on idle_,
    // which frees the lock for Deliver to clear calling_. On the notification thread that wait
    // could not end, as the thread would be waiting for itself.
    bool Remove(ULONG connection) {
        IMAPIAdviseSink* sink = nullptr;
        {
            std::unique_lock<std::mutex> guard(lock_);
            auto found = registrations_.find(connection);
            if (found == registrations_.end()) return false;
            sink = found->second.sink;
            registrations_.erase(found);
            // A call of it in progress ends first, unless this is that call.
            if (GetCurrentThreadId() != threadId_) idle_.wait(guard, [&] { return calling_ != sink; });
        }
        // Outside the lock, since the last Release may run the sink's own code, which may come
        // back to the hub.
        sink->Release();
        return true;
    }

private:
    // Needs lock_. A set thread_ marks a finished start; until then every call goes through the
    // steps again.
    bool StartLocked() {
        if (thread_ != nullptr) return true;
        store::Database* db = phone::PhoneDatabase();
        if (db == nullptr) return false;
        feed_ = std::make_unique<feed::Subscription>(
            *db, std::vector<std::string>{mail::kStoresTable, mail::kFoldersTable, mail::kMessagesTable});
        if (!feed_->ok()) return false;
        // After subscribing, so that a change committed while the maps fill still arrives through
        // the feed, and before the thread exists, which uses the maps without a lock.
        LoadParents();
        thread_ = CreateThread(nullptr, 0, ThreadMain, this, 0, &threadId_);
        return thread_ != nullptr;
    }

    // Where every folder and message lives now, so that a deletion can still be placed.
    void LoadParents() {
        std::vector<mail::Store> stores;
        // What cannot be listed is left out, and Events adds it when it reads a change of it.
        // Until then a move looks like a plain modification, as no earlier folder is known.
        if (!mail::ListStores(&stores)) return;
        for (const mail::Store& s : stores) {
            std::vector<mail::Folder> folders;
            if (!mail::ListFolders(s.id, &folders)) continue;
            for (const mail::Folder& f : folders) {
                folderStore_[f.id] = s.id;
                std::vector<int64_t> ids;
                if (mail::ListMessages(f.id, &ids))
                    for (int64_t m : ids) messageFolder_[m] = f.id;
            }
        }
    }

    static DWORD WINAPI ThreadMain(LPVOID self) {
        static_cast<Hub*>(self)->Run();
        return 0;
    }

    void Run() {
        for (;;) {
            WaitForSingleObject(feed_->event(), INFINITE);
            std::vector<feed::CommittedBatch> batches;
            if (!feed_->Read(&batches)) continue;
            for (const feed::CommittedBatch& batch : batches) Deliver(Events(batch));
        }
    }

    // Keeps the batch's order, because each change updates the maps that the next one relies on.
    std::vector<Event> Events(const feed::CommittedBatch& batch) {
        std::vector<Event> events;
        for (const feed::Change& c : batch.changes) {
            Event e{};
            e.type = c.kind == feed::ChangeKind::kInsert   ? fnevObjectCreated
                     : c.kind == feed::ChangeKind::kDelete ? fnevObjectDeleted
                                                           : fnevObjectModified;
            e.id = c.row;
            if (c.table == mail::kStoresTable) {
                e.kind = Kind::kStore;
                e.store = c.row;
            } else if (c.table == mail::kFoldersTable) {
                e.kind = Kind::kFolder;
                if (c.kind != feed::ChangeKind::kDelete) {
                    mail::Folder f;
                    if (mail::FindFolder(c.row, &f)) folderStore_[c.row] = f.store;
                }
                e.store = folderStore_[c.row];
            } else {
                e.kind = Kind::kMessage;
                // Taken before the map is updated, for the comparison below; 0 when the message is
                // not known yet.
                int64_t before = messageFolder_.count(c.row) ? messageFolder_[c.row] : 0;
                if (c.kind != feed::ChangeKind::kDelete) {
                    mail::Message m;
                    // Only the folder and the copy mark matter here, so the listed properties are
                    // left out of the read.
                    if (mail::ReadMessage(c.row, &m, {0x81030102, 0x1000001E, 0x1013001E})) {
                        messageFolder_[c.row] = m.folder;
                        for (const mail::Property& p : m.props) {
                            // The mark remains among the copy's properties, so only the insert
                            // counts as the copying and later updates are modifications.
                            if (p.tag == mail::kCopiedFromTag && c.kind == feed::ChangeKind::kInsert) {
                                e.type = fnevObjectCopied;
                                e.oldId = p.number;
                                e.oldParent = messageFolder_.count(p.number) ? messageFolder_[p.number] : 0;
                            }
                        }
                    }
                }
                e.parent = messageFolder_[c.row];
                // The feed reports a move as an update; the changed folder gives it away. If
                // message 7 was remembered in folder 3 and now reads folder 5, the event becomes a
                // move with parent 5 and old parent 3.
                if (c.kind == feed::ChangeKind::kUpdate && before != 0 && before != e.parent) {
                    e.type = fnevObjectMoved;
                    e.oldId = c.row;
                    e.oldParent = before;
                }
                e.store = folderStore_[e.parent];
            }
            // Forgotten only now, after the event has taken its folder and store from the maps.
            if (c.kind == feed::ChangeKind::kDelete && e.kind != Kind::kStore) {
                (e.kind == Kind::kFolder ? folderStore_.erase(c.row) : messageFolder_.erase(c.row));
            }
            events.push_back(e);
            // Copies and moves into the Inbox have another type by now, so they announce no new
            // mail.
            if (e.kind == Kind::kMessage && e.type == fnevObjectCreated && IsInbox(e.parent)) {
                e.type = fnevNewMail;  // new mail: told after its creation
                events.push_back(e);
            }
        }
        return events;
    }

    static bool IsInbox(int64_t folder) {
        mail::Folder f;
        return folder != 0 && mail::FindFolder(folder, &f) && f.role == mail::FolderRole::kInbox;
    }

    void Deliver(const std::vector<Event>& events) {
        std::vector<std::pair<ULONG, Registration>> now;
        {
            std::lock_guard<std::mutex> guard(lock_);
            now.assign(registrations_.begin(), registrations_.end());
        }
        for (const auto& [connection, r] : now) {
            std::vector<std::string> ids;  // kept alive for the call: four per notification
            std::vector<NOTIFICATION> notes;
            ids.reserve(events.size() * 4);
            for (const Event& e : events) {
                // The old parent counts too, so a sink on a folder hears of messages leaving it.
                // Likewise for stores: a message moved from store 1 to store 2 is told to sinks of
                // both.
                bool object =
                    r.object == 0 || r.object == e.id || r.object == e.parent || r.object == e.oldParent;
                // The stores themselves (added, renamed, removed) are told to sessions only.
                bool store =
                    r.store == 0 ||
                    (e.kind != Kind::kStore &&
                     (e.store == r.store || (e.oldParent != 0 && folderStore_[e.oldParent] == r.store)));
                if (!store || !object || (r.mask & e.type) == 0) continue;
                ids.push_back(EntryId(e.kind, e.id));
                // The parent of a message is its folder, that of a folder its store, and a store
                // has none.
                ids.push_back(e.parent                 ? EntryId(Kind::kFolder, e.parent)
                              : e.kind == Kind::kStore ? std::string()
                                                       : EntryId(Kind::kStore, e.store));
                ids.push_back(e.oldId ? EntryId(Kind::kMessage, e.oldId) : std::string());
                ids.push_back(e.oldParent ? EntryId(Kind::kFolder, e.oldParent) : std::string());
                NOTIFICATION n{};
                n.ulEventType = e.type;
                n.info.obj.ulObjType = e.kind == Kind::kStore    ? MAPI_STORE
                                       : e.kind == Kind::kFolder ? MAPI_FOLDER
                                                                 : MAPI_MESSAGE;
                notes.push_back(n);
            }
            if (notes.empty()) continue;
            // An empty id becomes size 0 and a null pointer. Pointers are taken only once both
            // vectors are complete, since growth could move what they point at. The notification
            // at index 2 owns ids 8 to 11.
            auto id = [&](size_t at, ULONG* size, LPENTRYID* bytes) {
                *size = ULONG(ids[at].size());
                *bytes = ids[at].empty() ? nullptr : reinterpret_cast<LPENTRYID>(ids[at].data());
            };
            for (size_t i = 0; i < notes.size(); ++i) {
                OBJECT_NOTIFICATION& o = notes[i].info.obj;
                id(4 * i, &o.cbEntryID, &o.lpEntryID);
                id(4 * i + 1, &o.cbParentID, &o.lpParentID);
                id(4 * i + 2, &o.cbOldID, &o.lpOldID);
                id(4 * i + 3, &o.cbOldParentID, &o.lpOldParentID);
            }
            {
                std::lock_guard<std::mutex> guard(lock_);
                // Checked and marked under one hold of the lock: a Remove that came first makes
                // this skip the sink, and a later one sees calling_ and waits.
                if (registrations_.find(connection) == registrations_.end()) continue;  // gone meanwhile
                calling_ = r.sink;
            }
            r.sink->OnNotify(ULONG(notes.size()), notes.data());
            {
                std::lock_guard<std::mutex> guard(lock_);
                calling_ = nullptr;
            }
            idle_.notify_all();
        }
    }

    std::mutex lock_;
    std::condition_variable idle_;
    std::map<ULONG, Registration> registrations_;
    ULONG lastConnection_ = 0;
    // The sink now inside OnNotify, or null. It names the sink and not the connection, so removing
    // another connection of the same sink waits too.
    IMAPIAdviseSink* calling_ = nullptr;
    std::unique_ptr<feed::Subscription> feed_;
    HANDLE thread_ = nullptr;
    DWORD threadId_ = 0;
    // Only the notification thread touches these after the start.
    std::map<int64_t, int64_t> folderStore_;
    std::map<int64_t, int64_t> messageFolder_;
};

}  // namespace

ULONG AdviseStore(int64_t store, int64_t object, ULONG mask, IMAPIAdviseSink* sink) {
    if (sink == nullptr) return 0;
    return Hub::Get().Add({store, object, mask, sink});
}

bool UnadviseStore(ULONG connection) {
    return Hub::Get().Remove(connection);
}

}  // namespace hs::mapi
