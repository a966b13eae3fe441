// The memory stream: read, write, seek, stat, size, clones and copies.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "handset/com.h"
#include "handset/host/com.h"

namespace {

// Seek takes its distance as a LARGE_INTEGER union. A signed value lets the cases below step
// backwards as well as forwards.
LARGE_INTEGER Offset(int64_t value) {
    LARGE_INTEGER li;
    li.QuadPart = value;
    return li;
}

ULARGE_INTEGER Size(uint64_t value) {
    ULARGE_INTEGER li;
    li.QuadPart = value;
    return li;
}

// Seeking by zero from the current place moves nothing and only reports the pointer, so this can
// be called between two steps without disturbing them.
uint64_t Position(IStream* stream) {
    ULARGE_INTEGER at{};
    EXPECT_EQ(stream->Seek(Offset(0), STREAM_SEEK_CUR, &at), S_OK);
    return at.QuadPart;
}

// Rewinds first and leaves the pointer after what it read. The string is built from the count, so
// zeros inside the data survive; at most 64 bytes come back.
std::string ReadAll(IStream* stream) {
    EXPECT_EQ(stream->Seek(Offset(0), STREAM_SEEK_SET, nullptr), S_OK);
    char buffer[64];
    ULONG got = 0;
    EXPECT_EQ(stream->Read(buffer, sizeof buffer, &got), S_OK);
    return std::string(buffer, got);
}

TEST(MemoryStream, ReadWriteSeekStat) {
    IStream* stream = nullptr;
    ASSERT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, &stream), S_OK);
    ULONG done = 0;
    ASSERT_EQ(stream->Write("hello world", 11, &done), S_OK);
    EXPECT_EQ(done, 11u);
    EXPECT_EQ(Position(stream), 11u);

    struct SeekCase {
        int64_t move;
        DWORD origin;
        HRESULT expected;
        uint64_t position;  // afterwards
    };
    // The rows run in order on one stream, each starting where the last one left the pointer. From
    // 11 it goes to 6, then 4, then 11 - 5 = 6, stays at 6 through two refusals, and ends at 11 +
    // 4 = 15.
    const SeekCase seeks[] = {
        {6, STREAM_SEEK_SET, S_OK, 6},
        {-2, STREAM_SEEK_CUR, S_OK, 4},
        {-5, STREAM_SEEK_END, S_OK, 6},
        {-7, STREAM_SEEK_CUR, STG_E_INVALIDFUNCTION, 6},  // before the start: the pointer stays
        {0, 3, STG_E_INVALIDFUNCTION, 6},
        {4, STREAM_SEEK_END, S_OK, 15},  // past the end is allowed
    };
    for (const SeekCase& c : seeks) {
        ULARGE_INTEGER at{};
        EXPECT_EQ(stream->Seek(Offset(c.move), c.origin, &at), c.expected) << c.move;
        EXPECT_EQ(Position(stream), c.position) << c.move;
    }
    // Writing past the end fills the gap with zeros.
    ASSERT_EQ(stream->Write("!", 1, &done), S_OK);
    // Eleven bytes, four zeros for the gap from 11 to 15, and the new byte make 16. The length is
    // spelled out because a string built from the literal alone would stop at its first zero.
    EXPECT_EQ(ReadAll(stream), std::string("hello world\0\0\0\0!", 16));

    STATSTG stat;
    ASSERT_EQ(stream->Stat(&stat, STATFLAG_DEFAULT), S_OK);
    EXPECT_EQ(stat.type, DWORD(STGTY_STREAM));
    EXPECT_EQ(stat.cbSize.QuadPart, 16u);
    EXPECT_EQ(stat.pwcsName, nullptr);
    EXPECT_EQ(stream->Stat(nullptr, STATFLAG_NONAME), STG_E_INVALIDPOINTER);

    // A short read at the end reads what there is; reading past it reads nothing.
    char buffer[8];
    // Three bytes before the end of 16 is position 13, so a buffer of eight gets three. The second
    // read still answers S_OK: the count, not the result code, tells a caller that the end was
    // reached.
    ASSERT_EQ(stream->Seek(Offset(-3), STREAM_SEEK_END, nullptr), S_OK);
    EXPECT_EQ(stream->Read(buffer, sizeof buffer, &done), S_OK);
    EXPECT_EQ(done, 3u);
    EXPECT_EQ(stream->Read(buffer, sizeof buffer, &done), S_OK);
    EXPECT_EQ(done, 0u);

    ASSERT_EQ(stream->SetSize(Size(5)), S_OK);
    EXPECT_EQ(ReadAll(stream), "hello");
    // Growing from 5 to 7 must show zeros, not the space and the "w" that were cut off just
    // before.
    ASSERT_EQ(stream->SetSize(Size(7)), S_OK);
    EXPECT_EQ(ReadAll(stream), std::string("hello\0\0", 7));

    ISequentialStream* sequential = nullptr;
    ASSERT_EQ(stream->QueryInterface(IID_ISequentialStream, reinterpret_cast<void**>(&sequential)), S_OK);
    EXPECT_EQ(static_cast<ISequentialStream*>(stream), sequential);
    sequential->Release();
    // QueryInterface added a reference that was given back above, so a count of zero here shows
    // that nothing else still holds the stream.
    EXPECT_EQ(stream->Release(), 0u);
}

