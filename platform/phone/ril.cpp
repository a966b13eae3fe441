// The radio layer: clients of this process, served by one thread of the layer that carries out
// commands and watches the phone's data links for the cellular link coming up.
#include "handset/ril.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_set>
#include <vector>

#include "handset/host/change_feed.h"
#include "handset/host/phone.h"
#include "handset/host/phone_state.h"
#include "handset/host/serving_cell.h"
#include "phone_store.h"
#include "handset/errors.h"
#include "handset/handles.h"
#include "handset/kernel.h"

namespace {

// One registration, whose address is the HRIL handle given to the caller. RIL_Initialize allocates
// it and RIL_Deinitialize frees it; its fields do not change in between, so callbacks can read
// them without the lock.
struct Client {
    RILRESULTCALLBACK result;
    RILNOTIFYCALLBACK notify;
    DWORD classes;
    DWORD_PTR param;
};

// A queued request. The client may be unregistered before the worker gets to it, so the pointer is
// used only through Deliver, which checks it first. The id is what Queue returned, so the client
// can match the answer to its call.
struct Command {
    enum class Kind { Attach, Detach, CellTower };
    Client* client;
    HRESULT id;
    Kind kind;
};

class RadioLayer {
public:
    static RadioLayer& Get() {
        // Allocated and not deleted, so that no static destructor destroys the mutex while the
        // detached thread still uses it.
        static RadioLayer* layer = new RadioLayer;  // its thread runs until the process ends
        return *layer;
    }

    HRESULT Add(Client* client) {
        std::lock_guard<std::mutex> guard(lock_);
        // The first client starts the worker. If that fails the client is not registered, and
        // RIL_Initialize can delete it.
        if (!StartLocked()) return E_FAIL;
        clients_.insert(client);
        return S_OK;
    }

    bool Remove(Client* client) {
        std::unique_lock<std::mutex> guard(lock_);
        // Erasing comes before waiting, so no new callback for this client can begin. An unknown
        // handle is only looked up, not dereferenced.
        if (!clients_.erase(client)) return false;
        // A routine of this client that is running finishes first, unless it is the caller.
        if (std::this_thread::get_id() != threadId_) idle_.wait(guard, [&] { return busy_ != client; });
        return true;
    }

    HRESULT Queue(Client* client, Command::Kind kind) {
        std::lock_guard<std::mutex> guard(lock_);
        if (!clients_.count(client)) return E_INVALIDARG;
        HRESULT id = nextId_;
        // Ids run from 1 to 0x7FFFFFFF and start over at 1, so an id is always positive and cannot
        // be taken for a failure code or for S_OK.
        nextId_ = nextId_ == 0x7FFFFFFF ? 1 : nextId_ + 1;
        commands_.push_back({client, id, kind});
        SetEvent(wake_);
        return id;
    }

private:
    // Called with lock_ held. The subscriptions are made before the counts are read, so a change
    // that falls in between still signals the event.
    bool StartLocked() {
        if (started_) return true;
        // Both events reset themselves when a wait returns, so several signals may merge into one;
        // Run therefore empties the queue on each wake.
        wake_ = CreateEventW(nullptr, FALSE, FALSE, nullptr);
        changed_ = CreateEventW(nullptr, FALSE, FALSE, nullptr);
        if (!wake_ || !changed_) return false;
        watch_ = new hs::phone::DataLinkWatch(changed_);
        if (!watch_->ok()) return false;
        // Cell broadcasts come with the phone's state.
        if (hs::store::Database* db = hs::phone::PhoneDatabase()) {
            phoneFeed_ = new hs::feed::Subscription(*db, {"phone_state"}, changed_);
            hs::phone::PhoneState state;
            // Starting from the stored count keeps a broadcast sent before the start from being
            // announced as new.
            if (phoneFeed_->ok() && hs::phone::ReadPhoneState(&state)) broadcasts_ = state.broadcasts;
        }
        hs::phone::DataLinks links;
        hs::phone::ReadDataLinks(&links);
        cellularUps_ = links.cellularUps;
        // The counts must be set before this line, since the thread then uses them without the
        // lock. threadId_ is written while Add still holds lock_, under which Remove reads it.
        std::thread worker([this] { Run(); });
        threadId_ = worker.get_id();
        worker.detach();
        started_ = true;
        return true;
    }

