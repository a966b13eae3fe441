// ImageFactory and its cache: hits across spellings of a path, uncached loads, loads before
// Initialize, the 16-bit bitmap on black, and Deinitialize with and without a factory.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "base/image_factory.h"
#include "image_testing.h"

using namespace image_testing;

namespace {

// The counting factory is in place before a test makes its ImageFactory, so Count() sees every
// decoding. TearDown goes the other way round: ImageFactory lets go of its pictures and its
// factory first, then the counting one is removed.
class ImageFactoryTest : public ::testing::Test {
protected:
    void SetUp() override { InstallCountingFactory(); }
    void TearDown() override {
        // Some tests have already called this or never made a factory; a call without one is
        // allowed.
        ImageFactory::Deinitialize();
        RemoveCountingFactory();
    }
    // Instance() alone gives a factory that refuses to load, so most tests come through here. The
    // checks are EXPECT because gtest's fatal ASSERT cannot be used in a function that returns a
    // value.
    ImageFactory* Ready() {
        ImageFactory* factory = ImageFactory::Instance();
        EXPECT_NE(factory, nullptr);
        EXPECT_EQ(factory->Initialize(), S_OK);
        EXPECT_EQ(factory->Initialize(), S_OK);  // once only
        return factory;
    }
};

TEST_F(ImageFactoryTest, CacheHitIgnoresCaseAndTheCachingFlag) {
    WritePng(L"\\Windows\\a.png", 2, 2, Solid({255, 0, 0, 255}));
    ImageFactory* factory = Ready();
    IImage* first = nullptr;
    IImage* second = nullptr;
    ASSERT_EQ(factory->Load(L"\\Windows\\a.png", &first, TRUE), S_OK);
    // The flag decides whether a miss is added, not whether the cache is searched: FALSE still
    // finds the entry that the first load made under another spelling.
    ASSERT_EQ(factory->Load(L"\\WINDOWS\\A.PNG", &second, FALSE), S_OK);
    EXPECT_EQ(first, second);
    EXPECT_EQ(Count().decodes, 1);
    EXPECT_EQ(factory->GetCache()->GetCount(), 1);
    // A fresh decoding never reads the cache nor adds to it.
    IImage* fresh = nullptr;
    ASSERT_EQ(factory->LoadEx(L"\\Windows\\a.png", &fresh), S_OK);
    EXPECT_NE(fresh, first);
    EXPECT_EQ(Count().decodes, 2);
    EXPECT_EQ(factory->GetCache()->GetCount(), 1);
    // The first two are one picture with two references, so it is released twice; the cache holds
    // a third.
    for (IImage* image : {first, second, fresh}) image->Release();
}

TEST_F(ImageFactoryTest, UncachedLoadsDecodeEachTimeAndLeaveTheCacheEmpty) {
    WritePng(L"\\a.png", 2, 2, Solid({255, 0, 0, 255}));
    ImageFactory* factory = Ready();
    IImage* first = nullptr;
    IImage* second = nullptr;
    // With FALSE and no entry for the path, nothing is stored, so the second load misses as well
    // and decodes again.
    ASSERT_EQ(factory->Load(L"\\a.png", &first, FALSE), S_OK);
    ASSERT_EQ(factory->Load(L"\\a.png", &second, FALSE), S_OK);
    EXPECT_NE(first, second);
    EXPECT_EQ(Count().decodes, 2);
    EXPECT_EQ(factory->GetCache()->GetCount(), 0);
    first->Release();
    second->Release();
}

TEST_F(ImageFactoryTest, BadArgumentsAndFilesGiveNoPicture) {
    ImageFactory* factory = Ready();
    // A marker that is not null and is never dereferenced: it shows that the failed load of the
    // missing file cleared the result.
    IImage* image = reinterpret_cast<IImage*>(1);
    EXPECT_EQ(factory->Load(nullptr, &image, TRUE), E_INVALIDARG);
    EXPECT_EQ(factory->Load(L"\\a.png", nullptr, TRUE), E_INVALIDARG);
    EXPECT_EQ(factory->LoadEx(nullptr, &image), E_INVALIDARG);
    EXPECT_EQ(factory->LoadFromStream(nullptr, &image), E_INVALIDARG);
    EXPECT_EQ(factory->Load(L"\\missing.png", &image, TRUE), HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND));
    EXPECT_EQ(image, nullptr);
    EXPECT_EQ(factory->GetCache()->GetCount(), 0);
    // LoadBitmap has no error code to give; a missing file and a null path both come back as a
    // null handle.
    EXPECT_EQ(factory->LoadBitmap(L"\\missing.png", 0, TRUE), nullptr);
    EXPECT_EQ(factory->LoadBitmap(nullptr, 0, TRUE), nullptr);
}

