// PNG decoding is serialised by the named mutex "MDPLPNGMUTEX" across threads and processes. A
// decode is held inside the mutex through the reader's hook; meanwhile the mutex is seen taken,
// and a second decode, on another thread or in another process, waits until the first is done.
#include <gtest/gtest.h>

#include <atomic>
#include <string>

#include "image_test_support.h"
#include "png_reader.h"
#include "qorImage.h"

using namespace qorimage_test;

namespace {

const wchar_t kPngMutex[] = L"MDPLPNGMUTEX";

// The first decode to reach the hook stops there until `release` is set; later ones pass.
struct Gate {
    HANDLE inside = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HANDLE release = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    std::atomic<int> arrivals{0};
    std::atomic<bool> held{false};        // the first decode is stopped in the hook
    std::atomic<bool> overlapped{false};  // a later decode reached the hook while it was
    ~Gate() {
        CloseHandle(inside);
        CloseHandle(release);
    }
};

void StopFirstDecode(void* context) {
    Gate* gate = static_cast<Gate*>(context);
    if (gate->arrivals++ == 0) {
        gate->held = true;
        SetEvent(gate->inside);
        WaitForSingleObject(gate->release, INFINITE);
        gate->held = false;
        return;
    }
    if (gate->held) gate->overlapped = true;
}

struct DecodeJob {
    std::wstring path;
    HBITMAP result = NULL;
};

DWORD WINAPI DecodeThread(LPVOID parameter) {
    DecodeJob* job = static_cast<DecodeJob*>(parameter);
    job->result = qorLoadImageFromFile(job->path.c_str());
    return 0;
}

HANDLE StartDecode(DecodeJob* job) {
    HANDLE thread = CreateThread(nullptr, 0, DecodeThread, job, 0, nullptr);
    EXPECT_NE(thread, nullptr);
    return thread;
}

// WAIT_TIMEOUT while another thread or process holds the named mutex.
DWORD TryPngMutex() {
    HANDLE mutex = CreateMutexW(nullptr, FALSE, kPngMutex);
    EXPECT_NE(mutex, nullptr);
    DWORD result = WaitForSingleObject(mutex, 0);
    if (result == WAIT_OBJECT_0 || result == WAIT_ABANDONED) ReleaseMutex(mutex);
    CloseHandle(mutex);
    return result;
}

std::wstring PutTestPng(const wchar_t* name) {
    std::vector<uint32_t> pixels(64 * 64, 0x80402010u);
    return PutHandsetFile(name, EncodeRgbaPng(64, 64, pixels, Interlace::None));
}

class PngMutex : public ::testing::Test {
protected:
    void TearDown() override { qorimage::SetPngLockedHookForTesting(nullptr, nullptr); }
};

TEST_F(PngMutex, TwoThreadsDecodeOneAfterTheOther) {
    Gate gate;
    qorimage::SetPngLockedHookForTesting(StopFirstDecode, &gate);
    DecodeJob first{PutTestPng(L"\\first.png")}, second{PutTestPng(L"\\second.png")};

    HANDLE firstThread = StartDecode(&first);
    HANDLE waits[2] = {gate.inside, firstThread};
    ASSERT_EQ(WaitForMultipleObjects(2, waits, FALSE, INFINITE), WAIT_OBJECT_0) << "the decode ended early";
    EXPECT_EQ(TryPngMutex(), static_cast<DWORD>(WAIT_TIMEOUT)) << "the decoding thread holds the mutex";
    HANDLE secondThread = StartDecode(&second);
    SetEvent(gate.release);

    EXPECT_EQ(WaitForSingleObject(firstThread, INFINITE), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(secondThread, INFINITE), WAIT_OBJECT_0);
    CloseHandle(firstThread);
    CloseHandle(secondThread);
    EXPECT_EQ(gate.arrivals, 2);
    EXPECT_FALSE(gate.overlapped);
    EXPECT_NE(first.result, nullptr);
    EXPECT_NE(second.result, nullptr);
    DeleteObject(first.result);
    DeleteObject(second.result);
    EXPECT_EQ(TryPngMutex(), WAIT_OBJECT_0) << "released after both";
}

// The probe program decodes under the mutex and stops in the hook until told to go on.
TEST_F(PngMutex, TwoProcessesDecodeOneAfterTheOther) {
    std::wstring path = PutTestPng(L"\\probe.png");
    HANDLE inside = CreateEventW(nullptr, TRUE, FALSE, L"QorImageProbeInside");
    HANDLE release = CreateEventW(nullptr, TRUE, FALSE, L"QorImageProbeRelease");
    std::wstring commandLine = path + L" QorImageProbeInside QorImageProbeRelease";
    PROCESS_INFORMATION probe = {};
    ASSERT_TRUE(CreateProcessW(L"\\Windows\\qorimage_probe.exe", commandLine.data(), nullptr, nullptr, FALSE,
                               0, nullptr, nullptr, nullptr, &probe));
    HANDLE waits[2] = {inside, probe.hProcess};
    ASSERT_EQ(WaitForMultipleObjects(2, waits, FALSE, INFINITE), WAIT_OBJECT_0) << "the probe ended early";
    EXPECT_EQ(TryPngMutex(), static_cast<DWORD>(WAIT_TIMEOUT)) << "the probe's decode holds the mutex";

    // This process's decode waits for the probe's: when its own hook runs, the probe was released.
    std::atomic<bool> released{false};
    struct Check {
        std::atomic<bool>* released;
        bool decodedAfterRelease = false;
    } check{&released};
    qorimage::SetPngLockedHookForTesting(
        [](void* context) {
            Check* c = static_cast<Check*>(context);
            c->decodedAfterRelease = c->released->load();
        },
        &check);
    DecodeJob own{PutTestPng(L"\\own.png")};
    HANDLE thread = StartDecode(&own);
    released = true;
    SetEvent(release);

    EXPECT_EQ(WaitForSingleObject(probe.hProcess, INFINITE), WAIT_OBJECT_0);
    DWORD exitCode = 0xFFFFFFFFu;
    EXPECT_TRUE(GetExitCodeProcess(probe.hProcess, &exitCode));
    EXPECT_EQ(exitCode, 0u) << "the probe decoded its PNG";
    EXPECT_EQ(WaitForSingleObject(thread, INFINITE), WAIT_OBJECT_0);
    EXPECT_TRUE(check.decodedAfterRelease);
    EXPECT_NE(own.result, nullptr);
    DeleteObject(own.result);
    CloseHandle(thread);
    CloseHandle(probe.hThread);
    CloseHandle(probe.hProcess);
    CloseHandle(inside);
    CloseHandle(release);
}

}  // namespace
