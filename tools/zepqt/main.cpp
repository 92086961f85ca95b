// zepqt: the command-line host of the movie component. "zepqt COMMAND ARGS..." runs one command;
// "zepqt help" lists them.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "command.h"
#include "platform/win32.h"

namespace {

void PrintUsage(std::FILE* out) {
    std::fputs("usage: zepqt COMMAND [ARGS...]\n\ncommands:\n", out);
    for (const zep::tool::Command& c : zep::tool::Commands())
        std::fprintf(out, "  %-8s %s\n           %s\n", c.name, c.summary, c.usage);
}

// The program's thread is a single-threaded apartment for as long as the command runs.
class Apartment {
  public:
    Apartment() : hr_(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)) {}
    ~Apartment() {
        if (SUCCEEDED(hr_)) CoUninitialize();
    }
    bool Entered() const { return SUCCEEDED(hr_); }

  private:
    HRESULT hr_;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2 || !std::strcmp(argv[1], "help") || !std::strcmp(argv[1], "--help") ||
        !std::strcmp(argv[1], "-h")) {
        PrintUsage(argc < 2 ? stderr : stdout);
        return argc < 2 ? zep::tool::kExitUsage : zep::tool::kExitOk;
    }
    for (const zep::tool::Command& c : zep::tool::Commands()) {
        if (std::strcmp(argv[1], c.name) != 0) continue;
        Apartment apartment;
        if (!apartment.Entered()) {
            std::fputs("zepqt: cannot enter a COM apartment\n", stderr);
            return zep::tool::kExitFailed;
        }
        return c.run(std::vector<std::string>(argv + 2, argv + argc));
    }
    std::fprintf(stderr, "zepqt: unknown command %s\n\n", argv[1]);
    PrintUsage(stderr);
    return zep::tool::kExitUsage;
}