TEST_F(ImageFactoryTest, NothingLoadsBeforeInitialize) {
    WritePng(L"\\a.png", 2, 2, Solid({255, 0, 0, 255}));
    ImageFactory* factory = ImageFactory::Instance();
    ASSERT_NE(factory, nullptr);
    // Not null, so that the check after the failed Load proves the result was cleared before
    // returning.
    IImage* image = reinterpret_cast<IImage*>(1);
    EXPECT_EQ(factory->Load(L"\\a.png", &image, TRUE), E_FAIL);
    EXPECT_EQ(image, nullptr);
    EXPECT_EQ(factory->LoadEx(L"\\a.png", &image), E_FAIL);
    IStream* stream = nullptr;
    // A real stream, since a null one would be refused as E_INVALIDARG and hide the E_FAIL tested
    // here.
    ASSERT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, &stream), S_OK);
    EXPECT_EQ(factory->LoadFromStream(stream, &image), E_FAIL);
    stream->Release();
    EXPECT_EQ(factory->LoadBitmap(L"\\a.png", 0, TRUE), nullptr);
    // The refusal comes before any decoding, although the file exists.
    EXPECT_EQ(Count().decodes, 0);
}

TEST_F(ImageFactoryTest, LoadFromStreamDecodesUncached) {
    WritePng(L"\\a.png", 3, 1, Solid({0, 0, 255, 255}));
    ImageFactory* factory = Ready();
    std::vector<uint8_t> bytes(4096);
    HANDLE file = CreateFileW(L"\\a.png", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    DWORD got = 0;
    ASSERT_TRUE(ReadFile(file, bytes.data(), DWORD(bytes.size()), &got, nullptr));
    CloseHandle(file);
    IStream* stream = nullptr;
    // The buffer is larger than the file, so the stream gets the length actually read and ends
    // where the picture ends.
    ASSERT_EQ(hs::com::CreateMemoryStream(bytes.data(), got, &stream), S_OK);
    IImage* image = nullptr;
    ASSERT_EQ(factory->LoadFromStream(stream, &image), S_OK);
    ImageInfo info{};
    ASSERT_EQ(image->GetImageInfo(&info), S_OK);
    EXPECT_EQ(info.Width, 3u);
    // The load from a stream succeeded but leaves no entry behind.
    EXPECT_EQ(factory->GetCache()->GetCount(), 0);
    image->Release();
    stream->Release();
}

TEST_F(ImageFactoryTest, LoadBitmapDrawsOnBlackIntoATopDown565Section) {
    // Left column transparent, middle half-transparent white, right opaque red.
    WritePng(L"\\Windows\\icon.png", 3, 2, [](int x, int) {
        return x == 0 ? Rgba{255, 255, 255, 0} : x == 1 ? Rgba{255, 255, 255, 128} : Rgba{255, 0, 0, 255};
    });
    ImageFactory* factory = Ready();
    // The flag 1 makes the name relative to the Windows folder, where the file was written.
    HBITMAP bitmap = factory->LoadBitmap(L"icon.png", 1, FALSE);
    ASSERT_NE(bitmap, nullptr);
    DIBSECTION section{};
    // GetObjectW fills a whole DIBSECTION only for a DIB section; a plain bitmap would return the
    // smaller size of BITMAP.
    ASSERT_EQ(GetObjectW(bitmap, sizeof section, &section), int(sizeof section));
    EXPECT_EQ(section.dsBm.bmWidth, 3);
    EXPECT_EQ(section.dsBm.bmHeight, 2);
    EXPECT_EQ(section.dsBm.bmBitsPixel, 16);
    EXPECT_LT(section.dsBmih.biHeight, 0);  // top-down
    EXPECT_EQ(section.dsBitfields[0], 0xF800u);
    for (int y = 0; y < 2; ++y) {
        // Rows are padded to four bytes: three pixels take 6 bytes and the next row starts at 8,
        // so the step is bmWidthBytes and not width × 2.
        auto* row = reinterpret_cast<const uint16_t*>(static_cast<uint8_t*>(section.dsBm.bmBits) +
                                                      y * section.dsBm.bmWidthBytes);
        EXPECT_EQ(row[0], 0x0000);
        // 128 in every channel becomes 16 of 31, 32 of 63 and 16 of 31: 0x8000 + 0x0400 + 0x0010 =
        // 0x8410.
        EXPECT_EQ(row[1], 0x8410);  // premultiplied 128 over black
        EXPECT_EQ(row[2], 0xF800);
    }
    // The bitmap belongs to the caller, who must delete it; the cache has no part in it.
    EXPECT_TRUE(DeleteObject(bitmap));
    EXPECT_EQ(factory->GetCache()->GetCount(), 0);
}

TEST_F(ImageFactoryTest, GetImageNameAnswersOnlyInsideTheList) {
    ImageFactory* factory = ImageFactory::Instance();
    ASSERT_TRUE(factory->GetImageNames()->Add(L"\\a.png"));
    EXPECT_STREQ(factory->GetImageName(0), L"\\a.png");
    // With one name, index 1 is already just past the end.
    EXPECT_EQ(factory->GetImageName(1), nullptr);
    EXPECT_EQ(factory->GetImageName(-1), nullptr);
}

// A global, so that the hooks can count without capturing anything.
int g_hookCalls = 0;

TEST_F(ImageFactoryTest, DeinitializeWithoutAFactoryRunsTheHookAndLeavesCom) {
    ImageFactory::SetDeinitializeHook([] { ++g_hookCalls; });
    ImageFactory::Deinitialize();
    EXPECT_EQ(g_hookCalls, 1);
    // This thread's COM (started by the fixture) is still there: a new start only counts up.
    EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_FALSE);
    CoUninitialize();
    // The hook would otherwise outlast this test and run again from TearDown.
    ImageFactory::SetDeinitializeHook(nullptr);
}

