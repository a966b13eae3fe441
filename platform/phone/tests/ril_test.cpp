// The radio layer's GPRS attach: an asynchronous result on the layer's thread, the cellular link up
// and the GPRS connection status notification; the serving cell.
#include <gtest/gtest.h>
#include <windows.h>

#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "handset/host/phone.h"
#include "handset/host/phone_state.h"
#include "handset/host/serving_cell.h"
#include "handset/testing/child_process.h"

namespace {

using hs::phone::DataLink;

// Every case starts with the links down and no proxy, also when cases share a process.
class Ril : public ::testing::Test {
protected:
    void SetUp() override {
        for (DataLink link : {DataLink::Cellular, DataLink::WiFi, DataLink::Desktop}) {
            ASSERT_TRUE(hs::phone::SetDataLink(link, false));
        }
        ASSERT_TRUE(hs::phone::SetProxyText(std::nullopt));
    }
};

// One record serves both callbacks: a result leaves contextId at 0 and a notification leaves id at
// 0.
struct Seen {
    DWORD code;
    HRESULT id;  // command id of a result, 0 for a notification
    DWORD contextId;
    std::thread::id thread;
};

// Collects what the radio layer calls back with. The callbacks are static because the layer takes
// plain function pointers, and the param value brings the object back. They run on another thread
// than the test, so the vectors are guarded by the lock. A recorder has to outlive its client's
// registration.
struct Recorder {
    std::mutex lock;
    std::condition_variable changed;
    std::vector<Seen> results, notifications;

