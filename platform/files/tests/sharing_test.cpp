// Sharing modes between handles, within a process and across the handset's processes, and the
// rule that an open file is neither deleted nor moved.
#include <atomic>
#include <latch>
#include <string>
#include <thread>
#include <vector>

#include "files_fixture.h"

namespace files_test {
namespace {

// Gives each test a fresh Temp/shared.txt to contend for. Its known text lets a test tell a
// refused replacement from one that had already emptied the file.
class Sharing : public FilesTest {
protected:
    void SetUp() override {
        FilesTest::SetUp();
        WriteHost("Temp/shared.txt", "shared");
    }
};

constexpr DWORD R = GENERIC_READ;
constexpr DWORD W = GENERIC_WRITE;
constexpr DWORD RW = GENERIC_READ | GENERIC_WRITE;
constexpr DWORD SR = FILE_SHARE_READ;
constexpr DWORD SW = FILE_SHARE_WRITE;
constexpr DWORD SRW = FILE_SHARE_READ | FILE_SHARE_WRITE;

// One pair of opens on the same file, tried in order. In {W, SRW, R, SR, false} the first open
// shares everything, yet the second is refused because it does not share the writing that the
// first already does. An access of 0 neither reads nor writes, so {R, SR, 0, 0, true} passes
// although the second shares nothing.
struct Row {
    DWORD firstAccess, firstShare, secondAccess, secondShare;
    bool secondOpens;
};

// The second open succeeds when it shares what the first does and the first shares what it asks.
const Row kTable[] = {
    {R, SR, R, SR, true},    {R, SR, R, SRW, true},   {R, SR, W, SRW, false}, {R, SRW, W, SRW, true},
    {R, SRW, R, SR, true},   {W, SRW, R, SR, false},  {W, SRW, R, SRW, true}, {R, 0, R, SRW, false},
    {R, 0, W, SRW, false},   {W, SR, R, SRW, true},   {W, SR, W, SRW, false}, {RW, SRW, RW, SRW, true},
    {RW, SRW, R, SW, false}, {RW, SRW, W, SR, false}, {R, SW, R, SRW, false}, {W, SW, W, SRW, true},
    {W, SW, RW, SRW, false}, {R, SR, 0, 0, true},     {0, 0, RW, SRW, true},  {W, 0, 0, 0, true},
    {RW, 0, R, SRW, false},
};

// The caller owns the handle and must close it, or its claim would disturb the opens that follow.
HANDLE Open(DWORD access, DWORD share, DWORD disposition = OPEN_EXISTING) {
    return CreateFileW(L"\\Temp\\shared.txt", access, share, nullptr, disposition, 0, nullptr);
}

// GENERIC_READ is the top bit and GENERIC_WRITE the one below, so shifting by 30 leaves 2 for
// read, 1 for write and 3 for both. The row {R, SR, W, SRW} prints as "2/1 then 1/3".
std::string Describe(const Row& row) {
    return std::to_string(row.firstAccess >> 30) + "/" + std::to_string(row.firstShare) + " then " +
           std::to_string(row.secondAccess >> 30) + "/" + std::to_string(row.secondShare);
}

// Access and share travel as decimal text, in the order the child's command line takes them.
std::vector<std::string> ChildArgs(const char* command, DWORD access, DWORD share) {
    return {command, "\\Temp\\shared.txt", std::to_string(access), std::to_string(share)};
}

TEST_F(Sharing, TableWithinAProcess) {
    for (const Row& row : kTable) {
        SCOPED_TRACE(Describe(row));
        HANDLE first = Open(row.firstAccess, row.firstShare);
        ASSERT_NE(first, INVALID_HANDLE_VALUE);
        SetLastError(0);
        HANDLE second = Open(row.secondAccess, row.secondShare);
        EXPECT_EQ(second != INVALID_HANDLE_VALUE, row.secondOpens);
        if (second != INVALID_HANDLE_VALUE) {
            CloseHandle(second);
        } else {
            EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
        }
        CloseHandle(first);
        // Closing the first lets every open through again.
        second = Open(row.secondAccess, row.secondShare);
        // The same request that a row may have refused now passes, so the refusal came from the
        // first handle alone and closing it released the claim.
        EXPECT_NE(second, INVALID_HANDLE_VALUE);
        CloseHandle(second);
    }
}

TEST_F(Sharing, TableAcrossProcesses) {
    for (const Row& row : kTable) {
        SCOPED_TRACE(Describe(row));
        {
            Child holder(ChildArgs("hold", row.firstAccess, row.firstShare));
            // Waiting for the child's answer makes sure it already holds the file; without this
            // the open below could run first and pass where a refusal is expected.
            ASSERT_EQ(holder.ReadLine(), ChildAnswer(true, 0));
            HANDLE second = Open(row.secondAccess, row.secondShare);
            EXPECT_EQ(second != INVALID_HANDLE_VALUE, row.secondOpens);
            if (second != INVALID_HANDLE_VALUE) CloseHandle(second);
            // The holder has to finish before the second half of the row, or its claim would still
            // count when this process opens the file.
            EXPECT_EQ(holder.Finish(), 0);
        }
        // And the other way round: this process holds, the child asks.
        HANDLE first = Open(row.firstAccess, row.firstShare);
        ASSERT_NE(first, INVALID_HANDLE_VALUE);
        Child asker(ChildArgs("open", row.secondAccess, row.secondShare));
        EXPECT_EQ(asker.ReadLine(),
                  row.secondOpens ? ChildAnswer(true, 0) : ChildAnswer(false, ERROR_SHARING_VIOLATION));
        EXPECT_EQ(asker.Finish(), 0);
        CloseHandle(first);
    }
}

TEST_F(Sharing, ReplacingAFileIsAWrite) {
    HANDLE reader = Open(R, SR);
    ASSERT_NE(reader, INVALID_HANDLE_VALUE);
    // Asks for reading only, which the table allows beside this reader. The refusal therefore
    // comes from the disposition: replacing the contents counts as writing, which the reader does
    // not share.
    EXPECT_EQ(Open(R, SRW, CREATE_ALWAYS), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
    EXPECT_EQ(Open(RW, SRW, TRUNCATE_EXISTING), INVALID_HANDLE_VALUE);
    EXPECT_EQ(_wfopen(L"\\Temp\\shared.txt", L"w"), nullptr);
    // The text is intact, so each refusal came before anything was truncated.
    EXPECT_EQ(ReadHost("Temp/shared.txt"), "shared");
    CloseHandle(reader);
}

TEST_F(Sharing, AnOpenFileIsNeitherDeletedNorMoved) {
    HANDLE holder = Open(0, SRW);  // even an open that neither reads nor writes
    ASSERT_NE(holder, INVALID_HANDLE_VALUE);
    // Another spelling of the name must find the same claim, since the claim belongs to the file
    // and not to the path text.
    EXPECT_FALSE(DeleteFileW(L"\\TEMP\\SHARED.TXT"));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
    EXPECT_FALSE(MoveFileW(L"\\Temp\\shared.txt", L"\\Temp\\moved.txt"));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
    EXPECT_TRUE(HostExists("Temp/shared.txt"));
    EXPECT_FALSE(HostExists("Temp/moved.txt"));
    CloseHandle(holder);
    EXPECT_TRUE(MoveFileW(L"\\Temp\\shared.txt", L"\\Temp\\moved.txt"));
    EXPECT_TRUE(DeleteFileW(L"\\Temp\\moved.txt"));

    // A stream holds its file the same way.
    WriteHost("Temp/stream.txt", "s");
    FILE* stream = _wfopen(L"\\Temp\\stream.txt", L"rb");
    ASSERT_NE(stream, nullptr);
    EXPECT_FALSE(DeleteFileW(L"\\Temp\\stream.txt"));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
    std::fclose(stream);
    EXPECT_TRUE(DeleteFileW(L"\\Temp\\stream.txt"));
}

TEST_F(Sharing, AnotherProcessHoldingTheFileBlocksDeleteUntilItClosesOrIsKilled) {
    {
        Child holder(ChildArgs("hold", R, SRW));
        ASSERT_EQ(holder.ReadLine(), ChildAnswer(true, 0));
        EXPECT_FALSE(DeleteFileW(L"\\Temp\\shared.txt"));
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
        EXPECT_FALSE(MoveFileW(L"\\Temp\\shared.txt", L"\\Temp\\moved.txt"));
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
        EXPECT_EQ(holder.Finish(), 0);
    }
    EXPECT_TRUE(MoveFileW(L"\\Temp\\shared.txt", L"\\Temp\\moved.txt"));
    // Moves the file back so that the second half finds it under the name Open uses.
    EXPECT_TRUE(MoveFileW(L"\\Temp\\moved.txt", L"\\Temp\\shared.txt"));

    Child killed(ChildArgs("hold", RW, 0));
    ASSERT_EQ(killed.ReadLine(), ChildAnswer(true, 0));
    EXPECT_EQ(Open(R, SRW), INVALID_HANDLE_VALUE);
    EXPECT_FALSE(DeleteFileW(L"\\Temp\\shared.txt"));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
    // The child gets no chance to close its handle, so its claim must end with the process.
    killed.Kill();
    // Asks for full access and shares nothing, so it would fail if any claim of the killed child
    // were left.
    HANDLE h = Open(RW, 0);
    EXPECT_NE(h, INVALID_HANDLE_VALUE);
    CloseHandle(h);
    EXPECT_TRUE(DeleteFileW(L"\\Temp\\shared.txt"));
    EXPECT_FALSE(HostExists("Temp/shared.txt"));
}

TEST_F(Sharing, OnlyOneOfManyRacingExclusiveOpensWins) {
    constexpr int kThreads = 8;
    std::latch start(kThreads);
    // Sized before the threads start, so each writes its own element and no lock is needed.
    std::vector<HANDLE> got(kThreads, INVALID_HANDLE_VALUE);
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i) {
        threads.emplace_back([&, i] {
            // Holds every thread until all eight have arrived, so that the opens fall as close
            // together as possible.
            start.arrive_and_wait();
            got[i] = Open(RW, 0);
        });
    }
    for (auto& t : threads) t.join();
    int winners = 0;
    // Handles are closed only after all threads have joined. Closing earlier would let a late
    // thread open the file legitimately and count as a second winner. A count of zero fails too:
    // the rivals must not all turn each other away.
    for (HANDLE h : got) {
        if (h != INVALID_HANDLE_VALUE) {
            ++winners;
            CloseHandle(h);
        }
    }
    EXPECT_EQ(winners, 1);
}

// Readers that share reading claim the file without the handset's lock. Against a conflicting
// open or a delete made over and over at the same time, a reader's handle and the other must
// never hold the file together, nor may the file lose its name while the reader holds it.
TEST_F(Sharing, RacingConflictingClaimsNeverBothPass) {
    constexpr int kRounds = 5000;
    struct Race {
        DWORD readerShare, otherAccess, otherShare;
    };
    // Every pair conflicts, so two handles open at once are always an error. In the first two the
    // reader does not share writing or the rival shares nothing; in the last two the rival does
    // not share the reading that the reader does.
    const Race kRaces[] = {{SR, W, SRW}, {SR, R, 0}, {SRW, R, SW}, {SRW, RW, SW}};
    for (const Race& race : kRaces) {
        SCOPED_TRACE(std::to_string(race.readerShare) + " against " + std::to_string(race.otherAccess >> 30) +
                     "/" + std::to_string(race.otherShare));
        std::atomic<int> holding[2] = {0, 0};
        std::atomic<int> both = 0;
        // Each side raises its flag and then looks at the other's, so when two holds overlap at
        // least the later one can see it. The flag drops before CloseHandle; if it stayed up
        // longer, the other side could open the freed file and be counted wrongly. Refused opens
        // are expected and skipped.
        auto contend = [&](int side, DWORD access, DWORD share) {
            for (int round = 0; round < kRounds; ++round) {
                HANDLE h = Open(access, share);
                if (h == INVALID_HANDLE_VALUE) continue;
                holding[side].store(1);
                if (holding[1 - side].load()) both.fetch_add(1);
                holding[side].store(0);
                CloseHandle(h);
            }
        };
        std::thread rival(contend, 1, race.otherAccess, race.otherShare);
        contend(0, R, race.readerShare);
        rival.join();
        EXPECT_EQ(both.load(), 0);
    }

    std::atomic<bool> done = false;
    std::thread remover([&] {
        while (!done.load()) {
            // Puts the file back after each delete, so the reader keeps meeting a file that is
            // about to lose its name.
            WriteHost("Temp/shared.txt", "shared");
            DeleteFileW(L"\\Temp\\shared.txt");
        }
    });
    int unlinkedWhileOpen = 0;
    for (int round = 0; round < kRounds; ++round) {
        HANDLE reader = Open(R, SR);
        if (reader == INVALID_HANDLE_VALUE) continue;
        BY_HANDLE_FILE_INFORMATION info{};
        for (int look = 0; look < 3; ++look) {
            // Zero links means the file's last name was removed while this handle was open.
            // Looking three times gives a late delete more chance to show.
            if (GetFileInformationByHandle(reader, &info) && info.nNumberOfLinks == 0) ++unlinkedWhileOpen;
        }
        CloseHandle(reader);
    }
    // Must come before the join, because the remover loops until it sees this flag.
    done.store(true);
    remover.join();
    EXPECT_EQ(unlinkedWhileOpen, 0);
}

}  // namespace
}  // namespace files_test