TEST_F(ImageFactoryTest, DeinitializeDeletesTheFactoryAndTheNextOneStartsEmpty) {
    WritePng(L"\\a.png", 2, 2, Solid({255, 0, 0, 255}));
    ImageFactory* factory = Ready();
    IImage* kept = nullptr;
    ASSERT_EQ(factory->Load(L"\\a.png", &kept, TRUE), S_OK);
    ImageFactory::SetDeinitializeHook([] { ++g_hookCalls; });
    // The count is shared with the test above, so it starts again from zero.
    g_hookCalls = 0;
    ImageFactory::Deinitialize();
    EXPECT_EQ(g_hookCalls, 1);
    ImageFactory::SetDeinitializeHook(nullptr);
    // The cache let go of its reference; ours still holds the picture.
    ImageInfo info{};
    EXPECT_EQ(kept->GetImageInfo(&info), S_OK);
    // 0 left after this Release shows that the cache's reference was already gone and ours was the
    // last.
    EXPECT_EQ(kept->Release(), 0u);
    // The fixture's COM outlives the factory's.
    EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_FALSE);
    CoUninitialize();
    ImageFactory* next = ImageFactory::Instance();
    ASSERT_NE(next, nullptr);
    IImage* image = nullptr;
    // The new factory has neither the old cache nor its Initialize, so a path that loaded before
    // now fails.
    EXPECT_EQ(next->Load(L"\\a.png", &image, TRUE), E_FAIL);
}

TEST_F(ImageFactoryTest, ThreadsLoadingTheSamePathAllGetAPicture) {
    WritePng(L"\\a.png", 2, 2, Solid({255, 0, 0, 255}));
    ImageFactory* factory = Ready();
    constexpr int kThreads = 4, kRounds = 50;
    // One slot for each thread, so the counts need no lock; they are read after the joins.
    std::vector<int> failures(kThreads, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([factory, t, &failures] {
            for (int i = 0; i < kRounds; ++i) {
                IImage* image = nullptr;
                if (factory->Load(L"\\a.png", &image, TRUE) != S_OK || image == nullptr) {
                    ++failures[t];
                    continue;
                }
                image->Release();
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(failures, std::vector<int>(kThreads, 0));
    // Misses that overlap each add an entry; every later load hits.
    int entries = factory->GetCache()->GetCount();
    EXPECT_GE(entries, 1);
    // A thread can miss on its first load only, since an entry exists once that load returns. So
    // 200 loads leave between 1 and 4 entries, and one decoding for each.
    EXPECT_LE(entries, kThreads);
    EXPECT_EQ(Count().decodes, entries);
}

}  // namespace
