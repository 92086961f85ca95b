// The commands of zepqt: each has a name, a one-line summary, its usage and a function that runs it
// on the arguments after its name and returns the process exit code.
#pragma once

#include <string>
#include <vector>

namespace zep::tool {

// Exit codes shared by every command.
inline constexpr int kExitOk = 0;
inline constexpr int kExitFailed = 1;  // the file could not be read as asked
inline constexpr int kExitUsage = 2;   // bad arguments

struct Command {
    const char* name;
    const char* summary;
    const char* usage;
    int (*run)(const std::vector<std::string>& args);
};

// Every command, in the order the help lists them.
const std::vector<Command>& Commands();

int RunInfo(const std::vector<std::string>& args);
int RunFrames(const std::vector<std::string>& args);
int RunAudio(const std::vector<std::string>& args);
int RunSheet(const std::vector<std::string>& args);
int RunTranscode(const std::vector<std::string>& args);
int RunAtoms(const std::vector<std::string>& args);
int RunRecover(const std::vector<std::string>& args);

}  // namespace zep::tool
