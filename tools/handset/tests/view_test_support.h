// The view test window (ViewTestWindow.exe) as the tests drive it: started with `handset run`,
// waited for through its named events, read through its record.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "handset/host/root.h"
#include "handset/host/text.h"
#include "tool_runner.h"
#include "view_test_pattern.h"
#include "windows.h"

namespace view_test {

constexpr DWORD kWaitMs = 20000;

inline std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// utime + stime of a process, in clock ticks.
inline long CpuTicks(DWORD pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::istringstream fields(text.substr(text.rfind(')') + 2));
    std::string field;
    long ticks = 0;
    for (int n = 3; n <= 15 && fields >> field; ++n) {
        if (n >= 14) ticks += std::stol(field);
    }
    return ticks;
}

class TestWindow {
public:
    // NAME names its record and events; the window is at (x, y), w x h. `program` is how `handset
    // run` is told the program.
    TestWindow(std::string name, int x, int y, int w, int h, bool ignoreClose = false,
               const std::string& program = "\\Windows\\ViewTestWindow.exe")
        : name_(std::move(name)) {
        painted_ =
            CreateEventW(nullptr, FALSE, FALSE, hs::FromUtf8("viewtest." + name_ + ".painted").c_str());
        input_ = CreateEventW(nullptr, FALSE, FALSE, hs::FromUtf8("viewtest." + name_ + ".input").c_str());
        std::vector<std::string> args = {"run", program, name_};
        for (int n : {x, y, w, h}) args.push_back(std::to_string(n));
        if (ignoreClose) args.push_back("ignore-close");
        run_ = tool_runner::RunTool(args);
        pid_ = DWORD(std::strtoul(run_.out.c_str(), nullptr, 10));
        if (run_.exit == 0 && run_.out == std::to_string(pid_) + "\n")
            process_ = OpenProcess(SYNCHRONIZE, FALSE, pid_);
    }
    ~TestWindow() {
        if (process_) {
            if (WaitForSingleObject(process_, 0) == WAIT_TIMEOUT) TerminateProcess(process_, 99);
            WaitForSingleObject(process_, kWaitMs);
            CloseHandle(process_);
        }
        CloseHandle(painted_);
        CloseHandle(input_);
    }
    TestWindow(const TestWindow&) = delete;
    TestWindow& operator=(const TestWindow&) = delete;

    // Started and painted: the screen shows the pattern from now on.
    ::testing::AssertionResult Ready() {
        if (!process_) {
            return ::testing::AssertionFailure() << "handset run: exit " << run_.exit << ", out \""
                                                 << run_.out << "\", err \"" << run_.err << "\"";
        }
        HANDLE both[2] = {painted_, process_};
        DWORD r = WaitForMultipleObjects(2, both, FALSE, kWaitMs);
        if (r == WAIT_OBJECT_0) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure()
               << (r == WAIT_OBJECT_0 + 1 ? "the window program ended" : "no paint");
    }

    std::vector<std::string> Record() const {
        std::ifstream in(hs::RootPath("viewtest-" + name_ + ".log"));
        std::stringstream text;
        text << in.rdbuf();
        return Lines(text.str());
    }
    // The record after "painted".
    std::vector<std::string> Input() const {
        std::vector<std::string> all = Record();
        if (!all.empty() && all.front() == "painted") all.erase(all.begin());
        return all;
    }
    // Waits on the input event until the record holds at least `lines` lines of input; the
    // input it has then.
    std::vector<std::string> InputOf(size_t lines) {
        for (;;) {
            std::vector<std::string> input = Input();
            if (input.size() >= lines) return input;
            if (WaitForSingleObject(input_, kWaitMs) != WAIT_OBJECT_0) return input;
        }
    }

    // Waits on the input event until the input ends with `last`; the input it has then.
    std::vector<std::string> InputUntil(const std::string& last) {
        for (;;) {
            std::vector<std::string> input = Input();
            if (!input.empty() && input.back() == last) return input;
            if (WaitForSingleObject(input_, kWaitMs) != WAIT_OBJECT_0) return input;
        }
    }

    DWORD pid() const { return pid_; }
    HANDLE process() const { return process_; }

private:
    std::string name_;
    HANDLE painted_ = nullptr;
    HANDLE input_ = nullptr;
    tool_runner::Result run_;
    DWORD pid_ = 0;
    HANDLE process_ = nullptr;
};

}  // namespace view_test
