/*
 * Lets the file tests look at the handset's files from outside: the helpers read and write them
 * with host calls below the fs folder, so the effect of a platform call is checked without using
 * that platform. SetUp must run first, as it sets the folder that host paths are built on. A child
 * process with piped input and output can hold a file open until its input is closed or it is
 * killed.
 */
#include "files_fixture.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "handset/host/root.h"

namespace files_test {

void FilesTest::SetUp() {
    root_ = hs::RootDir();
    fs_ = root_ + "/fs";
}

void FilesTest::WriteHost(const std::string& relative, const std::string& content) const {
    std::filesystem::create_directories(std::filesystem::path(Host(relative)).parent_path());
    std::ofstream out(Host(relative), std::ios::binary | std::ios::trunc);
    out << content;
    ASSERT_TRUE(out.good()) << relative;
}

std::string FilesTest::ReadHost(const std::string& relative) const {
    std::ifstream in(Host(relative), std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

bool FilesTest::HostExists(const std::string& relative) const {
    // lstat does not follow links, so a dangling link counts as existing.
    struct stat st {};
    return ::lstat(Host(relative).c_str(), &st) == 0;
}

std::vector<std::string> FilesTest::HostList(const std::string& relative) const {
    std::vector<std::string> names;
    for (auto& entry : std::filesystem::directory_iterator(Host(relative))) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::wstring Wide(const std::string& text) {
    return std::wstring(text.begin(), text.end());
}

Child::Child(const std::vector<std::string>& args)
    : process_(
          FILES_TEST_CHILD, args,
          {.in = hs::testing::ChildOptions::Stream::kPipe, .out = hs::testing::ChildOptions::Stream::kPipe}) {
}

Child::~Child() = default;

std::string Child::ReadLine() {
    return process_.ReadLine();
}

int Child::Finish() {
    // Has to come before Wait: a holding child reads until its input ends and would otherwise not
    // exit.
    process_.CloseInput();
    return process_.Wait();
}

void Child::Kill() {
    // Its descriptors, and the marks with them, are gone once it is reaped.
    process_.Kill(SIGKILL);
    process_.Wait();
}

std::string ChildAnswer(bool ok, DWORD error) {
    return std::to_string(ok ? 1 : 0) + " " + std::to_string(error);
}

}  // namespace files_test