    static void Result(DWORD code, HRESULT id, const void*, DWORD, DWORD_PTR param) {
        auto* self = reinterpret_cast<Recorder*>(param);
        std::lock_guard<std::mutex> guard(self->lock);
        self->results.push_back({code, id, 0, std::this_thread::get_id()});
        self->changed.notify_all();
    }
    static void Notify(DWORD code, const void* data, DWORD size, DWORD_PTR param) {
        auto* self = reinterpret_cast<Recorder*>(param);
        DWORD context = 0;
        // The size is checked before the data is read; a shorter notification leaves the context
        // at 0, which the attach test then reports as a failure.
        if (size >= sizeof(RILGPRSCONTEXTACTIVATED)) {
            context = static_cast<const RILGPRSCONTEXTACTIVATED*>(data)->dwContextID;
        }
        std::lock_guard<std::mutex> guard(self->lock);
        self->notifications.push_back({code, 0, context, std::this_thread::get_id()});
        self->changed.notify_all();
    }
    // The condition runs with the lock held, so it may read the vectors but must not take the lock
    // itself. The result is false if it still does not hold after 30 seconds.
    template <class Ready>
    bool WaitFor(Ready ready) {
        std::unique_lock<std::mutex> guard(lock);
        return changed.wait_for(guard, std::chrono::seconds(30), ready);
    }
};

TEST_F(Ril, AttachAnswersOnTheLayersThreadAndBringsCellularUp) {
    Recorder recorder;
    HRIL ril = nullptr;
    ASSERT_EQ(RIL_Initialize(1, &Recorder::Result, &Recorder::Notify, RIL_NCLASS_NETWORK,
                             reinterpret_cast<DWORD_PTR>(&recorder), &ril),
              S_OK);
    ASSERT_NE(ril, nullptr);

    HRESULT id = RIL_SetGPRSAttached(ril, TRUE);
    // A positive value is the id of the accepted command; whether the command worked comes later
    // through the result callback.
    ASSERT_GT(id, 0);
    // Waits for both callbacks together, so the test does not depend on which comes first.
    ASSERT_TRUE(
        recorder.WaitFor([&] { return !recorder.results.empty() && !recorder.notifications.empty(); }));
    {
        // The layer's thread may still be adding entries, so reading takes the lock even after the
        // wait.
        std::lock_guard<std::mutex> guard(recorder.lock);
        ASSERT_EQ(recorder.results.size(), 1u);
        EXPECT_EQ(recorder.results[0].code, DWORD(RIL_RESULT_OK));
        // The result carries the id the call returned, which is how a client matches answers to
        // its commands.
        EXPECT_EQ(recorder.results[0].id, id);
        EXPECT_NE(recorder.results[0].thread, std::this_thread::get_id());
        ASSERT_EQ(recorder.notifications.size(), 1u);
        EXPECT_EQ(recorder.notifications[0].code, DWORD(RIL_NOTIFY_GPRSCONNECTIONSTATUS));
        // The number is checked as well as the name, so a changed constant does not go unnoticed.
        EXPECT_EQ(recorder.notifications[0].code, 0x40006u);
        EXPECT_NE(recorder.notifications[0].contextId, 0u);
    }
    hs::phone::DataLinks links;
    ASSERT_TRUE(hs::phone::ReadDataLinks(&links));
    // The link is read without another wait: it must already be up when the result and the
    // notification have arrived.
    EXPECT_TRUE(links.cellular);

    // Detaching answers too and takes the link down; going down is not announced.
    HRESULT detach = RIL_SetGPRSAttached(ril, FALSE);
    // Ids grow from one command to the next.
    ASSERT_GT(detach, id);
    ASSERT_TRUE(recorder.WaitFor([&] { return recorder.results.size() == 2; }));
    ASSERT_TRUE(hs::phone::ReadDataLinks(&links));
    EXPECT_FALSE(links.cellular);

    // The link coming up another way (the handset tool) is announced as well.
    ASSERT_TRUE(hs::phone::SetDataLink(hs::phone::DataLink::Cellular, true));
    // One notification came from attaching and one from this call; the detach in between added
    // none.
    ASSERT_TRUE(recorder.WaitFor([&] { return recorder.notifications.size() == 2; }));

    // The client is taken off before the recorder leaves scope, since the layer holds its address.
    // After that the handle is refused everywhere.
    EXPECT_EQ(RIL_Deinitialize(ril), S_OK);
    EXPECT_EQ(RIL_Deinitialize(ril), E_INVALIDARG);
    EXPECT_EQ(RIL_SetGPRSAttached(ril, TRUE), E_INVALIDARG);
}

// The answers to cell tower requests, with the cell they carried.
struct CellAnswers {
    std::mutex lock;
    std::condition_variable changed;
    std::vector<std::pair<DWORD, std::optional<RILCELLTOWERINFO>>> answers;

