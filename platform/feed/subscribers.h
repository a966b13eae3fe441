// The feed's subscribers, in a section of the shared region so that a commit in any process finds
// the subscribers of every process. An entry names the store, a mask of the tables it asks for and
// the handset-wide id of the event to signal.
#pragma once

#include <cstdint>
#include <string_view>

namespace hs::feed {

// The bit of a table in a subscriber's mask; several tables may share one (a spare wake).
uint64_t TableBit(std::string_view table);

// 0 when the table is full of live subscriptions or the store's name is too long.
uint64_t AddSubscriber(std::string_view store, uint64_t tableMask, uint64_t eventId);
void RemoveSubscriber(uint64_t id);
// Signals every subscriber of `store` whose mask meets `tableMask`; drops those whose event is gone.
void NotifySubscribers(std::string_view store, uint64_t tableMask);

}  // namespace hs::feed
