// The thread of a logged-on application that turns the phone store's calendar commits into item
// notifications posted to the logon window.
#pragma once

#include <atomic>
#include <memory>

#include "handset/base.h"
#include "handset/host/change_feed.h"

namespace hs::pim {

class ItemNotifier {
public:
    // Subscribes before it returns, so no later commit is missed. ok() is false when the store or
    // the thread cannot be had.
    explicit ItemNotifier(HWND window);
    ~ItemNotifier();  // stops and joins the thread
    ItemNotifier(const ItemNotifier&) = delete;
    ItemNotifier& operator=(const ItemNotifier&) = delete;

    bool ok() const { return thread_ != nullptr; }
    // PIMFOLDERNOTIFICATION_* of the calendar folder; 0 posts nothing.
    void SetCalendarFlags(DWORD flags) { flags_.store(flags, std::memory_order_relaxed); }
    DWORD CalendarFlags() const { return flags_.load(std::memory_order_relaxed); }

private:
    static DWORD WINAPI ThreadMain(LPVOID self);
    void Run();
    void Post(const feed::Change& change);

    HWND window_;
    std::atomic<DWORD> flags_{0};
    std::unique_ptr<feed::Subscription> feed_;
    HANDLE stop_ = nullptr;
    HANDLE thread_ = nullptr;
};

}  // namespace hs::pim