    static void Result(DWORD code, HRESULT, const void* data, DWORD size, DWORD_PTR param) {
        auto* self = reinterpret_cast<CellAnswers*>(param);
        std::optional<RILCELLTOWERINFO> info;
        // The struct is copied during the callback, so the test does not rely on the data living
        // on afterwards. With another size the answer stays empty and the check on it fails.
        if (data && size == sizeof(RILCELLTOWERINFO)) info = *static_cast<const RILCELLTOWERINFO*>(data);
        std::lock_guard<std::mutex> guard(self->lock);
        self->answers.emplace_back(code, info);
        self->changed.notify_all();
    }
    // True as soon as at least count answers are there, false after 30 seconds.
    bool WaitFor(size_t count) {
        std::unique_lock<std::mutex> guard(lock);
        return changed.wait_for(guard, std::chrono::seconds(30), [&] { return answers.size() >= count; });
    }
};

TEST_F(Ril, TheCellTowerIsTheServingCellOrAnErrorWithoutOne) {
    CellAnswers seen;
    HRIL ril = nullptr;
    // This client just asks: it has no notification callback and no class.
    ASSERT_EQ(RIL_Initialize(1, &CellAnswers::Result, nullptr, 0, reinterpret_cast<DWORD_PTR>(&seen), &ril),
              S_OK);
    // 268435455 is 2^28 - 1, the highest cell number ParseServingCell accepts, so this also tests
    // the upper end of the range.
    ASSERT_TRUE(hs::phone::SetServingCell(hs::phone::ServingCell{466, 92, 10251, 268435455}));
    ASSERT_GT(RIL_GetCellTowerInfo(ril), 0);
    // The answer must be in before the cell is cleared, or the first request might find no cell
    // either.
    ASSERT_TRUE(seen.WaitFor(1));
    ASSERT_TRUE(hs::phone::SetServingCell(std::nullopt));
    ASSERT_GT(RIL_GetCellTowerInfo(ril), 0);
    ASSERT_TRUE(seen.WaitFor(2));
    {
        std::lock_guard<std::mutex> guard(seen.lock);
        EXPECT_EQ(seen.answers[0].first, DWORD(RIL_RESULT_OK));
        ASSERT_TRUE(seen.answers[0].second);
        const RILCELLTOWERINFO& info = *seen.answers[0].second;
        EXPECT_EQ(info.cbSize, sizeof info);
        EXPECT_EQ(info.dwParams, 0xFu);
        EXPECT_EQ(info.dwMobileCountryCode, 466u);
        EXPECT_EQ(info.dwMobileNetworkCode, 92u);
        EXPECT_EQ(info.dwLocationAreaCode, 10251u);
        EXPECT_EQ(info.dwCellID, 268435455u);
        // Without a cell the request is still accepted and gets an id; the error comes with the
        // answer, which carries no data.
        EXPECT_EQ(seen.answers[1].first, DWORD(RIL_RESULT_ERROR));
        EXPECT_FALSE(seen.answers[1].second);
    }
    EXPECT_EQ(RIL_Deinitialize(ril), S_OK);
    EXPECT_EQ(RIL_GetCellTowerInfo(ril), E_INVALIDARG);
}

// Two clients differ in their notification class. The one outside the network class gives the
// command, so the result and the notification must part ways: the result goes to b and the
// notification to a.
TEST_F(Ril, OnlyClientsOfTheNetworkClassAreNotified) {
    Recorder network, other;
    HRIL a = nullptr, b = nullptr;
    ASSERT_EQ(RIL_Initialize(1, &Recorder::Result, &Recorder::Notify, RIL_NCLASS_NETWORK,
                             reinterpret_cast<DWORD_PTR>(&network), &a),
              S_OK);
    ASSERT_EQ(RIL_Initialize(1, &Recorder::Result, &Recorder::Notify, RIL_NCLASS_CALLCTRL,
                             reinterpret_cast<DWORD_PTR>(&other), &b),
              S_OK);
    HRESULT id = RIL_SetGPRSAttached(b, TRUE);
    ASSERT_GT(id, 0);
    ASSERT_TRUE(other.WaitFor([&] { return other.results.size() == 1; }));
    ASSERT_TRUE(network.WaitFor([&] { return network.notifications.size() == 1; }));
    EXPECT_TRUE(network.results.empty());  // results go to the client that asked
    // The notification came before the next command's result: nothing else is on its way.
    ASSERT_GT(RIL_SetGPRSAttached(b, FALSE), id);
    ASSERT_TRUE(other.WaitFor([&] { return other.results.size() == 2; }));
    // The second result has arrived, so a notification wrongly sent to this client for the attach
    // would be here by now.
    EXPECT_TRUE(other.notifications.empty());
    EXPECT_EQ(RIL_Deinitialize(a), S_OK);
    EXPECT_EQ(RIL_Deinitialize(b), S_OK);
}

TEST_F(Ril, BadArgumentsAreRefused) {
    // A start value other than null shows that a refused call clears the handle.
    HRIL ril = reinterpret_cast<HRIL>(1);
    // The other cases pass 1 as the first argument; 2 is refused even though the handle pointer is
    // good.
    EXPECT_EQ(RIL_Initialize(2, nullptr, nullptr, 0, 0, &ril), E_INVALIDARG);
    EXPECT_EQ(ril, nullptr);
    EXPECT_EQ(RIL_Initialize(1, nullptr, nullptr, 0, 0, nullptr), E_INVALIDARG);
    EXPECT_EQ(RIL_Deinitialize(nullptr), E_INVALIDARG);
}

// Keeps the texts and codes of notifications. Both vectors grow under one lock, so the same index
// in each belongs to the same notification.
struct BroadcastRecorder {
    std::mutex lock;
    std::condition_variable changed;
    std::vector<std::wstring> texts;
    std::vector<DWORD> codes;

