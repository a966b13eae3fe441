// The readers of outside bytes: ELF section headers of module files and the resource blobs in them,
// fed damaged input. Any read outside the bytes shows as a failure under the sanitizers.
#include <gtest/gtest.h>
#include <windows.h>

#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "../elf_section.h"
#include "../resource_blob.h"
#include "handset/host/modules.h"
#include "handset/testing/handset_test.h"

namespace {

using hs::modules::kResourceSection;
using hs::modules::ReadElfSection;
using hs::modules::ResourceSet;

// Gives the host path of a listed program, as the ELF reader opens host files and knows nothing of
// the platform's paths.
std::string ModulePath(const wchar_t* name) {
    std::string path;
    EXPECT_TRUE(hs::modules::ResolveProgram(name, &path));
    return path;
}

// The stream is a temporary that closes at the end of its statement, so the file is complete when
// the path is returned. Writing the same name again replaces the earlier content.
std::string Scratch(const std::string& name, const std::string& bytes) {
    std::string path = hs::testing::TestRoot() + "/" + name;
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
}

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(ElfSection, ReadsTheResourcesOfAModuleFile) {
    std::vector<unsigned char> bytes;
    ASSERT_EQ(ReadElfSection(ModulePath(L"ModTest.dll"), kResourceSection, &bytes),
              static_cast<DWORD>(ERROR_SUCCESS));
    ResourceSet set;
    ASSERT_TRUE(set.AddSection(bytes.data(), bytes.size()));
    DWORD error = 0;
    EXPECT_NE(set.Find(RT_VERSION, MAKEINTRESOURCE(1), nullptr, 0x0409, &error), nullptr);
    // The file itself is sound, so a section it lacks has an error code of its own, apart from
    // that of a damaged file.
    EXPECT_EQ(ReadElfSection(ModulePath(L"ModTest.dll"), ".no.such.section", &bytes),
              static_cast<DWORD>(ERROR_RESOURCE_DATA_NOT_FOUND));
}

TEST(ElfSection, DamagedFilesAreRefused) {
    std::vector<unsigned char> bytes;
    EXPECT_EQ(ReadElfSection(hs::testing::TestRoot() + "/missing", kResourceSection, &bytes),
              static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    // The text has the form of the placeholder files in the Windows folder, which a caller may
    // well pass in. It lacks the ELF signature and must be refused as a bad format.
    EXPECT_EQ(ReadElfSection(Scratch("text", "Handset program: X.exe\n"), kResourceSection, &bytes),
              static_cast<DWORD>(ERROR_BAD_EXE_FORMAT));

    const std::string good = ReadAll(ModulePath(L"ModTest.dll"));
    // Also keeps the offsets below in range: the damage near the end reaches back 2048 bytes at
    // most.
    ASSERT_GT(good.size(), 4096u);
    // Cut at the headers, the middle and just before the end (where the section headers are).
    for (size_t size : {size_t{16}, size_t{64}, good.size() / 2, good.size() - 1}) {
        SCOPED_TRACE(size);
        EXPECT_NE(ReadElfSection(Scratch("cut", good.substr(0, size)), kResourceSection, &bytes),
                  static_cast<DWORD>(ERROR_SUCCESS));
    }
    // Random damage in the ELF header and in the section header table.
    std::mt19937 random(1);
    for (int round = 0; round < 300; ++round) {
        std::string damaged = good;
        for (int i = 0; i < 4; ++i) {
            // Odd rounds change the first 64 bytes, the size of a 64-bit ELF header, and even
            // rounds change the last 2048 bytes.
            size_t at = (round % 2) ? random() % 64 : damaged.size() - 1 - random() % 2048;
            damaged[at] = static_cast<char>(random());
        }
        DWORD error = ReadElfSection(Scratch("damaged", damaged), kResourceSection, &bytes);
        // Damage may miss all that the reader looks at, so success is no failure here. The bytes
        // it then returns may be wrong, and the next parser must cope with them as well.
        if (error == ERROR_SUCCESS) {
            ResourceSet set;
            set.AddSection(bytes.data(), bytes.size());
        }
    }
}

TEST(ResourceBlob, DamagedBlobsAreRefusedOrSafe) {
    std::vector<unsigned char> good;
    ASSERT_EQ(ReadElfSection(ModulePath(L"ModTest.dll"), kResourceSection, &good),
              static_cast<DWORD>(ERROR_SUCCESS));
    std::mt19937 random(2);
    int accepted = 0;
    for (int round = 0; round < 2000; ++round) {
        std::vector<unsigned char> damaged = good;
        // Changes one to four bytes. In three rounds of four they lie within the first 512 bytes,
        // and in the fourth they may be anywhere in the blob.
        int flips = 1 + random() % 4;
        for (int i = 0; i < flips; ++i) {
            // Mostly the header, entries and names, where offsets and lengths live.
            size_t at = random() % std::min<size_t>(damaged.size(), round % 4 ? 512 : damaged.size());
            damaged[at] = static_cast<unsigned char>(random());
        }
        // Every seventh round also cuts 0 to 63 bytes off the end, so that lengths in the blob may
        // point past it.
        damaged.resize(damaged.size() - (round % 7 == 0 ? random() % 64 : 0));
        ResourceSet set;
        // A refusal is a good result. Only a blob that was accepted has to keep its promise that
        // each record it hands out lies inside the bytes.
        if (!set.AddSection(damaged.data(), damaged.size())) continue;
        ++accepted;
        DWORD error = 0;
        for (LPCWSTR type : std::initializer_list<LPCWSTR>{RT_STRING, RT_RCDATA, RT_VERSION, L"XMLSKIN"}) {
            for (LPCWSTR name :
                 std::initializer_list<LPCWSTR>{MAKEINTRESOURCE(1), MAKEINTRESOURCE(200), L"IDR_SKIN"}) {
                if (auto* record = set.Find(type, name, nullptr, 0x0409, &error)) {
                    const unsigned char* data = set.Data(record);
                    // volatile makes the compiler keep each read, so a record size that reaches
                    // past the blob is noticed by the sanitizers.
                    volatile unsigned char sink = 0;
                    for (uint32_t i = 0; i < record->size; ++i) sink = sink + data[i];
                }
            }
        }
    }
    EXPECT_GT(accepted, 0);  // damage in the data itself is no damage to the blob
}

TEST(ResourceBlob, DamagedVersionBlocksAreSafe) {
    const wchar_t* file = L"\\Windows\\ModTestProg.exe";
    DWORD size = GetFileVersionInfoSizeW(file, nullptr);
    ASSERT_GT(size, 0u);
    // Whole DWORDs keep the block aligned, and the extra one makes up for the remainder of the
    // division: 62 bytes need 16 DWORDs, while 62 / 4 gives 15.
    std::vector<DWORD> good(size / 4 + 1);
    ASSERT_TRUE(GetFileVersionInfoW(file, 0, size, good.data()));
    std::mt19937 random(3);
    for (int round = 0; round < 2000; ++round) {
        std::vector<DWORD> damaged = good;
        auto* bytes = reinterpret_cast<unsigned char*>(damaged.data());
        // The root length stays: it is the bound of the block, which VerQueryValue has no size for.
        for (int i = 0; i < 3; ++i) bytes[4 + random() % (size - 4)] = static_cast<unsigned char>(random());
        for (const wchar_t* path :
             {L"\\", L"\\StringFileInfo\\040904B0\\FileVersion", L"\\VarFileInfo\\Translation"}) {
            LPVOID value = nullptr;
            UINT length = 0;
            // A query that finds nothing in a damaged block is fine; one that finds something must
            // point inside the block.
            if (VerQueryValueW(damaged.data(), path, &value, &length)) {
                auto* start = reinterpret_cast<unsigned char*>(damaged.data());
                auto* found = static_cast<unsigned char*>(value);
                // VerQueryValueW counts strings in characters and other values in bytes. Only the
                // StringFileInfo path has an S after its backslash, so only its length is
                // multiplied.
                size_t bytesLong = path[1] == L'S' ? length * sizeof(wchar_t) : length;
                EXPECT_LE(found + bytesLong, start + size);
            }
        }
    }
}

}  // namespace
