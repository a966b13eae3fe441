// Counting the system calls of a piece of work for real: the work runs in a child program traced
// with ptrace, between two marker calls.
#pragma once

#include <string>
#include <vector>

namespace files_test {

// The marker the traced program makes before and after the work (a getppid with a tag).
void SyscallMarker();

struct TracedRun {
    std::vector<long> calls;  // system call numbers between the markers, in order
    std::string output;       // what the program wrote on its standard output
    int status = -1;          // its exit status
};

// Runs program with args under ptrace. False with *why when the host refuses tracing.
bool TraceSyscalls(const std::string& program, const std::vector<std::string>& args, TracedRun* run,
                   std::string* why);

// Names of the calls the file paths make, for messages; the number for others.
std::string SyscallNames(const std::vector<long>& calls);

}  // namespace files_test
