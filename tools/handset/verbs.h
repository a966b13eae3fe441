// The verbs of the handset tool. Each takes the arguments after its own name and returns the
// exit code; errors go to stderr.
#pragma once

#include <string>
#include <vector>

namespace handset_tool {

using Args = std::vector<std::string>;

int RunInit(const Args& args);
int RunBoot(const Args& args);
int RunReg(const Args& args);
int RunLog(const Args& args);
int RunTime(const Args& args);

// Bad arguments of a verb: "handset: <verb>: <message>" and the verb's forms on stderr; returns 2.
int UsageError(const std::string& verb, const std::string& message);
// A failure of a verb: "handset: <verb>: <message>" on stderr; returns 1.
int Failure(const std::string& verb, const std::string& message);

}  // namespace handset_tool
