// Shared helpers of the file tests: the test handset's host folders and a child process that
// holds files from outside this process.
#pragma once

#include <gtest/gtest.h>
#include <sys/types.h>

#include <string>
#include <vector>

#include "handset/testing/child_process.h"
#include "windows.h"

namespace files_test {

class FilesTest : public ::testing::Test {
protected:
    void SetUp() override;

    // Host path below the handset's fs/ folder.
    std::string Host(const std::string& relative) const { return fs_ + "/" + relative; }
    void WriteHost(const std::string& relative, const std::string& content) const;
    std::string ReadHost(const std::string& relative) const;
    bool HostExists(const std::string& relative) const;
    // Host names in a folder below fs/, sorted.
    std::vector<std::string> HostList(const std::string& relative) const;

    std::string root_;
    std::string fs_;
};

// A CE path made of plain ASCII, widened.
std::wstring Wide(const std::string& text);

// The files test child: see files_test_child.cpp for the commands.
class Child {
public:
    explicit Child(const std::vector<std::string>& args);
    ~Child();
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    // The child's answer line, e.g. "1 0".
    std::string ReadLine();
    // Ends the input: a holding child closes its file and exits. Returns the exit status.
    int Finish();
    void Kill();

private:
    hs::testing::ChildProcess process_;
};

std::string ChildAnswer(bool ok, DWORD error);

}  // namespace files_test
