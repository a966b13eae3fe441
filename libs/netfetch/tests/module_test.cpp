/*
 * Runs one client through creation, setup and release using only function pointers looked up in
 * the loaded DLL, and unloads the DLL last because those pointers lead into it.
 */
#include <gtest/gtest.h>

#include "NetFetch.h"

namespace {

// Outside callers reach the library only by loading it and looking its exports up.
TEST(NetFetchModule, ExportsCreateAndReleaseClients) {
    HMODULE module = LoadLibraryW(L"NetFetch.dll");
    ASSERT_NE(module, nullptr) << GetLastError();
    auto create =
        reinterpret_cast<DWORD (*)(IAsyncNetFetch**)>(GetProcAddress(module, "CreateAsyncNetFetch"));
    auto release =
        reinterpret_cast<DWORD (*)(IAsyncNetFetch*)>(GetProcAddress(module, "ReleaseAsyncNetFetch"));
    auto setInfo =
        reinterpret_cast<DWORD (*)(IAsyncNetFetch*, DWORD, DWORD)>(GetProcAddress(module, "qorSetCiqInfo"));
    // A missing export gives a null pointer, so this must hold before the first call.
    ASSERT_TRUE(create && release && setInfo);
    IAsyncNetFetch* client = nullptr;
    ASSERT_EQ(create(&client), 0u);
    EXPECT_EQ(setInfo(client, 7, 0), 0u);
    EXPECT_EQ(setInfo(nullptr, 7, 0), 1u);
    // No request was sent, so there is no worker to close and the answer is an error code.
    EXPECT_EQ(client->Close(), 4u);
    EXPECT_EQ(release(client), 0u);
    EXPECT_TRUE(FreeLibrary(module));
}

}  // namespace