TEST(MemoryStream, ClonesShareBytesNotPosition) {
    IStream* stream = nullptr;
    ASSERT_EQ(hs::com::CreateMemoryStream("abcdef", 6, &stream), S_OK);
    EXPECT_EQ(Position(stream), 0u);
    ASSERT_EQ(stream->Seek(Offset(2), STREAM_SEEK_SET, nullptr), S_OK);
    IStream* clone = nullptr;
    ASSERT_EQ(stream->Clone(&clone), S_OK);
    EXPECT_EQ(Position(clone), 2u);
    // The write moves the clone from 2 to 4 and changes the shared bytes, while the original must
    // still stand at 2.
    ASSERT_EQ(clone->Write("XY", 2, nullptr), S_OK);
    EXPECT_EQ(Position(stream), 2u);
    EXPECT_EQ(ReadAll(stream), "abXYef");
    stream->Release();  // the clone keeps the bytes
    EXPECT_EQ(ReadAll(clone), "abXYef");

    IStream* target = nullptr;
    ASSERT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, &target), S_OK);
    ASSERT_EQ(clone->Seek(Offset(1), STREAM_SEEK_SET, nullptr), S_OK);
    ULARGE_INTEGER read{}, written{};
    // The copy starts at the clone's position, so asking for 100 bytes from position 1 of 6 yields
    // the 5 that are left, and both counts say so.
    ASSERT_EQ(clone->CopyTo(target, Size(100), &read, &written), S_OK);
    EXPECT_EQ(read.QuadPart, 5u);
    EXPECT_EQ(written.QuadPart, 5u);
    EXPECT_EQ(ReadAll(target), "bXYef");
    target->Release();
    clone->Release();
}

TEST(MemoryStream, RefusesBadArguments) {
    IStream* stream = nullptr;
    EXPECT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, nullptr), E_INVALIDARG);
    // A null source is refused when it claims bytes, and the out pointer stays null. With a length
    // of zero the same null makes a valid empty stream.
    EXPECT_EQ(hs::com::CreateMemoryStream(nullptr, 3, &stream), E_INVALIDARG);
    EXPECT_EQ(stream, nullptr);
    ASSERT_EQ(hs::com::CreateMemoryStream(nullptr, 0, &stream), S_OK);
    EXPECT_EQ(stream->Read(nullptr, 1, nullptr), STG_E_INVALIDPOINTER);
    EXPECT_EQ(stream->Write(nullptr, 1, nullptr), STG_E_INVALIDPOINTER);
    EXPECT_EQ(stream->SetSize(Size(uint64_t(1) << 40)), STG_E_MEDIUMFULL);
    EXPECT_EQ(stream->Seek(Offset(int64_t(1) << 40), STREAM_SEEK_SET, nullptr), STG_E_INVALIDFUNCTION);
    stream->Release();
}

}  // namespace
