/*
 * Runs the caller's changes inside one write transaction on the phone store, so that they commit
 * together or, when the callback returns false, not at all.
 */
#include "handset/host/phone_batch.h"

#include "handset/host/change_feed.h"
#include "phone_store.h"

namespace hs::phone {

bool RunAsOneCommit(const std::function<bool()>& changes, std::string* error) {
    store::Database* db = PhoneDatabase();
    if (db == nullptr) {
        if (error) *error = "the phone store cannot be opened";
        return false;
    }
    store::Transaction tx(*db, store::Transaction::Mode::kWrite, error);
    if (!tx.ok()) return false;
    feed::Batch batch(tx);
    tx.Enclose();
    // *error is not set on this path, so the callback must report its own reason.
    if (!changes()) return false;  // rolled back with the transaction
    return tx.Commit(error);
}

}  // namespace hs::phone