    void Run() {
        const HANDLE events[] = {wake_, changed_};
        for (;;) {
            // Which event fired does not matter: each wake empties the queue and then checks both
            // broadcasts and links.
            WaitForMultipleObjects(2, events, FALSE, INFINITE);
            for (;;) {
                Command command;
                {
                    // Held only to take one command, so that a callback can queue further commands
                    // without deadlock.
                    std::lock_guard<std::mutex> guard(lock_);
                    if (commands_.empty()) break;
                    command = commands_.front();
                    commands_.pop_front();
                }
                if (command.kind == Command::Kind::CellTower) {
                    AnswerCellTower(command);
                    continue;
                }
                // Carried out even if the client has since gone; only the answer is dropped. An
                // attach that brings the link up raises its count, which is noticed after the
                // queue is empty, so the result arrives before the activation notice.
                bool done = hs::phone::SetDataLink(hs::phone::DataLink::Cellular,
                                                   command.kind == Command::Kind::Attach);
                Deliver(command.client, [&](const Client& c) {
                    if (c.result)
                        c.result(done ? RIL_RESULT_OK : RIL_RESULT_ERROR, command.id, nullptr, 0, c.param);
                });
            }
            NotifyBroadcasts();
            hs::phone::DataLinks links;
            // On a failed read the old count is kept, so the next successful read still notices
            // the change.
            if (!hs::phone::ReadDataLinks(&links)) continue;
            // Comparing the count instead of the up state catches a link that came up and went
            // down again between two reads. Two rises in that time, say from 3 to 5, give one
            // notification.
            bool cameUp = links.cellularUps != cellularUps_;
            cellularUps_ = links.cellularUps;
            if (cameUp) NotifyGprsActivated();
        }
    }

    void AnswerCellTower(const Command& command) {
        const std::optional<hs::phone::ServingCell> cell = hs::phone::ReadServingCell();
        RILCELLTOWERINFO info{};
        info.cbSize = sizeof info;
        if (cell) {
            // Names the fields filled in below; without a serving cell the client gets an error
            // result with no data.
            info.dwParams = RIL_PARAM_CTI_MOBILECOUNTRYCODE | RIL_PARAM_CTI_MOBILENETWORKCODE |
                            RIL_PARAM_CTI_LOCATIONAREACODE | RIL_PARAM_CTI_CELLID;
            info.dwMobileCountryCode = cell->mcc;
            info.dwMobileNetworkCode = cell->mnc;
            info.dwLocationAreaCode = cell->lac;
            info.dwCellID = cell->cell;
        }
        Deliver(command.client, [&](const Client& c) {
            if (!c.result) return;
            // Each client its own copy, as with the broadcasts.
            RILCELLTOWERINFO copy = info;
            c.result(cell ? RIL_RESULT_OK : RIL_RESULT_ERROR, command.id, cell ? &copy : nullptr,
                     cell ? DWORD(sizeof copy) : 0, c.param);
        });
    }

    void NotifyGprsActivated() {
        RILGPRSCONTEXTACTIVATED data{sizeof(RILGPRSCONTEXTACTIVATED), 0, 1, TRUE};
        std::vector<Client*> targets;
        {
            // Only the list is built under the lock. Deliver takes the same non-recursive mutex,
            // and a callback may change clients_, which would break this iteration.
            std::lock_guard<std::mutex> guard(lock_);
            for (Client* c : clients_) {
                if (c->notify && (c->classes & RIL_NCLASS_NETWORK)) targets.push_back(c);
            }
        }
        for (Client* target : targets) {
            Deliver(target, [&](const Client& c) {
                c.notify(RIL_NOTIFY_GPRSCONNECTIONSTATUS, &data, sizeof data, c.param);
            });
        }
    }

