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

}  // namespace handset_tool
