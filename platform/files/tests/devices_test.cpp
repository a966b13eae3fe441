// Device names go to the device openers, never to the file system.
#include <string>

#include "files_fixture.h"
#include "handset/host/files.h"

namespace files_test {
namespace {

using Devices = FilesTest;

// Overrides Kind and Write alone, so a read or seek on a handle to it ends in whatever FileObject
// does by default, which the opener test expects to be ERROR_INVALID_FUNCTION.
class FakeDevice : public hs::files::FileObject {
public:
    const char* Kind() const override { return "fake device"; }
    // Takes all the bytes and appends them, so several writes would run together in written.
    DWORD Write(const void* data, DWORD bytes, DWORD* done) override {
        written.append(static_cast<const char*>(data), bytes);
        *done = bytes;
        return ERROR_SUCCESS;
    }
    std::string written;
};

TEST_F(Devices, WithoutAnOpenerDeviceNamesAreNotFound) {
    // Plain, backslashed and lower-case spellings, all of the form three letters, a digit and a
    // colon.
    for (const wchar_t* name : {L"KBD1:", L"QGS0:", L"\\LED1:", L"cll0:"}) {
        // Without this reset, the ERROR_FILE_NOT_FOUND left by the previous round could satisfy
        // the first check.
        SetLastError(0);
        EXPECT_EQ(CreateFileW(name, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr),
                  INVALID_HANDLE_VALUE);
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
        EXPECT_EQ(GetFileAttributesW(name), INVALID_FILE_ATTRIBUTES);
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
        EXPECT_FALSE(DeleteFileW(name));
        EXPECT_EQ(_wfopen(name, L"w"), nullptr);
    }
    // Not a device name, and no file name either.
    EXPECT_EQ(CreateFileW(L"GPD:", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr),
              INVALID_HANDLE_VALUE);
    // GPD: has no digit before the colon, so the name itself is refused instead of being looked up
    // and not found.
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_NAME));
    // The _wfopen calls above asked to create a file, so a device name that leaked through to the
    // file system would show up here.
    EXPECT_FALSE(HostExists("KBD1:"));
    EXPECT_FALSE(HostExists("LED1:"));
}

TEST_F(Devices, OpenersAreAskedNewestFirstAndServeTheHandle) {
    auto device = std::make_shared<FakeDevice>();
    hs::files::DeviceOpenRequest seen;
    // Serves LED1: and turns the others down with an empty pointer and an error. It captures
    // locals by reference, so it has to be removed before this test returns.
    int led = hs::files::AddDeviceOpener([&](const hs::files::DeviceOpenRequest& request, DWORD* error) {
        seen = request;
        if (request.name == L"LED1:") return std::static_pointer_cast<hs::files::FileObject>(device);
        *error = request.name == L"GPD0:" ? ERROR_ACCESS_DENIED : ERROR_FILE_NOT_FOUND;
        return std::shared_ptr<hs::files::FileObject>();
    });
    int declines = 0;
    // Added second, so it is asked first; declining lets the request go on to the older opener.
    int other = hs::files::AddDeviceOpener([&](const hs::files::DeviceOpenRequest&, DWORD* error) {
        ++declines;
        *error = ERROR_FILE_NOT_FOUND;
        return std::shared_ptr<hs::files::FileObject>();
    });

    HANDLE h =
        CreateFileW(L"\\led1:", GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    // One decline shows that the newer opener was asked before the older one served the name.
    EXPECT_EQ(declines, 1);
    // The opener sees the normalized name: \led1: arrives as LED1:, without the backslash and in
    // upper case.
    EXPECT_EQ(seen.name, L"LED1:");
    EXPECT_EQ(seen.access, GENERIC_WRITE);
    EXPECT_EQ(seen.disposition, static_cast<DWORD>(OPEN_EXISTING));
    DWORD done = 0;
    EXPECT_TRUE(WriteFile(h, "buzz", 4, &done, nullptr));
    EXPECT_EQ(device->written, "buzz");
    char buffer[4];
    EXPECT_FALSE(ReadFile(h, buffer, sizeof buffer, &done, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_FUNCTION));
    EXPECT_EQ(SetFilePointer(h, 0, nullptr, FILE_BEGIN), INVALID_SET_FILE_POINTER);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_FUNCTION));
    EXPECT_TRUE(CloseHandle(h));

    // The newer opener says not found and the older one access denied; the caller gets access
    // denied. For CLL0: both say not found, and so does the call.
    EXPECT_EQ(CreateFileW(L"GPD0:", 0, 0, nullptr, OPEN_EXISTING, 0, nullptr), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    EXPECT_EQ(CreateFileW(L"CLL0:", 0, 0, nullptr, OPEN_EXISTING, 0, nullptr), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));

    // With both openers gone, even the name that was served a moment ago is not found again.
    hs::files::RemoveDeviceOpener(led);
    hs::files::RemoveDeviceOpener(other);
    EXPECT_EQ(CreateFileW(L"LED1:", GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr),
              INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}

}  // namespace
}  // namespace files_test