    static void Notify(DWORD code, const void* data, DWORD size, DWORD_PTR param) {
        auto* self = reinterpret_cast<BroadcastRecorder*>(param);
        std::lock_guard<std::mutex> guard(self->lock);
        self->codes.push_back(code);
        // The size is in bytes and counts the terminator: "All clear" arrives as 10 wide
        // characters, and 10 - 1 = 9 are kept. The data must therefore hold at least the
        // terminator.
        self->texts.emplace_back(static_cast<const wchar_t*>(data), size / sizeof(wchar_t) - 1);
        self->changed.notify_all();
    }
    bool WaitFor(size_t count) {
        std::unique_lock<std::mutex> guard(lock);
        return changed.wait_for(guard, std::chrono::seconds(30), [&] { return texts.size() >= count; });
    }
};

// Not a test of its own but the body of the child process started below. The DISABLED_ prefix
// keeps it out of normal runs, and the exit code tells the parent whether sending worked.
TEST_F(Ril, DISABLED_SendsACellBroadcast) {
    std::exit(hs::phone::SendCellBroadcast(L"Storm warning  ") ? 0 : 1);
}

TEST_F(Ril, ACellBroadcastReachesTheClientsOfTheRadiosOwnNotifications) {
    BroadcastRecorder own, network;
    HRIL mine = nullptr, other = nullptr;
    // Both clients have the same callback and differ in class alone, so the network client staying
    // empty shows that the class decides who gets a broadcast.
    ASSERT_EQ(
        RIL_Initialize(1, nullptr, BroadcastRecorder::Notify, RIL_NCLASS_DEVSPECIFIC, DWORD_PTR(&own), &mine),
        S_OK);
    ASSERT_EQ(RIL_Initialize(1, nullptr, BroadcastRecorder::Notify, RIL_NCLASS_NETWORK, DWORD_PTR(&network),
                             &other),
              S_OK);
    // From another process, as the tool sends it.
    hs::testing::ChildProcess child = hs::testing::ChildProcess::TestCase("Ril.DISABLED_SendsACellBroadcast");
    // Exit code 0 means that the child's send reported success.
    ASSERT_EQ(child.Wait(), 0);
    // Waiting here before sending the next one fixes the order of the two texts.
    ASSERT_TRUE(own.WaitFor(1));
    ASSERT_TRUE(hs::phone::SendCellBroadcast(L"All clear"));
    ASSERT_TRUE(own.WaitFor(2));
    // The two spaces at the end of the first text must survive the way between the processes.
    EXPECT_EQ(own.texts, (std::vector<std::wstring>{L"Storm warning  ", L"All clear"}));
    EXPECT_EQ(own.codes[0], DWORD(RIL_NOTIFY_CELLBROADCAST));
    // Another state change is no broadcast.
    ASSERT_TRUE(hs::phone::SetMissedCalls(2));
    ASSERT_TRUE(hs::phone::SendCellBroadcast(L"Third"));
    ASSERT_TRUE(own.WaitFor(3));
    // Had the missed calls been taken for a broadcast, there would be a fourth text; the third
    // broadcast was sent after them and so marks the point to check at.
    EXPECT_EQ(own.texts.size(), 3u);
    EXPECT_TRUE(network.texts.empty());
    // Both clients go before the recorders they point to are destroyed.
    RIL_Deinitialize(mine);
    RIL_Deinitialize(other);
}

}  // namespace