    void NotifyBroadcasts() {
        hs::phone::PhoneState state;
        // The feed reports every phone state change, so an unchanged count means something else
        // changed. If the count went from 5 to 7, only the latest text is sent, once.
        if (phoneFeed_ == nullptr || !hs::phone::ReadPhoneState(&state) || state.broadcasts == broadcasts_)
            return;
        broadcasts_ = state.broadcasts;
        std::vector<wchar_t> text(state.broadcast.begin(), state.broadcast.end());
        // The terminator counts towards the size passed on, which is in bytes: "AB" is three
        // wchar_t long.
        text.push_back(0);
        std::vector<Client*> targets;
        {
            std::lock_guard<std::mutex> guard(lock_);
            for (Client* c : clients_) {
                if (c->notify && (c->classes & RIL_NCLASS_DEVSPECIFIC)) targets.push_back(c);
            }
        }
        for (Client* target : targets) {
            // Each client gets a copy of its own: a client that writes into it changes no other's.
            std::vector<wchar_t> copy = text;
            Deliver(target, [&](const Client& c) {
                c.notify(RIL_NOTIFY_CELLBROADCAST, copy.data(), DWORD(copy.size() * sizeof(wchar_t)),
                         c.param);
            });
        }
    }

    // Runs a routine of the client when it is still registered; Remove waits for it.
    template <class Call>
    void Deliver(Client* client, Call call) {
        {
            std::lock_guard<std::mutex> guard(lock_);
            if (!clients_.count(client)) return;
            // Set under the same lock as the membership check, so Remove either erases the client
            // before this and no call is made, or sees it busy and waits.
            busy_ = client;
        }
        // The lock is not held here, so the client may call back into the layer, even to
        // unregister itself.
        call(*client);
        std::lock_guard<std::mutex> guard(lock_);
        busy_ = nullptr;
        idle_.notify_all();
    }

    // Guards the client set, the queue, busy_, nextId_ and started_.
    std::mutex lock_;
    std::condition_variable idle_;
    std::unordered_set<Client*> clients_;
    std::deque<Command> commands_;
    Client* busy_ = nullptr;
    HRESULT nextId_ = 1;
    bool started_ = false;
    int64_t cellularUps_ = 0;  // only the thread uses it once started
    HANDLE wake_ = nullptr;
    HANDLE changed_ = nullptr;
    hs::phone::DataLinkWatch* watch_ = nullptr;
    hs::feed::Subscription* phoneFeed_ = nullptr;
    uint32_t broadcasts_ = 0;  // only the thread uses it once started
    std::thread::id threadId_;
};

}  // namespace

extern "C" {

HRESULT RIL_Initialize(DWORD dwIndex, RILRESULTCALLBACK pfnResult, RILNOTIFYCALLBACK pfnNotify,
                       DWORD dwNotificationClasses, DWORD_PTR dwParam, HRIL* lphRil) {
    // Cleared first, so a caller that ignores the error holds a null handle.
    if (lphRil) *lphRil = nullptr;
    if (dwIndex != 1 || !lphRil) return E_INVALIDARG;
    auto* client = new Client{pfnResult, pfnNotify, dwNotificationClasses, dwParam};
    HRESULT hr = RadioLayer::Get().Add(client);
    if (FAILED(hr)) {
        delete client;
        return hr;
    }
    *lphRil = client;
    return S_OK;
}

HRESULT RIL_Deinitialize(HRIL hRil) {
    auto* client = static_cast<Client*>(hRil);
    if (!RadioLayer::Get().Remove(client)) return E_INVALIDARG;
    // Only after Remove has returned true, when no other thread is still running a callback with
    // this client.
    delete client;
    return S_OK;
}

// Returns the positive request id at once; the outcome comes later through the result callback, on
// the worker thread.
HRESULT RIL_SetGPRSAttached(HRIL hRil, BOOL fAttached) {
    return RadioLayer::Get().Queue(static_cast<Client*>(hRil),
                                   fAttached ? Command::Kind::Attach : Command::Kind::Detach);
}

HRESULT RIL_GetCellTowerInfo(HRIL hRil) {
    return RadioLayer::Get().Queue(static_cast<Client*>(hRil), Command::Kind::CellTower);
}

}  // extern "C"
